// Level matching: the processed output played at the input's loudness, for comparing
// character rather than level.
#pragma once

#include "QuorvaneEngine/LoudnessFeed.h"
#include "QuorvaneEngine/Setup.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace quorvane
{
// Follows the loudness change (output minus input, short-term) through the engine's loudness
// feed and scales the output by the gain that undoes it, glided with a 1 s time constant and
// faded in and out like bypass.
class LevelMatch
{
public:
    static constexpr float rangeDb = 24.0f;

    void prepare (const Setup&);
    // Forgets the loudness seen so far; the feed has been reset just before.
    void reset (const LoudnessFeed&) noexcept;

    // One chunk: takes the feed's newest block (if there is one), then scales samples by the
    // matching gain times `on` (the fade, per sample). Raising the level never lifts the
    // chunk's peak over `level`: the gain is held to what the peak allows.
    void process (const LoudnessFeed&, float* const* samples, int channels, int len, const float* on, float level) noexcept;

    // The gain in use (dB; 0 while off), readable from any thread.
    float getGainDb() const noexcept { return gainDb.load (std::memory_order_relaxed); }

private:
    void follow (const LoudnessFeed&) noexcept;

    int chunkLength = 256;
    std::array<LoudnessBlock, LoudnessFeed::shortTermBlocks> recentBlocks {};
    uint32_t blocksSeen = 0, lastBlockCount = 0;
    float targetDb = 0.0f, currentDb = 0.0f, glidePerChunk = 0.0f;
    std::atomic<float> gainDb { 0.0f };
};
} // namespace quorvane

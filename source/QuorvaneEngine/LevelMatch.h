// Level matching: the processed output played at the input's loudness, for comparing
// character rather than level.
#pragma once

#include "QuorvaneEngine/Chunk.h"
#include "QuorvaneEngine/LoudnessFeed.h"
#include "QuorvaneEngine/Setup.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace quorvane
{
// Follows the loudness change (output minus input, short-term) through the loudness blocks
// the chain closes, and scales the output by the gain that undoes it, glided with a 1 s time constant and
// faded in and out like bypass.
class LevelMatch : public ChainBlock
{
public:
    static constexpr float rangeDb = 24.0f;

    void prepare (const Setup&);
    // Forgets the loudness seen so far.
    void reset() noexcept;

    // One chunk: takes the loudness block it closed (if it closed one), then scales it by the
    // matching gain times the match fade. Raising the level never lifts the chunk's peak over
    // the limiter's level: the gain is held to what the peak allows.
    void process (Chunk&) noexcept override;

    // The gain in use (dB; 0 while off), readable from any thread.
    float getGainDb() const noexcept { return gainDb.load (std::memory_order_relaxed); }

private:
    void follow (const LoudnessBlock* closed) noexcept;

    int chunkLength = 256;
    std::array<LoudnessBlock, LoudnessFeed::shortTermBlocks> recentBlocks {};
    uint32_t blocksSeen = 0;
    float targetDb = 0.0f, currentDb = 0.0f, glidePerChunk = 0.0f;
    std::atomic<float> gainDb { 0.0f };
};
} // namespace quorvane

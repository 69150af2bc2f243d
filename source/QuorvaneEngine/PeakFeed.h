// The peaks the scope, the meters and the transfer display read: a lock-free ring.
#pragma once

#include "QuorvaneEngine/Chunk.h"
#include "QuorvaneEngine/FrameRing.h"
#include "QuorvaneEngine/PeakFrame.h"
#include "QuorvaneEngine/Setup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace quorvane
{
// One writer (the audio thread) publishes a frame every interval (1/120 s, at least 64
// samples, so the scope scrolls at the same speed at any rate); any number of readers poll.
class PeakFeed : public ChainBlock
{
public:
    static constexpr int ringSize = 2048; // 17 s of frames: room for a stalled reader

    void prepare (const Setup& setup) noexcept
    {
        interval = std::max (64, (int) std::lround (setup.sampleRate / 120.0));
        pending = {};
        samplesSinceFrame = 0;
    }

    // Writer: the chunk's peaks, as the blocks before left them.
    void process (Chunk& chunk) noexcept override { add (chunk.peaks, chunk.length); }

    // Writer: folds one chunk's peaks into the pending frame, publishing it once the
    // interval is complete.
    void add (const PeakFrame& peaks, int len) noexcept
    {
        pending.inputPeak = std::max (pending.inputPeak, peaks.inputPeak);
        pending.drivenPeak = std::max (pending.drivenPeak, peaks.drivenPeak);
        pending.outputPeak = std::max (pending.outputPeak, peaks.outputPeak);
        pending.clipGain = std::min (pending.clipGain, peaks.clipGain);
        pending.limiterGain = std::min (pending.limiterGain, peaks.limiterGain);
        samplesSinceFrame += len;

        if (samplesSinceFrame >= interval)
            publish();
    }

    // Reader side (any thread), as FrameRing describes.
    uint32_t getWriteCount() const noexcept { return ring.getWriteCount(); }

    PeakFrame readFrame (uint32_t frameNumber) const noexcept
    {
        const auto f = ring.read (frameNumber);
        return { f[0], f[1], f[2], f[3], f[4] };
    }

    int getInterval() const noexcept { return interval; }

    // Test hook: continue the frame counter from a given value (to exercise its wrap).
    void setWriteCountForTesting (uint32_t count) noexcept { ring.setWriteCountForTesting (count); }

private:
    void publish() noexcept
    {
        ring.publish ({ pending.inputPeak, pending.drivenPeak, pending.outputPeak, pending.clipGain, pending.limiterGain });
        pending = {};
        samplesSinceFrame = 0;
    }

    FrameRing<5, ringSize> ring;
    PeakFrame pending;
    int samplesSinceFrame = 0;
    int interval = 400;
};
} // namespace quorvane

// The peaks the scope, the meters and the transfer display read: a lock-free ring.
#pragma once

#include "QuorvaneEngine/Setup.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace quorvane
{
// Three linear peaks of one scope interval, and the strongest gain reduction of the clip
// stage and of the limiter in it (linear gains: 1 is none, 0.5 is 6 dB).
struct ScopeFrame
{
    float inputPeak = 0.0f;
    float drivenPeak = 0.0f;
    float outputPeak = 0.0f;
    float clipGain = 1.0f;
    float limiterGain = 1.0f;
};

// One of those gains as the reduction it makes, in positive dB (a gain of 0 reads 120 dB).
inline float reductionDb (float gain) noexcept
{
    return gain > 0.0f ? std::max (0.0f, -20.0f * std::log10 (gain)) : 120.0f;
}

// One writer (the audio thread) publishes a frame every interval (1/120 s, at least 64
// samples, so the scope scrolls at the same speed at any rate); any number of readers poll.
class ScopeFeed
{
public:
    static constexpr int ringSize = 2048; // 17 s of frames: room for a stalled reader

    void prepare (const Setup& setup) noexcept
    {
        interval = std::max (64, (int) std::lround (setup.sampleRate / 120.0));
        pending = {};
        samplesSinceFrame = 0;
    }

    // Writer: folds one chunk's peaks into the pending frame, publishing it once the
    // interval is complete.
    void add (const ScopeFrame& peaks, int len) noexcept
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

    // Reader side (any thread): load the count with acquire semantics, then read frames k
    // with count - ringSize < k < count by unsigned 32-bit arithmetic.
    uint32_t getWriteCount() const noexcept { return writeCount.load (std::memory_order_acquire); }

    ScopeFrame readFrame (uint32_t frameNumber) const noexcept
    {
        const auto index = (size_t) (frameNumber & (uint32_t) (ringSize - 1));
        return { frames[0][index].load (std::memory_order_relaxed),
                 frames[1][index].load (std::memory_order_relaxed),
                 frames[2][index].load (std::memory_order_relaxed),
                 frames[3][index].load (std::memory_order_relaxed),
                 frames[4][index].load (std::memory_order_relaxed) };
    }

    int getInterval() const noexcept { return interval; }

    // Test hook: continue the frame counter from a given value (to exercise its wrap).
    void setWriteCountForTesting (uint32_t count) noexcept { writeCount.store (count, std::memory_order_release); }

private:
    void publish() noexcept
    {
        const uint32_t n = writeCount.load (std::memory_order_relaxed);
        const auto index = (size_t) (n & (uint32_t) (ringSize - 1));
        frames[0][index].store (pending.inputPeak, std::memory_order_relaxed);
        frames[1][index].store (pending.drivenPeak, std::memory_order_relaxed);
        frames[2][index].store (pending.outputPeak, std::memory_order_relaxed);
        frames[3][index].store (pending.clipGain, std::memory_order_relaxed);
        frames[4][index].store (pending.limiterGain, std::memory_order_relaxed);
        writeCount.store (n + 1, std::memory_order_release);

        pending = {};
        samplesSinceFrame = 0;
    }

    // Relaxed atomics, so a reader racing the writer sees some whole float (the counter's
    // release/acquire orders the rest); on x86 they compile to plain moves.
    std::array<std::array<std::atomic<float>, ringSize>, 5> frames {};
    std::atomic<uint32_t> writeCount { 0 };
    ScopeFrame pending;
    int samplesSinceFrame = 0;
    int interval = 400;
};
} // namespace quorvane

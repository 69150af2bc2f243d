// The lock-free ring through which the audio thread publishes what the displays read.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quorvane
{
// One writer publishes frames of `fields` floats; any number of readers poll. A reader loads
// the count (acquire), then reads frames k with count - size < k < count by unsigned 32-bit
// arithmetic; frame numbers wrap. Each value is a relaxed atomic, so a reader racing the
// writer sees some whole float (the count's release/acquire orders the rest); on x86 they
// compile to plain moves.
template <std::size_t fields, std::size_t size>
class FrameRing
{
public:
    static_assert (size > 0 && (size & (size - 1)) == 0, "the ring's size must be a power of two");
    static constexpr int ringSize = (int) size;
    using Frame = std::array<float, fields>;

    uint32_t getWriteCount() const noexcept { return writeCount.load (std::memory_order_acquire); }

    Frame read (uint32_t frameNumber) const noexcept
    {
        const auto index = (std::size_t) (frameNumber & (uint32_t) (size - 1));
        Frame frame {};
        for (std::size_t f = 0; f < fields; ++f)
            frame[f] = values[f][index].load (std::memory_order_relaxed);
        return frame;
    }

    // Writer only.
    void publish (const Frame& frame) noexcept
    {
        const uint32_t n = writeCount.load (std::memory_order_relaxed);
        const auto index = (std::size_t) (n & (uint32_t) (size - 1));
        for (std::size_t f = 0; f < fields; ++f)
            values[f][index].store (frame[f], std::memory_order_relaxed);
        writeCount.store (n + 1, std::memory_order_release);
    }

    // Test hook: continue the frame counter from a given value (to exercise its wrap).
    void setWriteCountForTesting (uint32_t count) noexcept { writeCount.store (count, std::memory_order_release); }

private:
    std::array<std::array<std::atomic<float>, size>, fields> values {};
    std::atomic<uint32_t> writeCount { 0 };
};
} // namespace quorvane

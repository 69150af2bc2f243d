// BS.1770 loudness, the audio thread's half: K-weighting of the input and the output and
// their mean squares over 100 ms blocks, published through a lock-free ring.
#pragma once

#include "QuorvaneEngine/Chunk.h"
#include "QuorvaneEngine/FrameRing.h"
#include "QuorvaneEngine/Setup.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quorvane
{
// The mean squares of the K-weighted input and output over one 100 ms block, each summed
// over the channels (BS.1770 weights left and right by 1).
struct LoudnessBlock
{
    float input = 0.0f;
    float output = 0.0f;
};

// One writer (the audio thread) publishes a block every 100 ms of audio; readers poll.
class LoudnessFeed
{
public:
    static constexpr int ringSize = 1024; // 102 s of blocks
    // BS.1770's windows in blocks (momentary 400 ms, short-term 3 s), and its absolute gate
    // (-70 LUFS) as a mean square.
    static constexpr int momentaryBlocks = 4, shortTermBlocks = 30;
    static inline const double absoluteGate = std::pow (10.0, (-70.0 + 0.691) / 10.0);

    // The setup's maxBlock is the longest chunk the engine hands over; a loudness block is
    // never shorter, so a chunk crosses at most one block boundary (it only matters below
    // 10 x maxBlock Hz).
    void prepare (const Setup&);
    void reset() noexcept;

    // Writer, per chunk: the input (kept until the output arrives), then the output over
    // the same samples, which weights both and closes the chunk.
    void addInput (const float* const* channelData, int channels, int len) noexcept;
    void addOutput (const float* const* channelData, int channels, int len) noexcept;

    // Reader side (any thread), as FrameRing describes.
    uint32_t getWriteCount() const noexcept { return ring.getWriteCount(); }
    LoudnessBlock readBlock (uint32_t blockNumber) const noexcept
    {
        const auto b = ring.read (blockNumber);
        return { b[0], b[1] };
    }

    // The newest block's mean squares, for the audio thread's own use.
    const LoudnessBlock& lastPublished() const noexcept { return last; }

    // The feed's two places in the chain: the input, before the clip stage, and the output,
    // after the limiter, which leaves the block it closes (if any) on the chunk.
    class InputTap final : public ChainBlock
    {
    public:
        explicit InputTap (LoudnessFeed& f) : feed (f) {}
        void process (Chunk& chunk) noexcept override { feed.addInput (chunk.samples, chunk.channels, chunk.length); }

    private:
        LoudnessFeed& feed;
    };
    class OutputTap final : public ChainBlock
    {
    public:
        explicit OutputTap (LoudnessFeed& f) : feed (f) {}
        void process (Chunk& chunk) noexcept override
        {
            const auto before = feed.getWriteCount();
            feed.addOutput (chunk.samples, chunk.channels, chunk.length);
            if (feed.getWriteCount() != before)
                chunk.closedLoudness = &feed.lastPublished();
        }

    private:
        LoudnessFeed& feed;
    };

private:
    // Every signal (each channel of the input and of the output) is one lane; four lanes
    // run through the filters side by side in one vector, which is what makes the weighting
    // cheap. Single precision is enough here: its rounding noise stays some 90 dB under the
    // signal even at the high-pass, far below what moves a loudness reading.
    static constexpr int lanesPerGroup = 4;
    static constexpr int maxGroups = 2 * maxChannels / lanesPerGroup;
    // Per group, the kernel's filter state: 6 values per lane.
    using GroupState = std::array<float, 6 * lanesPerGroup>;

    void publish() noexcept;

    // Shelf b0 b1 b2 a1 a2, high-pass a1 a2 (its b is 1, -2, 1), for the kernel.
    std::array<float, 7> kernelCoefficients {};
    std::array<GroupState, maxGroups> groups {};
    std::vector<float> inputCopy, silentLane;
    int inputChannels = 0, chunkCapacity = 0;
    std::array<double, 2> current {}, next {};
    int blockLength = 4800;
    int samplesInBlock = 0;
    LoudnessBlock last;

    FrameRing<2, ringSize> ring;
};
} // namespace quorvane

// BS.1770 K-weighting of a whole signal in double precision, in 100 ms blocks: the renderer's
// loudness, true at every rate it accepts (single precision drifts above about 192 kHz, where
// the high-pass pole sits too near 1).
#pragma once

#include <algorithm>
#include <array>
#include <vector>

namespace quorvane
{
class LoudnessBlocks
{
public:
    // Any number of channels, weighted as BS.1770's default layout L, R, C, LFE, Ls, Rs
    // (the LFE and anything past the sixth channel unweighed, the surrounds by 1.41).
    LoudnessBlocks (int channels, double sampleRate);

    // Weights count samples of every channel (channelData[c][0 .. count)); closed (meanSquare)
    // is called for each 100 ms block completed, with the block's weighted mean square summed
    // over the channels.
    template <typename Closed>
    void add (const float* const* channelData, int count, Closed&& closed)
    {
        for (int done = 0; done < count;)
        {
            const int n = std::min ({ count - done, blockLength - samplesInBlock, pieceLength });
            weigh (channelData, done, n);
            done += n;
            if ((samplesInBlock += n) == blockLength)
                closed (closeBlock());
        }
    }

    int getBlockLength() const noexcept { return blockLength; }

private:
    static constexpr int lanesPerGroup = 4, pieceLength = 4096;
    // Per group of four channels, the kernel's filter state: 6 values per lane.
    using GroupState = std::array<double, 6 * lanesPerGroup>;

    void weigh (const float* const* channelData, int offset, int n) noexcept;
    double closeBlock() noexcept;

    int channels, blockLength, samplesInBlock = 0;
    std::array<double, 7> coefficients {};
    std::vector<GroupState> groups;
    std::vector<double> weights, sums;
    std::vector<float> silence;
};
} // namespace quorvane

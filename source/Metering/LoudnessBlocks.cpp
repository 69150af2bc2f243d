/*
 * Runs a signal of any channel count through the K-weighting kernel, four lanes at a time, and
 * turns each 100 ms of it into one weighted mean square. The header's add() cuts its input so that
 * no piece crosses a block's end, calls weigh() for each piece, and closeBlock() once
 * samplesInBlock reaches blockLength. The filter states in groups carry on from block to block,
 * while sums starts each block at zero.
 */
#include "Metering/LoudnessBlocks.h"

#include "QuorvaneEngine/KWeightingFilters.h"
#include "QuorvaneEngine/SimdKernels.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
double weightOfChannel (int c) noexcept
{
    constexpr double layout[] = { 1.0, 1.0, 1.0, 0.0, 1.41, 1.41 };
    return c < (int) std::size (layout) ? layout[c] : 0.0;
}
} // namespace

LoudnessBlocks::LoudnessBlocks (int channelCount, double sampleRate)
    : channels (std::max (1, channelCount)), blockLength (std::max (1, (int) std::lround (sampleRate / 10.0)))
{
    const auto shelf = kWeightingShelfFor (sampleRate);
    const auto highPass = kWeightingHighPassFor (sampleRate);
    coefficients = { shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2, highPass.a1, highPass.a2 };
    // Rounds up: 6 channels make 2 groups of 8 lanes, and weigh() feeds the two spare lanes
    // silence.
    const int groupCount = (channels + lanesPerGroup - 1) / lanesPerGroup;
    groups.assign ((size_t) groupCount, GroupState {});
    sums.assign ((size_t) (groupCount * lanesPerGroup), 0.0);
    for (int c = 0; c < channels; ++c)
        weights.push_back (weightOfChannel (c));
    // One piece of zeros is enough, as add() never hands weigh() more than pieceLength samples.
    silence.assign ((size_t) pieceLength, 0.0f);
}

void LoudnessBlocks::weigh (const float* const* channelData, int offset, int n) noexcept
{
    for (size_t g = 0; g < groups.size(); ++g)
    {
        const float* lanes[lanesPerGroup];
        for (int k = 0; k < lanesPerGroup; ++k)
        {
            const int c = (int) g * lanesPerGroup + k;
            lanes[k] = c < channels ? channelData[c] + offset : silence.data();
        }
        simd::kernels().kWeightingPrecise (lanes, n, coefficients.data(), groups[g].data(), sums.data() + g * lanesPerGroup);
        // Long silences would otherwise leave denormal states that slow every sample after.
        for (auto& v : groups[g])
            if (std::abs (v) < 1.0e-200)
                v = 0.0;
    }
}

double LoudnessBlocks::closeBlock() noexcept
{
    double meanSquare = 0.0;
    for (int c = 0; c < channels; ++c)
        meanSquare += weights[(size_t) c] * sums[(size_t) c];
    std::fill (sums.begin(), sums.end(), 0.0);
    samplesInBlock = 0;
    return meanSquare / blockLength;
}
} // namespace quorvane

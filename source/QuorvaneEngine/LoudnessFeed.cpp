// K-weighting and 100 ms blocks of BS.1770-4.
#include "QuorvaneEngine/LoudnessFeed.h"
#include "QuorvaneEngine/KWeightingFilters.h"
#include "QuorvaneEngine/SimdKernels.h"

#include <cmath>

namespace quorvane
{
//==============================================================================
void LoudnessFeed::prepare (const Setup& setup)
{
    const double sampleRate = setup.sampleRate;
    const auto shelf = kWeightingShelfFor (sampleRate);
    const auto highPass = kWeightingHighPassFor (sampleRate);
    kernelCoefficients = { (float) shelf.b0, (float) shelf.b1, (float) shelf.b2, (float) shelf.a1, (float) shelf.a2,
                           (float) highPass.a1, (float) highPass.a2 };
    chunkCapacity = std::max (1, setup.maxBlock);
    // One run of chunkCapacity samples per channel, so channel c starts at c * chunkCapacity;
    // allocated here so that addInput() only copies.
    inputCopy.assign ((size_t) (maxChannels * chunkCapacity), 0.0f);
    silentLane.assign ((size_t) chunkCapacity, 0.0f);
    // A block is 100 ms, 4800 samples at 48 kHz, but never shorter than the largest chunk. A chunk
    // therefore crosses at most one block boundary, which the single head and tail split in
    // addOutput() relies on.
    blockLength = std::max (chunkCapacity, (int) std::lround (sampleRate / 10.0));
    reset();
}

void LoudnessFeed::reset() noexcept
{
    groups = {};
    current = {};
    next = {};
    samplesInBlock = 0;
}

// Keeps the input until addOutput() measures it beside the output, so it has to run first for each
// chunk and with the same length.
void LoudnessFeed::addInput (const float* const* channelData, int channels, int len) noexcept
{
    inputChannels = std::clamp (channels, 0, maxChannels);
    len = std::min (len, chunkCapacity);
    for (int c = 0; c < inputChannels; ++c)
        std::copy (channelData[c], channelData[c] + len, inputCopy.data() + c * chunkCapacity);
}

void LoudnessFeed::addOutput (const float* const* channelData, int channels, int len) noexcept
{
    // An output channel without an input partner is left out, so both sides sum over the same
    // channels.
    channels = std::min (std::clamp (channels, 0, maxChannels), inputChannels);
    len = std::min (len, chunkCapacity);

    // Lanes: the input's channels, then the output's, then silence up to a whole group.
    const float* lanes[maxGroups * lanesPerGroup];
    int laneCount = 0;
    for (int c = 0; c < channels; ++c)
        lanes[laneCount++] = inputCopy.data() + c * chunkCapacity;
    for (int c = 0; c < channels; ++c)
        lanes[laneCount++] = channelData[c];
    const int groupCount = (laneCount + lanesPerGroup - 1) / lanesPerGroup;
    for (int k = laneCount; k < groupCount * lanesPerGroup; ++k)
        lanes[k] = silentLane.data();

    // The part of the chunk that still belongs to the open block. With blockLength 4800, 4700
    // samples counted and len 256, head is 100 and the other 156 go to the next block.
    const int head = std::min (len, blockLength - samplesInBlock);
    for (int g = 0; g < groupCount; ++g)
    {
        const float* const* groupLanes = lanes + g * lanesPerGroup;
        auto& state = groups[(size_t) g];
        float headSums[lanesPerGroup] {}, tailSums[lanesPerGroup] {};
        simd::kernels().kWeighting (groupLanes, head, kernelCoefficients.data(), state.data(), headSums);
        if (head < len)
        {
            const float* rest[lanesPerGroup];
            for (int k = 0; k < lanesPerGroup; ++k)
                rest[k] = groupLanes[k] + head;
            // The same state carries on from the head, so the filters run unbroken across the
            // block boundary.
            simd::kernels().kWeighting (rest, len - head, kernelCoefficients.data(), state.data(), tailSums);
        }
        // Denormal states would only slow the next chunk down.
        for (auto& v : state)
            if (std::abs (v) < 1.0e-30f)
                v = 0.0f;

        for (int k = 0; k < lanesPerGroup; ++k)
        {
            const int lane = g * lanesPerGroup + k;
            // Lanes from here on are silent padding and belong to neither side.
            if (lane >= 2 * channels)
                break;
            const auto path = (size_t) (lane < channels ? 0 : 1);
            current[path] += headSums[k];
            next[path] += tailSums[k];
        }
    }

    samplesInBlock += len;
    if (samplesInBlock >= blockLength)
        publish();
}

void LoudnessFeed::publish() noexcept
{
    last = { (float) (current[0] / blockLength), (float) (current[1] / blockLength) };
    ring.publish ({ last.input, last.output });

    // The tail's sums open the next block, and the count keeps its length: 4956 - 4800 leaves 156.
    current = next;
    next = {};
    samplesInBlock -= blockLength;
}
} // namespace quorvane

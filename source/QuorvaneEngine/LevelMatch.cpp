// Level matching.
#include "QuorvaneEngine/LevelMatch.h"
#include "QuorvaneEngine/ClipperSettings.h"
#include "QuorvaneEngine/PeakMagnitude.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane
{
void LevelMatch::prepare (const Setup& setup)
{
    chunkLength = std::max (1, setup.maxBlock);
    // The matching gain follows the loudness change with a 1 s time constant, per chunk.
    glidePerChunk = 1.0f - std::exp (-(float) chunkLength / (float) setup.sampleRate);
}

void LevelMatch::reset() noexcept
{
    recentBlocks = {};
    blocksSeen = 0;
    targetDb = currentDb = 0.0f;
    gainDb.store (0.0f, std::memory_order_relaxed);
}

// The gain that undoes the short-term loudness change (output minus input over the last 3 s,
// or over what there is of it from the first 400 ms on), held while either side is below the
// gate, within +-24 dB.
void LevelMatch::follow (const LoudnessBlock* closed) noexcept
{
    if (closed == nullptr)
        return;
    recentBlocks[(size_t) (blocksSeen++ % (uint32_t) recentBlocks.size())] = *closed;
    if (blocksSeen < (uint32_t) LoudnessFeed::momentaryBlocks)
        return;

    double in = 0.0, out = 0.0;
    for (const auto& b : recentBlocks) // blocks not yet seen are zero
    {
        in += b.input;
        out += b.output;
    }
    // -70 LUFS, the absolute gate, as a sum of mean squares over the blocks seen.
    const auto blocks = (double) std::min (blocksSeen, (uint32_t) recentBlocks.size());
    const double gate = blocks * LoudnessFeed::absoluteGate;
    if (in > gate && out > gate)
        targetDb = std::clamp ((float) (-10.0 * std::log10 (out / in)), -rangeDb, rangeDb);
}

void LevelMatch::process (Chunk& chunk) noexcept
{
    follow (chunk.closedLoudness);
    float* const* samples = chunk.samples;
    const int channels = chunk.channels, len = chunk.length;
    const float* on = chunk.ramps[Glide::match];
    const float level = chunk.peakLimit;
    const float fromDb = currentDb;
    currentDb += (targetDb - currentDb) * glidePerChunk * (float) len / (float) chunkLength;
    const float onAtEnd = on[len - 1];
    gainDb.store (onAtEnd * currentDb, std::memory_order_relaxed);

    if (on[0] == 0.0f && onAtEnd == 0.0f)
        return;

    const float peak = peakMagnitude (samples, channels, len);
    const float allowed = peak > 0.0f ? std::max (1.0f, level / peak) : std::numeric_limits<float>::max();

    const float from = decibelsToGain (fromDb), to = decibelsToGain (currentDb);
    const float step = (to - from) / (float) len;
    for (int i = 0; i < len; ++i)
    {
        const float g = std::min (1.0f + on[i] * (from + step * (float) (i + 1) - 1.0f), allowed);
        for (int c = 0; c < channels; ++c)
            samples[c][i] *= g;
    }
}
} // namespace quorvane

// The engine's own blocks.
#include "QuorvaneEngine/ChainBlocks.h"
#include "QuorvaneEngine/ClipCurves.h"
#include "QuorvaneEngine/PeakMagnitude.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane
{
namespace
{
// Inputs are held within 120 dB above full scale: far beyond any real signal, and far
// below where the oversamplers' arithmetic could overflow into infinities and NaNs.
constexpr float inputBound = 1.0e6f;

// The peak of the input times the drive ramp: the input's own peak (peakOfInput() gives it)
// times the drive while it rests.
template <typename PeakOfInput>
float drivenPeakOf (const float* const* input, int channels, int len, const float* gain, PeakOfInput&& peakOfInput) noexcept
{
    if (gain[0] == gain[len - 1])
        return peakOfInput() * gain[0];

    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < len; ++i)
            peak = std::max (peak, std::abs (input[c][i]) * gain[i]);
    return peak;
}
} // namespace

void InputConditioner::process (Chunk& chunk) noexcept
{
    for (int c = 0; c < chunk.channels; ++c)
    {
        auto* x = chunk.samples[c];
        for (int i = 0; i < chunk.length; ++i)
        {
            // A non-finite input sample would poison the filters, the dry paths and the
            // limiter's gain; it enters the chain as silence instead. (Written as a choice
            // the compiler vectorises: only a finite value is within any bound.)
            const float v = std::abs (x[i]) <= std::numeric_limits<float>::max() ? x[i] : 0.0f;
            x[i] = clampToLevel (v, inputBound);
        }
    }
    chunk.peaks.inputPeak = peakMagnitude (chunk.samples, chunk.channels, chunk.length);
    chunk.peaks.drivenPeak = drivenPeakOf (chunk.samples, chunk.channels, chunk.length, chunk.ramps[Glide::gain],
                                              [&] { return chunk.peaks.inputPeak; });
}

// The clip stage's output peak (the ceiling taken out) over the driven input's, both as they
// line up at its output. The input side is the mix dry (the input delayed by the oversampling
// filters) times the drive; the undelayed input would count the filters' delay as reduction
// at every onset and ending.
void ClipStageMeter::process (Chunk& chunk) noexcept
{
    const int len = chunk.length;
    const float clippedPeak = peakMagnitude (chunk.samples, chunk.channels, len);
    const float drivenPeak = drivenPeakOf (chunk.mixDry, chunk.channels, len, chunk.ramps[Glide::gain],
                                           [&] { return peakMagnitude (chunk.mixDry, chunk.channels, len); });

    const float ceiling = chunk.ramps.at (Glide::ceiling, len - 1);
    chunk.peaks.clipGain = ! (drivenPeak > 1.0e-6f) || ! (ceiling > 0.0f)
                               ? 1.0f
                               : std::clamp (clippedPeak / (ceiling * drivenPeak), 0.0f, 1.0f);
}

void DryMix::process (Chunk& chunk) noexcept
{
    const float* mix = chunk.ramps[Glide::mix];
    for (int c = 0; c < chunk.channels; ++c)
    {
        auto* x = chunk.samples[c];
        const auto* dry = chunk.mixDry[c];
        for (int i = 0; i < chunk.length; ++i)
            x[i] = (x[i] - dry[i]) * mix[i] + dry[i];
    }
}

void BypassCrossfade::process (Chunk& chunk) noexcept
{
    const float* bypass = chunk.ramps[Glide::bypass];
    for (int c = 0; c < chunk.channels; ++c)
    {
        auto* x = chunk.samples[c];
        const auto* dry = chunk.bypassDry[c];
        for (int i = 0; i < chunk.length; ++i)
            x[i] = (dry[i] - x[i]) * bypass[i] + x[i];
    }
    chunk.peaks.outputPeak = peakMagnitude (chunk.samples, chunk.channels, chunk.length);
}
} // namespace quorvane

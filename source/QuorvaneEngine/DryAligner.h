// The dry copies of the input, delayed to line up with the processed signal.
#pragma once

#include "QuorvaneEngine/Chunk.h"
#include "QuorvaneEngine/DelayRing.h"
#include "QuorvaneEngine/Setup.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quorvane
{
// Two dry taps: the mix dry, delayed by the clip stage's latency so it meets the clipped
// signal before the limiter, and the bypass dry, delayed further by the limiter, so it
// meets the output. Both delays are whole samples, so each line is a plain ring: no
// interpolation, and the same values an interpolating line gives at integer delays.
//
// While the clip stage switches to another latency the mix dry fades from the old delay
// to the new one with the stage, and the bypass dry follows it through the limiter's line,
// so both stay aligned with what they meet. The first line also keeps the input's recent
// history, from which a clip path coming in is brought up to date.
class DryAligner : public ChainBlock,
                   public InputHistory
{
public:
    static constexpr int maxOversamplerDelay = 4096;
    static constexpr int maxLimiterDelay = 1024;

    void prepare (const Setup& setup)
    {
        oversamplerLines.assign ((size_t) setup.channels, DelayRing (maxOversamplerDelay));
        limiterLines.assign ((size_t) setup.channels, DelayRing (maxLimiterDelay));
        for (auto* copies : { &mixCopies, &bypassCopies, &scratchCopies })
            copies->assign ((size_t) setup.channels, std::vector<float> ((size_t) setup.maxBlock, 0.0f));
        for (size_t c = 0; c < (size_t) setup.channels; ++c)
        {
            mixDryChannels[c] = mixCopies[c].data();
            bypassDryChannels[c] = bypassCopies[c].data();
        }
    }

    void reset() noexcept
    {
        for (auto* lines : { &oversamplerLines, &limiterLines })
            for (auto& line : *lines)
                line.clear();
    }

    // Restarts both lines (their contents belong to the old alignment) with new delays.
    void setDelays (int oversamplerSamples, int limiterSamples) noexcept
    {
        oversamplerLatency = incomingLatency = std::clamp (oversamplerSamples, 0, maxOversamplerDelay);
        limiterLatency = std::clamp (limiterSamples, 0, maxLimiterDelay);
        reset();
    }

    // The delay the mix dry fades to with the fade given to process(), until endSwitch().
    void beginSwitch (int oversamplerSamples) noexcept { incomingLatency = std::clamp (oversamplerSamples, 0, maxOversamplerDelay); }
    void endSwitch() noexcept { oversamplerLatency = incomingLatency; }

    // The chunk's dry copies, left on it for the mix, the clip-stage meter and the bypass.
    void process (Chunk& chunk) noexcept override
    {
        for (int c = 0; c < chunk.channels; ++c)
            process (c, chunk.samples[c], mixDryChannels[(size_t) c], bypassDryChannels[(size_t) c], chunk.length, chunk.switchFade,
                     scratchCopies[(size_t) c].data());
        chunk.mixDry = mixDryChannels.data();
        chunk.bypassDry = bypassDryChannels.data();
    }

    // fade: per sample, how far the mix dry has moved to the incoming delay (nullptr: not at all).
    // scratch: room for len samples, used while fading.
    void process (int channel, const float* input, float* mixDry, float* bypassDry, int len,
                  const float* fade = nullptr, float* scratch = nullptr) noexcept
    {
        auto& line = oversamplerLines[(size_t) channel];
        if (fade != nullptr && scratch != nullptr)
        {
            line.taps (input, mixDry, oversamplerLatency, scratch, incomingLatency, len);
            for (int i = 0; i < len; ++i)
                mixDry[i] += fade[i] * (scratch[i] - mixDry[i]);
        }
        else
        {
            line.delay (input, mixDry, len, oversamplerLatency);
        }

        limiterLines[(size_t) channel].delay (mixDry, bypassDry, len, limiterLatency);
    }

    // The input's last len samples before the last `skip` (at most maxOversamplerDelay in all).
    void recentInput (int channel, float* out, int len, int skip) const noexcept override
    {
        oversamplerLines[(size_t) channel].recent (out, len, skip);
    }

private:
    std::vector<DelayRing> oversamplerLines, limiterLines;
    std::vector<std::vector<float>> mixCopies, bypassCopies, scratchCopies;
    std::array<float*, maxChannels> mixDryChannels {}, bypassDryChannels {};
    int oversamplerLatency = 0, incomingLatency = 0;
    int limiterLatency = 0;
};
} // namespace quorvane

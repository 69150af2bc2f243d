// The dry copies of the input, delayed to line up with the processed signal.
#pragma once

#include <juce_dsp/juce_dsp.h>

namespace quorvane::reference
{
// Two dry taps: the mix dry, delayed by the oversampler's latency so it meets the clipped
// signal before the limiter, and the bypass dry, delayed further by the limiter, so it
// meets the output. Both delays are whole samples.
class DryAligner
{
public:
    static constexpr int maxOversamplerDelay = 4096;
    static constexpr int maxLimiterDelay = 1024;

    void prepare (double sampleRate, int maxBlockSize, int channels)
    {
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) channels };
        oversamplerDelay.setMaximumDelayInSamples (maxOversamplerDelay);
        oversamplerDelay.prepare (spec);
        limiterDelay.setMaximumDelayInSamples (maxLimiterDelay);
        limiterDelay.prepare (spec);
    }

    void reset() noexcept
    {
        oversamplerDelay.reset();
        limiterDelay.reset();
    }

    // Restarts both lines (their contents belong to the old alignment) with new delays.
    void setDelays (int oversamplerSamples, int limiterSamples) noexcept
    {
        oversamplerLatency = oversamplerSamples;
        oversamplerDelay.reset();
        oversamplerDelay.setDelay ((float) oversamplerSamples);
        limiterDelay.reset();
        limiterDelay.setDelay ((float) limiterSamples);
    }

    void process (int channel, const float* input, float* mixDry, float* bypassDry, int len) noexcept
    {
        if (oversamplerLatency < 1)
            std::copy (input, input + len, mixDry);
        else
            for (int i = 0; i < len; ++i)
            {
                oversamplerDelay.pushSample (channel, input[i]);
                mixDry[i] = oversamplerDelay.popSample (channel);
            }

        for (int i = 0; i < len; ++i)
        {
            limiterDelay.pushSample (channel, mixDry[i]);
            bypassDry[i] = limiterDelay.popSample (channel);
        }
    }

private:
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
    Line oversamplerDelay { maxOversamplerDelay };
    Line limiterDelay { maxLimiterDelay };
    int oversamplerLatency = 0;
};
} // namespace quorvane::reference

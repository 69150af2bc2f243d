#pragma once

#include "PluginProcessor/PluginProcessor.h"

#include <functional>
#include <vector>

namespace testing_helpers
{
inline void setParam (QuorvaneAudioProcessor& p, const juce::String& id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

inline float getParam (QuorvaneAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// A prepared stereo (or mono) processor.
inline void prepare (QuorvaneAudioProcessor& p, double rate, int block, int channels = 2)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p.setBusesLayout (layout);
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}

// Runs a whole signal through the processor in blocks whose sizes come from nextBlock.
inline juce::AudioBuffer<float> processInBlocks (QuorvaneAudioProcessor& p, const juce::AudioBuffer<float>& input,
                                                 const std::function<int()>& nextBlock)
{
    juce::AudioBuffer<float> out (input);
    juce::AudioBuffer<float> block (input.getNumChannels(), 65536);
    juce::MidiBuffer midi;

    for (int pos = 0; pos < input.getNumSamples();)
    {
        const int n = std::min (nextBlock(), input.getNumSamples() - pos);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), pos, n);
        p.processBlock (view, midi);
        pos += n;
    }
    return out;
}

inline juce::AudioBuffer<float> processInBlocks (QuorvaneAudioProcessor& p, const juce::AudioBuffer<float>& input, int blockSize)
{
    return processInBlocks (p, input, [blockSize] { return blockSize; });
}

inline juce::AudioBuffer<float> sine (int channels, int length, double rate, double freq, float amplitude, double phase = 0.0)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * freq * i / rate + phase));
    return b;
}

inline juce::AudioBuffer<float> noise (int channels, int length, float amplitude, juce::int64 seed = 7)
{
    juce::Random r (seed);
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, amplitude * (r.nextFloat() * 2.0f - 1.0f));
    return b;
}

inline float maxAbs (const juce::AudioBuffer<float>& b, int start = 0)
{
    float m = 0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = start; i < b.getNumSamples(); ++i)
            m = std::max (m, std::abs (b.getSample (c, i)));
    return m;
}
} // namespace testing_helpers

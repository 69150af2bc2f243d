// Shared helpers of the test suite: parameters by ID, a prepared processor, block runs.
#pragma once

#include "PluginProcessor/PluginProcessor.h"
#include "common/TestSignals.h"

#include <cstdlib>
#include <functional>
#include <vector>

namespace testing_helpers
{
// Sets (or with an empty value on Windows, clears) an environment variable for this process
// and the programs it starts.
inline void setEnvironment (const char* name, const juce::String& value)
{
#if JUCE_WINDOWS
    _wputenv_s (juce::String (name).toWideCharPointer(), value.toWideCharPointer());
#else
    setenv (name, value.toRawUTF8(), 1);
#endif
}

// The start of a command line that runs the built renderer with the user's folders at home,
// so user presets never touch the real ones (on Windows, where the application-data folder
// does not follow the environment, the renderer runs as it is).
inline juce::StringArray rendererCommand (const juce::File& home, const juce::String& renderer)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (home);
    return { renderer };
#else
    return { "/usr/bin/env", "HOME=" + home.getFullPathName(), "XDG_CONFIG_HOME=", renderer };
#endif
}

inline void clearEnvironment (const char* name)
{
#if JUCE_WINDOWS
    _putenv_s (name, "");
#else
    unsetenv (name);
#endif
}

inline void setParam (quorvane::QuorvaneAudioProcessor& p, const char* id, float plain)
{
    p.setParameterValue (id, plain);
}

inline float getParam (quorvane::QuorvaneAudioProcessor& p, const char* id)
{
    const auto* info = quorvane::findParameter (id);
    return info != nullptr ? p.getParameterReader().get (info->index) : 0.0f;
}

// A prepared stereo (or mono) processor.
inline void prepare (quorvane::QuorvaneAudioProcessor& p, double rate, int block, int channels = 2)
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
inline juce::AudioBuffer<float> processInBlocks (quorvane::QuorvaneAudioProcessor& p, const juce::AudioBuffer<float>& input,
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

inline juce::AudioBuffer<float> processInBlocks (quorvane::QuorvaneAudioProcessor& p, const juce::AudioBuffer<float>& input, int blockSize)
{
    return processInBlocks (p, input, [blockSize] { return blockSize; });
}

using quorvane::signals::noise;
using quorvane::signals::sine;

// Writes an image as a PNG file, replacing any earlier file (an output stream on an existing
// file would append to it).
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    return stream != nullptr && juce::PNGImageFormat().writeImageToStream (image, *stream);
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

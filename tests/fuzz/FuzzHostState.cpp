// libFuzzer target: any bytes a host may hand back as saved state.
#include "PluginProcessor/PluginProcessor.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
// What the engine would be handed at the next block: every figure finite.
bool settingsAreFinite (const quorvane::ClipperSettings& s)
{
    for (float v : { s.inputGainDb, s.driveDb, s.knee, s.ceilingDb, s.mix, s.thresholdDb })
        if (! std::isfinite (v))
            return false;
    return (int) s.curve >= 0 && (int) s.curve < quorvane::clipCurveCount && s.oversampling >= 0 && s.oversampling <= 3;
}

// Each PARAM of a saved state holds the value that plays.
bool savedIsPlayed (const juce::MemoryBlock& saved, const quorvane::QuorvaneAudioProcessor& processor)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr)
        return false;
    int found = 0;
    for (const auto& info : quorvane::parameterTable)
        for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
            if (e->getStringAttribute ("id") == info.id)
            {
                ++found;
                if ((float) e->getDoubleAttribute ("value") != processor.getParameterReader().get (info.index))
                    return false;
            }
    return found == (int) quorvane::parameterCount;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never destroyed: JUCE's shutdown at exit would otherwise
    // run after its own statics are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new quorvane::QuorvaneAudioProcessor();
    juce::ignoreUnused (juce);

    processor.setStateInformation (data, (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max()));
    if (! settingsAreFinite (processor.getCurrentSettings()))
        __builtin_trap();

    // Whatever was accepted must save what plays, and load again to the same values, all
    // of them legal.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    if (! savedIsPlayed (saved, processor))
        __builtin_trap();
    std::vector<float> before;
    for (auto* p : processor.getParameters())
    {
        const float v = p->getValue();
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            __builtin_trap();
        before.push_back (v);
    }
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    size_t i = 0;
    for (auto* p : processor.getParameters())
        if (p->getValue() != before[i++])
            __builtin_trap();
    return 0;
}

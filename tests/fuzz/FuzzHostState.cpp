// libFuzzer target: any bytes a host may hand back as saved state.
#include "PluginProcessor/PluginProcessor.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never destroyed: JUCE's shutdown at exit would otherwise
    // run after its own statics are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new QuorvaneAudioProcessor();
    juce::ignoreUnused (juce);

    processor.setStateInformation (data, (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max()));

    // Whatever was accepted must save and load again to the same values, all of them legal.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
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

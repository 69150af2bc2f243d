// libFuzzer target: any bytes in a .qvpreset file another user may have shared.
#include "PluginProcessor/PluginProcessor.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never destroyed: JUCE's shutdown at exit would otherwise
    // run after its own statics are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new quorvane::QuorvaneAudioProcessor();
    juce::ignoreUnused (juce);
    static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("quorvane-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + ".qvpreset");

    file.replaceWithData (data, size);
    processor.getPresets().loadUser (file);

    for (auto* p : processor.getParameters())
    {
        const float v = p->getValue();
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            __builtin_trap();
    }
    return 0;
}

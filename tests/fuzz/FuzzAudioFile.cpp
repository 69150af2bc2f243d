// libFuzzer target: any bytes in a WAV or AIFF file given to quorvane-render, read the way
// the renderer reads them (short reads end the file).
#include "render/FileSafety.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::AudioFormatManager formats;
    static const bool registered = [] { formats.registerBasicFormats(); return true; }();
    juce::ignoreUnused (registered);

    auto watched = std::make_unique<render::ShortReadWatch> (std::make_unique<juce::MemoryInputStream> (data, size, false));
    auto* watch = watched.get();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (watched)));
    if (reader == nullptr)
        return 0;
    watch->forget();

    const auto channels = (int) (reader->numChannels & 0xffffu);
    if (channels < 1 || channels > 2)
        return 0;

    juce::AudioBuffer<float> buffer (channels, 512);
    for (juce::int64 pos = 0; pos < reader->lengthInSamples && pos < (1 << 20); pos += 512)
    {
        const int n = (int) std::min<juce::int64> (512, reader->lengthInSamples - pos);
        if (! reader->read (&buffer, 0, n, pos, true, channels > 1) || watch->sawShortRead())
            break;
    }
    return 0;
}

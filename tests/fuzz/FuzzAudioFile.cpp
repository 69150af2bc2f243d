// libFuzzer target: any bytes in a WAV or AIFF file given to quorvane-render, read the way
// the renderer reads them (short reads end the file).
#include "render/FileSafety.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    render::ShortReadWatch* watch = nullptr;
    juce::String problem;
    auto reader = render::openAudio (std::make_unique<juce::MemoryInputStream> (data, size, false), watch, problem);
    if (reader == nullptr)
        return 0;
    const int channels = (int) reader->numChannels;

    juce::AudioBuffer<float> buffer (channels, 512);
    for (juce::int64 pos = 0; pos < reader->lengthInSamples && pos < (1 << 20); pos += 512)
    {
        const int n = (int) std::min<juce::int64> (512, reader->lengthInSamples - pos);
        if (! reader->read (&buffer, 0, n, pos, true, channels > 1) || watch->sawShortRead())
            break;
    }
    return 0;
}

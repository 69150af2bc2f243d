// --generate-demo: the demonstration mix written as a 24-bit WAV file.
#include "render/Render.h"
#include "common/TestSignals.h"

namespace render
{
// Writes the generated mix to a temporary file and moves it over the output once it is complete,
// so a failed write leaves an existing output alone. The inner block has to end before the move:
// destroying the writer finishes the WAV header and closes the stream.
bool writeDemoSignal (const juce::File& output, juce::String& error)
{
    constexpr double sr = quorvane::signals::demoMixRate;
    const auto mix = quorvane::signals::demoMix();
    const int length = mix.getNumSamples();

    juce::TemporaryFile temp (output);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (! stream->openedOk())
        {
            error = "cannot write " + output.getFullPathName();
            return false;
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sr, 2, 24, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot create a WAV writer";
            return false;
        }
        // The writer owns the stream once it has been created, so the unique_ptr lets go to avoid
        // a double delete.
        stream.release();
        if (! writer->writeFromAudioSampleBuffer (mix, 0, length))
        {
            error = "write error in " + output.getFullPathName();
            return false;
        }
    }
    if (! temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot move the demo file into place at " + output.getFullPathName();
        return false;
    }
    return true;
}
} // namespace render

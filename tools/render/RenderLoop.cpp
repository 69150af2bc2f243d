// One file through the processor, latency removed, measured in and out.
#include "render/RenderLoop.h"
#include "render/FileSafety.h"

#include <cstdio>
#include <unistd.h>

namespace render
{
namespace
{
// Progress of a single file, shown on a terminal when the audio is longer than 10 s. The
// destructor wipes the bar, so it also disappears when renderFile() returns early with an error.
class ProgressBar
{
public:
    ProgressBar (const juce::String& label, juce::int64 totalSamples, double sampleRate, bool allowed)
        : name (label), total (totalSamples),
          enabled (allowed && isatty (STDERR_FILENO) && (double) totalSamples / sampleRate > 10.0)
    {
    }

    ~ProgressBar()
    {
        if (enabled && lastPercent >= 0)
            std::fprintf (stderr, "\r%*s\r", 72, "");
    }

    void update (juce::int64 done)
    {
        if (! enabled || total <= 0)
            return;

        // Done and total both include the latency's extra samples, so the bar reaches 100 at the
        // last block.
        const int percent = (int) juce::jlimit<juce::int64> (0, 100, done * 100 / total);
        if (percent == lastPercent)
            return;

        lastPercent = percent;
        constexpr int width = 30;
        const int filled = percent * width / 100;
        std::fprintf (stderr, "\r%-30.30s [%s%s] %3d%%", name.toRawUTF8(),
                      juce::String::repeatedString ("#", filled).toRawUTF8(),
                      juce::String::repeatedString (".", width - filled).toRawUTF8(), percent);
        std::fflush (stderr);
    }

private:
    juce::String name;
    juce::int64 total;
    bool enabled;
    int lastPercent = -1;
};

// Non-finite input samples become silence here, so the meters and the report see what
// is rendered; the count is reported.
juce::int64 replaceNonFinite (juce::AudioBuffer<float>& buffer, int count)
{
    juce::int64 replaced = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c);
        // Only the first count samples are looked at, the part read from the file. Channels count
        // separately: a NaN in both channels of one frame adds 2.
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (x[i]))
            {
                x[i] = 0.0f;
                ++replaced;
            }
    }
    return replaced;
}

} // namespace

// Opens and checks the input, sets up the processor, streams the audio block by block into a
// temporary file and moves that into place at the end. Each failure returns false with a message
// in error, and the destructors of the locals then clean up.
bool renderFile (const juce::File& input, const juce::File& output, const Options& options,
                 FileReport& report, juce::String& error)
{
    if (! input.existsAsFile())
    {
        error = "cannot read " + input.getFullPathName() + ": no such file";
        return false;
    }

    auto fileStream = std::make_unique<juce::FileInputStream> (input);
    if (! fileStream->openedOk())
    {
        error = "cannot read " + input.getFullPathName() + ": " + fileStream->getStatus().getErrorMessage();
        return false;
    }
    ShortReadWatch* watch = nullptr;
    juce::String problem;
    auto reader = openAudio (std::move (fileStream), watch, problem);
    if (reader == nullptr)
    {
        // The two kinds of problem text need different openings: one starting with "not a" follows
        // "cannot read" and the full path, while the others continue a sentence that begins with
        // the file name.
        error = problem.startsWith ("not a") ? "cannot read " + input.getFullPathName() + ": " + problem
                                             : input.getFileName() + " " + problem;
        return false;
    }
    const int channels = (int) reader->numChannels;

    QuorvaneAudioProcessor processor;
    // openAudio() lets through only mono and stereo, so anything that isn't one channel is two.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
    {
        error = "the plug-in refused a " + juce::String (channels) + "-channel layout";
        return false;
    }

    // Settings are applied before prepareToPlay() and the latency is read after it, so the figure
    // used for alignment belongs to this configuration and sample rate.
    if (! applySettings (processor, options, error))
        return false;

    const int block = options.blockSize;
    processor.setRateAndBufferSizeDetails (reader->sampleRate, block);
    processor.prepareToPlay (reader->sampleRate, block);
    const int latency = processor.getLatencySamples();

    const juce::int64 total = reader->lengthInSamples;
    report = {};
    report.input = input.getFullPathName();
    report.output = output.getFullPathName();
    report.sampleRate = reader->sampleRate;
    report.channels = channels;
    report.samples = total;
    report.latency = latency;

    if (! output.getParentDirectory().isDirectory())
    {
        error = "cannot write " + output.getFullPathName() + ": the folder does not exist";
        return false;
    }
    if (output.isDirectory())
    {
        error = "cannot write " + output.getFullPathName() + ": a folder of that name exists";
        return false;
    }

    // The temporary file lies in the output's folder, so the last step can be a rename. It is
    // declared before the writer because locals are destroyed in reverse: on an early return the
    // writer closes the file first, then this object deletes it.
    juce::TemporaryFile temp (output);
    RemoveOnSignal removeOnSignal (temp.getFile());
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (! stream->openedOk())
        {
            error = "cannot write " + output.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
            return false;
        }
        juce::WavAudioFormat wav;
        // Writes 32-bit float samples or 24-bit integers. When no writer can be made, the stream
        // still belongs to the unique_ptr, which frees it; release() follows only after success,
        // as two owners would delete it twice.
        writer.reset (wav.createWriterFor (stream.get(), reader->sampleRate, (unsigned) channels,
                                           options.floatOutput ? 32 : 24, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot create a WAV writer for " + output.getFullPathName();
            return false;
        }
        stream.release(); // now owned by the writer
    }

    LoudnessMeter inMeter (channels, reader->sampleRate), outMeter (channels, reader->sampleRate);
    if (! inMeter.isValid() || ! outMeter.isValid())
    {
        error = "cannot create the loudness meter";
        return false;
    }

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    ProgressBar progress (input.getFileName(), total + latency, reader->sampleRate, ! options.quiet);

    // The output is produced `latency` samples late: feed silence after the end and drop
    // the first `latency` samples, so the file stays aligned and exactly as long.
    juce::int64 written = 0;
    // With 1000 samples, a latency of 100 and blocks of 512, the blocks hold 512, 512 and 76
    // samples, of which 512, 488 and 0 come from the file. 412, 512 and 76 are kept, 1000 in all.
    for (juce::int64 pos = 0; pos < total + latency; pos += block)
    {
        const int n = (int) std::min<juce::int64> (block, total + latency - pos);
        // Shrinks the buffer for a short last block without reallocating, so the processor sees
        // exactly n samples.
        buffer.setSize (channels, n, false, false, true);
        // Supplies the silence after the end of the file; without it, the last block's output
        // would be fed in again.
        buffer.clear();

        const int fromFile = (int) juce::jlimit<juce::int64> (0, n, total - pos);
        if (fromFile > 0)
        {
            if (! reader->read (&buffer, 0, fromFile, pos, true, channels > 1))
            {
                error = "read error in " + input.getFullPathName();
                return false;
            }
            // A successful read isn't enough: a truncated file can come back filled up with zeros.
            // The check precedes metering and processing, so invented silence isn't rendered.
            if (watch->sawShortRead())
            {
                error = input.getFullPathName() + " is truncated: its header promises "
                      + juce::String (total) + " samples, the file ends before sample " + juce::String (pos + fromFile);
                return false;
            }
            // Must come before the meter and the processor, as a single NaN can persist in a
            // filter's state and spoil everything after it.
            report.nonFiniteInputSamples += replaceNonFinite (buffer, fromFile);
            inMeter.add (buffer, 0, fromFile);
        }

        processor.processBlock (buffer, midi);

        // The latency may span several blocks: at 600 with blocks of 512, the first block is
        // skipped whole and the second loses 88 samples.
        const int skip = (int) juce::jlimit<juce::int64> (0, n, latency - pos);
        const int keep = (int) std::min<juce::int64> (n - skip, total - written);
        if (keep > 0)
        {
            if (! writer->writeFromAudioSampleBuffer (buffer, skip, keep))
            {
                error = "write error in " + output.getFullPathName();
                return false;
            }
            // Measures just the samples handed to the writer, in float, before any conversion to
            // 24 bits; the latency's lead-in is left out.
            outMeter.add (buffer, skip, keep);
            written += keep;
        }
        progress.update (pos + n);
    }

    // Has to happen before the move: data still buffered in the writer would be missing from the
    // file put in place.
    writer.reset(); // flushes and closes the temporary file
    // Until this call an existing output file is untouched, so a failed render leaves the previous
    // one intact.
    if (! temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot move the rendered file into place at " + output.getFullPathName();
        return false;
    }

    // The meters are read only once the file is in place; after a failure both measurements keep
    // their -HUGE_VAL defaults.
    report.before = inMeter.read();
    report.after = outMeter.read();
    return true;
}

} // namespace render

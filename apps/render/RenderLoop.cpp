// One file through the processor, latency removed, measured in and out.
#include "render/RenderLoop.h"
#include "render/FileSafety.h"
#include "render/FlacFile.h"
#include "render/PlotTrace.h"
#include "render/Quantiser.h"
#include "render/StandardStreams.h"
#include "render/SystemCalls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

namespace render
{
namespace
{
// Non-finite input samples become silence here, so the meters and the report see what
// is rendered; the count is reported.
juce::int64 replaceNonFinite (juce::AudioBuffer<float>& buffer, int count)
{
    juce::int64 replaced = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c);
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (x[i]))
            {
                x[i] = 0.0f;
                ++replaced;
            }
    }
    return replaced;
}

// Processors are made and destroyed one at a time: JUCE's parameter machinery starts and
// stops shared timers, which batch jobs on several threads must not race on.
std::mutex processorLifetimeLock;

struct ProcessorDeleter
{
    void operator() (quorvane::QuorvaneAudioProcessor* p) const
    {
        std::lock_guard<std::mutex> guard (processorLifetimeLock);
        delete p;
    }
};

std::unique_ptr<quorvane::QuorvaneAudioProcessor, ProcessorDeleter> makeProcessor()
{
    std::lock_guard<std::mutex> guard (processorLifetimeLock);
    return std::unique_ptr<quorvane::QuorvaneAudioProcessor, ProcessorDeleter> (new quorvane::QuorvaneAudioProcessor());
}
} // namespace

namespace
{
// The input opened and checked; nullptr with the reason in `error` when it cannot be read.
// A stream is opened once and read as it comes when it is a WAV stream; any other format
// is first kept on disk (in `spoolFile`), since its reader seeks.
std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& input, ShortReadWatch*& watch, juce::String& error,
                                                    std::unique_ptr<Spool>* spoolFile = nullptr)
{
    std::unique_ptr<juce::InputStream> stream;
    if (isStreamInput (input))
    {
        auto forward = openStream (input, error);
        if (forward == nullptr)
            return nullptr;
        char magic[4] {};
        const bool wav = forward->read (magic, 4) == 4 && (std::memcmp (magic, "RIFF", 4) == 0 || std::memcmp (magic, "RF64", 4) == 0);
        forward->setPosition (0);
        if (! wav && spoolFile != nullptr)
        {
            *spoolFile = std::make_unique<Spool>();
            if (! spool (*forward, (*spoolFile)->file.getFile(), error))
                return nullptr;
            return openInput ((*spoolFile)->file.getFile(), watch, error);
        }
        stream = std::move (forward);
    }
    else if (! input.existsAsFile())
    {
        error = "cannot read " + input.getFullPathName() + (input.isDirectory() ? ": it is a folder" : ": no such file");
        return nullptr;
    }
    else
    {
        auto fileStream = std::make_unique<juce::FileInputStream> (input);
        if (! fileStream->openedOk())
        {
            error = "cannot read " + input.getFullPathName() + ": " + fileStream->getStatus().getErrorMessage();
            return nullptr;
        }
        stream = std::move (fileStream);
    }
    juce::String problem;
    auto reader = openAudio (std::move (stream), watch, problem);
    if (reader == nullptr)
        error = problem.startsWith ("not a") ? "cannot read " + input.getFullPathName() + ": " + problem
                                             : input.getFileName() + " " + problem;
    return reader;
}

// Reads up to `count` samples from `pos` into the start of the buffer, non-finite samples
// made silence and counted into `nonFinite`; `got` says how many the input held (fewer at
// its end, where the rest is silence). False with the reason where the read fails or the
// data is damaged.
bool readChecked (juce::AudioFormatReader& reader, ShortReadWatch& watch, const juce::String& name, juce::AudioBuffer<float>& buffer,
                  juce::int64 pos, int count, int& got, juce::int64& nonFinite, juce::String& error)
{
    if (! reader.read (&buffer, 0, count, pos, true, reader.numChannels > 1))
    {
        error = "read error in " + name;
        return false;
    }
    if (watch.damage.isNotEmpty())
    {
        error = name + " has damaged " + reader.getFormatName().upToFirstOccurrenceOf (" ", false, false).toUpperCase()
              + " data after sample " + juce::String (watch.endFrame) + " (" + watch.damage + ")";
        return false;
    }
    if (watch.sawShortRead())
    {
        error = name + " ends before its header says, at an unknown sample";
        return false;
    }
    // A stream whose header gave its length ends there, unless it ended sooner.
    if (reader.lengthInSamples < ShortReadWatch::openEnded && pos + count >= reader.lengthInSamples)
        watch.endsAt (reader.lengthInSamples);
    got = watch.endFrame >= 0 ? (int) juce::jlimit<juce::int64> (0, count, watch.endFrame - pos) : count;
    nonFinite += replaceNonFinite (buffer, got);
    return true;
}

// The processor with the file's channel layout and the user's settings, prepared to play.
bool prepareProcessor (quorvane::QuorvaneAudioProcessor& processor, int channels, double sampleRate, const Options& options,
                       juce::String& error)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
    {
        error = "the plug-in refused a " + juce::String (channels) + "-channel layout";
        return false;
    }
    if (! applySettings (processor, options, error))
        return false;

    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.setNonRealtime (! options.realtime);
    processor.prepareToPlay (sampleRate, options.blockSize);
    return true;
}

// The writer the output's name asks for, owning the stream; nothing where it cannot be made.
std::unique_ptr<juce::AudioFormatWriter> createWriter (const juce::File& output, std::unique_ptr<juce::OutputStream> stream,
                                                       double rate, int channels, const Options& options)
{
    const int bits = options.floatOutput ? 32 : options.integerBits;
    if (containerOf (output) == "FLAC")
        return createFlacWriter (std::move (stream), rate, channels, bits);
    std::unique_ptr<juce::AudioFormat> format;
    if (containerOf (output) == "AIFF")
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, (unsigned) channels, bits, {}, 0));
    if (writer != nullptr)
        stream.release(); // now owned by the writer
    return writer;
}

// What was read and what is written, as the report says them: "FLAC 16-bit", "WAV 16-bit, TPDF dither".
void describeFormats (FileReport& report, const juce::AudioFormatReader& reader, const juce::File& output, const Options& options)
{
    report.format = containerOf (output) + " "
                  + (options.floatOutput ? juce::String ("32-bit float") : juce::String (options.integerBits) + "-bit")
                  + (options.dithers() ? ", TPDF dither" : "");
    report.inputFormat = reader.getFormatName().upToFirstOccurrenceOf (" ", false, false).toUpperCase() + " "
                       + juce::String (reader.bitsPerSample)
                       + (reader.usesFloatingPointData && reader.bitsPerSample >= 32 ? "-bit float" : "-bit");
}

bool outputPlaceIsUsable (const juce::File& output, juce::String& error)
{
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
    return true;
}

// One file's way through the processor: what is read, rendered, written and measured.
class FileRender
{
public:
    FileRender (juce::AudioFormatReader& r, ShortReadWatch& w, quorvane::QuorvaneAudioProcessor& p, juce::AudioFormatWriter& out,
                BackgroundMeters& m, FileReport& rep, bool meterInput)
        : reader (r), watch (w), processor (p), writer (out), meters (m), report (rep),
          scope (p.getPeakFeed()), framesRead (scope.getWriteCount()), measureInput (meterInput)
    {
    }

    // The output is produced `latency` samples late: silence is fed after the end and the
    // first `latency` samples are dropped, so the file stays aligned and exactly as long. The
    // end is where the input's audio really ends: known from the start for most files, found
    // on the way for streams and FLAC.
    bool run (int block, std::atomic<juce::int64>* samplesDone, juce::String& error, bool& writeFailed)
    {
        const juce::int64 latency = report.latency;
        juce::int64 end = watch.endFrame; // -1 while unknown
        plottedUpTo = -latency;
        juce::AudioBuffer<float> buffer (report.channels, block);
        for (juce::int64 pos = 0; end < 0 || pos < end + latency; pos += block)
        {
            if (stopSignal() != 0)
            {
                error = interruptedError;
                return false;
            }
            int n = end < 0 ? block : (int) std::min<juce::int64> (block, end + latency - pos);
            buffer.setSize (report.channels, n, false, false, true);
            buffer.clear();

            const int wanted = end < 0 ? n : (int) juce::jlimit<juce::int64> (0, n, end - pos);
            int got = 0;
            if (wanted > 0 && ! readBlock (buffer, pos, wanted, got, error))
                return false;
            if (end < 0 && watch.endFrame >= 0)
            {
                end = watch.endFrame;
                n = (int) std::min<juce::int64> (n, end + latency - pos);
                buffer.setSize (report.channels, n, true, false, true);
            }
            if (got > 0 && samplesDone != nullptr)
                *samplesDone += got;

            processor.processBlock (buffer, midi);
            collectReductions (pos + n - latency);

            const int skip = (int) juce::jlimit<juce::int64> (0, n, latency - pos);
            const int keep = end < 0 ? n - skip : (int) std::min<juce::int64> (n - skip, end - framesWritten);
            if (keep > 0 && ! write (buffer, skip, keep))
                return ! (writeFailed = true);
            if (keep > 0)
                meters.output.add (buffer, skip, keep);
            if (keep > 0 && report.trace != nullptr)
                report.trace->addOutput (buffer, skip, keep, framesWritten);
            framesWritten += std::max (0, keep);
        }
        report.samples = end;
        return true;
    }

    float clipGain = 1.0f, limiterGain = 1.0f;

    Quantiser* quantiser = nullptr; // where integer samples are made here rather than by the writer

private:
    bool write (const juce::AudioBuffer<float>& buffer, int start, int count)
    {
        if (quantiser == nullptr)
            return writer.writeFromAudioSampleBuffer (buffer, start, count);
        quantiser->quantise (buffer, start, count);
        return writer.write (const_cast<const int**> (quantiser->samples()), count);
    }

    bool readBlock (juce::AudioBuffer<float>& buffer, juce::int64 pos, int count, int& got, juce::String& error)
    {
        if (! readChecked (reader, watch, report.input, buffer, pos, count, got, report.nonFiniteInputSamples, error))
            return false;
        if (measureInput && got > 0)
            meters.input.add (buffer, 0, got);
        if (report.trace != nullptr && got > 0)
            report.trace->addInput (buffer, 0, got, pos);
        return true;
    }

    // The strongest reductions the peak frames of the block show. A block publishes at most
    // a few hundred frames; the ring holds 2048. Frames follow each other without gaps: a
    // plot shares the time since the last frame out evenly among the block's frames, the
    // last ending with the block (`blockEnd`, on the file's timeline), within a frame
    // (1/120 s) of where they acted.
    void collectReductions (juce::int64 blockEnd)
    {
        const uint32_t count = scope.getWriteCount();
        const auto frames = (juce::int64) (count - framesRead), from = plottedUpTo;
        for (juce::int64 j = 1; framesRead != count; ++framesRead, ++j)
        {
            const auto frame = scope.readFrame (framesRead);
            clipGain = std::min (clipGain, frame.clipGain);
            limiterGain = std::min (limiterGain, frame.limiterGain);
            const auto end = from + (blockEnd - from) * j / frames;
            if (report.trace != nullptr)
                report.trace->addReductions (plottedUpTo, end, frame.clipGain, frame.limiterGain);
            plottedUpTo = end;
        }
    }

    juce::AudioFormatReader& reader;
    ShortReadWatch& watch;
    quorvane::QuorvaneAudioProcessor& processor;
    juce::AudioFormatWriter& writer;
    BackgroundMeters& meters;
    FileReport& report;
    const quorvane::PeakFeed& scope;
    uint32_t framesRead;
    juce::MidiBuffer midi;
    juce::int64 framesWritten = 0;
    juce::int64 plottedUpTo = 0; // where the last peak frame ended, on the file's timeline
    bool measureInput;
};

// What every report says before the render: the files, the format, the latency, the settings.
void startReport (FileReport& report, const juce::File& input, const juce::File& output, const juce::AudioFormatReader& reader,
                  const ShortReadWatch& watch, quorvane::QuorvaneAudioProcessor& processor, const Options& options)
{
    report = {};
    report.input = input.getFullPathName();
    report.output = output.getFullPathName();
    report.sampleRate = reader.sampleRate;
    report.channels = (int) reader.numChannels;
    report.samples = watch.endFrame; // -1 until the reading finds the end
    report.latency = processor.getLatencySamples();
    for (auto* p : processor.getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
            report.settings.set (param->getParameterID(), settingText (*param));
    if (options.plotDir.isNotEmpty())
        report.trace = std::make_shared<PlotTrace> (reader.sampleRate, report.samples);
}

// Where a render writes: standard output takes the stream as it is rendered; a file is
// written beside its name and renamed into place once complete.
struct OutputTarget
{
    bool open (const juce::File& output, double sampleRate, int channels, const Options& options, juce::String& error)
    {
        toStream = isStandardOutput (output);
        if (! toStream && ! outputPlaceIsUsable (output, error))
            return false;
        if (toStream)
        {
            writer = createStreamWavWriter (sampleRate, channels, options.floatOutput ? 32 : options.integerBits, options.floatOutput,
                                            written);
            return true;
        }
        temp = std::make_unique<juce::TemporaryFile> (output);
        removeOnSignal = std::make_unique<RemoveOnSignal> (temp->getFile());
        auto stream = std::make_unique<CheckedFileOutput> (temp->getFile(), written);
        if (! stream->openedOk())
            return writeFailed (output, error);
        writer = createWriter (output, std::move (stream), sampleRate, channels, options);
        if (writer == nullptr)
            error = "cannot create a " + containerOf (output) + " writer for " + output.getFullPathName();
        return writer != nullptr;
    }

    // Writes the header, flushes, syncs and closes, then moves a file into place.
    bool close (const juce::File& output, const Options& options, juce::String& error)
    {
        writer.reset();
        if (written->error.isNotEmpty() || ! written->closed)
            return writeFailed (output, error);
        return toStream || moveIntoPlace (temp->getFile(), output, options, error);
    }

    bool writeFailed (const juce::File& output, juce::String& error) const
    {
        error = "cannot write " + (toStream ? juce::String ("to standard output") : output.getFullPathName()) + " (" + written->error + ")";
        return false;
    }

    bool toStream = false;
    std::unique_ptr<juce::TemporaryFile> temp;
    std::unique_ptr<RemoveOnSignal> removeOnSignal;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::shared_ptr<CheckedFileOutput::Outcome> written = std::make_shared<CheckedFileOutput::Outcome>();
};

void addFigures (FileReport& report, BackgroundMeters& meters, const FileRender& rendering,
                 const quorvane::ClipperSettings& settings)
{
    report.before = meters.input.finish();
    report.after = meters.output.finish();
    if (report.trace != nullptr)
        report.trace->setLoudness (meters.input.shortTerm(), meters.output.shortTerm());
    report.clipReductionDb = quorvane::reductionDb (rendering.clipGain);
    report.limiterReductionDb = quorvane::reductionDb (rendering.limiterGain);
    report.ceilingDb = settings.ceilingDb;
    report.clipperSettings = settings;
}
} // namespace

bool renderFile (const juce::File& input, const juce::File& output, const Options& options,
                 FileReport& report, juce::String& error, std::atomic<juce::int64>* samplesDone, bool levels)
{
    ShortReadWatch* watch = nullptr;
    std::unique_ptr<Spool> spooled;
    const auto reader = openInput (input, watch, error, &spooled);
    if (reader == nullptr)
        return false;
    const int channels = (int) reader->numChannels;

    const auto processor = makeProcessor();
    if (! prepareProcessor (*processor, channels, reader->sampleRate, options, error))
        return false;
    startReport (report, input, output, *reader, *watch, *processor, options);

    OutputTarget target;
    if (! target.open (output, reader->sampleRate, channels, options, error))
        return false;

    // A plot's short-term loudness is read by the loudness meters on the way, and needs the
    // input's meter even where a trial render measures only the output's loudness.
    const int shortTermStep = report.trace != nullptr ? PlotTrace::loudnessStepFor (reader->sampleRate) : 0;
    BackgroundMeters meters (channels, reader->sampleRate, levels, shortTermStep);
    if (! meters.isValid())
    {
        error = "cannot create the loudness meter";
        return false;
    }

    FileRender rendering (*reader, *watch, *processor, *target.writer, meters, report, levels || report.trace != nullptr);
    std::optional<Quantiser> quantiser;
    if (! options.floatOutput && (options.integerBits != 24 || options.dithers()))
        rendering.quantiser = &quantiser.emplace (channels, options.integerBits, options.dithers());
    describeFormats (report, *reader, target.toStream ? juce::File ("stream.wav") : output, options);
    bool failedWrite = false;
    if (! rendering.run (options.blockSize, samplesDone, error, failedWrite))
        return failedWrite ? target.writeFailed (output, error) : false;
    if (report.trace != nullptr)
        report.trace->finish (report.samples);
    report.declaredSamples = watch->declaredFrames;

    if (! target.close (output, options, error))
        return false;
    addFigures (report, meters, rendering, processor->getCurrentSettings());
    if (levels)
        addWarnings (report);
    return true;
}

// An output that appeared during the render is kept too.
bool moveIntoPlace (const juce::File& temp, const juce::File& output, const Options& options, juce::String& error)
{
    const bool keepExisting = options.noClobber || options.skipExisting;
    if (system::rename (temp, output, keepExisting))
        return true;
    error = errno == EEXIST ? existingOutputError (output)
                            : "cannot move the rendered file into place at " + output.getFullPathName() + ": "
                                  + juce::String (std::strerror (errno));
    temp.deleteFile();
    return false;
}

quorvane::ClipperSettings settingsFor (const Options& options)
{
    const auto processor = makeProcessor();
    juce::String ignored;
    applySettings (*processor, options, ignored);
    return processor->getCurrentSettings();
}

bool measureFile (const juce::File& input, Measurement& levels, juce::String& error)
{
    ShortReadWatch* watch = nullptr;
    const auto reader = openInput (input, watch, error);
    if (reader == nullptr)
        return false;
    const int channels = (int) reader->numChannels;
    SignalMeter meter (channels, reader->sampleRate);
    juce::AudioBuffer<float> buffer (channels, 8192);
    juce::int64 nonFinite = 0;
    for (juce::int64 pos = 0; watch->endFrame < 0 || pos < watch->endFrame; pos += buffer.getNumSamples())
    {
        const int n = watch->endFrame < 0 ? buffer.getNumSamples()
                                          : (int) std::min<juce::int64> (buffer.getNumSamples(), watch->endFrame - pos);
        int got = 0;
        if (! readChecked (*reader, *watch, input.getFullPathName(), buffer, pos, n, got, nonFinite, error))
            return false;
        meter.add (buffer, 0, got);
    }
    levels = meter.read();
    return true;
}

void addWarnings (FileReport& report)
{
    if (report.declaredSamples >= 0 && report.declaredSamples != report.samples)
        report.warnings.add ("the header promises " + juce::String (report.declaredSamples) + " samples, the file holds "
                             + juce::String (report.samples) + "; all " + juce::String (report.samples) + " were rendered");
    const auto overCeiling = ceilingWarning (report.after, report.clipperSettings);
    report.overCeiling = overCeiling.isNotEmpty();
    if (report.overCeiling)
        report.warnings.add (overCeiling);
    if (report.nonFiniteInputSamples > 0)
        report.warnings.add (juce::String (report.nonFiniteInputSamples)
                             + " input samples were NaN or infinite and were rendered as silence");
}

juce::String containerOf (const juce::File& file)
{
    if (file.hasFileExtension (".flac"))
        return "FLAC";
    if (file.hasFileExtension (".aif") || file.hasFileExtension (".aiff"))
        return "AIFF";
    if (file.hasFileExtension (".wav") || file.hasFileExtension (".wave"))
        return "WAV";
    return {};
}

juce::String existingOutputError (const juce::File& output)
{
    return output.getFullPathName() + " exists; not replaced (--no-clobber)";
}

juce::String ceilingWarning (const Measurement& output, const quorvane::ClipperSettings& settings)
{
    // Over by what a figure with two decimals shows.
    if (! (output.truePeakDb > settings.ceilingDb + 0.005))
        return {};

    const char* reason = settings.bypass ? "the plug-in is bypassed"
                       : settings.delta  ? "DELTA is on: the output is what the clipper removes"
                       : settings.match  ? "MATCH is on: the output is raised to the input's loudness"
                       : ! settings.truePeak ? "true peak limiting is off"
                                             : "the limiter did not hold it";
    return "true peak " + juce::String (output.truePeakDb >= 0 ? "+" : "") + juce::String (output.truePeakDb, 2)
           + " dBTP is over the ceiling " + juce::String (settings.ceilingDb, 1) + " dB: " + reason;
}

} // namespace render

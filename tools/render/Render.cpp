#include "Render.h"
#include "FileSafety.h"
#include "PluginProcessor/NumberText.h"

#include <ebur128.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace render
{
namespace
{
const juce::StringArray decibelParameters { "inputGain", "drive", "ceiling", "threshold" };
const juce::StringArray fractionParameters { "knee", "mix" };

juce::String formatNumber (double v)
{
    return juce::String (v, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// Turns "6", "6 dB", "50%", "Punch" or "on" into the parameter's plain value, refusing
// anything out of range instead of clamping it.
bool parseParameterValue (juce::RangedAudioParameter& param, const juce::String& text, float& plain, juce::String& error)
{
    const auto id = param.getParameterID();

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param))
    {
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].equalsIgnoreCase (text.trim()))
            {
                plain = (float) i;
                return true;
            }

        double index = 0;
        if (number_text::parse (text, index) && index == std::floor (index) && index >= 0 && index < choice->choices.size())
        {
            plain = (float) index;
            return true;
        }

        error = id + ": \"" + text + "\" is not one of " + choice->choices.joinIntoString (", ");
        return false;
    }

    if (dynamic_cast<juce::AudioParameterBool*> (&param) != nullptr)
    {
        const auto t = text.trim().toLowerCase();
        if (t == "on" || t == "true" || t == "1" || t == "yes")
            plain = 1.0f;
        else if (t == "off" || t == "false" || t == "0" || t == "no")
            plain = 0.0f;
        else
        {
            error = id + ": \"" + text + "\" is not on or off";
            return false;
        }
        return true;
    }

    auto t = text.trim();
    double scale = 1.0;
    juce::String unit;

    if (decibelParameters.contains (id))
    {
        unit = " dB";
        if (t.endsWithIgnoreCase ("db"))
            t = t.dropLastCharacters (2);
    }
    else if (fractionParameters.contains (id) && t.endsWith ("%"))
    {
        t = t.dropLastCharacters (1);
        scale = 0.01;
    }

    double value = 0;
    if (! number_text::parse (t, value))
    {
        error = id + ": \"" + text + "\" is not a number";
        return false;
    }

    // Compared in the parameter's own precision, so a typed bound such as knee=0.1 is inside.
    const auto single = (float) (value * scale);
    const auto& range = param.getNormalisableRange();
    if (single < range.start || single > range.end)
    {
        error = id + ": " + text.trim() + " is outside the range " + formatNumber (range.start) + " to "
              + formatNumber (range.end) + unit;
        return false;
    }

    plain = single;
    return true;
}

void setPlainValue (juce::RangedAudioParameter& param, float plain)
{
    param.beginChangeGesture();
    param.setValueNotifyingHost (param.convertTo0to1 (plain));
    param.endChangeGesture();
}

struct Ebur128Deleter
{
    void operator() (ebur128_state* s) const { ebur128_destroy (&s); }
};
using Meter = std::unique_ptr<ebur128_state, Ebur128Deleter>;

Meter makeMeter (int channels, double sampleRate)
{
    return Meter (ebur128_init ((unsigned) channels, (unsigned long) std::lround (sampleRate),
                                EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK));
}

void addFrames (ebur128_state* meter, const juce::AudioBuffer<float>& buffer, int start, int count,
                std::vector<float>& interleaved)
{
    const int channels = buffer.getNumChannels();
    interleaved.resize ((size_t) (count * channels));
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = buffer.getSample (c, start + i);
    ebur128_add_frames_float (meter, interleaved.data(), (size_t) count);
}

double toDb (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -HUGE_VAL;
}

Measurement readMeter (ebur128_state* meter, int channels)
{
    Measurement m;
    double samplePeak = 0, truePeak = 0, loudness = -HUGE_VAL;
    for (int c = 0; c < channels; ++c)
    {
        double v = 0;
        if (ebur128_sample_peak (meter, (unsigned) c, &v) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, v);
        if (ebur128_true_peak (meter, (unsigned) c, &v) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, v);
    }
    if (ebur128_loudness_global (meter, &loudness) != EBUR128_SUCCESS)
        loudness = -HUGE_VAL;

    m.samplePeakDb = toDb (samplePeak);
    m.truePeakDb = toDb (truePeak);
    m.integratedLufs = std::isfinite (loudness) ? loudness : -HUGE_VAL;
    return m;
}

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
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (x[i]))
            {
                x[i] = 0.0f;
                ++replaced;
            }
    }
    return replaced;
}

juce::var numberOrNull (double v)
{
    return std::isfinite (v) ? juce::var (std::round (v * 100.0) / 100.0) : juce::var();
}

juce::String formatDb (double v, const char* unit)
{
    return (std::isfinite (v) ? juce::String (v, 2) : juce::String ("-inf")) + " " + unit;
}

bool findPreset (QuorvaneAudioProcessor& processor, const juce::String& name, juce::String& error)
{
    const auto factory = processor.getFactoryPresetNames();
    const int index = factory.indexOf (name, true);
    if (index >= 0)
    {
        processor.loadFactoryPreset (index);
        return true;
    }

    juce::File file;
    if (name.endsWithIgnoreCase (".qvpreset") || name.containsChar ('/'))
        file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    else
        for (const auto& f : processor.getUserPresets())
            if (f.getFileNameWithoutExtension() == name)
                file = f;

    if (file == juce::File())
    {
        error = "unknown preset \"" + name + "\" (see --list-presets)";
        return false;
    }

    if (! processor.loadUserPreset (file))
    {
        error = "cannot read preset file " + file.getFullPathName();
        return false;
    }
    return true;
}
} // namespace

//==============================================================================
bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto needValue = [&] (juce::String& out)
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };

        juce::String value;
        if (arg == "--set")
        {
            if (! needValue (value))
                return false;
            if (! value.containsChar ('='))
            {
                error = "--set expects ID=VALUE, got \"" + value + "\"";
                return false;
            }
            options.sets.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                       value.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (arg == "--block")
        {
            if (! needValue (value))
                return false;
            double n = 0;
            if (! number_text::parse (value, n) || n != std::floor (n) || n < 1 || n > 65536)
            {
                error = "--block expects a whole number from 1 to 65536, got \"" + value + "\"";
                return false;
            }
            options.blockSize = (int) n;
        }
        else if (arg == "--format")
        {
            if (! needValue (value))
                return false;
            if (value == "24")
                options.floatOutput = false;
            else if (value == "float" || value == "32")
                options.floatOutput = true;
            else
            {
                error = "--format expects 24 or float, got \"" + value + "\"";
                return false;
            }
        }
        else if (arg == "--preset")
        {
            if (! needValue (options.preset))
                return false;
        }
        else if (arg == "--save-preset")
        {
            if (! needValue (options.savePreset))
                return false;
        }
        else if (arg == "--out-dir")
        {
            if (! needValue (options.outDir))
                return false;
        }
        else if (arg == "--generate-demo")
        {
            if (! needValue (options.generateDemo))
                return false;
        }
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--json")
            options.json = true;
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg.startsWith ("--"))
        {
            error = "unknown option " + arg;
            return false;
        }
        else
            options.positional.add (arg);
    }
    return true;
}

bool applySettings (QuorvaneAudioProcessor& processor, const Options& options, juce::String& error)
{
    if (options.preset.isNotEmpty() && ! findPreset (processor, options.preset, error))
        return false;

    for (const auto& [id, text] : options.sets)
    {
        auto* param = processor.apvts.getParameter (id);
        if (param == nullptr)
        {
            juce::StringArray ids;
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    ids.add (ranged->getParameterID());
            error = "unknown parameter \"" + id + "\"; known: " + ids.joinIntoString (", ");
            return false;
        }

        float plain = 0;
        if (! parseParameterValue (*param, text, plain, error))
            return false;
        setPlainValue (*param, plain);
    }
    return true;
}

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
        error = problem.startsWith ("not a") ? "cannot read " + input.getFullPathName() + ": " + problem
                                             : input.getFileName() + " " + problem;
        return false;
    }
    const int channels = (int) reader->numChannels;

    QuorvaneAudioProcessor processor;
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
        writer.reset (wav.createWriterFor (stream.get(), reader->sampleRate, (unsigned) channels,
                                           options.floatOutput ? 32 : 24, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot create a WAV writer for " + output.getFullPathName();
            return false;
        }
        stream.release(); // now owned by the writer
    }

    auto inMeter = makeMeter (channels, reader->sampleRate);
    auto outMeter = makeMeter (channels, reader->sampleRate);
    if (inMeter == nullptr || outMeter == nullptr)
    {
        error = "cannot create the loudness meter";
        return false;
    }

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    std::vector<float> interleaved;
    ProgressBar progress (input.getFileName(), total + latency, reader->sampleRate, ! options.quiet);

    // The output is produced `latency` samples late: feed silence after the end and drop
    // the first `latency` samples, so the file stays aligned and exactly as long.
    juce::int64 written = 0;
    for (juce::int64 pos = 0; pos < total + latency; pos += block)
    {
        const int n = (int) std::min<juce::int64> (block, total + latency - pos);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();

        const int fromFile = (int) juce::jlimit<juce::int64> (0, n, total - pos);
        if (fromFile > 0)
        {
            if (! reader->read (&buffer, 0, fromFile, pos, true, channels > 1))
            {
                error = "read error in " + input.getFullPathName();
                return false;
            }
            if (watch->sawShortRead())
            {
                error = input.getFullPathName() + " is truncated: its header promises "
                      + juce::String (total) + " samples, the file ends before sample " + juce::String (pos + fromFile);
                return false;
            }
            report.nonFiniteInputSamples += replaceNonFinite (buffer, fromFile);
            addFrames (inMeter.get(), buffer, 0, fromFile, interleaved);
        }

        processor.processBlock (buffer, midi);

        const int skip = (int) juce::jlimit<juce::int64> (0, n, latency - pos);
        const int keep = (int) std::min<juce::int64> (n - skip, total - written);
        if (keep > 0)
        {
            if (! writer->writeFromAudioSampleBuffer (buffer, skip, keep))
            {
                error = "write error in " + output.getFullPathName();
                return false;
            }
            addFrames (outMeter.get(), buffer, skip, keep, interleaved);
            written += keep;
        }
        progress.update (pos + n);
    }

    writer.reset(); // flushes and closes the temporary file
    if (! temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot move the rendered file into place at " + output.getFullPathName();
        return false;
    }

    report.before = readMeter (inMeter.get(), channels);
    report.after = readMeter (outMeter.get(), channels);
    return true;
}

juce::String formatReport (const FileReport& r)
{
    juce::String s;
    s << r.input << " -> " << r.output << "\n"
      << "  " << r.channels << " ch, " << juce::String (r.sampleRate, 0) << " Hz, "
      << juce::String ((double) r.samples / r.sampleRate, 2) << " s, latency " << r.latency << " samples removed\n";

    auto line = [&] (const char* label, const Measurement& m)
    {
        s << "  " << juce::String (label).paddedRight (' ', 8)
          << "sample peak " << formatDb (m.samplePeakDb, "dBFS").paddedLeft (' ', 12)
          << "   true peak " << formatDb (m.truePeakDb, "dBTP").paddedLeft (' ', 12)
          << "   loudness " << formatDb (m.integratedLufs, "LUFS").paddedLeft (' ', 12) << "\n";
    };
    line ("input", r.before);
    line ("output", r.after);
    if (r.nonFiniteInputSamples > 0)
        s << "  warning: " << juce::String (r.nonFiniteInputSamples)
          << " input samples were NaN or infinite and were rendered as silence\n";
    return s;
}

juce::var reportToJson (const FileReport& r)
{
    auto measurement = [] (const Measurement& m)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("samplePeakDbfs", numberOrNull (m.samplePeakDb));
        o->setProperty ("truePeakDbtp", numberOrNull (m.truePeakDb));
        o->setProperty ("integratedLufs", numberOrNull (m.integratedLufs));
        return juce::var (o);
    };

    auto* o = new juce::DynamicObject();
    o->setProperty ("input", r.input);
    o->setProperty ("output", r.output);
    o->setProperty ("sampleRate", r.sampleRate);
    o->setProperty ("channels", r.channels);
    o->setProperty ("samples", r.samples);
    o->setProperty ("latencySamples", r.latency);
    o->setProperty ("nonFiniteInputSamples", r.nonFiniteInputSamples);
    o->setProperty ("inputLevels", measurement (r.before));
    o->setProperty ("outputLevels", measurement (r.after));
    return juce::var (o);
}

//==============================================================================
bool writeDemoSignal (const juce::File& output, juce::String& error)
{
    constexpr double sr = 48000.0;
    constexpr int length = (int) (sr * 12.0);
    juce::AudioBuffer<float> mix (2, length);
    mix.clear();

    juce::Random random (20261216);
    const double beat = 60.0 / 124.0;
    const double twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sr;
        const double inBeat = std::fmod (t, beat);
        const int beatIndex = (int) (t / beat);

        // Kick on every beat: a falling sine with a click.
        const double kick = std::sin (twoPi * (45.0 * inBeat + 90.0 * 0.03 * (1.0 - std::exp (-inBeat / 0.03))))
                            * std::exp (-inBeat / 0.18);
        // Snare on beats 2 and 4: noise and a tone.
        const double snare = (beatIndex % 2 == 1)
                                 ? (random.nextDouble() * 2.0 - 1.0) * 0.7 * std::exp (-inBeat / 0.07)
                                       + 0.3 * std::sin (twoPi * 190.0 * inBeat) * std::exp (-inBeat / 0.05)
                                 : 0.0;
        // Hats on off-beats.
        const double half = std::fmod (t, beat * 0.5);
        const double hat = (random.nextDouble() * 2.0 - 1.0) * 0.25 * std::exp (-half / 0.02);
        // Bass and chords following a four-bar progression.
        static const double roots[] = { 55.0, 43.65, 49.0, 41.2 };
        const double root = roots[(beatIndex / 4) % 4];
        const double bass = 0.5 * std::tanh (2.0 * std::sin (twoPi * root * t));
        double chord = 0.0;
        for (double ratio : { 4.0, 5.04, 6.0, 8.0 })
            chord += std::sin (twoPi * root * ratio * t + ratio);
        chord *= 0.08 * (0.6 + 0.4 * std::sin (twoPi * 0.25 * t));

        mix.setSample (0, i, (float) (kick * 0.9 + snare * 0.8 + hat * 0.9 + bass + chord * 1.1));
        mix.setSample (1, i, (float) (kick * 0.9 + snare * 0.8 + hat * 0.6 + bass + chord * 0.9));
    }

    const float peak = mix.getMagnitude (0, length);
    mix.applyGain (peak > 0 ? 0.966f / peak : 1.0f); // -0.3 dBFS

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

//==============================================================================
namespace
{
const char* usage =
    "usage: quorvane-render [options] INPUT OUTPUT\n"
    "       quorvane-render [options] --out-dir DIR INPUT...\n"
    "       quorvane-render --list-presets\n"
    "       quorvane-render [--preset NAME] [--set ID=VALUE]... --save-preset FILE\n"
    "       quorvane-render --generate-demo FILE\n"
    "\n"
    "Renders WAV or AIFF files (mono or stereo) through Quorvane and reports sample peak,\n"
    "true peak (BS.1770) and integrated loudness of input and output.\n"
    "\n"
    "  --set ID=VALUE      set a parameter in its own units or choice text, e.g. drive=6,\n"
    "                      curve=Punch, osFactor=4x, mix=50%, truePeak=on (repeatable)\n"
    "  --preset NAME       start from a factory preset, a user preset, or a .qvpreset file\n"
    "  --list-presets      list factory and user presets\n"
    "  --save-preset FILE  write the effective settings as a preset file\n"
    "  --block N           host block size, 1 to 65536 (default 512)\n"
    "  --format 24|float   output WAV sample format (default 24)\n"
    "  --out-dir DIR       render every INPUT into DIR under its own name (as .wav)\n"
    "  --json              print the report as one JSON object\n"
    "  --quiet             no progress bar\n"
    "  --generate-demo F   write a 12 s generated demonstration mix to F\n";

int fail (const juce::String& message)
{
    std::fprintf (stderr, "quorvane-render: %s\n", message.toRawUTF8());
    return 1;
}

// One line of JSON whose figures carry the two decimals the text report shows (JUCE's own
// writer prints a rounded -9.12 as -9.119999999999999).
juce::String toJson (const juce::var& v)
{
    if (auto* object = v.getDynamicObject())
    {
        juce::StringArray members;
        for (const auto& p : object->getProperties())
            members.add (juce::JSON::toString (p.name.toString()) + ": " + toJson (p.value));
        return "{" + members.joinIntoString (", ") + "}";
    }
    if (auto* array = v.getArray())
    {
        juce::StringArray items;
        for (const auto& item : *array)
            items.add (toJson (item));
        return "[" + items.joinIntoString (", ") + "]";
    }
    if (v.isDouble())
    {
        const double d = v;
        if (! std::isfinite (d))
            return "null";
        auto text = juce::String (d, 2);
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        return text == "-0" ? "0" : text;
    }
    return juce::JSON::toString (v, true);
}

int failAsJson (const juce::String& message)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("error", message);
    std::printf ("%s\n", toJson (juce::var (root)).toRawUTF8());
    return fail (message);
}

bool isWavName (const juce::File& file)
{
    return file.hasFileExtension (".wav") || file.hasFileExtension (".wave");
}

// Checks a planned batch before anything is rendered: no output may be an input or a
// folder, no two outputs may share a file, and outputs are WAV files.
bool checkJobs (const std::vector<std::pair<juce::File, juce::File>>& jobs, juce::String& error)
{
    for (size_t j = 0; j < jobs.size(); ++j)
    {
        const auto& out = jobs[j].second;
        if (! isWavName (out))
        {
            error = "cannot write " + out.getFullPathName() + ": quorvane-render writes WAV files; name the output .wav";
            return false;
        }
        if (out.isDirectory())
        {
            error = "refusing to replace the folder " + out.getFullPathName() + " with a file";
            return false;
        }
        for (const auto& job : jobs)
            if (isSameFile (job.first, out))
            {
                error = "refusing to overwrite the input " + job.first.getFullPathName();
                return false;
            }
        for (size_t k = 0; k < j; ++k)
            if (isSameFile (jobs[k].second, out))
            {
                error = jobs[k].first.getFullPathName() + " and " + jobs[j].first.getFullPathName()
                      + " would both be written to " + out.getFullPathName() + "; nothing was rendered";
                return false;
            }
    }
    return true;
}
} // namespace

int run (const juce::StringArray& args)
{
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::fputs (usage, stdout);
        return 0;
    }

    Options options;
    juce::String error;
    if (! parseArguments (args, options, error))
        return options.json ? failAsJson (error) : fail (error + "\n" + usage);

    auto stop = [&options] (const juce::String& message) { return options.json ? failAsJson (message) : fail (message); };

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (options.generateDemo.isNotEmpty())
    {
        if (! writeDemoSignal (cwd.getChildFile (options.generateDemo), error))
            return stop (error);
        if (options.positional.isEmpty())
            return 0;
    }

    if (options.listPresets)
    {
        QuorvaneAudioProcessor processor;
        std::printf ("factory presets:\n");
        for (const auto& name : processor.getFactoryPresetNames())
            std::printf ("  %s\n", name.toRawUTF8());
        std::printf ("user presets (%s):\n", QuorvaneAudioProcessor::getUserPresetDirectory().getFullPathName().toRawUTF8());
        for (const auto& file : processor.getUserPresets())
            std::printf ("  %s\n", file.getFileNameWithoutExtension().toRawUTF8());
        return 0;
    }

    if (options.savePreset.isNotEmpty())
    {
        QuorvaneAudioProcessor processor;
        if (! applySettings (processor, options, error))
            return stop (error);
        const auto target = cwd.getChildFile (options.savePreset);
        if (options.savePreset.endsWithChar ('/') || target.isDirectory()
            || target.getFileNameWithoutExtension().isEmpty())
            return stop ("--save-preset needs a file name, not the folder " + target.getFullPathName());
        if (! processor.saveUserPreset (target))
            return stop ("cannot write preset file " + target.withFileExtension (".qvpreset").getFullPathName());
        if (! options.json && options.positional.isEmpty())
            std::printf ("saved %s\n", target.withFileExtension (".qvpreset").getFullPathName().toRawUTF8());
        if (options.positional.isEmpty())
            return 0;
    }

    std::vector<std::pair<juce::File, juce::File>> jobs;
    if (options.outDir.isNotEmpty())
    {
        const auto dir = cwd.getChildFile (options.outDir);
        if (! dir.isDirectory())
            return stop ("output folder " + dir.getFullPathName() + " does not exist");
        for (const auto& in : options.positional)
        {
            const auto inFile = cwd.getChildFile (in);
            jobs.emplace_back (inFile, dir.getChildFile (inFile.getFileNameWithoutExtension() + ".wav"));
        }
    }
    else if (options.positional.size() == 2)
        jobs.emplace_back (cwd.getChildFile (options.positional[0]), cwd.getChildFile (options.positional[1]));

    if (jobs.empty())
        return options.json ? failAsJson ("expected INPUT and OUTPUT") : fail (juce::String ("expected INPUT and OUTPUT\n") + usage);

    if (! checkJobs (jobs, error))
        return stop (error);

    juce::Array<juce::var> reports, failed;
    int failures = 0;
    for (const auto& [in, out] : jobs)
    {
        FileReport report;
        if (! renderFile (in, out, options, report, error))
        {
            fail (error);
            ++failures;
            auto* f = new juce::DynamicObject();
            f->setProperty ("input", in.getFullPathName());
            f->setProperty ("output", out.getFullPathName());
            f->setProperty ("error", error);
            failed.add (juce::var (f));
            continue;
        }
        if (options.json)
            reports.add (reportToJson (report));
        else
            std::fputs (formatReport (report).toRawUTF8(), stdout);
    }

    if (options.json)
    {
        auto* root = new juce::DynamicObject();
        root->setProperty ("files", reports);
        root->setProperty ("failures", failures);
        root->setProperty ("failed", failed);
        std::printf ("%s\n", toJson (juce::var (root)).toRawUTF8());
    }

    return failures == 0 ? 0 : 1;
}
} // namespace render

// quorvane-render as a user runs it: files in and out, its report, its errors.
#include "TestHelpers.h"
#include "render/Metering.h"
#include "render/Plot.h"
#include "render/PlotTrace.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <utility>

using namespace testing_helpers;
using namespace quorvane;

namespace
{
struct RunResult
{
    int exitCode = -1;
    juce::String output;
};

// Runs the built renderer with HOME pointing at the fixture's folder, so user presets
// never touch the real home.
RunResult runRender (const juce::File& home, const juce::StringArray& args)
{
    auto command = testing_helpers::rendererCommand (home, QUORVANE_RENDER_PATH);
    command.add ("--quiet");
    command.addArray (args);
    juce::ChildProcess process;
    RunResult result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 32)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file, double* rate = nullptr)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    return b;
}

// libebur128's short-term loudness (3 s) of the first `end` samples; -1000 in silence.
double shortTermLufs (const juce::AudioBuffer<float>& audio, int end, int rate)
{
    auto* meter = ebur128_init ((unsigned) audio.getNumChannels(), (unsigned long) rate, EBUR128_MODE_S);
    std::vector<float> interleaved ((size_t) end * (size_t) audio.getNumChannels());
    for (int i = 0; i < end; ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            interleaved[(size_t) (i * audio.getNumChannels() + c)] = audio.getSample (c, i);
    ebur128_add_frames_float (meter, interleaved.data(), (size_t) end);
    double lufs = -HUGE_VAL;
    ebur128_loudness_shortterm (meter, &lufs);
    ebur128_destroy (&meter);
    return std::isfinite (lufs) ? lufs : -1000.0;
}

// Overwrites bytes of a file in place.
void patch (const juce::File& file, juce::int64 offset, std::initializer_list<juce::uint8> bytes)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    for (auto b : bytes)
        static_cast<juce::uint8*> (data.getData())[offset++] = b;
    file.replaceWithData (data.getData(), data.getSize());
}

juce::int64 chunkOffset (const juce::File& file, const char* id)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto text = std::string (static_cast<const char*> (data.getData()), data.getSize());
    return (juce::int64) text.find (id);
}

// A WAV file's data chunk bytes (to its end where its size is a placeholder).
juce::MemoryBlock dataOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto text = std::string (static_cast<const char*> (data.getData()), data.getSize());
    const auto at = text.find ("data");
    if (at == std::string::npos || at + 8 > data.getSize())
        return {};
    auto size = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data.getData()) + at + 4);
    size = std::min (size, data.getSize() - at - 8);
    return juce::MemoryBlock (static_cast<const char*> (data.getData()) + at + 8, size);
}

// The RIFF and data sizes a WAV file's header states.
std::pair<juce::uint32, juce::uint32> readWavSizes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto text = std::string (static_cast<const char*> (data.getData()), data.getSize());
    const auto at = text.find ("data");
    if (data.getSize() < 12 || at == std::string::npos)
        return {};
    const auto* bytes = static_cast<const char*> (data.getData());
    return { juce::ByteOrder::littleEndianInt (bytes + 4), juce::ByteOrder::littleEndianInt (bytes + at + 4) };
}

int leftoverTemporaries (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*_temp*").size();
}

class RenderTool : public ::testing::Test
{
protected:
    juce::TemporaryFile folder;
    juce::File dir;

    void SetUp() override
    {
        dir = folder.getFile();
        dir.createDirectory();
    }
    void TearDown() override { dir.deleteRecursively(); }
};
} // namespace

// The renderer's loudness against libebur128 on hard material at every rate it accepts, mono,
// stereo and six channels (libebur128's default layout, LFE unweighed): onsets after silence,
// drums, near-Nyquist content, a 60 Hz sine (where single precision drifts at high rates),
// level steps, clipped bursts, a file shorter than one gating window and one just longer.
// Integrated and the last short-term reading, fed in uneven pieces.
TEST (RenderMeter, LoudnessAgreesWithLibebur128OnHardMaterial)
{
    // The generated material, repeated to last at least `seconds` at any rate.
    const auto lasting = [] (juce::AudioBuffer<float> material, double seconds, double rate)
    {
        const int length = std::max (material.getNumSamples(), (int) (seconds * rate));
        juce::AudioBuffer<float> out (material.getNumChannels(), length);
        for (int pos = 0; pos < length; pos += material.getNumSamples())
            for (int c = 0; c < out.getNumChannels(); ++c)
                out.copyFrom (c, pos, material, c, 0, std::min (material.getNumSamples(), length - pos));
        return out;
    };
    const auto sixChannels = [] (int length, double rate)
    {
        juce::AudioBuffer<float> out (6, length);
        const auto drums = signals::noiseBurstDrums (5.0);
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < length; ++i)
                out.setSample (c, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (200.0 + 300.0 * c) * i / rate)
                                         + 0.3f * drums.getSample (c % 2, i % drums.getNumSamples()));
        return out;
    };
    struct Material
    {
        const char* name;
        juce::AudioBuffer<float> samples;
    };
    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 })
    {
        const int second = (int) rate;
        std::vector<Material> materials;
        materials.push_back ({ "onsets after silence", lasting (signals::onsetDrums (6.0), 4.0, rate) });
        materials.push_back ({ "drums", lasting (signals::noiseBurstDrums (5.0), 4.0, rate) });
        materials.push_back ({ "near Nyquist", signals::sine (2, 4 * second, rate, 0.46 * rate, 0.5f) });
        materials.push_back ({ "60 Hz", signals::sine (2, 4 * second, rate, 60.0, 0.7f) });
        materials.push_back ({ "level steps", lasting (signals::levelSteps (8.0), 4.0, rate) });
        materials.push_back ({ "clipped bursts", lasting (signals::clippedNoiseBursts (5.0), 4.0, rate) });
        materials.push_back ({ "shorter than a window", signals::sine (1, second / 4, rate, 1000.0, 0.7f) });
        materials.push_back ({ "just over a window", signals::sine (2, second / 2 + 17, rate, 60.0, 0.9f) });
        if (rate == 48000.0)
            materials.push_back ({ "six channels", sixChannels (4 * second, rate) });

        for (const auto& m : materials)
        {
            const int channels = m.samples.getNumChannels(), length = m.samples.getNumSamples();
            const int step = render::PlotTrace::loudnessStepFor (rate);
            render::SignalMeter meter (channels, rate, false, step);
            juce::Random r (3);
            for (int start = 0; start < length;)
            {
                const int n = std::min (length - start, 1 + r.nextInt (9000));
                meter.add (m.samples, start, n);
                start += n;
            }

            auto* reference = ebur128_init ((unsigned) channels, (unsigned long) rate, EBUR128_MODE_I);
            std::vector<float> interleaved ((size_t) length * (size_t) channels);
            for (int i = 0; i < length; ++i)
                for (int c = 0; c < channels; ++c)
                    interleaved[(size_t) (i * channels + c)] = m.samples.getSample (c, i);
            ebur128_add_frames_float (reference, interleaved.data(), (size_t) length);
            double integrated = -HUGE_VAL;
            ebur128_loudness_global (reference, &integrated);
            ebur128_destroy (&reference);

            const auto where = std::string (m.name) + " at " + std::to_string ((int) rate);
            const double ours = meter.read().integratedLufs;
            if (std::isfinite (integrated))
                EXPECT_NEAR (ours, integrated, 0.01) << where;
            else
                EXPECT_FALSE (std::isfinite (ours)) << where << " reads " << ours;
            ASSERT_EQ (meter.shortTerm().size(), (size_t) (length / step)) << where;
            if (! meter.shortTerm().empty())
            {
                const double lastShortTerm = shortTermLufs (m.samples, length / step * step, (int) rate);
                const double shortTerm = std::isfinite (meter.shortTerm().back()) ? meter.shortTerm().back() : -1000.0;
                EXPECT_NEAR (shortTerm, lastShortTerm, 0.01) << where;
            }
        }
    }
}

TEST_F (RenderTool, AlignedOutputAndReport)
{
    const auto input = dir.getChildFile ("in.wav");
    const auto tone = sine (2, 44100, 44100.0, 997.0, 0.5f);
    ASSERT_TRUE (writeWav (input, tone, 44100.0));

    // Fully dry, the output is the input itself: the latency has been removed, rendered at
    // the live rate, at a render rate, or as live playback with a render rate chosen.
    const auto dry = dir.getChildFile ("dry.wav");
    const juce::StringArray ways[] = { { "--set", "antiAlias=off" }, { "--set", "osRender=32x" }, { "--realtime", "--set", "osRender=16x" } };
    for (const auto& way : ways)
    {
        juce::StringArray args { "--set", "mix=0", "--set", "osFactor=4x", "--format", "float", "--block", "333" };
        args.addArray (way);
        args.addArray ({ input.getFullPathName(), dry.getFullPathName() });
        const auto r = runRender (dir, args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto out = readWav (dry);
        ASSERT_EQ (out.getNumSamples(), tone.getNumSamples());
        ASSERT_EQ (out.getNumChannels(), 2);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (c, i), tone.getSample (c, i), 1e-6f) << i << " " << way.joinIntoString (" ");
    }

    // Driven: a JSON report with the measured levels.
    const auto hot = dir.getChildFile ("hot.wav");
    auto r = runRender (dir, { "--set", "drive=18", "--set", "ceiling=-3 dB", "--set", "curve=Punch", "--json",
                          input.getFullPathName(), hot.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto json = juce::JSON::parse (r.output);
    const auto file = json["files"][0];
    EXPECT_EQ ((int) file["channels"], 2);
    EXPECT_EQ ((int) file["samples"], 44100);
    EXPECT_EQ ((int) file["latencySamples"], 100); // 99, and one sample of anti-aliasing
    EXPECT_NEAR ((double) file["inputLevels"]["samplePeakDbfs"], -6.02, 0.02);
    EXPECT_NEAR ((double) file["inputLevels"]["integratedLufs"], -6.02, 0.05); // a full-scale 1 kHz sine in one channel reads -3.01 LUFS
    EXPECT_LE ((double) file["outputLevels"]["samplePeakDbfs"], -3.0);
    EXPECT_LE ((double) file["outputLevels"]["truePeakDbtp"], -3.0);
    const auto rendered = readWav (hot);
    EXPECT_LE (maxAbs (rendered), decibelsToGain (-3.0f) + 1e-6f);
    // The loudness change and the strongest reduction: the sine peaks at -6 dBFS, so 18 dB
    // of drive takes it 12 dB over the clip point.
    EXPECT_NEAR ((double) file["loudnessChangeLu"],
                 (double) file["outputLevels"]["integratedLufs"] - (double) file["inputLevels"]["integratedLufs"], 0.011);
    EXPECT_GT ((double) file["maxClipReductionDb"], 8.0);
    EXPECT_LT ((double) file["maxClipReductionDb"], 12.1);
    EXPECT_GE ((double) file["maxLimiterReductionDb"], 0.0);

    // Delta of what the clipper leaves alone (unity gain, under the knee) is silence.
    const auto delta = dir.getChildFile ("delta.wav");
    r = runRender (dir, { "--set", "delta=on", "--set", "drive=0", "--set", "dcFilter=off", "--set", "osFactor=4x",
                          "--format", "float", input.getFullPathName(), delta.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_LT (maxAbs (readWav (delta)), 1.0e-6f);
    EXPECT_TRUE (r.output.contains ("loudness change")) << r.output;

    // Mono is rendered as mono.
    const auto monoIn = dir.getChildFile ("mono.wav");
    ASSERT_TRUE (writeWav (monoIn, sine (1, 4800, 48000.0, 440.0, 0.9f), 48000.0, 24));
    r = runRender (dir, { monoIn.getFullPathName(), dir.getChildFile ("mono-out.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("true peak"));
    EXPECT_EQ (readWav (dir.getChildFile ("mono-out.wav")).getNumChannels(), 1);
}

TEST_F (RenderTool, ClearErrorsAndNothingOverwrittenOnFailure)
{
    const auto input = dir.getChildFile ("in.wav");
    ASSERT_TRUE (writeWav (input, sine (2, 4800, 48000.0, 440.0, 0.5f), 48000.0));
    const auto output = dir.getChildFile ("keep.wav");
    ASSERT_TRUE (output.replaceWithText ("precious"));

    const auto garbage = dir.getChildFile ("garbage.wav");
    ASSERT_TRUE (garbage.replaceWithText ("this is not audio"));
    const auto surround = dir.getChildFile ("three.wav");
    ASSERT_TRUE (writeWav (surround, noise (3, 480, 0.1f), 48000.0));

    // A header that claims 65535 channels.
    const auto wide = dir.getChildFile ("wide.wav");
    ASSERT_TRUE (writeWav (wide, noise (2, 480, 0.1f), 48000.0, 16));
    patch (wide, chunkOffset (wide, "fmt ") + 10, { 0xff, 0xff });

    // The input reached through a symbolic link to its folder, and an empty folder where
    // the output should go.
    const auto real = dir.getChildFile ("real");
    real.createDirectory();
    const auto inReal = real.getChildFile ("a.wav");
    ASSERT_TRUE (writeWav (inReal, noise (2, 480, 0.5f), 48000.0));
    const auto link = dir.getChildFile ("link");
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    const auto emptyFolder = dir.getChildFile ("folder.wav");
    emptyFolder.createDirectory();
    const auto otherA = dir.getChildFile ("other/a.wav");
    otherA.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeWav (otherA, noise (2, 480, 0.5f), 48000.0));
    const auto outDir = dir.getChildFile ("out");
    outDir.createDirectory();

    // AIFF sample rates no reader can use: not a number, and 1,048,576 Hz.
    const auto nanRate = dir.getChildFile ("nan-rate.aiff"), hugeRate = dir.getChildFile ("huge-rate.aiff");
    for (const auto& file : { nanRate, hugeRate })
        ASSERT_TRUE (juce::File (QUORVANE_FIXTURE_DIR).getChildFile ("streams/ffmpeg-pipe.aiff").copyFileTo (file));
    patch (nanRate, chunkOffset (nanRate, "COMM") + 16, { 0x7f, 0xff, 0xc0, 0, 0, 0, 0, 0, 0, 0 });
    patch (hugeRate, chunkOffset (hugeRate, "COMM") + 16, { 0x40, 0x13, 0x80, 0, 0, 0, 0, 0, 0, 0 });
    const auto controlName = dir.getChildFile (juce::String ("esc") + juce::String::charToString (0x1b) + "[2J.wav").getFullPathName();

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    const auto in = input.getFullPathName(), out = output.getFullPathName();
    const Case cases[] = {
        { { "--set", "loudness=3", in, out }, "unknown parameter \"loudness\"" },
        { { "--set", "drive=30", in, out }, "drive: 30 is outside the range 0 to 24 dB" },
        { { "--set", "mix=150%", in, out }, "mix: 150% is outside the range 0% to 100%" },
        { { "--set", "drive=hot", in, out }, "is not a number" },
        { { "--set", "curve=Banana", in, out }, "not one of Velour, Silk, Punch, Crisp, Warm" },
        { { "--set", "truePeak=maybe", in, out }, "not on or off" },
        { { "--set", "drive", in, out }, "expects ID=VALUE" },
        { { "--block", "0", in, out }, "--block expects a whole number" },
        { { "--preset", "No Such Preset", in, out }, "unknown preset" },
        { { "--frobnicate", in, out }, "unknown option" },
        // A slip of the keyboard gets the nearest name, in one line.
        { { "--set", "drve=3", in, out }, "unknown parameter \"drve\"; did you mean \"drive\"?" },
        { { "--preset", "mastr loud", in, out }, "did you mean \"Master Loud\"?" },
        { { "--qiet", in, out }, "unknown option --qiet; did you mean \"--quiet\"? (see --help)" },
        { { "--set", "curve=slik", in, out }, "curve: \"slik\" is not one of Velour, Silk, Punch, Crisp, Warm; did you mean \"Silk\"?" },
        { { in, inReal.getFullPathName(), outDir.getFullPathName() }, "is a folder; to render into it, use --out-dir" },
        { { "--report", dir.getChildFile ("r.txt").getFullPathName(), in, out }, "--report expects a .json or .csv file" },
        { { dir.getChildFile ("missing.wav").getFullPathName(), out }, "no such file" },
        { { garbage.getFullPathName(), out }, "not a WAV, AIFF or FLAC file" },
        { { surround.getFullPathName(), out }, "only mono and stereo" },
        { { in, in }, "refusing to overwrite the input" },
        { { in }, "expected INPUT and OUTPUT" },
        { { "--set", "drive=0x18", in, out }, "is not a number" },
        { { "--set", "drive=6xyz", in, out }, "is not a number" },
        { { wide.getFullPathName(), out }, "has 65535 channels" },
        { { inReal.getFullPathName(), link.getChildFile ("a.wav").getFullPathName() }, "refusing to overwrite the input" },
        { { "--out-dir", link.getFullPathName(), inReal.getFullPathName() }, "refusing to overwrite the input" },
        { { "--out-dir", outDir.getFullPathName(), inReal.getFullPathName(), otherA.getFullPathName() }, "would both be written" },
        { { in, emptyFolder.getFullPathName() }, "refusing to replace the folder" },
        { { in, dir.getChildFile ("x.mp3").getFullPathName() }, "name the output .wav, .flac or .aiff" },
        { { "--format", "float", in, dir.getChildFile ("x.flac").getFullPathName() }, "FLAC output holds 16 or 24-bit samples" },
        { { "--save-preset", "/" }, "needs a file name" },
        { { "--save-preset", juce::String ("Bus") + juce::String::charToString (1) + "Nine" }, "cannot contain control characters (it holds U+0001)" },
        { { "--save-preset", "Bus #2" }, "cannot contain \"#\"" },
        { { controlName, out }, "esc<U+001B>[2J.wav: no such file" },
        { { "--plot", in, in, out }, "it is a file, not a folder" },
        { { nanRate.getFullPathName(), out }, "has an unsupported sample rate that is not a number" },
        { { hugeRate.getFullPathName(), out }, "has an unsupported sample rate 1048576 Hz" },
        // Frames wider than JUCE's read buffer hang its readers.
        { { juce::File (QUORVANE_FIXTURE_DIR).getSiblingFile ("fuzz/seeds/audio/huge-frames.aiff").getFullPathName(), out },
          "unsupported sample size of 37904 bits" },
        // 126 bytes promising 56,759 markers held JUCE's AIFF reader for seconds.
        { { juce::File (QUORVANE_FIXTURE_DIR).getSiblingFile ("fuzz/seeds/audio/mark-count-past-end.aiff").getFullPathName(), out },
          "has a MARK chunk that promises 56759 markers in" },
        { { juce::File (QUORVANE_FIXTURE_DIR).getSiblingFile ("fuzz/seeds/audio/comt-count-past-end.aiff").getFullPathName(), out },
          "has a COMT chunk that promises 56759 comments in" },
    };
    for (const auto& c : cases)
    {
        const auto r = runRender (dir, c.args);
        EXPECT_NE (r.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (r.output.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << r.output;
        EXPECT_FALSE (r.output.contains ("Renders WAV, AIFF or FLAC")) << "a usage error prints one line, not the help";
        EXPECT_FALSE (r.output.containsChar (0x1b)) << "no control character reaches the terminal";
        EXPECT_EQ (output.loadFileAsString(), "precious");
    }

    // Nothing was written or replaced by any of them.
    EXPECT_TRUE (emptyFolder.isDirectory());
    EXPECT_EQ (outDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE (juce::File ("/.qvpreset").exists());
    EXPECT_EQ (readWav (inReal).getNumSamples(), 480);
    EXPECT_EQ (leftoverTemporaries (dir), 0);

    // With --json, a failure carries its reason.
    const auto r = runRender (dir, { "--json", garbage.getFullPathName(), dir.getChildFile ("garbage-out.wav").getFullPathName() });
    EXPECT_NE (r.exitCode, 0);
    juce::var json;
    for (const auto& line : juce::StringArray::fromLines (r.output))
        if (line.startsWith ("{"))
            json = juce::JSON::parse (line);
    ASSERT_TRUE (json["failed"].isArray()) << r.output;
    EXPECT_TRUE (json["failed"][0]["error"].toString().contains ("not a WAV, AIFF or FLAC file")) << r.output;
}

// WAV files as other tools write and read them: a RIFF size that says too little, a file
// written to a pipe (its sizes left at the placeholder), 64-bit float samples. Each holds the
// same audio and renders exactly as the plain file does.
TEST_F (RenderTool, ReadsWavFilesAsOtherToolsDo)
{
    const auto audio = noise (2, 4800, 0.9f);
    const auto plain = dir.getChildFile ("plain.wav");
    ASSERT_TRUE (writeWav (plain, audio, 48000.0));
    const auto dataSize = chunkOffset (plain, "data") + 4;

    const auto riffTooSmall = dir.getChildFile ("riff12.wav");
    ASSERT_TRUE (plain.copyFileTo (riffTooSmall));
    patch (riffTooSmall, 4, { 12, 0, 0, 0 });
    const auto piped = dir.getChildFile ("piped.wav");
    ASSERT_TRUE (plain.copyFileTo (piped));
    patch (piped, 4, { 0xff, 0xff, 0xff, 0xff });
    patch (piped, dataSize, { 0xff, 0xff, 0xff, 0xff });

    auto header = [] (juce::MemoryOutputStream& out, int tag, int bits, juce::int64 dataBytes, bool withData)
    {
        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort ((short) tag);
        out.writeShort (2);
        out.writeInt (48000);
        out.writeInt (48000 * 2 * bits / 8);
        out.writeShort ((short) (2 * bits / 8));
        out.writeShort ((short) bits);
        if (withData)
        {
            out.write ("data", 4);
            out.writeInt ((int) dataBytes);
        }
    };
    juce::MemoryOutputStream doubles;
    header (doubles, 3, 64, 4800 * 16, true);
    for (int i = 0; i < 4800; ++i)
        for (int c = 0; c < 2; ++c)
            doubles.writeDouble (audio.getSample (c, i));
    const auto float64 = dir.getChildFile ("float64.wav");
    ASSERT_TRUE (float64.replaceWithData (doubles.getData(), doubles.getDataSize()));

    const auto expected = dir.getChildFile ("expected.wav");
    ASSERT_EQ (runRender (dir, { plain.getFullPathName(), expected.getFullPathName() }).exitCode, 0);
    const auto reference = readWav (expected);
    ASSERT_EQ (reference.getNumSamples(), 4800);

    for (const auto& input : { riffTooSmall, piped, float64 })
    {
        const auto out = dir.getChildFile ("out-" + input.getFileName());
        const auto r = runRender (dir, { input.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (r.exitCode, 0) << input.getFileName() << "\n" << r.output;
        const auto rendered = readWav (out);
        ASSERT_EQ (rendered.getNumSamples(), 4800) << input.getFileName();
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (0, std::memcmp (rendered.getReadPointer (c), reference.getReadPointer (c), 4800 * sizeof (float)))
                << input.getFileName();
    }

    // No audio at all, and a folder: refused with the reason, nothing written.
    juce::MemoryOutputStream formatOnly;
    header (formatOnly, 1, 16, 0, false);
    const auto noData = dir.getChildFile ("nodata.wav");
    ASSERT_TRUE (noData.replaceWithData (formatOnly.getData(), formatOnly.getDataSize()));
    const auto folderInput = dir.getChildFile ("takes.wav");
    ASSERT_TRUE (folderInput.createDirectory());
    const std::pair<juce::File, const char*> refused[] = { { noData, "has no data chunk" }, { folderInput, "is a folder" } };
    for (const auto& [input, reason] : refused)
    {
        const auto out = dir.getChildFile ("refused.wav");
        const auto r = runRender (dir, { input.getFullPathName(), out.getFullPathName() });
        EXPECT_NE (r.exitCode, 0) << input.getFileName();
        EXPECT_TRUE (r.output.contains (reason)) << r.output;
        EXPECT_FALSE (out.exists());
    }
}

// A metadata chunk JUCE's AIFF parser reads past its end on (an Apple loop category chunk
// of one byte) is passed over: the file renders as the same audio without it does.
TEST_F (RenderTool, AiffMetadataChunksDoNotChangeTheAudio)
{
    const auto audio = noise (2, 4800, 0.9f);
    juce::MemoryBlock plainBytes;
    {
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            aiff.createWriterFor (new juce::MemoryOutputStream (plainBytes, false), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }
    const auto plain = dir.getChildFile ("plain.aiff");
    ASSERT_TRUE (plain.replaceWithData (plainBytes.getData(), plainBytes.getSize()));

    const juce::uint8 category[] = { 'c', 'a', 't', 'e', 0, 0, 0, 5, 0, 0, 0, 0, 'A', 0 };
    juce::MemoryBlock tagged (plainBytes.getData(), 12);
    tagged.append (category, sizeof (category));
    tagged.append (static_cast<const char*> (plainBytes.getData()) + 12, plainBytes.getSize() - 12);
    const auto formSize = (juce::uint32) tagged.getSize() - 8;
    for (int i = 0; i < 4; ++i)
        tagged[4 + i] = (char) (formSize >> (24 - 8 * i));
    const auto withCategory = dir.getChildFile ("category.aiff");
    ASSERT_TRUE (withCategory.replaceWithData (tagged.getData(), tagged.getSize()));

    const auto expected = dir.getChildFile ("plain-out.wav"), out = dir.getChildFile ("category-out.wav");
    ASSERT_EQ (runRender (dir, { plain.getFullPathName(), expected.getFullPathName() }).exitCode, 0);
    const auto r = runRender (dir, { withCategory.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto a = readWav (expected), b = readWav (out);
    ASSERT_EQ (b.getNumSamples(), 4800);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (a.getReadPointer (c), b.getReadPointer (c), 4800 * sizeof (float)));
}

// FLAC and AIFF in and out, chosen by the file's name: a FLAC that ffmpeg wrote reads as the
// same samples as ffmpeg's WAV of them; 24-bit FLAC and AIFF renders hold exactly the WAV
// render's samples; --out-dir keeps each input's format; a cut FLAC renders what it holds,
// saying so.
TEST_F (RenderTool, FlacAndAiffInAndOut)
{
    const auto fixtures = juce::File (QUORVANE_FIXTURE_DIR);
    auto renderTo = [&] (const juce::File& in, const juce::String& name, juce::StringArray options = {})
    {
        const auto out = dir.getChildFile (name);
        options.addArray ({ in.getFullPathName(), out.getFullPathName() });
        const auto r = runRender (dir, options);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        return std::make_pair (out, r.output);
    };
    // The renderer reads back its own FLAC and AIFF: bypassed, without the DC filter, to float.
    // Bypass may move a sample by an ulp, far below a 24-bit step.
    const juce::StringArray transparent { "--set", "bypass=on", "--set", "dcFilter=off", "--format", "float" };
    auto samplesOf = [&] (const juce::File& file) { return readWav (renderTo (file, file.getFileName() + ".wav", transparent).first); };
    auto expectSame = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const char* what)
    {
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples()) << what;
        ASSERT_GT (a.getNumSamples(), 0) << what;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1.0e-8) << what << " at " << i;
    };

    const auto fromFlac = renderTo (fixtures.getChildFile ("ffmpeg-written.flac"), "ff-flac.wav", transparent);
    EXPECT_TRUE (fromFlac.second.contains ("read as FLAC 16-bit, written as WAV 32-bit float")) << fromFlac.second;
    expectSame (readWav (fromFlac.first), readWav (renderTo (fixtures.getChildFile ("ffmpeg-written.wav"), "ff-wav.wav", transparent).first),
                "ffmpeg's FLAC and WAV");

    const auto input = dir.getChildFile ("in.wav");
    ASSERT_TRUE (writeWav (input, signals::noise (2, 30000, 0.9f, 23), 48000.0));
    const auto wav = readWav (renderTo (input, "o.wav").first);
    for (const char* name : { "o.flac", "o.aiff" })
    {
        const auto written = renderTo (input, name);
        EXPECT_TRUE (written.second.contains ("written as " + juce::String (name[2] == 'f' ? "FLAC" : "AIFF") + " 24-bit")) << written.second;
        expectSame (samplesOf (written.first), wav, name);
    }

    const auto outDir = dir.getChildFile ("kept");
    outDir.createDirectory();
    auto r = runRender (dir, { "--out-dir", outDir.getFullPathName(), dir.getChildFile ("o.flac").getFullPathName(),
                               dir.getChildFile ("o.aiff").getFullPathName() });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (outDir.getChildFile ("o.flac").existsAsFile() && outDir.getChildFile ("o.aiff").existsAsFile()) << r.output;

    juce::MemoryBlock flac;
    ASSERT_TRUE (dir.getChildFile ("o.flac").loadFileAsData (flac));
    const auto cut = dir.getChildFile ("cut.flac");
    ASSERT_TRUE (cut.replaceWithData (flac.getData(), flac.getSize() / 2));
    r = runRender (dir, { "--json", cut.getFullPathName(), dir.getChildFile ("cut.wav").getFullPathName() });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("the header promises 30000 samples, the file holds ")) << r.output;
}

// "-" reads a WAV stream from standard input and writes one to standard output, through a
// shell pipe; the report goes to standard error then, so the stream stays clean.
TEST_F (RenderTool, StandardInputAndOutputCarryWavStreams)
{
    const auto input = dir.getChildFile ("in.wav");
    ASSERT_TRUE (writeWav (input, signals::noise (2, 24000, 0.8f, 31), 48000.0));
    const auto expected = dir.getChildFile ("expected.wav");
    ASSERT_EQ (runRender (dir, { input.getFullPathName(), expected.getFullPathName() }).exitCode, 0);

    const auto piped = dir.getChildFile ("piped.wav"), report = dir.getChildFile ("report.json");
    const auto command = juce::String ("cat '") + input.getFullPathName() + "' | '" + QUORVANE_RENDER_PATH + "' --quiet --json - - 2> '"
                       + report.getFullPathName() + "' > '" + piped.getFullPathName() + "'";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << report.loadFileAsString();
    EXPECT_EQ (dataOf (piped), dataOf (expected)) << "the stream holds exactly the file's samples";
    EXPECT_EQ (readWavSizes (piped), std::make_pair (0xffffffffu, 0xffffffffu)) << "a pipe's placeholder sizes";
    const auto json = juce::JSON::parse (report.loadFileAsString());
    EXPECT_EQ (json["files"][0]["input"].toString(), "-");
    EXPECT_EQ (json["files"][0]["output"].toString(), "-");

    // A stream cut short renders what it holds, saying so, named as "-".
    const auto cut = juce::String ("head -c 1000 '") + input.getFullPathName() + "' | '" + QUORVANE_RENDER_PATH + "' --quiet - '"
                   + dir.getChildFile ("o.wav").getFullPathName() + "' > '" + report.getFullPathName() + "' 2>&1";
    EXPECT_EQ (std::system (cut.toRawUTF8()), 0);
    EXPECT_TRUE (report.loadFileAsString().contains ("the header promises 24000 samples, the file holds ")) << report.loadFileAsString();
    EXPECT_TRUE (report.loadFileAsString().startsWith ("- -> ")) << report.loadFileAsString();
    EXPECT_EQ (leftoverTemporaries (dir), 0);
}

// --plot: the trace sits on the file's timeline (a burst after silence shows in the columns it
// fills, the output's peaks are the written file's), and every file of a batch, a stream
// too, gets its picture.
TEST_F (RenderTool, PlotsShowTheFileOnItsOwnTimeline)
{
    constexpr int rate = 48000, second = rate;
    juce::AudioBuffer<float> audio (2, 6 * second);
    audio.clear();
    const auto burst = signals::noise (2, 2 * second, 0.1f, 5);
    for (int c = 0; c < 2; ++c)
        audio.copyFrom (c, 2 * second, burst, c, 0, 2 * second);
    const auto input = dir.getChildFile ("burst.wav"), output = dir.getChildFile ("out.wav");
    ASSERT_TRUE (writeWav (input, audio, rate));

    // Every live rate, and a render rate (renderFile renders as a host's export does).
    const std::vector<std::pair<juce::String, juce::String>> modes[] = {
        { { "osFactor", "Off" } }, { { "osFactor", "2x" } }, { { "osFactor", "4x" } }, { { "osFactor", "8x" } },
        { { "osFactor", "4x" }, { "osRender", "32x" } },
    };
    render::FileReport report;
    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.back().second.toStdString());
        render::Options options;
        options.plotDir = dir.getFullPathName();
        options.sets = mode;
        options.sets.emplace_back ("drive", "24");
        juce::String error;
        ASSERT_TRUE (render::renderFile (input, output, options, report, error)) << error;
        const auto& columns = report.trace->columns();
        ASSERT_EQ (columns.size(), 1200u); // 200 a second: the burst fills columns 400 to 799
        auto firstAndLast = [&] (auto holds)
        {
            std::pair<int, int> found { -1, -1 };
            for (int i = 0; i < (int) columns.size(); ++i)
                if (holds (columns[(size_t) i]))
                    found = { found.first < 0 ? i : found.first, i };
            return found;
        };
        using Column = render::PlotTrace::Column;
        EXPECT_EQ (firstAndLast ([] (const Column& c) { return c.inputPeak > 0.0f; }), std::make_pair (400, 799));
        const auto clip = firstAndLast ([] (const Column& c) { return c.clipGain < 0.9f; });
        EXPECT_NEAR (clip.first, 400, 2);
        EXPECT_NEAR (clip.second, 799, 2);
        const auto limiter = firstAndLast ([] (const Column& c) { return c.limiterGain < 0.99f; });
        EXPECT_NEAR (limiter.first, 400, 3) << "the limiter reduces from the burst on (lookahead: a little before)";

        const auto written = readWav (output);
        for (size_t i = 0; i < columns.size(); ++i)
        {
            float peak = 0.0f;
            for (int c = 0; c < 2; ++c)
                peak = std::max (peak, written.getMagnitude (c, (int) i * 240, 240));
            ASSERT_NEAR (columns[i].outputPeak, peak, 2.0e-7f) << "column " << i; // 24-bit steps
        }

        // Each short-term reading is libebur128's on the file up to its 100 ms mark.
        const auto& in = report.trace->inputLoudness();
        const auto& out = report.trace->outputLoudness();
        ASSERT_EQ (in.size(), 60u);
        ASSERT_EQ (out.size(), 60u);
        auto orSilence = [] (double lufs) { return std::isfinite (lufs) ? lufs : -1000.0; };
        for (const int k : { 15, 21, 25, 39, 59 })
        {
            const int end = (k + 1) * rate / 10;
            EXPECT_NEAR (orSilence (in[(size_t) k]), shortTermLufs (audio, end, rate), 1e-3) << "input at " << end;
            EXPECT_NEAR (orSilence (out[(size_t) k]), shortTermLufs (written, end, rate), 0.01) << "output at " << end; // 24-bit
        }
        EXPECT_FALSE (in[15] > -70.0f) << "silence before the burst";
        EXPECT_GT (out[39], in[39] + 10.0f) << "24 dB of drive makes the burst louder";
    }

    const auto image = render::drawPlot (report, "out.wav");
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1600, 800));

    // Through the command line: a batch and a stream, each with its plot; plots that would
    // share a name, and a missing folder, stop the run before anything is rendered.
    const auto plots = dir.getChildFile ("plots"), outs = dir.getChildFile ("outs");
    ASSERT_TRUE (plots.createDirectory() && outs.createDirectory());
    ASSERT_TRUE (input.copyFileTo (dir.getChildFile ("second.wav")));
    auto r = runRender (dir, { "--plot", plots.getFullPathName(), "--out-dir", outs.getFullPathName(), input.getFullPathName(),
                               dir.getChildFile ("second.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto command = juce::String ("cat '") + input.getFullPathName() + "' | '" + QUORVANE_RENDER_PATH + "' --quiet --plot '"
                       + plots.getFullPathName() + "' - - > /dev/null 2>&1";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0);
    for (const auto* name : { "burst.png", "second.png", "stdin.png" })
    {
        const auto png = juce::ImageFileFormat::loadFrom (plots.getChildFile (name));
        EXPECT_EQ (png.getBounds(), juce::Rectangle<int> (0, 0, 1600, 800)) << name;
    }

    ASSERT_TRUE (input.copyFileTo (dir.getChildFile ("burst.wave")));
    r = runRender (dir, { "--plot", plots.getFullPathName(), "--out-dir", outs.getFullPathName(), "--skip-existing",
                          input.getFullPathName(), dir.getChildFile ("burst.wave").getFullPathName() });
    EXPECT_EQ (r.exitCode, 1);
    EXPECT_TRUE (r.output.contains ("would both be plotted to")) << r.output;
    r = runRender (dir, { "--plot", dir.getChildFile ("nowhere").getFullPathName(), input.getFullPathName(),
                          dir.getChildFile ("x.wav").getFullPathName() });
    EXPECT_EQ (r.exitCode, 1);
    EXPECT_TRUE (r.output.contains ("nowhere: the folder does not exist")) << r.output;
    EXPECT_FALSE (dir.getChildFile ("x.wav").exists());
}

// A run killed outright (SIGKILL) leaves its temporary behind; the next run writing the same
// output removes it, and nothing else that merely looks alike.
TEST_F (RenderTool, StaleTemporariesOfAKilledRunAreRemoved)
{
    const auto input = dir.getChildFile ("in.wav");
    ASSERT_TRUE (writeWav (input, noise (2, 480, 0.5f), 48000.0));
    const juce::StringArray stale { "out_temp1a2b3c4d.wav", "out_tempff.wav" };
    const juce::StringArray kept { "out_temp-notes.wav", "other_temp1a2b.wav", "out_temp1a2b.txt", "out_temp123456789.wav" };
    for (const auto& name : stale)
        ASSERT_TRUE (dir.getChildFile (name).replaceWithText ("half a render"));
    for (const auto& name : kept)
        ASSERT_TRUE (dir.getChildFile (name).replaceWithText ("mine"));
    juce::Thread::sleep (20);

    const auto r = runRender (dir, { input.getFullPathName(), dir.getChildFile ("out.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    for (const auto& name : stale)
        EXPECT_FALSE (dir.getChildFile (name).exists()) << name;
    for (const auto& name : kept)
        EXPECT_TRUE (dir.getChildFile (name).exists()) << name;
}

TEST_F (RenderTool, NonFiniteInputIsReportedAndFiguresAreRounded)
{
    auto audio = sine (2, 4800, 48000.0, 440.0, 0.35f);
    audio.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    audio.setSample (1, 200, std::numeric_limits<float>::infinity());
    const auto input = dir.getChildFile ("bad.wav");
    ASSERT_TRUE (writeWav (input, audio, 48000.0));

    auto r = runRender (dir, { input.getFullPathName(), dir.getChildFile ("o.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("2 input samples were NaN or infinite")) << r.output;
    EXPECT_FALSE (r.output.contains ("-inf dBFS")) << r.output;

    r = runRender (dir, { "--json", input.getFullPathName(), dir.getChildFile ("o.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto file = juce::JSON::parse (r.output)["files"][0];
    EXPECT_EQ ((int) file["nonFiniteInputSamples"], 2);
    EXPECT_NEAR ((double) file["inputLevels"]["samplePeakDbfs"], -9.12, 0.01);
    // Every figure carries at most the two decimals of the text report.
    EXPECT_FALSE (std::regex_search (r.output.toStdString(), std::regex ("[0-9]\\.[0-9]{3,}"))) << r.output;
}

TEST_F (RenderTool, StoppedRenderLeavesNoTemporaryFile)
{
    const auto input = dir.getChildFile ("long.wav");
    ASSERT_TRUE (writeWav (input, noise (2, 48000 * 60, 0.8f), 48000.0));
    const auto output = dir.getChildFile ("long-out.wav");

    // The render must be stopped while it runs; a fast machine may finish it before the first
    // stop, so each later try stops sooner.
    bool stoppedWhileRunning = false;
    for (const char* stopAfter : { "0.5", "0.25", "0.1" })
    {
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { "timeout", "-s", "TERM", stopAfter, QUORVANE_RENDER_PATH, "--quiet",
                                                        "--set", "osFactor=8x", input.getFullPathName(), output.getFullPathName() }));
        process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        // A stop that lands after the finished file was moved into place, before the process
        // ended, finds a whole render: a render that finished, tried again sooner.
        const bool finishedBeforeTheStop = output.exists() && readWav (output).getNumSamples() == 48000 * 60;
        if (process.getExitCode() == 124u && ! finishedBeforeTheStop)
        {
            stoppedWhileRunning = true;
            EXPECT_FALSE (output.exists());
            EXPECT_EQ (leftoverTemporaries (dir), 0);
            break;
        }
        output.deleteFile();
    }
    EXPECT_TRUE (stoppedWhileRunning) << "every render finished before it could be stopped";
}

// The help lists every parameter the table declares, with its range and default.
TEST_F (RenderTool, HelpListsEveryParameter)
{
    const auto result = runRender (dir, { "--help" });
    EXPECT_EQ (result.exitCode, 0);
    for (const auto& info : parameterTable)
        EXPECT_TRUE (result.output.contains ("\n  " + juce::String (info.id) + " ")) << info.id;
    EXPECT_TRUE (result.output.contains ("-24 to 24 dB")) << result.output;
    EXPECT_TRUE (result.output.contains ("Off|2x|4x|8x")) << result.output;
}

// The manual page says what --help says: every option, every parameter with its default,
// every exit status, and this version.
TEST_F (RenderTool, ManualPageKeepsInStepWithHelp)
{
    const auto help = runRender (dir, { "--help" }).output;
    const auto manual = juce::File (QUORVANE_FIXTURE_DIR).getSiblingFile ("../docs/quorvane-render.1").loadFileAsString();
    ASSERT_TRUE (manual.isNotEmpty());
    auto roff = [] (const juce::String& text) { return text.replace ("-", "\\-"); };

    juce::StringArray helpOptions, manualOptions;
    for (const auto& line : juce::StringArray::fromLines (help))
        if (line.startsWith ("  --"))
            helpOptions.add (line.substring (2).upToFirstOccurrenceOf (" ", false, false));
    for (const auto& line : juce::StringArray::fromLines (manual))
        if (line.startsWith (".B \\-\\-") || line.startsWith ("\\fB\\-\\-"))
            manualOptions.add (line.fromFirstOccurrenceOf ("\\-\\-", true, false).upToFirstOccurrenceOf ("\\fR", false, false)
                                   .upToFirstOccurrenceOf (" ", false, false).replace ("\\-", "-"));
    helpOptions.add ("--help");
    helpOptions.sort (false);
    manualOptions.sort (false);
    EXPECT_EQ (helpOptions.joinIntoString (" "), manualOptions.joinIntoString (" "));

    for (const auto& info : parameterTable)
    {
        const auto entry = manual.fromFirstOccurrenceOf (".B " + juce::String (info.id) + "\n", false, false).upToFirstOccurrenceOf ("\n", false, false);
        const auto helpLine = help.fromFirstOccurrenceOf ("\n  " + juce::String (info.id) + " ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        const auto fallback = helpLine.fromFirstOccurrenceOf ("default ", false, false).upToFirstOccurrenceOf ("  ", false, false).trim();
        EXPECT_TRUE (entry.contains ("default " + roff (fallback))) << info.id << ": \"" << entry << "\" lacks " << fallback;
    }
    for (const auto& line : juce::StringArray::fromLines (help.fromFirstOccurrenceOf ("exit status:", false, false)))
    {
        if (line.trim().isNotEmpty())
        {
            EXPECT_TRUE (manual.contains (".B " + line.trim().upToFirstOccurrenceOf (" ", false, false) + "\n")) << line;
        }
    }
    EXPECT_TRUE (manual.contains ("\"Quorvane " QUORVANE_EXPECTED_VERSION "\"")) << "the version in .TH";
}

TEST_F (RenderTool, PresetsByNameAndFile)
{
    // A factory preset by name, with --set applied after it, saved as a preset file.
    const auto presetFile = dir.getChildFile ("loud.qvpreset");
    auto r = runRender (dir, { "--preset", "Master Loud", "--set", "mix=90%", "--save-preset", presetFile.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    auto xml = juce::parseXML (presetFile);
    ASSERT_NE (xml, nullptr);
    auto valueOf = [&] (const char* id)
    {
        for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
            if (e->getStringAttribute ("id") == id)
                return e->getDoubleAttribute ("value");
        return -999.0;
    };
    EXPECT_NEAR (valueOf ("drive"), 4.0, 1e-6);
    EXPECT_NEAR (valueOf ("knee"), 0.3, 1e-6);
    EXPECT_NEAR (valueOf ("ceiling"), -0.3, 1e-6);
    EXPECT_NEAR (valueOf ("osFactor"), 2.0, 1e-6);
    EXPECT_NEAR (valueOf ("mix"), 0.9, 1e-6);
    EXPECT_NEAR (valueOf ("curve"), 0.0, 1e-6);

    // Rendering with the file and with the preset plus the same --set gives the same audio.
    const auto input = dir.getChildFile ("in.wav");
    ASSERT_TRUE (writeWav (input, noise (2, 9600, 1.0f), 48000.0));
    r = runRender (dir, { "--preset", presetFile.getFullPathName(), "--format", "float", input.getFullPathName(),
                          dir.getChildFile ("a.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    r = runRender (dir, { "--preset", "Master Loud", "--set", "mix=0.9", "--format", "float", input.getFullPathName(),
                          dir.getChildFile ("b.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto a = readWav (dir.getChildFile ("a.wav")), b = readWav (dir.getChildFile ("b.wav"));
    ASSERT_EQ (a.getNumSamples(), 9600);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 9600; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i));

    // A user preset saved into the preset folder is found by name and listed.
    const auto userFolder = dir.getChildFile (".config/Halvoren/Quorvane/Presets");
    r = runRender (dir, { "--set", "drive=7", "--save-preset", userFolder.getChildFile ("Seven").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    r = runRender (dir, { "--list-presets" });
    EXPECT_TRUE (r.output.contains ("Tonebench Soft Clipper"));
    EXPECT_TRUE (r.output.contains ("  Seven"));
    // A bare name is saved into the preset folder, as the editor saves; a factory name is refused.
    r = runRender (dir, { "--set", "drive=5", "--save-preset", "Five" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (userFolder.getChildFile ("Five.qvpreset").existsAsFile()) << r.output;
    r = runRender (dir, { "--save-preset", "Master Loud" });
    EXPECT_NE (r.exitCode, 0);
    EXPECT_FALSE (userFolder.getChildFile ("Master Loud.qvpreset").exists());
    r = runRender (dir, { "--preset", "Seven", "--save-preset", dir.getChildFile ("copy").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    xml = juce::parseXML (dir.getChildFile ("copy.qvpreset"));
    ASSERT_NE (xml, nullptr);
    EXPECT_NEAR (valueOf ("drive"), 7.0, 1e-6);

    // The ends of every range are accepted as typed.
    r = runRender (dir, { "--set", "knee=0.1", "--set", "mix=100%", "--set", "inputGain=-24", "--set", "threshold=-24 dB",
                          "--set", "ceiling=-12", "--save-preset", dir.getChildFile ("edges").getFullPathName() });
    EXPECT_EQ (r.exitCode, 0) << r.output;

    r = runRender (dir, { "--preset", dir.getChildFile ("nothing.qvpreset").getFullPathName(), "--save-preset", "x" });
    EXPECT_NE (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("cannot read preset file"));

    // A user file that answers to a factory preset's name (letter case aside) makes the name
    // ambiguous: refused, naming both.
    r = runRender (dir, { "--set", "drive=9", "--save-preset", userFolder.getChildFile ("master loud").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    r = runRender (dir, { "--preset", "master loud", "--save-preset", dir.getChildFile ("which").getFullPathName() });
    EXPECT_NE (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("names both the factory preset \"Master Loud\" and your preset")) << r.output;
    EXPECT_FALSE (dir.getChildFile ("which.qvpreset").exists());
}

// A batch rendered on several threads writes the same files and the same report, in the
// order the inputs were given, as one rendered file by file; a failing file fails alone.
TEST_F (RenderTool, ParallelBatchMatchesOneAtATime)
{
    juce::StringArray inputs;
    for (int i = 0; i < 5; ++i)
    {
        const auto file = dir.getChildFile ("in" + juce::String (i) + ".wav");
        ASSERT_TRUE (writeWav (file, signals::noise (2, 30000 + 1000 * i, 0.5f + 0.1f * (float) i, 40 + i), 48000.0));
        inputs.add (file.getFullPathName());
    }
    inputs.add (dir.getChildFile ("missing.wav").getFullPathName());

    for (const char* out : { "one", "three" })
        dir.getChildFile (out).createDirectory();
    juce::StringArray one { "--jobs", "1", "--set", "osFactor=4x", "--set", "truePeak=on", "--out-dir", dir.getChildFile ("one").getFullPathName() };
    juce::StringArray three { "--jobs", "3", "--set", "osFactor=4x", "--set", "truePeak=on", "--out-dir", dir.getChildFile ("three").getFullPathName() };
    one.addArray (inputs);
    three.addArray (inputs);

    const auto a = runRender (dir, one), b = runRender (dir, three);
    EXPECT_EQ (a.exitCode, 1);
    EXPECT_EQ (b.exitCode, 1);
    EXPECT_EQ (a.output.replace ("/one/", "/x/"), b.output.replace ("/three/", "/x/"));
    EXPECT_LT (a.output.indexOf ("in0.wav"), a.output.indexOf ("in4.wav"));

    for (int i = 0; i < 5; ++i)
    {
        const auto name = "in" + juce::String (i) + ".wav";
        juce::MemoryBlock x, y;
        ASSERT_TRUE (dir.getChildFile ("one").getChildFile (name).loadFileAsData (x));
        ASSERT_TRUE (dir.getChildFile ("three").getChildFile (name).loadFileAsData (y));
        EXPECT_TRUE (x == y) << name;
    }

    const auto bad = runRender (dir, { "--jobs", "0", inputs[0], dir.getChildFile ("o.wav").getFullPathName() });
    EXPECT_EQ (bad.exitCode, 2) << "a usage error";
    EXPECT_TRUE (bad.output.contains ("--jobs expects a whole number from 1 to 64")) << bad.output;
}

namespace
{
// Cells of CSV text (RFC 4180: quoted cells, doubled quotes, CRLF rows).
std::vector<juce::StringArray> parseCsv (const juce::String& text)
{
    std::vector<juce::StringArray> rows (1);
    juce::String cell;
    bool quoted = false;
    for (int i = 0; i < text.length(); ++i)
    {
        const auto ch = text[i];
        if (quoted && ch == '"' && text[i + 1] == '"')
            cell << '"', ++i;
        else if (ch == '"')
            quoted = ! quoted;
        else if (! quoted && ch == ',')
            rows.back().add (std::exchange (cell, {}));
        else if (! quoted && ch == '\r' && text[i + 1] == '\n')
        {
            rows.back().add (std::exchange (cell, {}));
            rows.emplace_back();
            ++i;
        }
        else
            cell << juce::String::charToString (ch);
    }
    if (rows.back().isEmpty())
        rows.pop_back();
    return rows;
}
} // namespace

// A batch's report kept as JSON or CSV parses back to the figures printed; a rerun with
// --skip-existing leaves what exists, --no-clobber refuses to replace it.
TEST_F (RenderTool, BatchReportsSkipAndNoClobber)
{
    juce::StringArray inputs;
    for (const auto* name : { "a.wav", "b, \"quoted\".wav", "=sum.wav" })
    {
        const auto file = dir.getChildFile (name);
        ASSERT_TRUE (writeWav (file, signals::noise (2, 24000, 0.9f, 7), 48000.0));
        inputs.add (file.getFullPathName());
    }
    const auto outDir = dir.getChildFile ("out");
    outDir.createDirectory();
    juce::StringArray args { "--set", "drive=12", "--out-dir", outDir.getFullPathName() };
    args.addArray (inputs);

    auto withReport = [&] (const juce::String& file, juce::StringArray extra)
    {
        extra.addArray ({ "--report", dir.getChildFile (file).getFullPathName() });
        extra.addArray (args);
        return extra;
    };
    auto r = runRender (dir, withReport ("r.json", {}));
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("3 rendered, 0 failed")) << r.output;
    const auto json = juce::JSON::parse (dir.getChildFile ("r.json"));
    ASSERT_EQ (json["files"].size(), 3);
    EXPECT_EQ (json["files"][0]["settings"]["drive"].toString(), "12") << "as --set takes it";
    EXPECT_EQ (json["files"][0]["settings"]["mix"].toString(), "100%");

    // Every file is skipped now; the CSV says so, one row per file.
    r = runRender (dir, withReport ("skip.csv", { "--skip-existing" }));
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("0 rendered, 0 failed, 3 skipped")) << r.output;
    auto rows = parseCsv (dir.getChildFile ("skip.csv").loadFileAsString());
    ASSERT_EQ (rows.size(), 4u);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ (rows[i][0], "skipped");

    // Rendered again into a CSV: the figures match the JSON report, and text cells survive
    // commas and quotes.
    for (const auto& f : outDir.findChildFiles (juce::File::findFiles, false))
        f.deleteFile();
    r = runRender (dir, withReport ("r.csv", {}));
    ASSERT_EQ (r.exitCode, 0) << r.output;
    rows = parseCsv (dir.getChildFile ("r.csv").loadFileAsString());
    ASSERT_EQ (rows.size(), 4u);
    const auto& header = rows[0];
    EXPECT_EQ (header.size(), rows[1].size());
    EXPECT_TRUE (header.contains ("outputIntegratedLufs") && header.contains ("warnings") && header.contains ("antiAlias"));
    auto cell = [&] (size_t row, const char* column) { return rows[row][header.indexOf (column)]; };
    for (size_t i = 1; i < rows.size(); ++i)
    {
        const auto& file = json["files"][(int) i - 1];
        EXPECT_EQ (cell (i, "input"), file["input"].toString());
        EXPECT_EQ (cell (i, "outputIntegratedLufs").getDoubleValue(), (double) file["outputLevels"]["integratedLufs"]);
        EXPECT_EQ (cell (i, "maxClipReductionDb").getDoubleValue(), (double) file["maxClipReductionDb"]);
        EXPECT_EQ (cell (i, "drive"), "12");
    }

    // --no-clobber: each existing output fails alone and keeps its bytes.
    const auto kept = outDir.getChildFile ("a.wav");
    ASSERT_TRUE (kept.replaceWithText ("precious"));
    r = runRender (dir, withReport ("r.json", { "--no-clobber" }));
    EXPECT_EQ (r.exitCode, 1) << r.output;
    EXPECT_TRUE (r.output.contains ("a.wav exists; not replaced (--no-clobber)")) << r.output;
    EXPECT_EQ (kept.loadFileAsString(), "precious");
    EXPECT_EQ (juce::JSON::parse (dir.getChildFile ("r.json"))["failures"], juce::var (3));
}

// A stop signal ends a batch at the next block: finished files stay and are reported, the
// unfinished one leaves nothing, "interrupted" is said, and --skip-existing resumes.
TEST_F (RenderTool, InterruptedBatchSaysWhatFinishedAndResumes)
{
    juce::StringArray args { QUORVANE_RENDER_PATH, "--quiet", "--jobs", "1", "--set", "osFactor=8x", "--set", "osRender=32x",
                             "--out-dir", dir.getChildFile ("out").getFullPathName() };
    dir.getChildFile ("out").createDirectory();
    const auto shortOne = dir.getChildFile ("0-short.wav");
    ASSERT_TRUE (writeWav (shortOne, signals::noise (2, 4800, 0.5f, 1), 48000.0));
    args.add (shortOne.getFullPathName());
    for (int i = 1; i <= 3; ++i)
    {
        const auto file = dir.getChildFile (juce::String (i) + "-long.wav");
        ASSERT_TRUE (writeWav (file, signals::noise (2, 48000 * 60, 0.5f, i), 48000.0));
        args.add (file.getFullPathName());
    }

    // SIGINT once the short file is done (a loaded machine may take seconds to get there),
    // while the first long one is rendering.
    juce::StringArray quoted;
    for (const auto& arg : args)
        quoted.add ("'" + arg + "'");
    const auto finishedShort = dir.getChildFile ("out/0-short.wav").getFullPathName();
    const juce::StringArray stopped { "/bin/sh", "-c",
                                      quoted.joinIntoString (" ") + " 2>&1 & pid=$!; while [ ! -e '" + finishedShort
                                          + "' ] && kill -0 $pid 2>/dev/null; do sleep 0.05; done; sleep 0.3; kill -INT $pid; wait $pid" };
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (stopped, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    EXPECT_EQ (process.getExitCode(), 130u) << output;
    std::smatch counts;
    const auto text = output.toStdString();
    ASSERT_TRUE (std::regex_search (text, counts, std::regex ("interrupted: ([0-9]+) rendered, 0 failed, ([0-9]+) not finished")))
        << output;
    const int finished = std::stoi (counts[1]);
    EXPECT_GE (finished, 1);
    EXPECT_EQ (finished + std::stoi (counts[2]), 4);
    EXPECT_TRUE (output.contains ("0-short.wav -> ")) << output;
    EXPECT_EQ (dir.getChildFile ("out").getNumberOfChildFiles (juce::File::findFiles), finished) << "no partial file";

    juce::StringArray resume { "--skip-existing", "--set", "osFactor=8x", "--out-dir", dir.getChildFile ("out").getFullPathName() };
    resume.addArray (args, args.indexOf (shortOne.getFullPathName()));
    auto r = runRender (dir, resume);
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains (juce::String (4 - finished) + " rendered, 0 failed, " + juce::String (finished) + " skipped"))
        << r.output;
}

// The command's own manners: its version, the exit codes in --help, and a note where a
// bare number was read as a percentage.
TEST_F (RenderTool, VersionHelpAndNotes)
{
    auto r = runRender (dir, { "--version" });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_TRUE (r.output.startsWith ("quorvane-render " QUORVANE_EXPECTED_VERSION)) << r.output;
    r = runRender (dir, { "--help" });
    for (const char* code : { "\n  0 ", "\n  1 ", "\n  2 ", "\n  130 " })
        EXPECT_TRUE (r.output.contains (code)) << code;

    const auto input = dir.getChildFile ("in.wav");
    ASSERT_TRUE (writeWav (input, signals::noise (2, 4800, 0.5f, 3), 48000.0));
    r = runRender (dir, { "--set", "mix=50", input.getFullPathName(), dir.getChildFile ("o.wav").getFullPathName() });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("note: mix=50 is read as 50%; write mix=50% to say so")) << r.output;
}

// 16-bit output is TPDF-dithered: a -100 dBFS sine (a third of a step) survives as itself plus
// noise of half a step rms that is independent of it, where plain rounding erases it; and
// the digital silence before it is written as zeros.
TEST_F (RenderTool, SixteenBitOutputIsDitheredAndSilenceStaysSilent)
{
    constexpr int rate = 48000, silent = rate / 2, length = 2 * rate;
    constexpr double amplitude = 1.0e-5, step = 1.0 / 32768.0;
    auto audio = signals::sine (2, length, rate, 997.0, (float) amplitude);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::clear (audio.getWritePointer (c), silent);
    const auto input = dir.getChildFile ("quiet.wav");
    ASSERT_TRUE (writeWav (input, audio, rate));

    // Bypassed, so the output is the input: only the quantisation is measured.
    auto render = [&] (const char* dither)
    {
        const auto out = dir.getChildFile (juce::String ("q-") + dither + ".wav");
        const auto r = runRender (dir, { "--set", "bypass=on", "--format", "16", "--dither", dither, input.getFullPathName(),
                                         out.getFullPathName() });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains (juce::String ("written as WAV 16-bit") + (juce::String (dither) == "tpdf" ? ", TPDF dither\n" : "\n")))
            << r.output;
        return readWav (out);
    };
    const auto dithered = render ("tpdf");
    ASSERT_EQ (dithered.getNumSamples(), length);
    for (int c = 0; c < 2; ++c)
    {
        const auto* q = dithered.getReadPointer (c);
        const auto* x = audio.getReadPointer (c);
        EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (q, silent), juce::Range<float> (0.0f, 0.0f)) << "silence stays silent";

        double errorSum = 0, errorSquares = 0, worst = 0, projection = 0, errorOnSine = 0;
        for (int i = silent; i < length; ++i)
        {
            const double e = ((double) q[i] - x[i]) / step, phase = std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * i / rate);
            errorSum += e;
            errorSquares += e * e;
            worst = std::max (worst, std::abs (e));
            projection += q[i] * phase;
            errorOnSine += e * phase;
        }
        const double n = length - silent;
        EXPECT_NEAR (errorSum / n, 0.0, 0.01) << "no bias";
        EXPECT_NEAR (errorSquares / n, 0.25, 0.01) << "TPDF: a quarter of a step squared";
        EXPECT_LT (worst, 1.5);
        EXPECT_NEAR (2.0 * projection / n, amplitude, 0.03 * amplitude) << "the sine survives";
        EXPECT_NEAR (2.0 * errorOnSine / n / 0.5, 0.0, 0.02) << "the error does not follow the signal";
    }

    const auto rounded = render ("none");
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (rounded.getReadPointer (c), length), juce::Range<float> (0.0f, 0.0f))
            << "below half a step, plain rounding leaves nothing";
}

// An output over its ceiling is reported with its reason, in text and in JSON, on the file it
// concerns, and counted in the batch summary; it is a warning, so the exit status stays 0.
// Onset drums driven hard with true peak off go over; with it on they do not.
TEST_F (RenderTool, OutputOverTheCeilingIsAWarningWithItsReason)
{
    const auto drums = dir.getChildFile ("drums.wav");
    const auto quiet = dir.getChildFile ("quiet.wav");
    ASSERT_TRUE (writeWav (drums, signals::onsetDrums (2.0), 48000.0));
    ASSERT_TRUE (writeWav (quiet, sine (2, 48000, 48000.0, 997.0, 0.1f), 48000.0));
    const auto outDir = dir.getChildFile ("out");
    outDir.createDirectory();

    const juce::StringArray loud { "--set", "drive=18", "--set", "curve=Crisp", "--set", "ceiling=-1 dB",
                                   "--set", "truePeak=off", "--set", "osFactor=Off" };
    auto args = loud;
    args.addArray ({ "--json", "--out-dir", outDir.getFullPathName(), drums.getFullPathName(), quiet.getFullPathName() });
    auto r = runRender (dir, args);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto json = juce::JSON::parse (r.output);
    EXPECT_EQ ((int) json["overCeiling"], 1);
    const auto* over = json["files"][0]["warnings"].getArray();
    ASSERT_TRUE (over != nullptr && over->size() == 1) << r.output;
    EXPECT_TRUE (std::regex_match (over->getReference (0).toString().toStdString(),
                                   std::regex (R"(true peak \+?-?\d+\.\d\d dBTP is over the ceiling -1\.0 dB: true peak limiting is off)")))
        << over->getReference (0).toString();
    EXPECT_GT ((double) json["files"][0]["outputLevels"]["truePeakDbtp"], -1.0);
    ASSERT_TRUE (json["files"][1]["warnings"].isArray());
    EXPECT_EQ (json["files"][1]["warnings"].getArray()->size(), 0);

    args = loud;
    args.addArray ({ "--out-dir", outDir.getFullPathName(), drums.getFullPathName(), quiet.getFullPathName() });
    r = runRender (dir, args);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("  warning: true peak ")) << r.output;
    EXPECT_TRUE (r.output.contains ("2 rendered, 0 failed, 1 over its ceiling")) << r.output;

    args = loud;
    args.set (7, "truePeak=on");
    args.addArray ({ "--json", drums.getFullPathName(), dir.getChildFile ("held.wav").getFullPathName() });
    r = runRender (dir, args);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto held = juce::JSON::parse (r.output);
    EXPECT_EQ ((int) held["overCeiling"], 0);
    EXPECT_LE ((double) held["files"][0]["outputLevels"]["truePeakDbtp"], -1.0);
}

namespace
{
juce::File streamFixture (const char* name)
{
    return juce::File (QUORVANE_FIXTURE_DIR).getChildFile ("streams").getChildFile (name);
}

int runShell (const juce::String& command)
{
    const int status = std::system (("bash -c '" + command.replace ("'", "'\\''") + "'").toRawUTF8());
#if JUCE_WINDOWS
    return status;
#else
    return WEXITSTATUS (status);
#endif
}
} // namespace

// Files as sox, ffmpeg and flac write them to a pipe (sizes left at a placeholder or 0), and
// headers that promise more or less than the data holds: every one renders all the audio it
// holds (the source's 4800 samples, the same samples as the source), and a header that
// disagrees with its data gets a warning. A damaged FLAC frame fails, called damage.
TEST_F (RenderTool, HeadersThatDisagreeWithTheDataAreReadToTheRealEnd)
{
    const auto reference = dir.getChildFile ("source-out.wav");
    ASSERT_EQ (runRender (dir, { streamFixture ("source.wav").getFullPathName(), reference.getFullPathName() }).exitCode, 0);
    const std::pair<const char*, const char*> cases[] = {
        { "sox-unknown-length.wav", nullptr }, { "sox-unknown-length.aiff", nullptr }, { "sox-unknown-length.flac", nullptr },
        { "ffmpeg-pipe.wav", nullptr }, { "ffmpeg-pipe.aiff", nullptr }, { "ffmpeg-pipe.flac", nullptr }, { "flac-pipe.flac", nullptr },
        { "wav-data-one-byte-long.wav", nullptr },
        { "flac-claims-half.flac", "the header promises 2400 samples, the file holds 4800" },
        { "aiff-claims-twice.aiff", "the header promises 9600 samples, the file holds 4800" },
        { "aiff-claims-4g-frames.aiff", "the header promises 4294967295 samples, the file holds 4800" },
    };
    for (const auto& [name, warning] : cases)
    {
        const auto out = dir.getChildFile (juce::String (name) + ".wav");
        const auto r = runRender (dir, { "--json", streamFixture (name).getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (r.exitCode, 0) << name << "\n" << r.output;
        const auto json = juce::JSON::parse (r.output.fromLastOccurrenceOf ("\n{", true, false).trim());
        EXPECT_EQ ((int) json["files"][0]["samples"], 4800) << name << "\n" << r.output;
        EXPECT_EQ (dataOf (out), dataOf (reference)) << name;
        const auto warnings = juce::JSON::toString (json["files"][0]["warnings"]);
        if (warning != nullptr)
            EXPECT_TRUE (warnings.contains (warning)) << name << ": " << warnings;
        else
            EXPECT_FALSE (warnings.contains ("header")) << name << ": " << warnings;
    }

    const auto r = runRender (dir, { streamFixture ("flac-damaged-frame.flac").getFullPathName(), dir.getChildFile ("d.wav").getFullPathName() });
    EXPECT_EQ (r.exitCode, 1);
    EXPECT_TRUE (r.output.contains ("has damaged FLAC data after sample")) << r.output;
    EXPECT_FALSE (r.output.contains ("truncated")) << r.output;
    EXPECT_FALSE (dir.getChildFile ("d.wav").exists());
}

// Streams are opened once and read once: a FIFO and a process substitution, WAV (read as it
// comes) or FLAC (kept on disk while it renders), with or without --target-lufs. An endless
// stream to standard output renders until the reader leaves, then ends with an error and no
// file behind; a stop signal while a stream is kept on disk leaves nothing either.
TEST_F (RenderTool, StreamsAreOpenedOnceAndLeaveNothingBehind)
{
    const auto source = streamFixture ("source.wav").getFullPathName(), flac = streamFixture ("ffmpeg-pipe.flac").getFullPathName();
    const auto reference = dir.getChildFile ("reference.wav");
    ASSERT_EQ (runRender (dir, { source, reference.getFullPathName() }).exitCode, 0);
    const auto fifo = dir.getChildFile ("fifo").getFullPathName(), render = juce::String (QUORVANE_RENDER_PATH);
    ASSERT_EQ (runShell ("mkfifo " + fifo), 0);
    const auto temp = dir.getChildFile ("tmp");
    temp.createDirectory();
    const auto env = "TMPDIR=" + temp.getFullPathName() + " ";
    const auto second = dir.getChildFile ("second.wav"); // long enough for an integrated loudness
    ASSERT_TRUE (writeWav (second, noise (2, 48000, 0.3f, 5), 48000.0, 16));

    const juce::String commands[] = {
        "cat " + source + " > " + fifo + " & " + env + render + " --quiet " + fifo + " " + dir.getFullPathName() + "/a.wav",
        "cat " + flac + " > " + fifo + " & " + env + render + " --quiet " + fifo + " " + dir.getFullPathName() + "/b.wav",
        env + render + " --quiet <(cat " + source + ") " + dir.getFullPathName() + "/c.wav",
        env + render + " --quiet <(cat " + flac + ") " + dir.getFullPathName() + "/d.wav",
        "cat " + second.getFullPathName() + " > " + fifo + " & " + env + render + " --quiet --target-lufs -12 " + fifo + " "
            + dir.getFullPathName() + "/e.wav",
        "cat " + second.getFullPathName() + " | " + env + render + " --quiet --target-lufs -12 - - > " + dir.getFullPathName() + "/f.wav",
    };
    for (const auto& command : commands)
        EXPECT_EQ (runShell ("timeout 60 bash -c \"" + command + "\""), 0) << command;
    for (const char* name : { "a.wav", "b.wav", "c.wav", "d.wav" })
        EXPECT_EQ (dataOf (dir.getChildFile (name)), dataOf (reference)) << name;
    EXPECT_GT (dataOf (dir.getChildFile ("e.wav")).getSize(), 0u);
    EXPECT_EQ (dataOf (dir.getChildFile ("f.wav")), dataOf (dir.getChildFile ("e.wav")));

    // Endless: a WAV header that promises no end, then silence for ever.
    const auto endless = "(head -c 44 " + streamFixture ("sox-unknown-length.wav").getFullPathName() + "; cat /dev/zero)";
    const auto headStatus = runShell ("set -o pipefail; " + endless + " | " + env + render + " --quiet - - 2> " + dir.getFullPathName()
                                      + "/err.txt | head -c 3000000 > /dev/null; echo ${PIPESTATUS[1]} > " + dir.getFullPathName() + "/status.txt");
    juce::ignoreUnused (headStatus);
    EXPECT_EQ (dir.getChildFile ("status.txt").loadFileAsString().trim(), "1") << dir.getChildFile ("err.txt").loadFileAsString();
    EXPECT_TRUE (dir.getChildFile ("err.txt").loadFileAsString().contains ("cannot write to standard output"))
        << dir.getChildFile ("err.txt").loadFileAsString();

    // Kept on disk for --target-lufs: bounded, and gone after a stop signal.
    const auto bounded = runShell (endless + " | QUORVANE_SPOOL_LIMIT_BYTES=2000000 " + env + render + " --quiet --target-lufs -14 - "
                                   + dir.getFullPathName() + "/g.wav 2> " + dir.getFullPathName() + "/err.txt");
    EXPECT_EQ (bounded, 1);
    EXPECT_TRUE (dir.getChildFile ("err.txt").loadFileAsString().contains ("the stream holds more than"))
        << dir.getChildFile ("err.txt").loadFileAsString();
    const auto trickle = "(head -c 44 " + streamFixture ("sox-unknown-length.wav").getFullPathName()
                       + "; while head -c 65536 /dev/zero; do sleep 0.01; done)"; // ends when the pipe closes
    const auto stopped = runShell (trickle + " | QUORVANE_SPOOL_LIMIT_BYTES=500000000 " + env + render + " --quiet --target-lufs -14 - "
                                   + dir.getFullPathName() + "/h.wav 2> /dev/null & pid=$!; sleep 1; kill -TERM $pid; wait $pid");
    EXPECT_EQ (stopped, 128 + SIGTERM);
    EXPECT_EQ (temp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (leftoverTemporaries (dir), 0);
}

// --report never replaces a folder, and writes through a symbolic link to the file it names.
TEST_F (RenderTool, ReportPathsAreWrittenNotReplaced)
{
    const auto input = dir.getChildFile ("in.wav");
    ASSERT_TRUE (writeWav (input, noise (2, 4800, 0.5f), 48000.0));
    const auto reportFolder = dir.getChildFile ("r.json");
    reportFolder.createDirectory();
    auto r = runRender (dir, { "--report", reportFolder.getFullPathName(), input.getFullPathName(), dir.getChildFile ("o.wav").getFullPathName() });
    EXPECT_NE (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("it is a folder")) << r.output;
    EXPECT_TRUE (reportFolder.isDirectory());

    const auto target = dir.getChildFile ("kept/report.json");
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (target.replaceWithText ("old"));
    const auto link = dir.getChildFile ("link.json");
    ASSERT_TRUE (target.createSymbolicLink (link, true));
    r = runRender (dir, { "--report", link.getFullPathName(), input.getFullPathName(), dir.getChildFile ("o.wav").getFullPathName() });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (target.loadFileAsString().contains ("\"files\"")) << target.loadFileAsString();
}

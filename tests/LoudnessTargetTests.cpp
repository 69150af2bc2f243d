// --target-lufs: the drive search on modelled loudness curves (met within its tolerance in
// few renders, a target no drive reaches reported as out of reach), and rendered files.
#include "render/LoudnessTarget.h"
#include "TestHelpers.h"
#include "common/TestSignals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

namespace
{
struct Curve
{
    const char* name;
    std::function<double (double)> lufs; // output loudness at a drive in dB
    double inputLufs, target;
    render::DriveSearch::State expected;
    int maxRenders;
};

render::DriveSearch run (const Curve& c)
{
    render::DriveSearch search (c.target, 0.0, 24.0, c.inputLufs);
    while (search.state() == render::DriveSearch::State::searching)
    {
        const double drive = search.nextDrive();
        EXPECT_TRUE (drive >= 0.0 && drive <= 24.0) << c.name << " " << drive;
        search.record (drive, c.lufs (drive));
    }
    return search;
}

// Clipping flattens loudness as drive rises: a decibel per decibel below the knee, a tenth
// of that above it, with the knee at `k` dB and rounded over `w` dB.
double clipped (double inputLufs, double d, double k, double w, double above = 0.1)
{
    const double soft = w * std::log1p (std::exp ((d - k) / w));
    return inputLufs + d - (1.0 - above) * soft;
}
// The renderer's demonstration mix with the ceiling at -1 dB, measured every 2 dB of drive:
// steep at first, nearly flat at the top.
double measuredMix (double drive)
{
    static const double lufs[] = { -15.07, -13.12, -11.28, -9.57, -8.05, -6.77, -5.75, -5.0, -4.5, -4.18, -3.97, -3.85, -3.78 };
    const int i = std::clamp ((int) (drive / 2.0), 0, 11);
    const double t = drive / 2.0 - i;
    return lufs[i] + t * (lufs[i + 1] - lufs[i]);
}
} // namespace

TEST (DriveSearch, MeetsReachableTargetsInFewRendersAndRefusesTheRest)
{
    using State = render::DriveSearch::State;
    const Curve curves[] = {
        { "unclipped", [] (double d) { return -23.0 + d; }, -23.0, -14.0, State::met, 1 },
        { "offset by trim", [] (double d) { return -26.0 + d; }, -23.0, -14.0, State::met, 3 },
        { "demo mix, ceiling -1 dB", measuredMix, -14.04, -4.0, State::met, 4 },
        { "demo mix, a little louder", measuredMix, -14.04, -12.0, State::met, 3 },
        { "soft clipping", [] (double d) { return clipped (-20.0, d, 3.0, 2.0, 0.35); }, -20.0, -14.0, State::met, 4 },
        { "hard limiting", [] (double d) { return clipped (-18.0, d, 4.0, 0.5); }, -18.0, -13.5, State::met, 4 },
        { "loud already", [] (double d) { return clipped (-9.0, d, 1.0, 1.0, 0.3); }, -9.0, -8.2, State::met, 4 },
        { "output raised", [] (double d) { return clipped (-16.0, d, 2.0, 1.0, 0.3) + 6.0; }, -16.0, -7.0, State::met, 4 },
        { "past the most drive", [] (double d) { return clipped (-20.0, d, 4.0, 1.0); }, -20.0, -8.0, State::outOfReach, 3 },
        { "below the least drive", [] (double d) { return -10.0 + 0.5 * d; }, -10.0, -14.0, State::outOfReach, 1 },
        { "drive does nothing", [] (double) { return -20.0; }, -20.0, -14.0, State::outOfReach, 3 },
        { "silent", [] (double) { return -HUGE_VAL; }, -HUGE_VAL, -14.0, State::outOfReach, 1 },
    };
    for (const auto& c : curves)
    {
        const auto search = run (c);
        EXPECT_EQ (search.state(), c.expected) << c.name;
        EXPECT_LE (search.renders(), c.maxRenders) << c.name;
        if (c.expected == State::met)
        {
            EXPECT_NEAR (search.nearestLufs(), c.target, render::DriveSearch::tolerance) << c.name;
        }
        if (c.expected == State::outOfReach && std::isfinite (c.inputLufs))
        {
            EXPECT_NEAR (search.nearestLufs(), c.lufs (search.nearestDrive()), 1e-9) << c.name;
        }
    }
}

namespace
{
// Integrated loudness of a WAV file by libebur128, read back as written.
double fileLoudness (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return std::nan ("");
    const int channels = (int) reader->numChannels;
    juce::AudioBuffer<float> audio (channels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    auto* state = ebur128_init ((unsigned) channels, (unsigned long) reader->sampleRate, EBUR128_MODE_I);
    std::vector<float> interleaved ((size_t) (audio.getNumSamples() * channels));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = audio.getSample (c, i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) audio.getNumSamples());
    double lufs = 0;
    ebur128_loudness_global (state, &lufs);
    ebur128_destroy (&state);
    return lufs;
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::String runRenderer (const juce::File& home, const juce::StringArray& args, int& exitCode)
{
    auto command = testing_helpers::rendererCommand (home, QUORVANE_RENDER_PATH);
    command.add ("--quiet");
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    exitCode = (int) process.getExitCode();
    return output;
}
} // namespace

// Through the renderer: mixed program, onset drums and a near-Nyquist tremolo each meet
// three targets within 0.1 LU by libebur128 on the file written, the drive used is reported,
// and a batch with an unreachable target fails that file alone.
TEST (LoudnessTarget, RenderedFilesMeetTheirTargets)
{
    juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    // At -14, about -21 and about -21 LUFS as they come in.
    const std::tuple<const char*, juce::AudioBuffer<float>, float> materials[] = {
        { "mix.wav", quorvane::signals::demoMix(), 1.0f },
        { "drums.wav", quorvane::signals::onsetDrums (8.0), 0.25f },
        { "tremolo.wav", quorvane::signals::tremoloTone (8.0), 0.1f },
    };
    juce::StringArray inputs;
    for (auto [name, audio, gain] : materials)
    {
        audio.applyGain (gain);
        ASSERT_TRUE (writeWavFile (dir.getChildFile (name), audio));
        inputs.add (dir.getChildFile (name).getFullPathName());
    }

    for (const double target : { -13.0, -10.0, -7.0 })
    {
        const auto out = dir.getChildFile ("out" + juce::String (-target));
        ASSERT_TRUE (out.createDirectory());
        juce::StringArray args { "--json", "--target-lufs", juce::String (target), "--out-dir", out.getFullPathName() };
        args.addArray (inputs);
        int exitCode = -1;
        const auto output = runRenderer (dir, args, exitCode);
        ASSERT_EQ (exitCode, 0) << output;
        const auto json = juce::JSON::parse (output.fromFirstOccurrenceOf ("{", true, false));
        ASSERT_EQ (json["files"].size(), 3) << output;
        for (int f = 0; f < 3; ++f)
        {
            const auto& report = json["files"][f];
            const auto written = juce::File (report["output"].toString());
            EXPECT_NEAR (fileLoudness (written), target, 0.1) << written.getFileName() << " at " << target;
            EXPECT_NEAR ((double) report["target"]["driveDb"], report["settings"]["drive"].toString().getDoubleValue(), 0.005);
            EXPECT_LE ((int) report["target"]["renders"], 4) << written.getFileName() << " at " << target;
        }
    }

    // -30 LUFS is quieter than the mix at drive 0: the input gain comes down to meet it, and
    // the report says which moved. -60 is beyond even the least input gain: it fails with the
    // nearest loudness reached, and nothing is written.
    const auto out = dir.getChildFile ("quiet");
    ASSERT_TRUE (out.createDirectory());
    juce::StringArray args { "--json", "--target-lufs", "-30", "--out-dir", out.getFullPathName(), inputs[0] };
    int exitCode = -1;
    auto output = runRenderer (dir, args, exitCode);
    ASSERT_EQ (exitCode, 0) << output;
    const auto turnedDown = juce::JSON::parse (output.fromFirstOccurrenceOf ("{", true, false))["files"][0];
    EXPECT_NEAR (fileLoudness (juce::File (turnedDown["output"].toString())), -30.0, 0.1);
    EXPECT_EQ ((double) turnedDown["target"]["driveDb"], 0.0);
    EXPECT_LT ((double) turnedDown["target"]["inputGainDb"], -10.0);
    out.deleteRecursively();
    out.createDirectory();

    args = { "--target-lufs", "-60", "--out-dir", out.getFullPathName(), inputs[0] };
    output = runRenderer (dir, args, exitCode);
    EXPECT_EQ (exitCode, 1) << output;
    EXPECT_TRUE (output.contains ("mix.wav: cannot reach -60.00 LUFS (the least, input gain -24.00 dB (drive 0.00 dB), is too loud); "
                                  "the nearest reached is -3"))
        << output;
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles), 0);

    // Under a -6 dB ceiling no drive makes the mix as loud as -3 LUFS.
    args = { "--set", "ceiling=-6", "--target-lufs", "-3", "--out-dir", out.getFullPathName(), inputs[0] };
    output = runRenderer (dir, args, exitCode);
    EXPECT_EQ (exitCode, 1) << output;
    EXPECT_TRUE (output.contains ("cannot reach -3.00 LUFS (the most, drive 24.00 dB, is not enough)")) << output;
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles), 0);

    output = runRenderer (dir, { "--target-lufs", "-14", "--set", "drive=3", inputs[0], out.getChildFile ("x.wav").getFullPathName() },
                          exitCode);
    EXPECT_EQ (exitCode, 2);
    EXPECT_TRUE (output.contains ("--target-lufs chooses the drive; leave out --set drive=")) << output;
}

// A mix louder than the target at drive 0 is turned down by the input gain, and the report
// says so; silence below the meter's gate counts as below the target, not as out of reach.
TEST (LoudnessTarget, TurnsDownByTheInputGainWhenDriveZeroIsTooLoud)
{
    render::DriveSearch search (-9.0, -24.0, 24.0, -5.7);
    EXPECT_LT (search.nextDrive(), 0.0);
    search.record (-3.3, -9.02);
    EXPECT_EQ (search.state(), render::DriveSearch::State::met);

    render::DriveSearch quiet (-60.0, -24.0, 24.0, -HUGE_VAL);
    quiet.record (24.0, -40.0);
    quiet.record (-24.0, -HUGE_VAL);
    EXPECT_EQ (quiet.state(), render::DriveSearch::State::searching);
}

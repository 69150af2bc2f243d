// With true peak on, the output stays under the ceiling by a near-ideal reconstruction (and
// by a BS.1770 meter, as the renderer's loudness library reads it), whatever the material, the
// oversampling mode and the drive, without giving loudness away.
#include "Metering/TruePeakMeter.h"
#include "ReferenceTruePeak.h"
#include "TestHelpers.h"

#include <ebur128.h>
#include <gtest/gtest.h>

using namespace testing_helpers;
using namespace quorvane;

namespace
{
struct Material
{
    const char* name;
    juce::AudioBuffer<float> audio;
    bool defaultSettings; // else driven hard: input +6 dB, drive 24 dB
};

std::vector<Material> hostileMaterial()
{
    const auto demo = signals::demoMix();
    juce::AudioBuffer<float> dense (2, 2 * 48000);
    for (int c = 0; c < 2; ++c)
        dense.copyFrom (c, 0, demo, c, 2 * 48000, dense.getNumSamples());

    std::vector<Material> m;
    m.push_back ({ "dense mix", dense, false });
    m.push_back ({ "onset drums, default settings", signals::onsetDrums (1.5), true });
    m.push_back ({ "onset drums", signals::onsetDrums (1.5), false });
    m.push_back ({ "noise-burst drums", signals::noiseBurstDrums (1.0), false });
    m.push_back ({ "clipped noise bursts", signals::clippedNoiseBursts (1.0), false });
    m.push_back ({ "level steps", signals::levelSteps (1.0), false });
    m.push_back ({ "square 1 kHz", signals::squareWave (1.0, 1000.0), false });
    m.push_back ({ "12 kHz tremolo", signals::tremoloTone (1.0), false });
    m.push_back ({ "21 kHz tremolo", signals::tremoloTone (1.0, 21000.0), false });
    m.push_back ({ "23 kHz tremolo, default settings", signals::tremoloTone (1.0, 23000.0), true });
    return m;
}

// True peak as libebur128 (a BS.1770 meter with a 4x interpolator) reads it, in dBTP.
double bs1770TruePeakDb (const juce::AudioBuffer<float>& b)
{
    const int channels = b.getNumChannels();
    auto* meter = ebur128_init ((unsigned) channels, 48000, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved ((size_t) (b.getNumSamples() * channels));
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = b.getSample (c, i);
    ebur128_add_frames_float (meter, interleaved.data(), (size_t) b.getNumSamples());
    double peak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double v = 0.0;
        ebur128_true_peak (meter, (unsigned) c, &v);
        peak = std::max (peak, v);
    }
    ebur128_destroy (&meter);
    return 20.0 * std::log10 (peak);
}

juce::AudioBuffer<float> processed (const Material& material, int mode, float ceiling)
{
    QuorvaneAudioProcessor p;
    if (! material.defaultSettings)
    {
        setParam (p, param::drive, 24.0f);
        setParam (p, param::inputGain, 6.0f);
    }
    setParam (p, param::ceiling, ceiling);
    setParam (p, param::truePeak, 1.0f);
    setParam (p, param::osFactor, (float) mode);
    prepare (p, 48000.0, 512);
    return processInBlocks (p, material.audio, 512);
}
} // namespace

class TruePeakPromise : public testing::TestWithParam<int>
{
};

// Before the limiter read the signal as a long reconstruction does, onset drums at default
// settings read up to 0.42 dB over the ceiling and noise bursts up to 0.27 dB.
TEST_P (TruePeakPromise, HostileMaterialStaysUnderTheCeilingOnAnyMeter)
{
    const reference::TruePeak yardstick;
    const auto material = hostileMaterial()[(size_t) GetParam()];
    for (int mode = 0; mode <= 3; ++mode)
        for (const float ceiling : { 0.0f, -1.0f })
        {
            const auto out = processed (material, mode, ceiling);
            const std::string where = std::string (material.name) + ", mode " + std::to_string (mode)
                                      + ", ceiling " + std::to_string (ceiling);

            EXPECT_LE (yardstick.readDb (out), ceiling + 0.05) << where;

            EXPECT_LE (bs1770TruePeakDb (out), (double) ceiling) << where;
        }
}

INSTANTIATE_TEST_SUITE_P (Material, TruePeakPromise, testing::Range (0, (int) hostileMaterial().size()),
                          [] (const testing::TestParamInfo<int>& material)
                          {
                              std::string name = hostileMaterial()[(size_t) material.param].name;
                              for (auto& ch : name)
                                  if (! std::isalnum ((unsigned char) ch))
                                      ch = '_';
                              return name;
                          });

// The promise costs no loudness: driven hard, the dense mix reaches the ceiling on a BS.1770
// meter within 0.25 dB in every mode.
TEST (TruePeakLoudness, DenseMixStillReachesTheCeiling)
{
    const auto material = hostileMaterial().front();
    for (int mode = 0; mode <= 3; ++mode)
    {
        const auto out = processed (material, mode, -1.0f);
        EXPECT_GE (bs1770TruePeakDb (out), -1.25) << "mode " << mode;
    }
}

// The meter the renderer reports with reads what the reference reads, within 0.1 dB, on the
// hostile table before and after processing, fed in uneven pieces. The material is framed in
// silence, which both read as silence.
TEST (TruePeakMeter, ReadsWhatTheReferenceReads)
{
    const reference::TruePeak yardstick;
    for (const auto& material : hostileMaterial())
        for (const bool afterProcessing : { false, true })
        {
            const auto audio = afterProcessing ? processed (material, 2, 0.0f) : material.audio;
            juce::AudioBuffer<float> framed (2, audio.getNumSamples() + 128);
            framed.clear();
            for (int c = 0; c < 2; ++c)
                framed.copyFrom (c, 64, audio, c, 0, audio.getNumSamples());

            TruePeakMeter meter (2, 1024);
            juce::Random sizes (3);
            for (int pos = 0; pos < framed.getNumSamples();)
            {
                const int n = std::min (1 + sizes.nextInt (3000), framed.getNumSamples() - pos);
                meter.add (framed.getArrayOfReadPointers(), pos, n);
                pos += n;
            }
            const double ours = 20.0 * std::log10 (meter.read());
            EXPECT_NEAR (ours, yardstick.readDb (framed, 0), 0.1) << material.name << (afterProcessing ? ", processed" : "");
        }
}

// The table in docs/performance.md: true peak of the hostile material in and out (ceiling
// -1 dB, true peak on) by the reference, by our meter and by libebur128, per mode. Each
// signal is framed in silence, so its ends read as a player plays them.
// Run with --gtest_also_run_disabled_tests --gtest_filter='*AccuracyTable*'.
TEST (TruePeakMeter, DISABLED_AccuracyTable)
{
    const reference::TruePeak yardstick;
    auto framed = [] (const juce::AudioBuffer<float>& b, int after)
    {
        juce::AudioBuffer<float> f (b.getNumChannels(), b.getNumSamples() + 64 + after);
        f.clear();
        for (int c = 0; c < b.getNumChannels(); ++c)
            f.copyFrom (c, 64, b, c, 0, b.getNumSamples());
        return f;
    };
    auto row = [&] (const char* name, const char* signal, const juce::AudioBuffer<float>& b)
    {
        const auto f = framed (b, 64);
        TruePeakMeter meter (f.getNumChannels());
        meter.add (f.getArrayOfReadPointers(), 0, f.getNumSamples());
        std::printf ("| %s | %s | %+.2f | %+.2f | %+.2f |\n", name, signal, yardstick.readDb (f, 0),
                     20.0 * std::log10 (meter.read()), bs1770TruePeakDb (f));
    };
    std::printf ("| material | signal | reference dBTP | ours | libebur128 |\n|---|---|---|---|---|\n");
    for (auto material : hostileMaterial())
    {
        material.audio = framed (material.audio, 9600); // the output's tail is flushed too
        row (material.name, "input", material.audio);
        const char* const outputs[] = { "out, Off", "out, 2x", "out, 4x", "out, 8x" };
        for (int mode = 0; mode <= 3; ++mode)
            row ("", outputs[mode], processed (material, mode, -1.0f));
    }
}

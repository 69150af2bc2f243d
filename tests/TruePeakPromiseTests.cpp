// With true peak on, the output stays under the ceiling by a near-ideal reconstruction (and
// by a BS.1770 meter, as the renderer's loudness library reads it), whatever the material, the
// oversampling mode and the drive, without giving loudness away.
#include "ReferenceTruePeak.h"
#include "TestHelpers.h"
#include "render/Metering.h"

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

            render::LoudnessMeter meter (2, 48000.0);
            ASSERT_TRUE (meter.isValid());
            meter.add (out, 0, out.getNumSamples());
            EXPECT_LE (meter.read().truePeakDb, (double) ceiling) << where;
        }
}

INSTANTIATE_TEST_SUITE_P (Material, TruePeakPromise, testing::Range (0, (int) hostileMaterial().size()),
                          [] (const testing::TestParamInfo<int>& info)
                          {
                              std::string name = hostileMaterial()[(size_t) info.param].name;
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
        render::LoudnessMeter meter (2, 48000.0);
        meter.add (out, 0, out.getNumSamples());
        EXPECT_GE (meter.read().truePeakDb, -1.25) << "mode " << mode;
    }
}

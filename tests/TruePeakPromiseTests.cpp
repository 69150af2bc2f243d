// With true peak on, a BS.1770 meter (libebur128, as the renderer measures) never reads the
// output above the ceiling, whatever the material and the oversampling mode.
#include "TestHelpers.h"
#include "render/Metering.h"

#include <gtest/gtest.h>

using namespace testing_helpers;
using namespace quorvane;

// Driven 30 dB into the clipper, the dense mix and the noise bursts fill the band up to the
// Nyquist frequency, where a short intersample estimate reads low: before the limiter's
// estimate took in the meter's own interpolator they read up to 0.33 dB over the ceiling.
TEST (TruePeakPromise, HostileMaterialNeverReadsAboveTheCeiling)
{
    struct Material
    {
        const char* name;
        juce::AudioBuffer<float> audio;
    };
    const auto demo = signals::demoMix();
    juce::AudioBuffer<float> dense (2, 4 * 48000);
    for (int c = 0; c < 2; ++c)
        dense.copyFrom (c, 0, demo, c, 2 * 48000, dense.getNumSamples());
    const Material materials[] = {
        { "dense mix", dense },
        { "noise-burst drums", signals::noiseBurstDrums (4.0) },
        { "12 kHz tremolo", signals::tremoloTone (4.0) },
    };

    for (const auto& material : materials)
        for (int mode = 0; mode <= 3; ++mode)
            for (const float ceiling : { 0.0f, -1.0f })
            {
                QuorvaneAudioProcessor p;
                setParam (p, param::drive, 24.0f);
                setParam (p, param::inputGain, 6.0f);
                setParam (p, param::ceiling, ceiling);
                setParam (p, param::truePeak, 1.0f);
                setParam (p, param::osFactor, (float) mode);
                prepare (p, 48000.0, 512);

                const auto out = processInBlocks (p, material.audio, 512);
                render::LoudnessMeter meter (2, 48000.0);
                ASSERT_TRUE (meter.isValid());
                meter.add (out, 0, out.getNumSamples());
                EXPECT_LE (meter.read().truePeakDb, (double) ceiling)
                    << material.name << ", mode " << mode << ", ceiling " << ceiling;
            }
}

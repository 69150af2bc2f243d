// The sound is pinned: fixed signals rendered through every oversampling mode, with true-peak
// detection on and off, must match the outputs stored in tests/fixtures/reference within 1e-6.
// The sample-peak outputs are version 1.0.0's, bit for bit; the true-peak ones were recorded
// when the limiter learned to read intersample peaks as a long 16x reconstruction does; the
// anti-aliased ones ("-aa") when the curves learned anti-aliasing. Without anti-aliasing is
// how every state and preset saved before then plays. Set
// QUORVANE_RECORD_REFERENCES=1 to record anew, only when a change of sound is intended.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testing_helpers;
using namespace quorvane;

namespace
{
constexpr int referenceLength = 4096;

// Hot, varied material: a rising sweep, noise bursts and a trembling 12 kHz tone, peaking
// well above full scale so every stage works.
juce::AudioBuffer<float> referenceSignal()
{
    constexpr double rate = 48000.0;
    const int length = referenceLength + 2048;
    juce::AudioBuffer<float> b (2, length);
    juce::Random r (1216);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        phase += juce::MathConstants<double>::twoPi * (60.0 + 9000.0 * t / (length / rate)) / rate;
        const double burst = (i / 512) % 3 == 0 ? (r.nextDouble() * 2.0 - 1.0) * 1.2 : 0.0;
        const double tone = std::sin (juce::MathConstants<double>::twoPi * 12000.0 * t) * (0.5 + 0.5 * std::sin (40.0 * t));
        b.setSample (0, i, (float) (1.1 * std::sin (phase) + burst + 0.4 * tone));
        b.setSample (1, i, (float) (0.9 * std::sin (phase * 1.01) - burst * 0.7 + 0.5 * tone));
    }
    return b;
}

struct Setting
{
    int mode;
    bool truePeak;
    int curve;
    float drive, mix, ceiling;
};
const Setting settings[] = {
    { 0, true, 0, 12.0f, 1.0f, -0.3f }, { 0, false, 2, 18.0f, 0.8f, -1.0f },
    { 1, true, 1, 9.0f, 1.0f, 0.0f },   { 1, false, 3, 15.0f, 1.0f, -0.5f },
    { 2, true, 4, 20.0f, 0.6f, -2.0f }, { 2, false, 0, 6.0f, 1.0f, 0.0f },
    { 3, true, 2, 14.0f, 1.0f, -0.1f }, { 3, false, 1, 24.0f, 0.9f, -3.0f },
};

juce::File referenceFile (const Setting& s, bool antiAlias)
{
    return juce::File (QUORVANE_FIXTURE_DIR).getChildFile ("reference").getChildFile (
        "render-os" + juce::String (s.mode) + (s.truePeak ? "-tp" : "-sp") + (antiAlias ? "-aa" : "") + ".f32");
}
} // namespace

TEST (ReferenceOutput, EveryModeSoundsAsRecorded)
{
    const bool record = std::getenv ("QUORVANE_RECORD_REFERENCES") != nullptr;
    const auto input = referenceSignal();

    for (const bool antiAlias : { false, true })
    for (const auto& s : settings)
    {
        QuorvaneAudioProcessor p;
        setParam (p, param::antiAlias, antiAlias ? 1.0f : 0.0f);
        setParam (p, param::osFactor, (float) s.mode);
        setParam (p, param::truePeak, s.truePeak ? 1.0f : 0.0f);
        setParam (p, param::curve, (float) s.curve);
        setParam (p, param::drive, s.drive);
        setParam (p, param::mix, s.mix);
        setParam (p, param::ceiling, s.ceiling);
        prepare (p, 48000.0, 512);
        const auto out = processInBlocks (p, input, 512);

        // The last referenceLength samples of each channel, channel after channel.
        juce::MemoryBlock rendered;
        for (int c = 0; c < 2; ++c)
            rendered.append (out.getReadPointer (c, out.getNumSamples() - referenceLength), sizeof (float) * referenceLength);

        const auto file = referenceFile (s, antiAlias);
        if (record)
        {
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithData (rendered.getData(), rendered.getSize()));
            continue;
        }

        juce::MemoryBlock stored;
        ASSERT_TRUE (file.loadFileAsData (stored)) << file.getFullPathName();
        ASSERT_EQ (stored.getSize(), rendered.getSize()) << file.getFileName();
        const auto* a = static_cast<const float*> (stored.getData());
        const auto* b = static_cast<const float*> (rendered.getData());
        float worst = 0.0f;
        for (int i = 0; i < 2 * referenceLength; ++i)
            worst = std::max (worst, std::abs (a[i] - b[i]));
        EXPECT_LE (worst, 1e-6f) << file.getFileName();
    }
}

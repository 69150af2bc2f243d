// Switching the quality settings while audio runs: the switch lands at the block the host
// changes the parameter in, the same every time, and fades without a click or a gap.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace testing_helpers;
using namespace quorvane;

namespace
{
constexpr int block = 512;
constexpr int switchBlock = 20;

struct Change
{
    const char* id;
    float from, to;
};

struct SwitchCase
{
    const char* label;
    std::vector<Change> setup;  // before the run
    std::vector<Change> change; // at the switch block
    bool offlineFrom = false, offlineTo = false;
};

// Plays a 1 kHz sine (0.5 peak), applying the change at the start of the switch block.
juce::AudioBuffer<float> playSwitch (const SwitchCase& c, bool doSwitch = true, float peak = 0.5f)
{
    QuorvaneAudioProcessor p;
    for (const auto& s : c.setup)
        setParam (p, s.id, s.from);
    for (const auto& s : c.change)
        setParam (p, s.id, s.from);
    p.setNonRealtime (c.offlineFrom);
    prepare (p, 48000.0, block);

    auto out = sine (2, block * 40, 48000.0, 1000.0, peak);
    juce::MidiBuffer midi;
    for (int k = 0; k * block < out.getNumSamples(); ++k)
    {
        if (k == switchBlock && doSwitch)
        {
            for (const auto& s : c.change)
                setParam (p, s.id, s.to);
            p.setNonRealtime (c.offlineTo);
        }
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, k * block, block);
        p.processBlock (view, midi);
    }
    return out;
}

struct StepAndGap
{
    float largestStep = 0.0f;
    int longestGap = 0;
};

StepAndGap measure (const juce::AudioBuffer<float>& b, int from, int to)
{
    StepAndGap m;
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        const float* x = b.getReadPointer (c);
        int gap = 0;
        for (int i = from; i < to; ++i)
        {
            m.largestStep = std::max (m.largestStep, std::abs (x[i] - x[i - 1]));
            gap = std::abs (x[i]) < 1.0e-3f ? gap + 1 : 0;
            m.longestGap = std::max (m.longestGap, gap);
        }
    }
    return m;
}

const std::vector<SwitchCase>& switchCases()
{
    static const std::vector<SwitchCase> cases {
        { "antiAlias off to on at 1x", {}, { { param::antiAlias, 0, 1 } } },
        { "antiAlias on to off at 4x", { { param::osFactor, 2, 2 } }, { { param::antiAlias, 1, 0 } } },
        { "osFactor 2x to 8x", {}, { { param::osFactor, 1, 3 } } },
        { "osFactor 8x to off", {}, { { param::osFactor, 3, 0 } } },
        { "osRender Live to 16x while playing", {}, { { param::osRender, 0, 1 } } },
        { "osRender 16x to 32x while playing", {}, { { param::osRender, 1, 2 } } },
        { "osRender 16x to 32x while rendering", {}, { { param::osRender, 1, 2 } }, true, true },
        { "offline flag with osRender 16x", { { param::osRender, 1, 1 } }, {}, false, true },
        { "offline flag back with osRender 32x", { { param::osRender, 2, 2 } }, {}, true, false },
    };
    return cases;
}
} // namespace

// The largest step while switching is at most twice the input's (about 0.065 here), and the
// output never falls silent.
TEST (Switching, EveryQualitySwitchFadesWithoutAClickOrAGap)
{
    const auto input = sine (1, block * 4, 48000.0, 1000.0, 0.5f);
    const float inputStep = measure (input, 1, input.getNumSamples()).largestStep;

    for (const auto& c : switchCases())
    {
        const auto out = playSwitch (c);
        const auto during = measure (out, switchBlock * block - 400, (switchBlock + 6) * block);
        EXPECT_LE (during.largestStep, 2.0f * inputStep) << c.label;
        EXPECT_LE (during.longestGap, 2) << c.label;
    }
}

// The offline flag with no render rate chosen changes nothing: not one sample.
TEST (Switching, AChangeThatAltersNothingLeavesTheOutputBitIdentical)
{
    const SwitchCase flag { "offline flag, render as live", { { param::osFactor, 2, 2 } }, {}, false, true };
    const auto switched = playSwitch (flag);
    const auto steady = playSwitch (flag, false);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (switched.getReadPointer (c), steady.getReadPointer (c), sizeof (float) * (size_t) steady.getNumSamples()));
}

// An automated step lands at the block it is in (the output departs from the unswitched
// run there, after the latency) and two runs give the same samples.
TEST (Switching, AutomationLandsAtItsBlockTheSameEveryTime)
{
    for (const auto& c : switchCases())
    {
        const auto first = playSwitch (c), second = playSwitch (c), unswitched = playSwitch (c, false);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (0, std::memcmp (first.getReadPointer (ch), second.getReadPointer (ch), sizeof (float) * (size_t) first.getNumSamples()))
                << c.label;

        int departs = -1;
        for (int i = 0; i < first.getNumSamples() && departs < 0; ++i)
            if (first.getSample (0, i) != unswitched.getSample (0, i))
                departs = i;
        EXPECT_GE (departs, switchBlock * block) << c.label;
        EXPECT_LT (departs, (switchBlock + 1) * block) << c.label;
    }
}

// DELTA of a signal the clipper leaves alone stays silent through a switch: the reference
// fades with the clip stage.
TEST (Switching, DeltaStaysSilentThroughASwitch)
{
    for (const auto& c : switchCases())
    {
        auto withDelta = c;
        withDelta.setup.insert (withDelta.setup.end(), { { param::delta, 1, 1 }, { param::drive, 0, 0 }, { param::dcFilter, 0, 0 } });
        const auto out = playSwitch (withDelta, true, 0.25f);
        EXPECT_LT (out.getMagnitude (block * 4, out.getNumSamples() - block * 4), 1.0e-5f) << c.label;
    }
}

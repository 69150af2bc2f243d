// The clip curves, the transfer function, chunking and parameter smoothing.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace testing_helpers;
using namespace quorvane;

namespace
{
// Checks the clip stage from the single-sample curve up to the whole processor. The first tests
// call clipSample and transfer directly with worked figures, exact end points and sweeps. The
// later ones run a QuorvaneAudioProcessor and count its scope frames or compare its output, so
// they must set parameters, then prepare, then process. This list feeds the sweeps, so a curve
// missing here is not swept.
constexpr ClipCurve allCurves[] = { ClipCurve::Velour, ClipCurve::Silk, ClipCurve::Punch, ClipCurve::Crisp, ClipCurve::Warm };
}

TEST (ClipSample, FiguresOfEachCurve)
{
    struct Case
    {
        ClipCurve curve;
        float x, knee, expected;
    };
    const float k = 0.1f;
    // Each expected value is 1 - knee plus the knee times the curve's shape at u = (|x| - (1 -
    // knee)) / knee. Velour at 0.95 with knee 0.1 has u = 0.5, giving 0.9 + 0.1 * 0.3935 = 0.9393.
    // The negative case expects the same figure mirrored.
    const Case cases[] = {
        { ClipCurve::Velour, 0.95f, k, 0.1f * (1.0f - std::exp (-0.5f)) + 0.9f },
        { ClipCurve::Velour, -0.95f, k, -(0.1f * (1.0f - std::exp (-0.5f)) + 0.9f) },
        { ClipCurve::Silk, 1.0f, k, 0.1f * std::atan (1.5707964f) * 0.63661975f + 0.9f },
        { ClipCurve::Punch, 1.0f, k, 0.1f * (1.5f * (1.0f / 1.5f) - 0.5f * std::pow (1.0f / 1.5f, 3.0f)) + 0.9f },
        { ClipCurve::Warm, 1.0f, k, 0.1f * 0.5f + 0.9f },
        { ClipCurve::Crisp, 0.98f, k, 0.98f },          // u = 0.8: still linear
        { ClipCurve::Crisp, 1.0f, k, 0.1f * (1.0f - 0.0225f / 0.5999999f) + 0.9f },
        { static_cast<ClipCurve> (17), 0.95f, k, 0.1f * (1.0f - std::exp (-0.5f)) + 0.9f }, // unknown = Velour
    };

    for (const auto& c : cases)
        EXPECT_NEAR (quorvane::clipSample (c.x, c.curve, c.knee), c.expected, 2e-6f)
            << "curve " << (int) c.curve << " x " << c.x;

    // A plain rounded number, so the check does not rest on the formula used in the table.
    EXPECT_NEAR (quorvane::clipSample (0.95f, ClipCurve::Velour, 0.1f), 0.939f, 0.001f);
}

TEST (ClipSample, LinearRegionIsBitIdenticalAndHardCurvesReachExactlyOne)
{
    // Below 1 - knee the curve must return its input, hence EXPECT_EQ without a tolerance. The
    // guard drops inputs already inside the knee: with knee 1 only zero remains.
    for (auto curve : allCurves)
        for (float knee : { 0.1f, 0.218f, 0.5f, 1.0f })
            for (float x : { 0.0f, 1e-30f, 0.25f, -0.5f, 1.0f - knee, -(1.0f - knee) })
                if (std::abs (x) <= 1.0f - knee)
                {
                    EXPECT_EQ (quorvane::clipSample (x, curve, knee), x);
                }

    for (float knee : { 0.05f, 0.1f, 0.3f, 1.0f })
    {
        // Punch is flat from u = 1.5 and Crisp from u = 1.15. With knee 0.1 that is from 1.05 and
        // 1.015 on, and an overshoot of 0 tests the corner itself.
        const float punchEnd = 1.0f - knee + 1.5f * knee;
        const float crispEnd = 1.0f - knee + 1.15f * knee;
        for (float over : { 0.0f, 0.01f, 3.0f, 1e6f })
        {
            EXPECT_EQ (quorvane::clipSample (punchEnd + over, ClipCurve::Punch, knee), 1.0f);
            EXPECT_EQ (quorvane::clipSample (-(punchEnd + over), ClipCurve::Punch, knee), -1.0f);
            EXPECT_EQ (quorvane::clipSample (crispEnd + over, ClipCurve::Crisp, knee), 1.0f);
            EXPECT_EQ (quorvane::clipSample (-(crispEnd + over), ClipCurve::Crisp, knee), -1.0f);
        }
        // Crisp stays linear up to u = 0.85, so at knee 0.1 an input of 0.985 comes back
        // unchanged, within rounding because the curved part starts here.
        const float crispLinearEnd = 1.0f - knee + 0.85f * knee;
        EXPECT_NEAR (quorvane::clipSample (crispLinearEnd, ClipCurve::Crisp, knee), crispLinearEnd, 1e-6f);
    }
}

TEST (ClipSample, MonotonicBoundedAndSafeForAnyInput)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (auto curve : allCurves)
    {
        EXPECT_EQ (quorvane::clipSample (std::numeric_limits<float>::quiet_NaN(), curve, 0.2f), 0.0f);
        // Infinity gives silence like NaN, not full scale, whatever its sign.
        EXPECT_EQ (quorvane::clipSample (inf, curve, 0.2f), 0.0f);
        EXPECT_EQ (quorvane::clipSample (-inf, curve, 0.2f), 0.0f);

        // knee clamping: 0 acts as 0.001, 2 as 1
        EXPECT_EQ (quorvane::clipSample (0.9995f, curve, 0.0f), quorvane::clipSample (0.9995f, curve, 0.001f));
        // Both probes lie inside the clamped knee, past the linear region: 0.9995 is beyond 0.999
        // for knee 0.001, and knee 1 leaves no linear region at all.
        EXPECT_EQ (quorvane::clipSample (0.3f, curve, 2.0f), quorvane::clipSample (0.3f, curve, 1.0f));

        float previous = 0.0f;
        for (float x = 0.0f; x < 20.0f; x += 0.001f)
        {
            const float y = quorvane::clipSample (x, curve, 0.3f);
            // The tolerance admits a rounding step of one float just below 1 (about 6e-8); the
            // upper bound has none.
            ASSERT_GE (y, previous - 1e-7f) << (int) curve << " at " << x;
            ASSERT_LE (y, 1.0f);
            previous = y;
        }
    }
}

TEST (Transfer, MixClampAndThreshold)
{
    // mix 0 is the input clamped to the clip level
    EXPECT_FLOAT_EQ (quorvane::transfer (0.3f, ClipCurve::Velour, 0.2f, 12.0f, 0.0f, 0.0f, 0.0f), 0.3f);
    // The 12 dB of drive must not reach the dry path: 2.0 comes out at the -6 dB ceiling, about
    // 0.501.
    EXPECT_FLOAT_EQ (quorvane::transfer (2.0f, ClipCurve::Velour, 0.2f, 12.0f, -6.0f, 0.0f, 0.0f), decibelsToGain (-6.0f));

    // threshold -6 dB, ceiling 0 dB: nothing beyond about 0.501
    for (float x = -4.0f; x <= 4.0f; x += 0.01f)
        for (auto curve : allCurves)
            ASSERT_LE (std::abs (quorvane::transfer (x, curve, 0.3f, 6.0f, 0.0f, 1.0f, -6.0f)), 0.5012f);

    // full wet equals the clip stage
    const float expected = quorvane::clipSample (0.9f * decibelsToGain (6.0f), ClipCurve::Silk, 0.4f);
    // The driven input is about 1.796, well past the knee's start at 0.6, so the two calls are
    // compared on the curved part.
    EXPECT_FLOAT_EQ (quorvane::transfer (0.9f, ClipCurve::Silk, 0.4f, 6.0f, 0.0f, 1.0f, 0.0f), expected);

    EXPECT_EQ (quorvane::transfer (std::numeric_limits<float>::quiet_NaN(), ClipCurve::Silk, 0.4f, 6.0f, 0.0f, 1.0f, 0.0f), 0.0f);
    // -100 dB is the floor, where the gain is exactly zero; just above it the gain is still about
    // 1e-5.
    EXPECT_EQ (decibelsToGain (-100.0f), 0.0f);
    EXPECT_GT (decibelsToGain (-99.9f), 0.0f);
}

TEST (Chunking, HostBlocksAreCutIntoChunksNoLongerThanAnnounced)
{
    // At 8 kHz a scope frame closes at every chunk of 64 samples or more, so the number of
    // frames counts the chunks.
    struct Case
    {
        int announced, hostBlock, expectedChunks;
    };
    // Chunks of 512 would give only 2 frames for 1000 samples, so the first case shows a shorter
    // limit at work. The others follow the announced size: 1000 / 100 and 700 / 70 are both 10,
    // and 70 still reaches the 64 samples that close a frame.
    for (const auto& c : { Case { 512, 1000, 4 }, Case { 100, 1000, 10 }, Case { 70, 700, 10 } })
    {
        QuorvaneAudioProcessor p;
        prepare (p, 8000.0, c.announced);
        auto buffer = noise (2, c.hostBlock, 0.5f);
        juce::MidiBuffer midi;
        const auto before = p.getScopeFeed().getWriteCount();
        p.processBlock (buffer, midi);
        EXPECT_EQ (p.getScopeFeed().getWriteCount() - before, (uint32_t) c.expectedChunks) << c.announced;
    }
}

TEST (Chunking, OutputDoesNotDependOnHostBlockSizes)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        const auto input = noise (2, 6000, 1.4f);
        QuorvaneAudioProcessor a, b;
        for (auto* p : { &a, &b })
        {
            setParam (*p, param::osFactor, (float) mode);
            setParam (*p, param::drive, 9.0f);
            // Prepared after the parameters are set, so both instances start with settled gains.
            prepare (*p, 48000.0, 480);
        }
        const auto whole = processInBlocks (a, input, 1500); // larger than announced
        juce::Random r (mode);
        // Sizes run from 1 to 700, never empty and sometimes above the announced 480; the seed
        // makes each mode's sequence repeatable.
        const auto ragged = processInBlocks (b, input, [&r] { return 1 + r.nextInt (700); });

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (whole.getSample (c, i), ragged.getSample (c, i)) << "mode " << mode << " sample " << i;
    }
}

TEST (Smoothing, SnapsAfterPrepareAndRampsLater)
{
    QuorvaneAudioProcessor p;
    setParam (p, param::inputGain, 6.0f);
    setParam (p, param::drive, 0.0f);
    prepare (p, 48000.0, 256);

    // Scope frames carry the driven peak: |x| times the smoothed gain.
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 256);
    auto run = [&] (int blocks)
    {
        std::vector<float> driven;
        for (int b = 0; b < blocks; ++b)
        {
            // The count before the block is also the index of the next frame. One block of 256
            // closes at most one 512-sample frame, so reading that single index misses nothing.
            const auto before = p.getScopeFeed().getWriteCount();
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.1f, 256);
            // The block is processed in place, so it is refilled before each call.
            p.processBlock (block, midi);
            if (p.getScopeFeed().getWriteCount() != before)
                driven.push_back (p.getScopeFeed().readFrame (before).drivenPeak);
        }
        return driven;
    };

    const auto first = run (2);
    ASSERT_EQ (first.size(), 1u);
    EXPECT_NEAR (first[0], 0.1f * decibelsToGain (6.0f), 1e-6f); // no ramp from the first sample

    setParam (p, param::drive, 6.0f); // 12 dB in all, reached after 30 ms = 1440 samples
    const auto later = run (8);  // frames of 512 samples
    ASSERT_EQ (later.size(), 4u);
    const float start = 0.1f * decibelsToGain (6.0f), target = 0.1f * decibelsToGain (12.0f);
    // On a rising ramp a frame's peak is its last sample, 512 of 1440 along: 0.1995 + 0.1986 *
    // 0.356 = 0.270.
    const float expectedFirst = start + (target - start) * 512.0f / 1440.0f;
    EXPECT_NEAR (later[0], expectedFirst, 0.002f);
    // The second frame ends at sample 1024, near 0.341; the third ends at 1536, past the ramp's
    // end, and so reaches the target.
    EXPECT_LT (later[1], target - 0.001f);
    EXPECT_NEAR (later[2], target, 1e-5f);
    EXPECT_NEAR (later[3], target, 1e-5f);
}

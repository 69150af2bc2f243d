// The clip curves, their anti-aliased form and the transfer function.
#include "QuorvaneEngine/AntiAliasedClip.h"
#include "QuorvaneEngine/ClipCurves.h"
#include "QuorvaneEngine/SimdKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

using namespace quorvane;

TEST (ClipSample, FiguresOfEachCurve)
{
    struct Case
    {
        ClipCurve curve;
        float x, knee, expected;
    };
    const float k = 0.1f;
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

    EXPECT_NEAR (quorvane::clipSample (0.95f, ClipCurve::Velour, 0.1f), 0.939f, 0.001f);
}

TEST (ClipSample, LinearRegionIsBitIdenticalAndHardCurvesReachExactlyOne)
{
    for (auto curve : allClipCurves)
        for (float knee : { 0.1f, 0.218f, 0.5f, 1.0f })
            for (float x : { 0.0f, 1e-30f, 0.25f, -0.5f, 1.0f - knee, -(1.0f - knee) })
                if (std::abs (x) <= 1.0f - knee)
                {
                    EXPECT_EQ (quorvane::clipSample (x, curve, knee), x);
                }

    for (float knee : { 0.05f, 0.1f, 0.3f, 1.0f })
    {
        const float punchEnd = 1.0f - knee + 1.5f * knee;
        const float crispEnd = 1.0f - knee + 1.15f * knee;
        for (float over : { 0.0f, 0.01f, 3.0f, 1e6f })
        {
            EXPECT_EQ (quorvane::clipSample (punchEnd + over, ClipCurve::Punch, knee), 1.0f);
            EXPECT_EQ (quorvane::clipSample (-(punchEnd + over), ClipCurve::Punch, knee), -1.0f);
            EXPECT_EQ (quorvane::clipSample (crispEnd + over, ClipCurve::Crisp, knee), 1.0f);
            EXPECT_EQ (quorvane::clipSample (-(crispEnd + over), ClipCurve::Crisp, knee), -1.0f);
        }
        const float crispLinearEnd = 1.0f - knee + 0.85f * knee;
        EXPECT_NEAR (quorvane::clipSample (crispLinearEnd, ClipCurve::Crisp, knee), crispLinearEnd, 1e-6f);
    }
}

TEST (ClipSample, MonotonicBoundedAndSafeForAnyInput)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (auto curve : allClipCurves)
    {
        EXPECT_EQ (quorvane::clipSample (std::numeric_limits<float>::quiet_NaN(), curve, 0.2f), 0.0f);
        EXPECT_EQ (quorvane::clipSample (inf, curve, 0.2f), 0.0f);
        EXPECT_EQ (quorvane::clipSample (-inf, curve, 0.2f), 0.0f);

        // knee clamping: 0 acts as 0.001, 2 as 1
        EXPECT_EQ (quorvane::clipSample (0.9995f, curve, 0.0f), quorvane::clipSample (0.9995f, curve, 0.001f));
        EXPECT_EQ (quorvane::clipSample (0.3f, curve, 2.0f), quorvane::clipSample (0.3f, curve, 1.0f));

        float previous = 0.0f;
        for (float x = 0.0f; x < 20.0f; x += 0.001f)
        {
            const float y = quorvane::clipSample (x, curve, 0.3f);
            ASSERT_GE (y, previous - 1e-7f) << (int) curve << " at " << x;
            ASSERT_LE (y, 1.0f);
            previous = y;
        }
    }
}

//==============================================================================
namespace
{
// The mean of the curve over [a, b] by composite Simpson on the curve's own values: an
// independent check of the closed-form anti-derivatives.
double numericMean (double a, double b, ClipCurve curve, double knee)
{
    constexpr int steps = 20000;
    const double h = (b - a) / steps;
    long double sum = 0;
    for (int i = 0; i <= steps; ++i)
    {
        const double w = (i == 0 || i == steps) ? 1 : (i % 2 ? 4 : 2);
        sum += w * evaluateCurve (a + i * h, curve, knee).value;
    }
    return (double) (sum / (3.0L * steps));
}

double span (double a, double b, ClipCurve curve, double knee)
{
    return spanBetween (a, evaluateCurve (a, curve, knee), b, evaluateCurve (b, curve, knee), curve, knee).mean;
}
} // namespace

// The closed forms integrate the curves clipSample draws: their values agree, and the mean
// over a step agrees with numerical integration on steps across every joint of every curve
// (the knee, Punch's and Crisp's corners, zero), down to steps too small to difference.
TEST (AntiAliasedClip, AntiDerivativesIntegrateTheCurvesAcrossEveryJoint)
{
    for (const auto curve : allClipCurves)
        for (const double knee : { 0.001, 0.1, 0.218, 0.5, 1.0 })
        {
            const double kneeStart = 1.0 - knee;
            for (double x = -3.0; x <= 3.0; x += 0.0137)
                ASSERT_NEAR (evaluateCurve (x, curve, knee).value, clipSample ((float) x, curve, (float) knee), 2e-6) << x;

            const double joints[] = { 0.0, kneeStart, kneeStart + 0.85 * knee, kneeStart + 1.15 * knee, kneeStart + 1.5 * knee, 1.0 };
            for (const double joint : joints)
                for (const double width : { 1.0, 0.1, 1e-3, 1e-6, 1e-9, 1e-13 })
                    for (const double shift : { -0.5, 0.0, 0.3, 1.0 }) // where the joint falls in the step
                    {
                        const double a = joint - shift * width, b = a + width;
                        const double expected = width > 1e-5 ? numericMean (a, b, curve, knee) : evaluateCurve (0.5 * (a + b), curve, knee).value;
                        EXPECT_NEAR (span (a, b, curve, knee), expected, 2e-9) << (int) curve << " knee " << knee << " at " << a << " width " << width;
                        EXPECT_NEAR (span (-b, -a, curve, knee), -expected, 2e-9);
                    }
        }
}

// The straight part passes bit for bit, one sample late; huge, non-finite and abruptly
// changing inputs (a knee that moves every sample, a curve that changes) give finite output
// within the curve's reach.
TEST (AntiAliasedClip, ExactWhereStraightAndSafeForAnyInput)
{
    juce::Random r (24);
    for (const auto curve : allClipCurves)
    {
        AntiAliasedClip clip;
        float previous = 0.0f;
        for (int i = 0; i < 5000; ++i)
        {
            const float x = (r.nextFloat() * 2.0f - 1.0f) * 0.78f;
            ASSERT_EQ (clip.process (x, curve, 0.218f), previous) << i;
            previous = x;
        }

        AntiAliasedClip wild;
        const float inputs[] = { 1e3f, -1e3f, 1e6f, 1e6f + 64.0f, -3e38f, 3e38f, std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), 0.95f, 0.95f + 1e-7f, 0.782f, 0.7820001f, 5.0f };
        for (int i = 0; i < 2000; ++i)
        {
            const float x = inputs[(size_t) r.nextInt (13)] * (r.nextBool() ? 1.0f : -1.0f);
            const auto shape = r.nextInt (6) == 0 ? allClipCurves[(size_t) r.nextInt (5)] : curve;
            const float y = wild.process (x, shape, 0.001f + r.nextFloat());
            ASSERT_TRUE (std::isfinite (y)) << i;
            ASSERT_LE (std::abs (y), 3.0f) << i;
        }

        // The same inputs through the block path's lanes, the knee moving every sample.
        std::vector<float> block (2000), knees (2000);
        for (size_t i = 0; i < block.size(); ++i)
        {
            block[i] = inputs[(size_t) r.nextInt (13)] * (r.nextBool() ? 1.0f : -1.0f);
            knees[i] = i % 64 < 32 ? 0.001f : 0.001f + r.nextFloat();
        }
        AntiAliasedClip lanes;
        lanes.process (block.data(), (int) block.size(), 0, knees.data(), curve, true);
        for (size_t i = 0; i < block.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (block[i])) << i;
            ASSERT_LE (std::abs (block[i]), 3.0f) << i;
        }

        // A held huge input settles on the curve's full scale.
        float y = 0.0f;
        for (int i = 0; i < 4; ++i)
            y = wild.process (1e9f, curve, 0.3f);
        EXPECT_NEAR (y, 1.0f, 1e-6f);
    }
}

// A slow signal through a moving knee follows the plain curve closely: no difference of
// anti-derivatives taken across two knees.
TEST (AntiAliasedClip, MovingKneeFollowsThePlainCurve)
{
    for (const auto curve : allClipCurves)
    {
        AntiAliasedClip clip;
        float lastInput = 0.0f, lastKnee = 0.5f, worst = 0.0f;
        for (int i = 0; i < 20000; ++i)
        {
            const float x = 1.2f * std::sin ((float) i * 0.002f);
            const float knee = 0.5f + 0.4f * std::sin ((float) i * 0.0031f);
            const float y = clip.process (x, curve, knee);
            if (i > 0)
                worst = std::max (worst, std::abs (y - clipSample (lastInput, curve, lastKnee)));
            lastInput = x;
            lastKnee = knee;
        }
        EXPECT_LT (worst, 1e-3f) << (int) curve;

        // A knee that moves while the signal is straight leaves no trace: once the signal
        // bends, the output is what a clipper that only ever knew the new knee gives.
        AntiAliasedClip moved, fresh;
        for (int i = 0; i < 400; ++i)
        {
            const float x = 1.5f * std::sin ((float) i * 0.05f) * (i < 100 ? 0.05f : 1.0f);
            const float y = moved.process (x, curve, i < 50 ? 0.9f : 0.2f);
            ASSERT_EQ (y, fresh.process (x, curve, 0.2f)) << i;
        }
    }
}

// The block path (four-lane kernels, stretches of one knee) gives the same bits however a run
// is cut into blocks, and the sample-by-sample path's (Velour's, Silk's and Warm's to rounding:
// their transcendentals come from kernels), through held and gliding knees at the base rate
// and oversampled.
TEST (AntiAliasedClip, BlocksOfAnyLengthMatchOneRunAndTheSamplePath)
{
    juce::Random r (31);
    for (const int shift : { 0, 2 })
        for (const auto curve : allClipCurves)
        {
            const int baseLength = 3000, length = baseLength << shift;
            std::vector<float> knees ((size_t) baseLength), input ((size_t) length);
            for (int i = 0; i < baseLength; ++i)
                knees[(size_t) i] = i < 1000 ? 0.3f : (i < 2000 ? 0.3f + 0.3f * (float) (i - 1000) / 1000.0f : 0.6f);
            for (int j = 0; j < length; ++j)
                input[(size_t) j] = 1.6f * std::sin ((float) j * 0.013f) + 0.4f * (r.nextFloat() - 0.5f);

            AntiAliasedClip whole, pieces, single;
            auto once = input;
            whole.process (once.data(), length, shift, knees.data(), curve, true);

            auto cut = input;
            for (int start = 0; start < baseLength;)
            {
                const int n = std::min (baseLength - start, 1 + r.nextInt (300));
                pieces.process (cut.data() + (start << shift), n << shift, shift, knees.data() + start, curve, true);
                start += n;
            }

            float worst = 0.0f;
            for (int j = 0; j < length; ++j)
            {
                ASSERT_EQ (once[(size_t) j], cut[(size_t) j]) << (int) curve << " at " << j;
                const float sampleBySample = single.process (input[(size_t) j], curve, knees[(size_t) (j >> shift)]);
                if (curve == ClipCurve::Punch || curve == ClipCurve::Crisp) // no transcendentals
                {
                    ASSERT_EQ (once[(size_t) j], sampleBySample) << (int) curve << " at " << j;
                }
                worst = std::max (worst, std::abs (once[(size_t) j] - sampleBySample));
            }
            EXPECT_LT (worst, 1e-6f) << (int) curve << " shift " << shift;
        }
}

// The four-lane kernel of every table gives the bits of the block path's sample step (the
// curve's exact form with that table's transcendentals), on every curve, and leaves to the
// step a group with neighbours too close to divide between.
TEST (AntiAliasedClip, LaneKernelsGiveTheSampleStepsBits)
{
    const float knee = 0.218f;
    juce::Random r (41);
    std::vector<float> input (4096);
    for (size_t j = 0; j < input.size(); ++j)
        input[j] = (j / 512) % 3 == 2 ? 0.3f * std::sin ((float) j * 0.01f) // straight stretches
                                      : 2.5f * std::sin ((float) j * 0.021f) + 0.5f * (r.nextFloat() - 0.5f);
    const std::vector<float> close { 0.2f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f, 2.1f, 2.1f, 2.2f, 2.3f };

    // Runs the lanes from a fresh clipper's state over x; returns how many they took.
    const auto runLanes = [&] (const simd::KernelTable& table, ClipCurve curve, const std::vector<float>& x, std::vector<float>& out)
    {
        const AntiAliasedClip::Knee k ((double) knee);
        const double figures[] = { k.width, k.linear, k.perWidth, k.widthSquared, k.integralAtLinear, (double) (1.0f - knee) };
        double carry[] = { 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0 };
        out.resize (x.size());
        return table.antiAliased[(size_t) curve](x.data(), (int) x.size(), figures, carry, out.data());
    };

    const bool wasBaseline = &simd::kernels() == &simd::baselineKernels();
    for (const auto* table : { &simd::baselineKernels(), simd::wideKernels() })
        for (const auto curve : allClipCurves)
        {
            if (table == nullptr)
                continue;
            simd::useBaselineKernels (table == &simd::baselineKernels());
            std::vector<float> out;
            ASSERT_EQ (runLanes (*table, curve, input, out), (int) input.size());
            // One sample per call: the block path's step alone, never the lanes.
            AntiAliasedClip reference;
            for (size_t j = 0; j < input.size(); ++j)
            {
                float y = input[j];
                reference.process (&y, 1, 0, &knee, curve, true);
                ASSERT_EQ (out[j], y) << table->name << " curve " << (int) curve << " at " << j;
            }

            EXPECT_EQ (runLanes (*table, curve, close, out), 8) << table->name;
        }
    simd::useBaselineKernels (wasBaseline);
}

TEST (Transfer, MixClampAndThreshold)
{
    // mix 0 is the input clamped to the clip level
    EXPECT_FLOAT_EQ (quorvane::transfer (0.3f, ClipCurve::Velour, 0.2f, 12.0f, 0.0f, 0.0f, 0.0f), 0.3f);
    EXPECT_FLOAT_EQ (quorvane::transfer (2.0f, ClipCurve::Velour, 0.2f, 12.0f, -6.0f, 0.0f, 0.0f), decibelsToGain (-6.0f));

    // threshold -6 dB, ceiling 0 dB: nothing beyond about 0.501
    for (float x = -4.0f; x <= 4.0f; x += 0.01f)
        for (auto curve : allClipCurves)
            ASSERT_LE (std::abs (quorvane::transfer (x, curve, 0.3f, 6.0f, 0.0f, 1.0f, -6.0f)), 0.5012f);

    // full wet equals the clip stage
    const float expected = quorvane::clipSample (0.9f * decibelsToGain (6.0f), ClipCurve::Silk, 0.4f);
    EXPECT_FLOAT_EQ (quorvane::transfer (0.9f, ClipCurve::Silk, 0.4f, 6.0f, 0.0f, 1.0f, 0.0f), expected);

    EXPECT_EQ (quorvane::transfer (std::numeric_limits<float>::quiet_NaN(), ClipCurve::Silk, 0.4f, 6.0f, 0.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_EQ (decibelsToGain (-100.0f), 0.0f);
    EXPECT_GT (decibelsToGain (-99.9f), 0.0f);
}

// The fast paths against the plain ones: the polyphase oversampler against JUCE's own
// oversampler, and the vector kernels (baseline and AVX2) against the plain estimate.
#include "QuorvaneEngine/HalfBandOversampler.h"
#include "QuorvaneEngine/SimdKernels.h"
#include "QuorvaneEngine/TruePeakInterpolator.h"
#include "common/TestSignals.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

using namespace quorvane;

namespace
{
// Restores the kernel choice the run started with.
struct KernelChoice
{
    explicit KernelChoice (bool baseline) { simd::useBaselineKernels (baseline); }
    ~KernelChoice() { simd::useBaselineKernels (std::getenv ("QUORVANE_SIMD") != nullptr); }
};

std::vector<const simd::KernelTable*> everyKernelTable()
{
    std::vector<const simd::KernelTable*> tables { &simd::baselineKernels() };
    if (auto* wide = simd::wideKernels())
        tables.push_back (wide);
    return tables;
}

juce::AudioBuffer<float> testMaterial (const char* kind, int length)
{
    juce::AudioBuffer<float> b (2, length);
    b.clear();
    const std::string k = kind;
    if (k == "noise")
        return signals::noise (2, length, 0.9f, 77);
    if (k == "sweep")
    {
        double phase = 0.0;
        for (int i = 0; i < length; ++i)
        {
            phase += juce::MathConstants<double>::twoPi * (20.0 + 23980.0 * i / length) / 48000.0;
            b.setSample (0, i, (float) (0.95 * std::sin (phase)));
            b.setSample (1, i, (float) (0.95 * std::cos (phase)));
        }
        return b;
    }
    for (int i = 3; i < length; i += 997) // impulses, full scale and odd-spaced
    {
        b.setSample (0, i, 1.0f);
        b.setSample (1, i + 1 < length ? i + 1 : i, -1.0f);
    }
    return b;
}
} // namespace

// Up, a gentle nonlinearity at the high rate (so the down filters see what the clipper
// leaves), down; ragged block sizes. Without fused multiply-adds in the filter sums the
// result is JUCE's bit for bit; the check allows 1e-6.
TEST (HalfBandOversampler, MatchesJuceOversamplingOnNoiseSweepsAndImpulses)
{
    constexpr int length = 6000;
    const int blocks[] = { 256, 1, 37, 200, 3, 128 };

    for (const auto* table : everyKernelTable())
    {
        KernelChoice choice (table == &simd::baselineKernels());
        for (const char* kind : { "noise", "sweep", "impulses" })
            for (int stages = 1; stages <= 3; ++stages)
            {
                const auto input = testMaterial (kind, length);
                juce::dsp::Oversampling<float> reference (2, (size_t) stages,
                                                          juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
                reference.initProcessing (256);
                HalfBandOversampler ours;
                ours.prepare ({ 48000.0, 256, 2 });
                ours.setStages (stages);
                ASSERT_EQ (ours.getLatency (stages), (int) reference.getLatencyInSamples());

                auto expected = input, actual = input;
                float worst = 0.0f;
                for (int pos = 0, b = 0; pos < length; ++b)
                {
                    const int n = std::min (blocks[(size_t) b % std::size (blocks)], length - pos);
                    juce::dsp::AudioBlock<float> block (expected.getArrayOfWritePointers(), 2, (size_t) pos, (size_t) n);
                    auto up = reference.processSamplesUp (block);
                    for (size_t c = 0; c < 2; ++c)
                        for (size_t i = 0; i < up.getNumSamples(); ++i)
                            up.getChannelPointer (c)[i] = std::tanh (up.getChannelPointer (c)[i]);
                    reference.processSamplesDown (block);

                    float* ch[] = { actual.getWritePointer (0, pos), actual.getWritePointer (1, pos) };
                    ours.up (ch, 2, n);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < (n << stages); ++i)
                            ours.getOversampled (c)[i] = std::tanh (ours.getOversampled (c)[i]);
                    ours.down (ch, 2, n);
                    pos += n;
                }
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < length; ++i)
                        worst = std::max (worst, std::abs (expected.getSample (c, i) - actual.getSample (c, i)));
                EXPECT_LE (worst, 1e-6f) << table->name << ", " << kind << ", " << (1 << stages) << "x";
            }
    }
}

// The anti-aliased Velour curve's exponentials, both kernel sets, against the library's exp:
// within a few units in the last place from 0 to where e^-u leaves the normal range.
TEST (SimdKernels, ExponentialsMatchTheLibrary)
{
    std::vector<double> u;
    for (double x = 0.0; x < 720.0; x = x * 1.013 + 1.0e-9)
        u.push_back (x);
    u.insert (u.end(), { 0.0, 1.0e-300, 0.5 * std::log (2.0), std::log (2.0), 707.9, 708.0, 1.0e6 });
    const int length = (int) u.size();
    u.resize (u.size() + 4, 0.0);
    for (const auto* table : everyKernelTable())
    {
        std::vector<double> e (u.size());
        table->exponentialsOfMinus (u.data(), length, e.data());
        for (int i = 0; i < length; ++i)
        {
            const double expected = u[(size_t) i] < 708.0 ? std::exp (-u[(size_t) i]) : std::exp (-708.0);
            ASSERT_NEAR (e[(size_t) i], expected, 4.0e-16 * expected) << table->name << " u " << u[(size_t) i];
        }
    }
}

// The Silk and Warm curves' atan and log1p, both kernel sets, against the library's, in units
// in the last place: from 0 through every reduction's edges (the eighths, 1, the octaves,
// sqrt 2) to far beyond any excess a float can make.
TEST (SimdKernels, ArctangentsAndLogarithmsMatchTheLibrary)
{
    std::vector<double> x;
    for (double v = 1.0e-300; v < 1.0e300; v = v * 1.0007 + 1.0e-310)
        x.push_back (v);
    for (int j = 0; j <= 32; ++j)
        for (const double edge : { (double) j / 16.0, std::ldexp (1.0, j - 16), std::sqrt (2.0) * std::ldexp (1.0, j - 16) - 1.0 })
            x.insert (x.end(), { edge, std::nextafter (edge, 0.0), std::nextafter (edge, 2.0 * edge + 1.0) });
    x.insert (x.end(), { 0.0, 1.0e-20, 0.0625, 0.4142135623730951, 1.0, 1.0e6, 3.4e40 });
    x.erase (std::remove_if (x.begin(), x.end(), [] (double v) { return v < 0.0; }), x.end());
    const int length = (int) x.size();
    x.resize (x.size() + 4, 0.0);

    for (const auto* table : everyKernelTable())
        for (const auto& f : { std::pair { "atan", table->arctangents }, std::pair { "log1p", table->logsOfOnePlus } })
        {
            std::vector<double> out (x.size());
            f.second (x.data(), length, out.data());
            double worst = 0.0, worstAt = 0.0;
            for (int i = 0; i < length; ++i)
            {
                const double v = x[(size_t) i];
                const double expected = f.first[0] == 'a' ? std::atan (v) : std::log1p (v);
                const double ulp = std::nextafter (std::abs (expected), HUGE_VAL) - std::abs (expected);
                const double error = expected == 0.0 ? std::abs (out[(size_t) i]) : std::abs (out[(size_t) i] - expected) / ulp;
                if (error > worst)
                    worst = error, worstAt = v;
            }
            EXPECT_LE (worst, 2.0) << table->name << " " << f.first << " at " << worstAt;
        }
}

TEST (SimdKernels, IntersampleKernelMatchesThePlainEstimate)
{
    const auto material = signals::noise (2, 800, 1.0f, 5);
    constexpr int history = 80, len = 203;
    const bool wasBaseline = &simd::kernels() == &simd::baselineKernels();

    for (int pairs : { 10, 20, 30, 32 })
    {
        TruePeakInterpolator interpolator;
        interpolator.prepare (pairs, len, 2);
        const float* at[] = { material.getReadPointer (0) + history, material.getReadPointer (1) + history };

        for (const auto* table : everyKernelTable())
        {
            simd::useBaselineKernels (table == &simd::baselineKernels());
            std::vector<float> peaks ((size_t) len);
            interpolator.read (at, 2, len, peaks.data());
            const bool exact = table == &simd::baselineKernels();
            for (int i = 0; i < len; ++i)
            {
                const float expected = std::max (interpolator.peak (at[0] + i), interpolator.peak (at[1] + i));
                if (exact)
                    ASSERT_EQ (peaks[(size_t) i], expected) << table->name << " at " << i << ", " << pairs << " pairs";
                else
                    ASSERT_NEAR (peaks[(size_t) i], expected, 2e-6f * std::max (1.0f, expected)) << table->name << " at " << i;
            }
        }
    }
    simd::useBaselineKernels (wasBaseline);
}

// A steady level reads as itself; a tone at a quarter of the rate, sampled 45 degrees off its
// peaks, reads its true amplitude (the 4/16 and 12/16 points land on the peaks).
TEST (SimdKernels, IntersampleEstimateReadsLevelsAndQuarterRatePeaks)
{
    TruePeakInterpolator interpolator;
    interpolator.prepare (32, 16, 1);
    std::vector<float> steady (128, 0.5f), tone (128);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float) std::sin (juce::MathConstants<double>::halfPi * (double) i + juce::MathConstants<double>::pi / 4.0);

    EXPECT_NEAR (interpolator.peak (steady.data() + 64), 0.5f, 1e-5f);
    EXPECT_NEAR (interpolator.peak (tone.data() + 64), 1.0f, 1e-4f);
}

// Oversampling, latency, dry alignment, the output stage and the scope feed.
#include "EngineTestAccess.h"
#include "ReferenceTruePeak.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>

using namespace testing_helpers;
using namespace quorvane;

namespace
{
// The buffer is cleared first because a new JUCE buffer is not zeroed. The one sample sits at the
// same index in each channel, so a test can look for the same arrival time in all of them.
juce::AudioBuffer<float> impulse (int channels, int length, int at, float value = 1.0f)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    for (int c = 0; c < channels; ++c)
        b.setSample (c, at, value);
    return b;
}

// Largest |difference| between out and the input delayed by `delay`, from sample `from` on.
float alignmentError (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay, int from)
{
    // Starting at the larger of from and delay keeps i - delay from going negative. With from 0
    // and delay 107 the first pair compared is out[107] against in[0]. A delay as long as the
    // buffer compares nothing and gives 0.
    float e = 0;
    for (int c = 0; c < in.getNumChannels(); ++c)
        for (int i = std::max (from, delay); i < in.getNumSamples(); ++i)
            e = std::max (e, std::abs (out.getSample (c, i) - in.getSample (c, i - delay)));
    return e;
}

// The level is the ceiling lowered further by the threshold, and a threshold above 0 dB counts as
// 0 dB. Threshold -6 dB with ceiling -3 dB gives about 0.501 * 0.708 = 0.355, which is -9 dB.
float clipLevel (float thresholdDb, float ceilingDb)
{
    return decibelsToGain (ceilingDb) * decibelsToGain (std::min (thresholdDb, 0.0f));
}

// The peak between samples as the limiter's own interpolator reads it (and the samples).
float engineInterpolatedPeak (const QuorvaneEngine& engine, const juce::AudioBuffer<float>& b, int from)
{
    const auto& interpolator = inside (engine).limiter().getInterpolator();
    // The interpolator reads samples around the one it is given, so the loop below stays this many
    // samples clear of both ends of the buffer. A block shorter than twice this margin gives a
    // peak of 0.
    const int pairs = interpolator.getReachAhead() + 1;
    float peak = 0;
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        const float* x = b.getReadPointer (c);
        for (int n = std::max (from, pairs); n + pairs < b.getNumSamples(); ++n)
            peak = std::max ({ peak, std::abs (x[n]), interpolator.peak (x + n) });
    }
    return peak;
}
// What a BS.1770 4x meter (49-tap, Hann-windowed sinc) reads between x[0] and x[1].
double meterReading (const float* x)
{
    // Only the three points at a quarter, a half and three quarters of the way from x[0] to x[1]
    // are read. The samples themselves are left out, so a caller that needs them must compare them
    // separately.
    double peak = 0.0;
    for (int q = 1; q < 4; ++q)
    {
        double acc = 0.0;
        for (int d = -6; d <= 7; ++d)
        {
            // This is the distance from the point to sample x[d] in quarter samples. For q = 1 the
            // loop's ends, d = -6 and d = 7, give -25 and 27 and fall outside the 24 allowed, so
            // x[-5] to x[6] count. Because q is never a multiple of 4, m is never 0 and the sinc's
            // division always has a divisor.
            const double m = 4.0 * d - q;
            if (std::abs (m) <= 24.0)
                acc += 0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * m / 24.0))
                       * std::sin (juce::MathConstants<double>::pi * m / 4.0) / (juce::MathConstants<double>::pi * m / 4.0) * x[d];
        }
        peak = std::max (peak, std::abs (acc));
    }
    return peak;
}
} // namespace

// The latencies of the plain clip; anti-aliasing, on in a fresh engine as in a fresh
// instance, adds one sample.
TEST (Latency, PerSampleRateAndMode)
{
    // The bool becomes 1 or 0 samples, so the tables below can hold the plain figures and still
    // follow a change of the default.
    const int antiAliasing = (int) defaultSettings.antiAlias;
    struct Case
    {
        double rate;
        int lookahead, latency;
    };
    // The lookahead is 2 ms of samples, rounded and held to at most 512: 44100 gives 88.2, so 88,
    // while 384000 would give 768 and is held to 512. In each row the latency is the lookahead
    // plus 11, for example 96 + 11 = 107.
    const Case cases[] = { { 8000, 16, 27 },    { 44100, 88, 99 },   { 48000, 96, 107 },  { 96000, 192, 203 },
                           { 192000, 384, 395 }, { 384000, 512, 523 }, { 705600, 512, 523 } };
    for (const auto& c : cases)
    {
        QuorvaneEngine engine;
        engine.prepare (c.rate, 512, 2);
        EXPECT_EQ (inside (engine).limiter().getLookahead(), c.lookahead) << c.rate;
        EXPECT_EQ (engine.getLatencySamples(), c.latency + antiAliasing) << c.rate;
    }

    QuorvaneEngine engine;
    engine.prepare (48000, 512, 2);
    // Against mode 0 the oversampled modes add 49, 61 and 65 samples at 48 kHz. They run on one
    // engine in turn, so each applyPlan must replace the previous latency and not add to it.
    const int expected[] = { 107, 156, 168, 172 };
    for (int mode = 0; mode < 4; ++mode)
    {
        engine.applyPlan (LatencyPlan { mode });
        EXPECT_EQ (engine.getLatencySamples(), expected[mode] + antiAliasing);
        // the figure is the oversampler's own report, rounded
        juce::dsp::Oversampling<float> os (2, (size_t) std::max (mode, 1),
                                           juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        os.initProcessing (512);
        if (mode > 0)
        {
            // Mode 0 has no oversampler figure to compare with. For mode 1 the clip stage's share
            // is 49 samples once the anti-aliasing sample is taken off, and that must equal what a
            // separately built JUCE oversampler with the same filter settings reports.
            EXPECT_EQ (inside (engine).clipStageLatency() - antiAliasing, (int) std::lround (os.getLatencyInSamples()));
        }
    }

    // A plan may arrive before the engine has a sample rate. It has to be kept, and the first
    // prepare must then report its latency without another applyPlan.
    QuorvaneEngine early;
    early.applyPlan (LatencyPlan { 3 });
    EXPECT_EQ (inside (early).plan().oversampling, 3);
    early.prepare (48000, 256, 2);
    EXPECT_EQ (early.getLatencySamples(), 172 + antiAliasing);
}

// Bypassed, an impulse comes out exactly the reported latency later; processed (unity gain,
// under the knee) its peak arrives then too. In every mode, anti-aliased or not, and at a
// render rate offline or held at its latency live.
TEST (Latency, ImpulseArrivesExactlyLate)
{
    struct Plan
    {
        int osFactor, renderOversampling;
        bool antiAlias, offline;
    };
    std::vector<Plan> plans;
    // This gives eight live plans, four modes with anti-aliasing off and on. The four added below
    // set a render rate, and two of those run offline. Each plan is played bypassed and processed,
    // which makes 24 runs.
    for (int mode = 0; mode < 4; ++mode)
        for (const bool antiAlias : { false, true })
            plans.push_back ({ mode, 0, antiAlias, false });
    plans.insert (plans.end(), { { 0, 1, true, false }, { 0, 1, true, true }, { 2, 2, false, false }, { 2, 2, true, true } });

    for (const auto& plan : plans)
    {
        const auto name = "mode " + juce::String (plan.osFactor) + " render " + juce::String (plan.renderOversampling)
                          + (plan.antiAlias ? " anti-aliased" : "") + (plan.offline ? " offline" : "");
        for (const bool bypass : { true, false })
        {
            QuorvaneAudioProcessor p;
            // The parameters and the offline flag are set before prepare, so the latency read
            // afterwards belongs to this plan from the first block on.
            setParam (p, param::bypass, bypass ? 1.0f : 0.0f);
            setParam (p, param::osFactor, (float) plan.osFactor);
            setParam (p, param::osRender, (float) plan.renderOversampling);
            setParam (p, param::antiAlias, plan.antiAlias ? 1.0f : 0.0f);
            // Bypassed, 20 dB of drive would show at once if any of the processed signal leaked
            // into the output. Processed, 0 dB keeps the 0.5 impulse at unity gain.
            setParam (p, param::drive, bypass ? 20.0f : 0.0f);
            // The DC blocker would leave a small tail after the impulse, about 0.5 * 0.00065 =
            // 0.0003 at 48 kHz, far above the 1e-6 allowed below.
            setParam (p, param::dcFilter, 0.0f);
            p.setNonRealtime (plan.offline);
            prepare (p, 48000, 512);
            const int latency = p.getLatencySamples();
            const auto out = processInBlocks (p, impulse (2, 2048, 100, 0.5f), 512);
            for (int c = 0; c < 2; ++c)
            {
                // The exact comparison holds where no oversampling filter touches the signal. That
                // includes the live plan with a render rate set, since that rate must not act
                // outside an offline render.
                if (bypass || (plan.osFactor == 0 && ! plan.offline))
                {
                    // The silent samples are checked as well as the impulse, so an early copy, an
                    // echo or a dropped block fails here just as a wrong delay does.
                    for (int i = 0; i < 2048; ++i)
                        ASSERT_NEAR (out.getSample (c, i), i == 100 + latency ? 0.5f : 0.0f, 1e-6f) << name << " at " << i;
                    continue;
                }
                // Oversampled, the filters spread the impulse around its time.
                const auto* x = out.getReadPointer (c);
                // The search compares magnitudes, as the filters ring to both sides of zero. Of
                // equal values the first wins.
                const auto peakAt = (int) (std::max_element (x, x + 2048, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x);
                EXPECT_EQ (peakAt, 100 + latency) << name;
            }
        }
    }
}

// The aliasing of a 7 kHz sine at 0.8 driven 12 dB into Velour (knee 0.1, true peak off):
// the energy at non-harmonic frequencies below 20 kHz against the fundamental. At 48 kHz the
// output repeats every 48 samples, so every component sits on a 1 kHz bin: one period,
// averaged over a second, and a 48-point DFT read them all.
TEST (Quality, AntiAliasingHoldsItsFigures)
{
    struct Case
    {
        int mode;
        bool antiAlias;
        double atMostDbc;
    };
    // The limits tighten with the oversampling mode. The last row repeats mode 3 without
    // anti-aliasing and gets a limit 20 dB looser than the row before it.
    const Case cases[] = { { 0, true, -30.0 }, { 1, true, -50.0 }, { 2, true, -65.0 }, { 3, true, -80.0 }, { 3, false, -60.0 } };
    // The input lasts two seconds. The first lets latency, filters and limiter settle, and only
    // the second is measured.
    const auto input = sine (2, 96000, 48000.0, 7000.0, 0.8f);
    for (const auto& c : cases)
    {
        ClipperSettings s;
        s.curve = ClipCurve::Velour;
        s.knee = 0.1f;
        s.driveDb = 12.0f;
        s.truePeak = false;
        s.oversampling = c.mode;
        s.antiAlias = c.antiAlias;
        QuorvaneEngine engine;
        engine.prepare (48000.0, 512, 2);
        auto out = input;
        for (int start = 0; start < out.getNumSamples(); start += 512)
        {
            // This buffer refers to the samples of out and copies nothing, so the engine writes
            // its result in place. 96000 is not a multiple of 512, which leaves a last block of
            // 256 samples.
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, std::min (512, out.getNumSamples() - start));
            engine.process (block, s);
        }

        std::array<double, 48> period {};
        // One second holds 1000 periods of 48 samples, hence the division. The start, 48000, is a
        // multiple of 48, so index 0 always meets the same phase. The latency only turns the phase
        // of each bin, which its energy does not show.
        for (int i = 48000; i < 96000; ++i)
            period[(size_t) (i % 48)] += out.getSample (0, i) / 1000.0;
        double fundamental = 0.0, aliases = 0.0;
        for (int bin = 1; bin < 20; ++bin) // kHz
        {
            std::complex<double> sum;
            for (int n = 0; n < 48; ++n)
                sum += period[(size_t) n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * bin * n / 48.0);
            const double energy = std::norm (sum);
            // Below 20 kHz the tone's own harmonics are 7 and 14 kHz, and what lands on other bins
            // has folded back. The fifth harmonic, 35 kHz, for instance, folds at 48 kHz to 13 kHz
            // and is counted in bin 13.
            if (bin == 7)
                fundamental = energy;
            else if (bin != 14)
                aliases += energy;
        }
        // The bins hold squared magnitudes, so the factor is 10 and not 20. A limit of -30 dB lets
        // the folded energy reach a thousandth of the fundamental's.
        EXPECT_LT (10.0 * std::log10 (aliases / fundamental), c.atMostDbc) << "mode " << c.mode << " " << c.antiAlias;
    }
}

TEST (Alignment, DryMixIsTheDelayedInputAndHalfMixDoesNotComb)
{
    for (int mode = 0; mode < 4; ++mode)
    for (const bool antiAlias : { false, true })
    {
        // At 1 kHz a dry path one sample off would leave an error of 0.03 at mix 0.5.
        const auto input = sine (2, 16384, 48000, 1003.0, 0.5f);
        // Mix 0 checks the dry path's delay alone and mix 1 the processed path's. At 0.5 both are
        // summed, so a delay that differs between them shows as a level error.
        for (float mix : { 0.0f, 0.5f, 1.0f })
        {
            QuorvaneAudioProcessor p;
            setParam (p, param::osFactor, (float) mode);
            setParam (p, param::antiAlias, antiAlias ? 1.0f : 0.0f);
            setParam (p, param::mix, mix);
            setParam (p, param::drive, 0);
            // The 5 Hz blocker would turn a 1003 Hz tone by about 0.005 radians. At a peak of 0.5
            // that is an error near 0.0025, which is more than the tolerance for a processed
            // signal.
            setParam (p, param::dcFilter, 0);
            prepare (p, 48000, 512);
            const auto out = processInBlocks (p, input, 512);
            const float tolerance = mix == 0.0f ? 1e-6f : 2e-3f; // the oversampling filters' own response
            // The first 4096 samples are skipped so that the tone's onset, which the oversampling
            // filters smear, does not count as misalignment.
            EXPECT_LT (alignmentError (input, out, p.getLatencySamples(), 4096), tolerance) << "mode " << mode << " mix " << mix << " " << antiAlias;
        }
    }
}

TEST (Ceiling, NoOutputSampleEverExceedsTheClipLevel)
{
    // The seed is fixed, so a failing trial can be run again by its number. The draws share one
    // generator, so adding, removing or moving one changes the settings and signals of what
    // follows.
    juce::Random r (2026);
    const double rates[] = { 44100, 48000, 88200, 96000, 176400, 192000 };
    int truePeakChecks = 0;

    for (int trial = 0; trial < 36; ++trial)
    {
        const double rate = rates[r.nextInt (6)];
        // The host announces up to 2048 samples here, while the blocks played below run from 1 to
        // 4096. Blocks larger than announced are therefore part of the test.
        const int announced = 1 + r.nextInt (2048);
        const int length = (int) (rate * 0.4);

        QuorvaneAudioProcessor p;
        const float thresholdDb = -24.0f * r.nextFloat();
        const float ceilingDb = -12.0f * r.nextFloat();
        const bool truePeak = r.nextBool();
        setParam (p, param::inputGain, -6.0f + 24.0f * r.nextFloat());
        setParam (p, param::drive, 24.0f * r.nextFloat());
        setParam (p, param::knee, 0.1f + 0.9f * r.nextFloat());
        setParam (p, param::curve, (float) r.nextInt (5));
        setParam (p, param::ceiling, ceilingDb);
        setParam (p, param::threshold, thresholdDb);
        setParam (p, param::mix, r.nextFloat());
        setParam (p, param::softMode, r.nextBool() ? 1.0f : 0.0f);
        setParam (p, param::dcFilter, r.nextBool() ? 1.0f : 0.0f);
        setParam (p, param::truePeak, truePeak ? 1.0f : 0.0f);
        setParam (p, param::osFactor, (float) r.nextInt (4));
        prepare (p, rate, announced);
        // The level is worked out from the settings the processor reports back, not from the drawn
        // values, so it matches what the processor is using. With the ranges above it lies between
        // -36 and 0 dB.
        const auto settings = p.getCurrentSettings();
        const float level = clipLevel (settings.thresholdDb, settings.ceilingDb);

        juce::AudioBuffer<float> input;
        // With 36 trials each of the six signals is played six times, under different settings.
        const int kind = trial % 6;
        const float amplitude = 0.2f + 3.8f * r.nextFloat();
        switch (kind)
        {
            case 0: input = noise (2, length, amplitude, trial); break;
            // The tone lies between 0.42 and 0.49 of the sample rate, close under the highest
            // frequency the rate can carry, where peaks between samples rise well above the
            // samples.
            case 1: input = sine (2, length, rate, rate * (0.42 + 0.07 * r.nextDouble()), amplitude, 0.3); break;
            case 2:
                input = sine (2, length, rate, 997.0, 1.0f);
                // The sign of a 997 Hz sine makes a square wave. Its edges jump by twice the
                // amplitude, up to 8.0.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < length; ++i)
                        input.setSample (c, i, input.getSample (c, i) >= 0 ? amplitude : -amplitude);
                break;
            case 3:
                input = juce::AudioBuffer<float> (2, length);
                input.clear();
                // The step is drawn anew on each pass, so the clicks are 1 to 3000 samples apart.
                // The index's parity picks the channel, so each click is in one channel only.
                for (int i = 0; i < length; i += 1 + r.nextInt (3000))
                    input.setSample (i % 2, i, r.nextBool() ? amplitude : -amplitude);
                break;
            case 4:
                input = juce::AudioBuffer<float> (2, length);
                // A constant level of opposite sign in the two channels gives the limiter no pause
                // to recover in, and the DC blocker, when on, a slow decay to follow.
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (input.getWritePointer (c), c == 0 ? amplitude : -amplitude, length);
                break;
            // At 44.1 kHz this is 3 Hz above a quarter of the rate, so the sampling points drift
            // slowly across the wave and at times sit at 45 degrees to its peaks.
            default: input = sine (2, length, rate, 11025.0 + 3.0, amplitude, juce::MathConstants<double>::pi / 4); break;
        }

        const auto out = processInBlocks (p, input, [&r] { return 1 + r.nextInt (4096); });
        // No tolerance is given: each sample must be at or below the level, including those during
        // the onset and with true peak off.
        ASSERT_LE (maxAbs (out), level) << "trial " << trial << " kind " << kind << " os " << settings.oversampling << " rate " << rate << " level " << level;

        if (truePeak)
        {
            // Settled (past the latency and the signal's onset), peaks between samples as the
            // limiter's own interpolator sees them, within the 0.05 dB the promise allows (the
            // gain's own slope moves the peaks between samples a little).
            const float tp = engineInterpolatedPeak (p.getEngine(), out, p.getLatencySamples() + 4096);
            // The factor 1.0058 is 0.05 dB as a gain, 10^(0.05 / 20) = 1.00577, rounded up.
            EXPECT_LE (tp, level * 1.0058f) << "trial " << trial << " kind " << kind;
            ++truePeakChecks;
        }
    }
    // True peak is switched on at random, so this makes sure at least six trials took the branch
    // above.
    EXPECT_GT (truePeakChecks, 5);
}

// A sine at a quarter of the rate advances 90 degrees a sample. Started at 45 degrees, its samples
// are all 0.707 in size while the wave between them reaches 1.0. A limiter that looks at samples
// alone sees nothing to do, and one that sees the true peak must turn it down.
TEST (OutputStage, TruePeakOfAQuarterRateSineAt45Degrees)
{
    for (bool truePeak : { true, false })
    {
        QuorvaneAudioProcessor p;
        setParam (p, param::drive, 0);
        setParam (p, param::knee, 0.1f);
        setParam (p, param::dcFilter, 0);
        setParam (p, param::truePeak, truePeak ? 1.0f : 0.0f);
        prepare (p, 48000, 512);
        const auto input = sine (2, 24000, 48000, 12000, 1.0f, juce::MathConstants<double>::pi / 4);
        const auto out = processInBlocks (p, input, 512);
        // The ratio is taken from sample 12000 on, a quarter of a second in, so that the latency
        // and the limiter's first moves are past.
        const float ratio = maxAbs (out, 12000) / maxAbs (input);
        if (truePeak)
            EXPECT_NEAR (ratio, 1.0f - LookaheadLimiter::truePeakMargin, 0.001f); // the true peak, 1.0, held just under 0 dB
        else
            EXPECT_NEAR (ratio, 1.0f, 1e-5f);
    }
}

TEST (OutputStage, DcBlockerTimeConstant)
{
    for (bool dcOn : { true, false })
    {
        QuorvaneAudioProcessor p;
        setParam (p, param::drive, 0);
        setParam (p, param::dcFilter, dcOn ? 1.0f : 0.0f);
        prepare (p, 48000, 512);
        juce::AudioBuffer<float> dc (2, 12000);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.5f, 12000);
        const auto out = processInBlocks (p, dc, 512);
        const int latency = p.getLatencySamples();
        // 48000 / (2 * pi * 5) rounds to 1528 samples. After one such time a constant 0.5 has
        // fallen to 1/e of itself, about 0.184. By the last sample more than seven have passed, so
        // the limit of one percent is met with room to spare.
        const int tau = (int) std::lround (48000 / (juce::MathConstants<double>::twoPi * 5.0)); // about 32 ms
        if (dcOn)
        {
            EXPECT_NEAR (out.getSample (0, latency + tau) / 0.5f, std::exp (-1.0f), 0.01f);
            EXPECT_LT (std::abs (out.getSample (0, 11999)), 0.5f * 0.01f);
        }
        else
            EXPECT_NEAR (out.getSample (0, 11999), 0.5f, 1e-6f);
    }
    QuorvaneEngine e;
    e.prepare (44100, 64, 1);
    // The coefficient is exp(-2 * pi * 5 / rate). The same engine is then prepared at 48 kHz,
    // which must work it out again for the new rate.
    EXPECT_NEAR (inside (e).dcBlocker().getCoefficient(), 0.99928790f, 1e-7f);
    e.prepare (48000, 64, 1);
    EXPECT_NEAR (inside (e).dcBlocker().getCoefficient(), 0.99934572f, 1e-7f);
    EXPECT_NEAR (inside (e).limiter().getReleaseCoefficient(), 0.00041658f, 1e-8f);
}

TEST (OutputStage, BypassNullsAndFadesOver30ms)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        // The switch point must be a multiple of the 500-sample block, here the 16th. The callback
        // below tests for equality and would otherwise step past it and never switch.
        const int length = 16000, switchAt = 8000;
        const auto input = noise (2, length, 1.5f, mode);
        auto configure = [mode] (QuorvaneAudioProcessor& p, bool bypass)
        {
            setParam (p, param::osFactor, (float) mode);
            setParam (p, param::drive, 12);
            setParam (p, param::ceiling, -3);
            setParam (p, param::bypass, bypass ? 1.0f : 0.0f);
            prepare (p, 48000, 500);
        };

        // Settled bypass is the delayed input to within rounding (below -120 dB).
        QuorvaneAudioProcessor settled;
        configure (settled, true);
        const auto settledOut = processInBlocks (settled, input, 500);
        EXPECT_LT (alignmentError (input, settledOut, settled.getLatencySamples(), 0), 1e-6f) << mode;

        // Switched on during playback: a linear fade from the processed to the dry signal over 1440 samples.
        QuorvaneAudioProcessor reference, fading;
        // Both processors get the same settings and input, so they agree until the switch. The
        // reference then supplies the processed signal that the fading one is leaving.
        configure (reference, false);
        configure (fading, false);
        const auto processed = processInBlocks (reference, input, 500);
        int pos = 0;
        const auto faded = processInBlocks (fading, input, [&]
                                            {
                                                // The callback runs before each block to give its
                                                // size, so the parameter changes just before the
                                                // block that begins at sample 8000, and pos moves on
                                                // afterwards.
                                                if (pos == switchAt)
                                                    setParam (fading, param::bypass, 1);
                                                pos += 500;
                                                return 500;
                                            });
        const int latency = fading.getLatencySamples();
        for (int k = -10; k < 1600; ++k)
        {
            const int i = switchAt + k;
            // The first faded sample already carries 1/1440 of the dry signal. At k = 719 the two
            // are equal in weight, and from k = 1439 on the output is all dry. Before the switch b
            // is held at 0, which checks that nothing fades early.
            const float b = juce::jlimit (0.0f, 1.0f, (float) (k + 1) / 1440.0f);
            for (int c = 0; c < 2; ++c)
            {
                // The fade starts at output sample 8000 without waiting for the latency, and the
                // dry side is the input delayed by that latency.
                const float o = processed.getSample (c, i), d = input.getSample (c, i - latency);
                ASSERT_NEAR (faded.getSample (c, i), o + (d - o) * b, 1e-4f) << "mode " << mode << " k " << k;
            }
        }
    }
}

TEST (OutputStage, NonFiniteInputActsAsSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (int mode = 0; mode < 4; ++mode)
        for (float mix : { 1.0f, 0.4f })
        {
            auto poisoned = noise (2, 12000, 0.9f, mode);
            auto clean = poisoned;
            // The step of 7 is odd, so the bad samples alternate between channels. The kind
            // rotates as well: index 3000 gets minus infinity, 3007 NaN and 3014 infinity. The
            // clean copy has a zero at each of these places.
            for (int i = 3000; i < 3400; i += 7)
            {
                poisoned.setSample (i % 2, i, (i / 7) % 3 == 0 ? nan : ((i / 7) % 3 == 1 ? inf : -inf));
                clean.setSample (i % 2, i, 0.0f);
            }
            QuorvaneAudioProcessor a, b;
            for (auto* p : { &a, &b })
            {
                setParam (*p, param::osFactor, (float) mode);
                setParam (*p, param::mix, mix);
                prepare (*p, 48000, 512);
            }
            const auto outA = processInBlocks (a, poisoned, 512);
            const auto outB = processInBlocks (b, clean, 512);
            // The two outputs must be equal to the bit. A NaN that came through would also fail,
            // since NaN equals nothing, not even itself.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 12000; ++i)
                    ASSERT_EQ (outA.getSample (c, i), outB.getSample (c, i)) << "mode " << mode << " at " << i;
        }
}

TEST (PeakFeed, CadencePerRateAndBlockSize)
{
    struct Case
    {
        double rate;
        int announced, block, blocks;
        uint32_t expectedFrames;
    };
    // The expected count is the samples played over the frame length. In the third row 60 blocks
    // of 64 make 3840 samples, and 3840 / 384 = 10. Frames end on block boundaries there, so small
    // blocks give other lengths than large ones.
    const Case cases[] = {
        { 48000, 512, 512, 10, 10 },  // frames of 512 samples
        { 48000, 1024, 1024, 5, 10 }, // two frames per 1024-sample block
        { 44100, 64, 64, 60, 10 },    // frames of 384 samples
        { 48000, 64, 64, 70, 10 },    // frames of 448 samples
        { 96000, 512, 512, 16, 8 },   // interval 800: frames of 1024 samples
    };
    for (const auto& c : cases)
    {
        QuorvaneEngine engine;
        engine.prepare (c.rate, c.announced, 2);
        ClipperSettings settings;
        juce::AudioBuffer<float> buffer (2, c.block);
        for (int b = 0; b < c.blocks; ++b)
        {
            // The engine works in place, so the buffer holds its output after each call and has to
            // be cleared again.
            buffer.clear(); // silence still publishes frames
            engine.process (buffer, settings);
        }
        EXPECT_EQ (engine.getPeakFeed().getWriteCount(), c.expectedFrames) << c.rate << " " << c.block;
        for (uint32_t k = 0; k < engine.getPeakFeed().getWriteCount(); ++k)
        {
            const auto f = engine.getPeakFeed().readFrame (k);
            EXPECT_EQ (f.inputPeak + f.drivenPeak + f.outputPeak, 0.0f);
        }
    }
}

TEST (PeakFeed, PeaksOfAFrame)
{
    for (bool bypass : { false, true })
    {
        QuorvaneEngine engine;
        engine.prepare (48000, 512, 2);
        ClipperSettings settings;
        settings.inputGainDb = 3.0f;
        settings.driveDb = 3.0f;
        settings.ceilingDb = -1.0f;
        settings.bypass = bypass;
        auto buffer = sine (2, 512, 48000, 1000, 1.0f, 0.5);
        // The sine's samples may just miss its crest, so one sample is set to 1.0 and the input
        // peak is known exactly.
        buffer.setSample (0, 100, 1.0f);
        for (int b = 0; b < 4; ++b)
        {
            // Each pass works on a fresh copy, as the engine overwrites its block. Four passes
            // carry the signal past the latency, so that the last frame's output peak belongs to
            // settled sound.
            auto block = buffer;
            engine.process (block, settings);
        }
        const auto f = engine.getPeakFeed().readFrame (engine.getPeakFeed().getWriteCount() - 1);
        EXPECT_FLOAT_EQ (f.inputPeak, 1.0f);
        // Input gain and drive add up to 6 dB, a factor of 1.995. The driven peak is the same
        // under bypass, so the feed still shows what the clipper would receive.
        EXPECT_NEAR (f.drivenPeak, 1.995f, 0.001f);
        if (bypass)
            EXPECT_NEAR (f.outputPeak, 1.0f, 0.01f); // the delayed input
        else
            EXPECT_LE (f.outputPeak, decibelsToGain (-1.0f));
    }
}

TEST (PeakFeed, CounterWrapIsHarmlessToUnsignedReaders)
{
    QuorvaneEngine engine;
    engine.prepare (48000, 512, 2);
    // The counter is put three frames before it wraps to 0, and the reader starts at the same
    // place. Eight blocks publish one frame each and leave the counter at 5.
    writablePeakFeed (engine).setWriteCountForTesting (0xFFFFFFFDu);
    uint32_t readPosition = engine.getPeakFeed().getWriteCount();
    ClipperSettings settings;
    std::vector<float> seen;
    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> block (2, 512);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.01f * (float) (b + 1), 512);
        engine.process (block, settings);
        const uint32_t count = engine.getPeakFeed().getWriteCount();
        // The unsigned difference counts the unread frames across the wrap: with count 1 and
        // position 0xFFFFFFFF it is 2. A test such as count > readPosition would stop reading
        // there.
        for (; count - readPosition > 0; ++readPosition)
            seen.push_back (engine.getPeakFeed().readFrame (readPosition).inputPeak);
    }
    EXPECT_LT (engine.getPeakFeed().getWriteCount(), 8u); // wrapped
    // Each block had its own level, so the size and the order together show that no frame was
    // lost, repeated or swapped.
    ASSERT_EQ (seen.size(), 8u);
    for (int b = 0; b < 8; ++b)
        EXPECT_FLOAT_EQ (seen[(size_t) b], 0.01f * (float) (b + 1));
}

TEST (LimiterParts, QueueMinimumEqualsTheScanAndLanesEqualRows)
{
    juce::Random r (77);
    for (int window : { 1, 16, 96, 512 })
    {
        SlidingMinimum queue;
        queue.prepare (window);
        // The plain ring is the yardstick: it keeps the last window requests and is searched in
        // full at each step. It starts at 1.0, no reduction, and the queue must behave as if it
        // had seen the same.
        std::vector<float> ring ((size_t) window, 1.0f);
        int write = 0;
        for (int n = 0; n < 20000; ++n)
        {
            // A reset in mid-run must bring the queue back to its starting state, so that no
            // earlier low request lasts beyond it.
            if (n == 9000)
            {
                queue.reset();
                std::fill (ring.begin(), ring.end(), 1.0f);
            }
            // Half of the requests are 1.0, a quarter are one of 0, 0.25, 0.5 and 0.75, and a
            // quarter are random. The repeated values bring equal minima into the window, where a
            // queue that drops the wrong one of two equals would let go too early.
            const float request = r.nextFloat() < 0.5f ? 1.0f : (r.nextBool() ? 0.25f * (float) r.nextInt (4) : r.nextFloat());
            ring[(size_t) write] = request;
            write = (write + 1) % window;
            float scan = 1.0f;
            for (float v : ring)
                scan = std::min (scan, v);
            ASSERT_EQ (queue.push (request), scan) << "window " << window << " n " << n;
        }
    }

    // The interpolator reads, interval by interval, what the long 16x reconstruction reads:
    // within 0.01 dB, and more only where the BS.1770 meter's own short
    // interpolator, which it takes in, reads more.
    TruePeakInterpolator tp;
    tp.prepare (32, 16, 1);
    const reference::TruePeak yardstick;
    for (const auto& material : { signals::noise (1, 400, 1.0f, 3), signals::onsetDrums (0.3), signals::tremoloTone (0.1, 23000.0) })
    {
        const float* x = material.getReadPointer (0);
        // Forty samples are left free at both ends so that the reference and the interpolator have
        // neighbours to read.
        for (int s = 40; s + 40 < material.getNumSamples(); ++s)
        {
            const double expected = yardstick.readInterval (x + s);
            ASSERT_GE (tp.peak (x + s), expected - 1e-3) << "at " << s;
            // The upper bound follows whichever reads more, the long reconstruction or the short
            // meter. The lower bound above follows the long one alone, so the interpolator may
            // read high where the meter does but may not miss a peak.
            ASSERT_LE (tp.peak (x + s), std::max (expected, meterReading (x + s)) * 1.002 + 1e-3) << "at " << s;
        }
    }
}

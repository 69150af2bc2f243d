// What the engine reports about its own work: gain reduction per scope frame and BS.1770
// loudness, checked against known signals and against libebur128.
#include "EngineTestAccess.h"
#include "Metering/LoudnessMeter.h"
#include "QuorvaneEngine/ClipCurves.h"
#include "QuorvaneEngine/QuorvaneEngine.h"
#include "common/TestSignals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <memory>

using namespace quorvane;

namespace
{
// Runs a signal through a prepared engine in 512-sample blocks; after each block `afterBlock`
// sees the engine (so a reader can drain its feeds as the editor would).
template <typename Fn>
juce::AudioBuffer<float> runEngine (QuorvaneEngine& engine, const juce::AudioBuffer<float>& input,
                                    const ClipperSettings& settings, Fn&& afterBlock)
{
    juce::AudioBuffer<float> out;
    out.makeCopyOf (input); // an owning copy, even of a buffer that refers to another's data
    for (int start = 0; start < out.getNumSamples(); start += 512)
    {
        const int len = std::min (512, out.getNumSamples() - start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, len);
        engine.process (view, settings);
        afterBlock (engine);
    }
    return out;
}

// The strongest clip and limiter reduction (dB, positive) over the frames of the last
// `frames` scope intervals.
std::pair<float, float> recentReductionDb (const PeakFeed& feed, int frames)
{
    float clip = 1.0f, limiter = 1.0f;
    const uint32_t count = feed.getWriteCount();
    for (uint32_t k = count - (uint32_t) frames; k != count; ++k)
    {
        const auto f = feed.readFrame (k);
        clip = std::min (clip, f.clipGain);
        limiter = std::min (limiter, f.limiterGain);
    }
    return { -juce::Decibels::gainToDecibels (clip, -200.0f), -juce::Decibels::gainToDecibels (limiter, -200.0f) };
}

struct Ebur128
{
    explicit Ebur128 (int channels, double rate)
        : state (ebur128_init ((unsigned) channels, (unsigned long) rate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I))
    {
    }
    ~Ebur128() { ebur128_destroy (&state); }

    void add (const juce::AudioBuffer<float>& b)
    {
        std::vector<float> interleaved ((size_t) (b.getNumSamples() * b.getNumChannels()));
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int c = 0; c < b.getNumChannels(); ++c)
                interleaved[(size_t) (i * b.getNumChannels() + c)] = b.getSample (c, i);
        ebur128_add_frames_float (state, interleaved.data(), (size_t) b.getNumSamples());
    }
    double integrated() { double v = 0; ebur128_loudness_global (state, &v); return v; }
    double momentary() { double v = 0; ebur128_loudness_momentary (state, &v); return v; }
    double shortTerm() { double v = 0; ebur128_loudness_shortterm (state, &v); return v; }

    ebur128_state* state;
};
} // namespace

// A full-scale sine driven N dB into each curve: the clip stage reads the reduction the
// curve itself gives at that peak, and the limiter, with nothing left to catch, none.
// Anti-aliased, a crest the curve flattens keeps a trace of its detail (under 0.05 dB here),
// which the limiter takes: both figures say so.
TEST (GainReduction, ClipStageReadsWhatTheCurveTakesOffASine)
{
    const float drives[] = { 3.0f, 6.0f, 12.0f, 20.0f };
    for (const bool antiAlias : { false, true })
        for (int curve = 0; curve <= 4; ++curve)
            for (float drive : drives)
            {
                QuorvaneEngine engine;
                engine.prepare (48000.0, 512, 2);
                ClipperSettings s;
                s.inputGainDb = 0.0f;
                s.driveDb = drive;
                s.curve = (ClipCurve) curve;
                s.truePeak = false;
                s.dcFilter = false;
                s.antiAlias = antiAlias;
                // 1 kHz at 48 kHz puts a sample on every crest.
                const auto sine = signals::sine (2, 48000, 48000.0, 1000.0, 1.0f, juce::MathConstants<double>::halfPi);
                runEngine (engine, sine, s, [] (auto&) {});

                const float u = juce::Decibels::decibelsToGain (drive);
                const float expected = juce::Decibels::gainToDecibels (u / clipSample (u, s.curve, s.knee));
                const auto [clip, limiter] = recentReductionDb (engine.getPeakFeed(), 60);
                EXPECT_NEAR (clip, expected, 0.05f) << "curve " << curve << " drive " << drive << " " << antiAlias;
                EXPECT_LT (limiter, antiAlias ? 0.05f : 0.01f) << "curve " << curve << " drive " << drive;
            }
}

// The limiter's figure: a dry signal 6 dB over the ceiling (mix 0) is held there by 6 dB,
// and an oversampled clip stage reads close to the base-rate figure.
TEST (GainReduction, LimiterAndOversampledFigures)
{
    const auto hot = signals::sine (2, 48000, 48000.0, 1000.0, 2.0f, juce::MathConstants<double>::halfPi);
    {
        QuorvaneEngine engine;
        engine.prepare (48000.0, 512, 2);
        ClipperSettings s;
        s.driveDb = 0.0f;
        s.mix = 0.0f;
        s.truePeak = false;
        runEngine (engine, hot, s, [] (auto&) {});
        const auto [clip, limiter] = recentReductionDb (engine.getPeakFeed(), 60);
        EXPECT_NEAR (limiter, 6.02f, 0.05f);
        EXPECT_GT (clip, 1.0f) << "the clip stage still clips the (unheard) wet path";
    }
    for (int mode = 1; mode <= 3; ++mode)
    {
        QuorvaneEngine engine;
        engine.prepare (48000.0, 512, 2);
        ClipperSettings s;
        s.driveDb = 0.0f;
        s.curve = ClipCurve::Crisp;
        s.truePeak = false;
        s.oversampling = mode;
        runEngine (engine, hot, s, [] (auto&) {});
        const float expected = juce::Decibels::gainToDecibels (2.0f / clipSample (2.0f, s.curve, s.knee));
        const auto [clip, limiter] = recentReductionDb (engine.getPeakFeed(), 60);
        EXPECT_NEAR (clip, expected, 0.3f) << "mode " << mode;
    }
}

// Onsets after silence, in every mode: the clip stage compares its output with the driven
// signal as delayed by the oversampling filters, so a sine that never reaches the clip level
// reads no reduction (not the filters' delay) from either stage, true peak on, and a sine
// driven 12 dB into the hard curve reads what the curve takes off, frame by frame, from the
// first cycle after its onset to its end.
TEST (GainReduction, ClipStageFigureIsAlignedInEveryMode)
{
    constexpr int onset = 12000, length = 24000;
    auto burst = [] (float amplitude)
    {
        juce::AudioBuffer<float> b (2, 48000);
        b.clear();
        const auto tone = signals::sine (2, length, 48000.0, 1000.0, amplitude);
        for (int c = 0; c < 2; ++c)
            b.copyFrom (c, onset, tone, c, 0, length);
        return b;
    };

    for (int mode = 0; mode <= 3; ++mode)
    {
        ClipperSettings s;
        s.driveDb = 0.0f;
        s.truePeak = true;
        s.oversampling = mode;
        QuorvaneEngine quiet;
        quiet.prepare (48000.0, 512, 2);
        quiet.applyPlan (LatencyPlan { mode });
        runEngine (quiet, burst (0.1f), s, [] (auto&) {});
        const auto [quietClip, quietLimiter] = recentReductionDb (quiet.getPeakFeed(), (int) quiet.getPeakFeed().getWriteCount());
        EXPECT_LT (quietClip, 0.1f) << "mode " << mode;
        EXPECT_LT (quietLimiter, 0.1f) << "mode " << mode;

        s.driveDb = 12.0f;
        s.curve = ClipCurve::Crisp;
        s.truePeak = false;
        QuorvaneEngine hot;
        hot.prepare (48000.0, 512, 2);
        hot.applyPlan (LatencyPlan { mode });
        std::vector<std::pair<int, float>> frames; // (samples processed, clip figure of the frame)
        int processed = 0;
        uint32_t seen = 0;
        runEngine (hot, burst (0.5f), s, [&] (const QuorvaneEngine& e)
        {
            processed += 512;
            for (; seen != e.getPeakFeed().getWriteCount(); ++seen)
                frames.emplace_back (processed, reductionDb (e.getPeakFeed().readFrame (seen).clipGain));
        });

        const float u = 0.5f * juce::Decibels::decibelsToGain (12.0f);
        const float expected = juce::Decibels::gainToDecibels (u / clipSample (u, s.curve, s.knee));
        const int clipLatency = hot.getLatencySamples() - inside (hot).limiter().getDelay();
        int checked = 0;
        for (const auto& [end, figure] : frames)
            if (end - 512 >= onset + clipLatency + 48 && end <= onset + length + clipLatency)
            {
                EXPECT_NEAR (figure, expected, 0.5f) << "mode " << mode << ", frame ending at " << end;
                ++checked;
            }
        EXPECT_GT (checked, 40) << "mode " << mode;
    }
}

// The limiter's figure against the time-aligned signals: with the clip stage mixed out, the
// output is the delayed input times the limiter's gain, so the strongest reduction the figure
// reports is the strongest the samples show. Drums whose hits start at full level, against a
// ceiling of -6 dB, every mode, true peak off and on.
TEST (GainReduction, LimiterFigureIsWhatTheSamplesShow)
{
    const auto drums = signals::onsetDrums (2.0);
    for (int mode = 0; mode <= 3; ++mode)
        for (const bool truePeak : { false, true })
        {
            QuorvaneEngine engine;
            engine.prepare (48000.0, 512, 2);
            engine.applyPlan (LatencyPlan { mode });
            ClipperSettings s;
            s.ceilingDb = -6.0f;
            s.mix = 0.0f;
            s.dcFilter = false;
            s.truePeak = truePeak;
            s.oversampling = mode;
            const auto out = runEngine (engine, drums, s, [] (auto&) {});

            float figure = 1.0f;
            for (uint32_t k = 0; k != engine.getPeakFeed().getWriteCount(); ++k)
                figure = std::min (figure, engine.getPeakFeed().readFrame (k).limiterGain);

            const int latency = engine.getLatencySamples();
            float shown = 1.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = latency; i < out.getNumSamples(); ++i)
                {
                    const float in = drums.getSample (c, i - latency);
                    if (std::abs (in) > 0.05f)
                        shown = std::min (shown, out.getSample (c, i) / in);
                }
            EXPECT_NEAR (reductionDb (figure), reductionDb (shown), 0.1f) << "mode " << mode << ", true peak " << truePeak;
            EXPECT_GT (reductionDb (figure), 5.9f) << "mode " << mode;
        }
}

// Silence reduces nothing.
TEST (GainReduction, SilenceReadsNone)
{
    QuorvaneEngine engine;
    engine.prepare (44100.0, 512, 2);
    juce::AudioBuffer<float> silence (2, 44100);
    silence.clear();
    ClipperSettings s;
    s.driveDb = 24.0f;
    runEngine (engine, silence, s, [] (auto&) {});
    const auto [clip, limiter] = recentReductionDb (engine.getPeakFeed(), 60);
    EXPECT_EQ (clip, 0.0f);
    EXPECT_EQ (limiter, 0.0f);
}

// The engine's loudness of its input and output agrees with libebur128 on the same samples:
// integrated, and momentary and short-term at the end, on program material, drums and a sine,
// at three rates.
TEST (Loudness, AgreesWithLibebur128)
{
    struct Material
    {
        const char* name;
        juce::AudioBuffer<float> samples;
    };
    std::vector<Material> materials;
    materials.push_back ({ "demo mix", signals::demoMix() });
    materials.push_back ({ "drum loop", signals::noiseBurstDrums (8.0) });
    materials.push_back ({ "sine", signals::sine (2, 48000 * 6, 48000.0, 997.0, 0.25f) });

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (auto& m : materials)
        {
            // Whole 100 ms blocks: the readouts move a block at a time, while libebur128's
            // momentary and short-term figures also take in the last partial block.
            const int blockLength = (int) std::lround (rate / 10.0);
            juce::AudioBuffer<float> material (m.samples.getArrayOfWritePointers(), 2,
                                               m.samples.getNumSamples() / blockLength * blockLength);
            QuorvaneEngine engine;
            engine.prepare (rate, 512, 2);
            ClipperSettings s;
            s.driveDb = 9.0f;
            LoudnessMeter meter;
            const auto out = runEngine (engine, material, s, [&] (auto& e) { meter.update (e.getLoudnessFeed()); });

            Ebur128 refIn (2, rate), refOut (2, rate);
            refIn.add (material);
            refOut.add (out);

            const auto where = std::string (m.name) + " at " + std::to_string ((int) rate);
            EXPECT_NEAR (meter.input().integrated, refIn.integrated(), 0.1) << where;
            EXPECT_NEAR (meter.output().integrated, refOut.integrated(), 0.1) << where;
            EXPECT_NEAR (meter.output().momentary, refOut.momentary(), 0.1) << where;
            EXPECT_NEAR (meter.output().shortTerm, refOut.shortTerm(), 0.1) << where;
            EXPECT_NEAR (meter.integratedChange(), refOut.integrated() - refIn.integrated(), 0.1) << where;
        }
}

// Gating and resets: silence reads as silence, a reset integrates afresh, and a reader that
// fell a whole ring behind catches up without reading stale blocks twice.
TEST (Loudness, SilenceResetAndAStalledReader)
{
    QuorvaneEngine engine;
    engine.prepare (48000.0, 512, 2);
    ClipperSettings s;
    LoudnessMeter meter;
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    runEngine (engine, silence, s, [&] (auto& e) { meter.update (e.getLoudnessFeed()); });
    EXPECT_EQ (meter.output().integrated, LoudnessMeter::silence);
    EXPECT_EQ (meter.integratedChange(), 0.0);

    const auto loud = signals::sine (2, 48000 * 2, 48000.0, 997.0, 0.5f);
    runEngine (engine, loud, s, [&] (auto& e) { meter.update (e.getLoudnessFeed()); });
    EXPECT_GT (meter.output().integrated, -12.0);

    meter.resetIntegration();
    EXPECT_EQ (meter.output().integrated, LoudnessMeter::silence);
    const auto quiet = signals::sine (2, 48000 * 2, 48000.0, 997.0, 0.05f);
    runEngine (engine, quiet, s, [&] (auto& e) { meter.update (e.getLoudnessFeed()); });
    EXPECT_LT (meter.output().integrated, -20.0) << "the loud part was forgotten";

    // 120 s unread: more than the ring holds.
    LoudnessMeter stalled;
    stalled.restart (engine.getLoudnessFeed());
    const auto minute = signals::sine (2, 48000 * 120, 48000.0, 997.0, 0.05f);
    runEngine (engine, minute, s, [] (auto&) {});
    stalled.update (engine.getLoudnessFeed());
    EXPECT_GT (stalled.output().momentary, -30.0);
    EXPECT_NEAR (stalled.output().integrated, stalled.output().momentary, 0.05) << "a steady tone integrates to itself";
}

//==============================================================================
// Delta: a signal the clipper leaves untouched (unity gain, under the knee, no DC filter)
// cancels to silence in every oversampling mode, anti-aliased or not, at a render rate or
// held at its latency; one it clips leaves what it took away.
TEST (Delta, UntouchedSignalCancelsInEveryModeAndClippingRemains)
{
    auto quiet = signals::sine (2, 48000, 48000.0, 997.0, 0.3f);
    const auto high = signals::sine (2, 48000, 48000.0, 19001.0, 0.2f);
    for (int c = 0; c < 2; ++c)
        quiet.addFrom (c, 0, high, c, 0, 48000);

    struct Plan
    {
        int oversampling, renderOversampling;
        bool offline;
    };
    const Plan plans[] = { { 0, 0, false }, { 1, 0, false }, { 2, 0, false }, { 3, 0, false },
                           { 0, 1, false }, { 2, 2, false }, { 0, 1, true }, { 3, 2, true } };
    for (const bool antiAlias : { false, true })
        for (const auto& plan : plans)
        {
            const auto name = juce::String (plan.oversampling) + " render " + juce::String (plan.renderOversampling)
                              + (plan.offline ? " offline" : "") + (antiAlias ? " anti-aliased" : "");
            ClipperSettings s;
            s.driveDb = 0.0f;
            s.dcFilter = false;
            s.oversampling = plan.oversampling;
            s.renderOversampling = plan.renderOversampling;
            s.antiAlias = antiAlias;
            s.delta = true;
            QuorvaneEngine engine;
            engine.prepare (48000.0, 512, 2);
            engine.setOfflineRendering (plan.offline);
            const auto out = runEngine (engine, quiet, s, [] (auto&) {});
            float residue = 0.0f;
            for (int c = 0; c < 2; ++c)
                residue = std::max (residue, out.getMagnitude (c, 4800, 48000 - 4800));
            EXPECT_LT (juce::Decibels::gainToDecibels (residue, -200.0f), -120.0f) << name;

            QuorvaneEngine driven;
            driven.prepare (48000.0, 512, 2);
            driven.setOfflineRendering (plan.offline);
            s.driveDb = 12.0f;
            const auto clipped = runEngine (driven, quiet, s, [] (auto&) {});
            EXPECT_GT (clipped.getRMSLevel (0, 4800, 48000 - 4800), 0.05f) << name;
        }
}

// Switching delta (and match) is as smooth as bypass: no sample jumps further than the
// signal itself moves.
TEST (Delta, SwitchingIsClickFree)
{
    const auto tone = signals::sine (2, 48000, 48000.0, 220.0, 0.5f);
    auto largestStep = [] (const juce::AudioBuffer<float>& b)
    {
        float step = 0.0f;
        for (int i = 4801; i < b.getNumSamples(); ++i)
            step = std::max (step, std::abs (b.getSample (0, i) - b.getSample (0, i - 1)));
        return step;
    };

    for (int mode : { 0, 2 })
    {
        // Any mix of the processed and the dry signal moves at most as fast as both together.
        QuorvaneEngine steady;
        steady.prepare (48000.0, 512, 2);
        ClipperSettings plain;
        plain.driveDb = 9.0f;
        plain.oversampling = mode;
        const float ownStep = largestStep (runEngine (steady, tone, plain, [] (auto&) {})) + largestStep (tone);

        QuorvaneEngine engine;
        engine.prepare (48000.0, 512, 2);
        ClipperSettings s;
        s.driveDb = 9.0f;
        s.oversampling = mode;
        juce::AudioBuffer<float> out;
        out.makeCopyOf (tone);
        for (int start = 0, k = 0; start < out.getNumSamples(); start += 512, ++k)
        {
            s.delta = (k / 20) % 2 == 1; // switches every 20 blocks
            s.match = (k / 30) % 2 == 1;
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, std::min (512, out.getNumSamples() - start));
            engine.process (view, s);
        }
        EXPECT_LT (largestStep (out), 1.1f * ownStep) << "mode " << mode;
    }
}

// Match: after the short-term window has filled, the processed output plays at the input's
// loudness (libebur128 over the last 3 s). Raising the level never takes a sample over the
// ceiling, even where that leaves the output short of the input's loudness.
TEST (Match, PlaysAtTheInputsLoudnessAndNeverOverTheCeiling)
{
    struct Case
    {
        const char* name;
        float amplitude, driveDb, ceilingDb;
        bool reachable;
    };
    const Case cases[] = { { "louder by clipping", 0.1f, 18.0f, 0.0f, true }, { "quieter under a low ceiling", 0.5f, 3.0f, -3.0f, true },
                           { "far under a low ceiling", 1.0f, 0.0f, -9.0f, false } };
    for (const auto& c : cases)
    {
        const auto input = signals::demoMix();
        juce::AudioBuffer<float> scaled;
        scaled.makeCopyOf (input);
        scaled.applyGain (c.amplitude / input.getMagnitude (0, input.getNumSamples()));

        QuorvaneEngine engine;
        engine.prepare (48000.0, 512, 2);
        ClipperSettings s;
        s.driveDb = c.driveDb;
        s.ceilingDb = c.ceilingDb;
        s.match = true;
        const auto out = runEngine (engine, scaled, s, [] (auto&) {});

        const int last3s = 48000 * 3, from = scaled.getNumSamples() - last3s;
        const int latency = engine.getLatencySamples();
        juce::AudioBuffer<float> inTail (2, last3s - latency), outTail (2, last3s - latency);
        for (int ch = 0; ch < 2; ++ch)
        {
            inTail.copyFrom (ch, 0, scaled, ch, from, last3s - latency);
            outTail.copyFrom (ch, 0, out, ch, from + latency, last3s - latency);
        }
        Ebur128 inMeter (2, 48000.0), outMeter (2, 48000.0);
        inMeter.add (inTail);
        outMeter.add (outTail);
        if (c.reachable)
            EXPECT_NEAR (outMeter.integrated(), inMeter.integrated(), 1.0) << c.name;
        else
            EXPECT_LT (outMeter.integrated(), inMeter.integrated()) << c.name;
        EXPECT_NE (engine.getMatchGainDb(), 0.0f) << c.name;

        // The gain undoes the change the same settings make unmatched, as libebur128 reads it
        // over the last 3 s (where the ceiling allows).
        if (c.reachable)
        {
            QuorvaneEngine unmatched;
            unmatched.prepare (48000.0, 512, 2);
            s.match = false;
            const auto plain = runEngine (unmatched, scaled, s, [] (auto&) {});
            juce::AudioBuffer<float> plainTail (2, last3s - latency);
            for (int ch = 0; ch < 2; ++ch)
                plainTail.copyFrom (ch, 0, plain, ch, from + latency, last3s - latency);
            Ebur128 plainMeter (2, 48000.0);
            plainMeter.add (plainTail);
            EXPECT_NEAR (engine.getMatchGainDb(), -(plainMeter.integrated() - inMeter.integrated()), 0.5) << c.name;
        }

        const float ceiling = juce::Decibels::decibelsToGain (c.ceilingDb);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE (out.getMagnitude (ch, 0, out.getNumSamples()), ceiling * 1.0001f) << c.name;
    }
}

// The engine's blocks on their own: each block's contract without the chain around it.
#include "QuorvaneEngine/QuorvaneEngine.h"
#include "QuorvaneEngine/PeakMagnitude.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvane;

TEST (DcBlocker, RemovesOffsetFollowsWhileOffAndRecovers)
{
    DcBlocker dc;
    dc.prepare ({ 48000.0, 512, 1 });

    std::vector<float> x (48000, 0.5f);
    dc.process (x.data(), (int) x.size(), 0, true);
    EXPECT_NEAR (x[0], 0.5f, 1e-6f);            // a step passes at first
    EXPECT_LT (std::abs (x.back()), 1e-5f);     // and is gone after a second (31 time constants)

    // Off, the signal passes untouched while the state follows it, so switching on later
    // starts from the present: no step.
    DcBlocker later;
    later.prepare ({ 48000.0, 512, 1 });
    std::vector<float> offset (48000, 0.5f);
    later.process (offset.data(), (int) offset.size(), 0, false);
    EXPECT_EQ (offset.back(), 0.5f);
    float next = 0.5f;
    later.process (&next, 1, 0, true);
    EXPECT_LT (std::abs (next), 1e-5f);

    // A non-finite value cannot keep the channel silent.
    float poison[] = { std::numeric_limits<float>::quiet_NaN(), 0.25f };
    dc.process (poison, 2, 0, true);
    float clean[] = { 0.25f, 0.25f };
    dc.process (clean, 2, 0, true);
    EXPECT_TRUE (std::isfinite (clean[0]) && std::isfinite (clean[1]));

    // Two channels side by side give each one's bits, on and off, through a poisoned block.
    DcBlocker pair, single;
    pair.prepare ({ 44100.0, 512, 2 });
    single.prepare ({ 44100.0, 512, 2 });
    for (int block = 0; block < 4; ++block)
    {
        std::vector<float> a (300), b (300);
        for (size_t i = 0; i < a.size(); ++i)
        {
            a[i] = 0.3f + std::sin (0.01f * (float) (i + 300 * (size_t) block));
            b[i] = -0.2f + 0.5f * std::cos (0.03f * (float) i);
        }
        if (block == 2)
            b[7] = std::numeric_limits<float>::infinity();
        auto a1 = a, b1 = b;
        pair.processPair (a.data(), b.data(), 300, 0, block != 1);
        single.process (a1.data(), 300, 0, block != 1);
        single.process (b1.data(), 300, 1, block != 1);
        for (size_t i = 0; i < a.size(); ++i)
        {
            ASSERT_EQ (a[i], a1[i]) << block << " " << i;
            ASSERT_TRUE (b[i] == b1[i] || (std::isnan (b[i]) && std::isnan (b1[i]))) << block << " " << i;
        }
    }
}

TEST (DryAligner, DelaysAreWholeSamples)
{
    // Each pair is the oversampler's delay and the limiter's, in samples. The zero covers a mix
    // path with no delay at all.
    for (const auto& [oversampler, limiter] : { std::pair { 0, 107 }, std::pair { 49, 107 }, std::pair { 65, 199 } })
    {
        DryAligner aligner;
        aligner.prepare ({ 48000.0, 512, 1 });
        aligner.setDelays (oversampler, limiter);

        std::vector<float> in (512, 0.0f), mix (512), bypass (512);
        // With delays 49 and 107 the impulse at 3 must appear at 52 in the mix and at 159 in the
        // bypass. The longest case ends at 3 + 65 + 199 = 267, inside the 512 samples.
        in[3] = 1.0f;
        aligner.process (0, in.data(), mix.data(), bypass.data(), 512);

        for (int i = 0; i < 512; ++i)
        {
            // Exact equality also rules out interpolation, which would spread the impulse over
            // neighbouring samples.
            EXPECT_EQ (mix[(size_t) i], i == 3 + oversampler ? 1.0f : 0.0f) << oversampler << " " << i;
            EXPECT_EQ (bypass[(size_t) i], i == 3 + oversampler + limiter ? 1.0f : 0.0f) << oversampler << " " << i;
        }
    }
}

// A ring gives the input `delay` samples back, whatever the block lengths, the delay (0 to
// its longest, changed between blocks), in place or not.
TEST (DelayRing, DelaysByAnyAmountAcrossAnyBlocks)
{
    juce::Random r (5);
    for (const int maxDelay : { 0, 7, 64 })
        for (const bool inPlace : { false, true })
        {
            DelayRing ring (maxDelay);
            std::vector<float> history;
            for (int block = 0; block < 200; ++block)
            {
                const int len = r.nextInt (3 * maxDelay + 5), delay = r.nextInt (maxDelay + 1);
                std::vector<float> in ((size_t) len), out ((size_t) len);
                for (auto& x : in)
                    history.push_back (x = r.nextFloat());
                float* target = inPlace ? in.data() : out.data();
                ring.delay (in.data(), target, len, delay);
                for (int i = 0; i < len; ++i)
                {
                    const auto t = (int) history.size() - len + i - delay;
                    ASSERT_EQ (target[i], t >= 0 ? history[(size_t) t] : 0.0f) << maxDelay << " " << delay << " " << i;
                }
            }
        }
}

TEST (LookaheadLimiter, HoldsTheLevelAfterItsDelay)
{
    LookaheadLimiter limiter;
    limiter.prepare ({ 48000.0, 512, 2 });
    // 96 samples are 2 ms at 48 kHz. The total delay is 11 samples longer than the lookahead.
    EXPECT_EQ (limiter.getLookahead(), 96);
    EXPECT_EQ (limiter.getDelay(), 96 + 11);

    const int n = 4800;
    std::vector<float> ceiling (n, 0.5f), threshold (n, 1.0f), truePeakOff (n, 0.0f);

    // Below the level a signal only takes the delay.
    std::vector<float> left (n, 0.0f), right (n, 0.0f);
    // 0.4 lies under the 0.5 ceiling, so it must come out unscaled at 10 + 107 = 117.
    left[10] = 0.4f;
    float* quiet[] = { left.data(), right.data() };
    limiter.process (quiet, 2, n, ceiling.data(), threshold.data(), truePeakOff.data());
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (left[(size_t) i], i == 10 + limiter.getDelay() ? 0.4f : 0.0f) << i;

    // A sine 6 dB over the level is held under it, and reaches close to it once settled.
    limiter.reset();
    // The limiter works in place, so both channels still hold the previous output and are filled
    // again.
    for (int i = 0; i < n; ++i)
        left[(size_t) i] = right[(size_t) i] = std::sin (0.05f * (float) i);
    float* loud[] = { left.data(), right.data() };
    limiter.process (loud, 2, n, ceiling.data(), threshold.data(), truePeakOff.data());
    float peak = 0.0f;
    // The first half is skipped to leave out the delay and the onset of gain reduction. The
    // remaining 2400 samples hold about 19 periods of the sine.
    for (int i = n / 2; i < n; ++i)
        peak = std::max (peak, std::abs (left[(size_t) i]));
    EXPECT_LE (peak, 0.5f);
    EXPECT_GT (peak, 0.49f);
}

// The limiter rests through quiet runs (every gain the same, worked out at once: 1 before it
// has worked, just under 1 once it has released for a second) and works through bursts;
// however the calls cut the signal, it gives the same bits, with true peak off and on.
TEST (LookaheadLimiter, RestingAndWorkingGiveTheSameBitsInAnyBlocks)
{
    const int n = 64000;
    std::vector<float> signal ((size_t) n);
    juce::Random r (9);
    for (int i = 0; i < n; ++i)
    {
        const bool burst = ((i / 1500) % 4 == 1 && i < 12000) || (i > 60000 && i < 60040);
        signal[(size_t) i] = (burst ? 1.4f : 0.3f) * std::sin (0.07f * (float) i) + 0.05f * (r.nextFloat() - 0.5f);
    }
    std::vector<float> ceiling ((size_t) n, 0.8f), threshold ((size_t) n, 1.0f);

    for (const float truePeak : { 0.0f, 1.0f })
    {
        std::vector<float> truePeaks ((size_t) n, truePeak);
        std::vector<std::vector<float>> outputs;
        for (const int largest : { 4096, 7 })
        {
            LookaheadLimiter limiter;
            limiter.prepare ({ 48000.0, 4096, 2 });
            auto left = signal, right = signal;
            for (int start = 0; start < n;)
            {
                const int len = std::min (n - start, largest == 7 ? 1 + r.nextInt (largest) : largest);
                float* channels[] = { left.data() + start, right.data() + start };
                limiter.process (channels, 2, len, ceiling.data() + start, threshold.data() + start, truePeaks.data() + start);
                start += len;
            }
            outputs.push_back (left);
        }
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (outputs[0][(size_t) i], outputs[1][(size_t) i]) << "true peak " << truePeak << " at " << i;
    }
}

TEST (OversampledClipStage, LatencyIsJucesAndModeOffIsTheCurve)
{
    OversampledClipStage stage;
    stage.prepare ({ 48000.0, 512, 2 });
    EXPECT_EQ (stage.getLatencyForMode (0), 0);
    for (int mode = 1; mode <= 3; ++mode)
    {
        // The mode is the number of doubling stages, so modes 1 to 3 run at 2, 4 and 8 times the
        // rate.
        juce::dsp::Oversampling<float> reference (2, (size_t) mode, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        reference.initProcessing (512);
        EXPECT_EQ (stage.getLatencyForMode (mode), (int) std::lround (reference.getLatencyInSamples())) << mode;
    }

    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 1.5f * std::sin (0.2f * (float) i)), buffer.setSample (1, i, 0.0f);
    // A copy, because the stage overwrites its buffer.
    const juce::AudioBuffer<float> input (buffer);
    const std::vector<float> gain (64, 2.0f), threshold (64, 0.5f), knee (64, 0.3f), ceiling (64, 0.9f);
    stage.setMode ({ 0, false, 0 });
    stage.process (buffer, 2, 0, 64, ClipCurve::Punch, { gain.data(), threshold.data(), knee.data(), ceiling.data() });
    // The signal is driven by 2 / 0.5 = 4, clipped, then scaled by 0.5 * 0.9 = 0.45. An input of
    // 1.5 becomes 6, clips to 1 and leaves as 0.45.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.getSample (0, i), clipSample (input.getSample (0, i) * 2.0f / 0.5f, ClipCurve::Punch, 0.3f) * 0.5f * 0.9f);
}

TEST (PeakFeed, PublishesOncePerIntervalAndSurvivesTheWrap)
{
    PeakFeed feed;
    feed.prepare ({ 48000.0, 512, 2 });
    ASSERT_EQ (feed.getInterval(), 400);

    // Starts the counter at its highest value, so the next publication wraps it to zero.
    feed.setWriteCountForTesting (0xFFFFFFFFu);
    feed.add ({ 0.1f, 0.2f, 0.3f }, 256);
    EXPECT_EQ (feed.getWriteCount(), 0xFFFFFFFFu); // 256 of 400 samples: nothing yet
    feed.add ({ 0.4f, 0.1f, 0.1f }, 256);
    EXPECT_EQ (feed.getWriteCount(), 0u);            // published, and the counter wrapped

    // A frame is read by the count that stood before it was published. Each field holds its own
    // maximum over both calls, so the input peak comes from the second and the other two from the
    // first.
    const auto frame = feed.readFrame (0xFFFFFFFFu);
    EXPECT_EQ (frame.inputPeak, 0.4f);
    EXPECT_EQ (frame.drivenPeak, 0.2f);
    EXPECT_EQ (frame.outputPeak, 0.3f);
}

// The meters' peak: the largest magnitude wherever it sits (either sign, in the vector part or
// the tail, in any channel), over lengths around the eight-sample stride.
TEST (PeakMagnitude, FindsTheLargestMagnitudeAnywhere)
{
    for (int len = 0; len <= 19; ++len)
        for (int channels = 1; channels <= 3; ++channels)
            for (int at = 0; at < len * channels; ++at)
                for (const float sign : { 1.0f, -1.0f })
                {
                    std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> ((size_t) len));
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < len; ++i)
                            audio[(size_t) c][(size_t) i] = 0.25f * (float) (((i + c) % 3) - 1);
                    audio[(size_t) (at % channels)][(size_t) (at / channels)] = 0.75f * sign;
                    const float* data[3] = { audio[0].data(), channels > 1 ? audio[1].data() : nullptr,
                                             channels > 2 ? audio[2].data() : nullptr };
                    ASSERT_EQ (quorvane::peakMagnitude (data, channels, len), 0.75f) << len << " " << channels << " " << at;
                }
    const float silence[4] = { 0.0f, -0.0f, 0.0f, 0.0f };
    const float* one[] = { silence };
    EXPECT_EQ (quorvane::peakMagnitude (one, 1, 4), 0.0f);
    EXPECT_EQ (quorvane::peakMagnitude (one, 1, 0), 0.0f);
}

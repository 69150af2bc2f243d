// How the processor cuts host blocks into chunks, and how its settings glide.
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;
using namespace quorvane;

TEST (Chunking, HostBlocksAreCutIntoChunksNoLongerThanAnnounced)
{
    // At 8 kHz a scope frame closes at every chunk of 64 samples or more, so the number of
    // frames counts the chunks.
    struct Case
    {
        int announced, hostBlock, expectedChunks;
    };
    for (const auto& c : { Case { 512, 1000, 4 }, Case { 100, 1000, 10 }, Case { 70, 700, 10 } })
    {
        QuorvaneAudioProcessor p;
        prepare (p, 8000.0, c.announced);
        auto buffer = noise (2, c.hostBlock, 0.5f);
        juce::MidiBuffer midi;
        const auto before = p.getPeakFeed().getWriteCount();
        p.processBlock (buffer, midi);
        EXPECT_EQ (p.getPeakFeed().getWriteCount() - before, (uint32_t) c.expectedChunks) << c.announced;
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
            prepare (*p, 48000.0, 480);
        }
        const auto whole = processInBlocks (a, input, 1500); // larger than announced
        juce::Random r (mode);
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
            const auto before = p.getPeakFeed().getWriteCount();
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.1f, 256);
            p.processBlock (block, midi);
            if (p.getPeakFeed().getWriteCount() != before)
                driven.push_back (p.getPeakFeed().readFrame (before).drivenPeak);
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
    const float expectedFirst = start + (target - start) * 512.0f / 1440.0f;
    EXPECT_NEAR (later[0], expectedFirst, 0.002f);
    EXPECT_LT (later[1], target - 0.001f);
    EXPECT_NEAR (later[2], target, 1e-5f);
    EXPECT_NEAR (later[3], target, 1e-5f);
}

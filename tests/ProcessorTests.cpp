// The processor as a host sees it: layouts, lifecycle, latency reporting; how it cuts host
// blocks into chunks, and how its settings glide.
#include "EngineTestAccess.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testing_helpers;
using namespace quorvane;

TEST (Processor, BusLayouts)
{
    QuorvaneAudioProcessor p;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto disabled = juce::AudioChannelSet::disabled();

    struct Case
    {
        juce::AudioChannelSet in, out;
        bool accepted;
    };
    const Case cases[] = {
        { mono, mono, true },
        { stereo, stereo, true },
        { mono, stereo, false },
        { stereo, mono, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
        { disabled, disabled, false },
        { disabled, stereo, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, IdentityAndPrograms)
{
    QuorvaneAudioProcessor p;
    EXPECT_EQ (p.getName(), "QUORVANE");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.hasEditor()); // made without an editor factory, as the renderer makes it
    QuorvaneAudioProcessor hosted { [] (QuorvaneAudioProcessor&) -> juce::AudioProcessorEditor* { return nullptr; } };
    EXPECT_TRUE (hosted.hasEditor());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getProgramName (5), "");
}

TEST (Processor, BlockBeforePrepareIsUntouched)
{
    QuorvaneAudioProcessor p;
    auto buffer = noise (2, 300, 3.0f);
    const juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
}

// Anti-aliasing adds one sample; a render rate chosen holds playback at its latency, whatever
// the live mode, so the host compensates the same while playing and while exporting.
TEST (Processor, LatencyOfEveryPlan)
{
    struct Case
    {
        int osFactor, renderOversampling;
        bool antiAlias;
        int latency;
    };
    const Case cases[] = {
        { 0, 0, false, 107 }, { 3, 0, false, 172 }, { 0, 0, true, 108 }, { 2, 0, true, 169 },
        { 0, 1, false, 174 }, { 3, 1, false, 174 }, { 1, 1, true, 175 },
        { 0, 2, false, 175 }, { 3, 2, true, 176 },
    };
    for (const auto& c : cases)
    {
        QuorvaneAudioProcessor p;
        prepare (p, 48000.0, 512);
        setParam (p, param::osFactor, (float) c.osFactor);
        setParam (p, param::osRender, (float) c.renderOversampling);
        setParam (p, param::antiAlias, c.antiAlias ? 1.0f : 0.0f);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.osFactor << " " << c.renderOversampling << " " << c.antiAlias;
        for (const bool offline : { false, true })
        {
            p.setNonRealtime (offline);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            buffer.clear();
            p.processBlock (buffer, midi);
            EXPECT_EQ (p.getEngine().getLatencySamples(), c.latency);
            const int running = offline && c.renderOversampling > 0 ? 3 + c.renderOversampling : c.osFactor;
            EXPECT_EQ (inside (p.getEngine()).clipStageMode().mode, running);
        }
    }
}

TEST (Processor, LatencyFollowsOversamplingOffTheAudioThread)
{
    QuorvaneAudioProcessor p;
    prepare (p, 48000.0, 512);
    EXPECT_EQ (p.getLatencySamples(), 108); // a new instance anti-aliases: one sample more
    setParam (p, param::antiAlias, 0.0f);
    EXPECT_EQ (p.getLatencySamples(), 107);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const int expected[] = { 107, 156, 168, 172, 107 };
    const int modes[] = { 0, 1, 2, 3, 0 };
    for (int k = 0; k < 5; ++k)
    {
        // Reported as soon as the parameter moves on the message thread, bypassed or not;
        // the engine takes the mode at its next block.
        setParam (p, param::bypass, (float) (k % 2));
        setParam (p, param::osFactor, (float) modes[k]);
        EXPECT_EQ (p.getLatencySamples(), expected[k]) << "mode " << modes[k];
        buffer.clear();
        p.processBlock (buffer, midi);
        EXPECT_EQ (p.getEngine().getLatencySamples(), expected[k]);
        EXPECT_EQ (inside (p.getEngine()).plan().oversampling, modes[k]);
    }

    // Automation from another thread takes effect at the next block; the latency it gives is
    // reported from the message thread's timer.
    std::thread automation ([&] { setParam (p, param::osFactor, 3.0f); });
    automation.join();
    p.processBlock (buffer, midi);
    EXPECT_EQ (inside (p.getEngine()).plan().oversampling, 3);
    EXPECT_EQ (p.getLatencySamples(), 107);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3000 / QuorvaneAudioProcessor::latencyPollRate);
    EXPECT_EQ (p.getLatencySamples(), 172);
    p.processBlock (buffer, midi);
    EXPECT_EQ (inside (p.getEngine()).plan().oversampling, 3);

    // The mode chosen before prepare is the one prepared.
    QuorvaneAudioProcessor q;
    setParam (q, param::antiAlias, 0.0f);
    setParam (q, param::osFactor, 2.0f);
    prepare (q, 48000.0, 512);
    EXPECT_EQ (q.getLatencySamples(), 168);

    // A restored state reports its mode at once, even when it is restored bypassed and no
    // block is processed.
    juce::MemoryBlock state;
    q.getStateInformation (state);
    QuorvaneAudioProcessor r;
    prepare (r, 48000.0, 512);
    setParam (r, param::bypass, 1.0f);
    r.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (r.getLatencySamples(), 168);
}

TEST (Processor, HostBypassIsThePluginsOwnAlignedBypass)
{
    QuorvaneAudioProcessor p;
    ASSERT_NE (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getBypassParameter(), p.getValueTreeState().getParameter (param::bypass));

    for (int mode : { 0, 2, 3 })
    {
        setParam (p, param::osFactor, (float) mode);
        p.getBypassParameter()->setValueNotifyingHost (1.0f);
        prepare (p, 48000.0, 512);
        const int latency = p.getLatencySamples();
        const auto input = noise (2, 8192, 0.9f, mode + 1);
        const auto out = processInBlocks (p, input, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = latency; i < input.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (c, i), input.getSample (c, i - latency), 1e-6f) << mode << " " << i;
    }
}

TEST (Processor, MonoLayoutProcessesOneChannel)
{
    QuorvaneAudioProcessor p;
    setParam (p, param::drive, 18.0f);
    prepare (p, 44100.0, 256, 1);
    EXPECT_EQ (inside (p.getEngine()).channels(), 1);
    const auto out = processInBlocks (p, sine (1, 8192, 44100.0, 440.0, 0.9f), 256);
    EXPECT_LE (maxAbs (out), 1.0f);
    EXPECT_GT (maxAbs (out), 0.5f);
}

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

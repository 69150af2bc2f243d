// The audio thread never allocates, locks or makes a system call: every such call made
// while a block is processed is counted, in steady playback, under automation, across
// mode changes and after state restores.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "RealtimeProbe.h"

using namespace testing_helpers;
using namespace quorvane;

namespace
{
// The plug-in's parameters in a processor with nothing of ours attached.
struct PlainProcessor : juce::AudioProcessor
{
    juce::AudioProcessorValueTreeState state { *this, nullptr, "PARAMS", createParameterLayout() };

    const juce::String getName() const override { return "plain"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

TEST (Realtime, ProbeSeesAllocationsLocksAndSystemCalls)
{
    if (! RealtimeProbe::available())
        GTEST_SKIP() << "the probe is not available in sanitizer builds";

    RealtimeProbe probe;
    auto* v = new std::vector<int> (100);
    void* volatile m = std::malloc (10);
    std::free (m);
    delete v;
    juce::CriticalSection lock;
    {
        const juce::ScopedLock sl (lock);
    }
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    const char byte = 0;
    EXPECT_EQ (write (-1, &byte, 1), -1);
    EXPECT_GE (probe.allocations(), 2);
    EXPECT_GE (probe.locks(), 2);
    EXPECT_GE (probe.systemCalls(), 1);
}

TEST (Realtime, ProcessBlockNeverAllocatesLocksOrCallsTheSystem)
{
    if (! RealtimeProbe::available())
        GTEST_SKIP() << "the probe is not available in sanitizer builds";

    QuorvaneAudioProcessor p;
    prepare (p, 48000.0, 512);
    auto signal = noise (2, 1536, 2.0f);
    juce::MidiBuffer midi;

    juce::MemoryBlock restoredState;
    {
        QuorvaneAudioProcessor other;
        setParam (other, param::osFactor, 2);
        setParam (other, param::drive, 12);
        other.getStateInformation (restoredState);
    }

    struct Step
    {
        const char* id; // nullptr: restore a state
        float value;
    };
    const Step steps[] = {
        { param::osFactor, 1 }, { param::match, 1 }, { param::delta, 1 }, { param::drive, 18 }, { param::osFactor, 3 }, { param::curve, 2 }, { param::softMode, 1 },
        { param::truePeak, 0 }, { param::osFactor, 2 }, { param::mix, 0.3f }, { param::dcFilter, 0 }, { param::bypass, 1 },
        { param::osFactor, 0 }, { nullptr, 0 }, { param::threshold, -12 }, { param::bypass, 0 }, { param::osFactor, 3 },
        { param::delta, 0 }, { param::curve, 4 }, { nullptr, 0 }, { param::antiAlias, 0 }, { param::osRender, 2 },
        { param::osFactor, 1 }, { param::antiAlias, 1 }, { param::knee, 0.9f }, { param::osRender, 1 },
    };

    int allocations = 0, locks = 0, systemCalls = 0;
    auto playBlocks = [&]
    {
        for (int block : { 512, 1536, 1, 77, 300 }) // includes blocks larger than announced
        {
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, 0, block);
            RealtimeProbe probe;
            p.processBlock (view, midi);
            allocations += probe.allocations();
            locks += probe.locks();
            systemCalls += probe.systemCalls();
        }
    };

    // Played live, then rendered offline (the render rate takes over).
    for (const bool offline : { false, true })
    {
        p.setNonRealtime (offline);
        for (const auto& step : steps)
        {
            // Parameter changes and restores are the message thread's work, not the audio thread's.
            if (step.id == nullptr)
                p.setStateInformation (restoredState.getData(), (int) restoredState.getSize());
            else
                setParam (p, step.id, step.value);
            playBlocks();
        }
    }

    // Host automation delivered on an audio thread of its own, mode included, probed as it
    // arrives: JUCE's own dispatch of a change takes locks of its own (measured on a plain
    // processor with the same parameters), the plug-in may add none.
    PlainProcessor plain;
    std::thread audio ([&]
                       {
                           for (const auto& step : steps)
                           {
                               if (step.id == nullptr)
                                   continue;
                               auto* baseline = plain.state.getParameter (step.id);
                               auto* param = p.getValueTreeState().getParameter (step.id);
                               auto changeCost = [] (juce::RangedAudioParameter& changed, float plainValue)
                               {
                                   RealtimeProbe probe;
                                   changed.setValueNotifyingHost (changed.convertTo0to1 (plainValue));
                                   return std::array<int, 3> { probe.allocations(), probe.locks(), probe.systemCalls() };
                               };
                               const auto juceOwn = changeCost (*baseline, step.value);
                               const auto ours = changeCost (*param, step.value);
                               allocations += std::max (0, ours[0] - juceOwn[0]);
                               locks += std::max (0, ours[1] - juceOwn[1]);
                               systemCalls += std::max (0, ours[2] - juceOwn[2]);
                               playBlocks();
                           }
                       });
    audio.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100); // the timer reports the last mode
    playBlocks();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (systemCalls, 0);
}

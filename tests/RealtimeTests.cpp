// The audio thread never allocates, locks or makes a system call: every such call made
// while a block is processed is counted, in steady playback, under automation, across
// mode changes and after state restores.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "RealtimeProbe.h"

using namespace testing_helpers;
using namespace quorvane;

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
        { param::delta, 0 }, { param::curve, 4 }, { nullptr, 0 },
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

    for (const auto& step : steps)
    {
        // Parameter changes and restores are the message thread's work, not the audio thread's.
        if (step.id == nullptr)
            p.setStateInformation (restoredState.getData(), (int) restoredState.getSize());
        else
            setParam (p, step.id, step.value);
        playBlocks();
    }

    // Host automation delivered on an audio thread of its own, mode included: the value
    // changes between blocks, as a host's parameter queue delivers it.
    std::thread audio ([&]
                       {
                           for (const auto& step : steps)
                           {
                               if (step.id == nullptr)
                                   continue;
                               auto* param = p.getValueTreeState().getParameter (step.id);
                               param->setValueNotifyingHost (param->convertTo0to1 (step.value));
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

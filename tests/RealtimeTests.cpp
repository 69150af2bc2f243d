// The audio thread never allocates: every heap allocation made while a block is being
// processed is counted, in every mode and across mode and setting changes.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "AllocationProbe.h"

using namespace testing_helpers;

TEST (Realtime, ProbeSeesAllocations)
{
    AllocationProbe probe;
    auto* v = new std::vector<int> (100);
    void* volatile m = std::malloc (10);
    std::free (m);
    delete v;
    EXPECT_GE (probe.count(), 2);
}

TEST (Realtime, NoAllocationInProcessBlockAcrossSettingsAndModes)
{
    QuorvaneAudioProcessor p;
    prepare (p, 48000.0, 512);
    auto signal = noise (2, 1536, 2.0f);
    juce::MidiBuffer midi;
    juce::Random random (3);

    struct Step
    {
        const char* id;
        float value;
    };
    const Step steps[] = {
        { "osFactor", 1 }, { "drive", 18 }, { "osFactor", 3 }, { "curve", 2 }, { "softMode", 1 },
        { "truePeak", 0 }, { "osFactor", 2 }, { "mix", 0.3f }, { "dcFilter", 0 }, { "bypass", 1 },
        { "osFactor", 0 }, { "threshold", -12 }, { "bypass", 0 }, { "osFactor", 3 }, { "curve", 4 },
    };

    int total = 0;
    for (const auto& step : steps)
    {
        setParam (p, step.id, step.value); // parameter changes are not the audio thread's work
        for (int block : { 512, 1536, 1, 77, 300 }) // includes blocks larger than announced
        {
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, 0, block);
            AllocationProbe probe;
            p.processBlock (view, midi);
            total += probe.count();
        }
    }
    EXPECT_EQ (total, 0);
}

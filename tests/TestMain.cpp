// The test runner: gtest with JUCE's message manager alive.
#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

// JUCE is initialised once for the whole test binary; the main thread is the message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

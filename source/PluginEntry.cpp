// Where the host comes in: the processor it creates, and the editor that processor opens.
#include "PluginEditor/PluginEditor.h"

juce::AudioProcessorEditor* createQuorvaneEditor (quorvane::QuorvaneAudioProcessor& processor)
{
    return new editor::QuorvaneAudioProcessorEditor (processor);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new quorvane::QuorvaneAudioProcessor (&createQuorvaneEditor);
}

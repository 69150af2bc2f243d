// The latency the host compensates, in samples and milliseconds, shown under the quality
// switches that set it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editor
{
class LatencyReadout : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    LatencyReadout();
    // Repaints only when the figure changes; true when it did.
    bool show (int samples, double sampleRate);
    const juce::String& getText() const noexcept { return text; }
    void paint (juce::Graphics&) override;

    // "174 smp · 3.63 ms"; before the host has chosen a rate, the samples alone.
    static juce::String describe (int samples, double sampleRate);

private:
    int shownSamples = -1;
    double shownRate = -1.0;
    juce::String text;
};
} // namespace editor

/*
 * Formats a latency as one line of text and draws it left-aligned. show() remembers the last pair
 * of figures and updates the text, the description and the screen only when one of them differs;
 * describe() does the formatting and needs no instance.
 */
#include "PluginEditor/LatencyReadout.h"

#include "GlassUI/Glass.h"
#include "ParameterText/NumberText.h"

namespace editor
{
LatencyReadout::LatencyReadout()
{
    setInterceptsMouseClicks (true, false);
    setTooltip ("Latency - the delay the host compensates for the settings above; it follows Oversampling, Render "
                "Oversampling (16x or 32x), Anti-alias and the sample rate");
    setTitle ("Latency");
}

juce::String LatencyReadout::describe (int samples, double sampleRate)
{
    auto figure = juce::String (samples) + " smp";
    // A rate of zero would divide by zero below, so the milliseconds are left out.
    if (sampleRate > 0.0)
    {
        const double ms = 1000.0 * samples / sampleRate;
        // 480 samples at 48000 Hz make 10 ms, the point from which one decimal is asked for
        // instead of two.
        figure << juce::String::fromUTF8 (" \xc2\xb7 ") << quorvane::number_text::fixed (ms, ms < 10.0 ? 2 : 1) << " ms";
    }
    return figure;
}

bool LatencyReadout::show (int samples, double sampleRate)
{
    if (samples == shownSamples && sampleRate == shownRate)
        return false;
    shownSamples = samples;
    shownRate = sampleRate;
    text = describe (samples, sampleRate);
    setDescription (text);
    repaint();
    return true;
}

void LatencyReadout::paint (juce::Graphics& g)
{
    g.setColour (glass::panelText);
    g.setFont (glass::makeFont (12.0f, true));
    g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, false);
}
} // namespace editor

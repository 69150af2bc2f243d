// The meter strip.
#pragma once

#include "ParameterModel/Parameters.h"
#include "QuorvaneEngine/ScopeFeed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The strip along the bottom: segmented DRIVEN and OUT meters with peak hold and readouts,
// and the brand in the middle.
class MeterView : public juce::Component,
                  private juce::Timer
{
public:
    static constexpr int segments = 34;

    MeterView (const quorvane::ScopeFeed&, const quorvane::ParameterReader&);
    ~MeterView() override;

    void timerCallback() override;
    // The editor drives the views from its one timer (fewer wake-ups while idle); a view on
    // its own keeps its 60 Hz timer.
    void useSharedTimer() { stopTimer(); }
    void paint (juce::Graphics&) override;

    // Whether segment i (1 .. 34) is lit for a level and hold, and its colour.
    static bool segmentLit (int i, float level, float hold);
    static juce::Colour segmentColour (int i, bool lit, juce::Colour barColour);
    static juce::String readoutText (float hold);

    float drivenLevel = 0.0f, outLevel = 0.0f;
    float drivenHold = 0.0f, outHold = 0.0f;
    int drivenHoldTicks = 0, outHoldTicks = 0;
    float overFlash = 0.0f;
    int repaintRequests = 0; // counts the repaints the timer asked for

private:
    // Everything the strip draws that can change: which segments are lit, the two readouts,
    // and whether the DRIVEN readout flashes. The timer repaints only when it changes.
    struct Look
    {
        uint64_t drivenSegments = 0, outSegments = 0;
        juce::String drivenText, outText;
        bool flash = false;
        bool operator== (const Look& o) const
        {
            return drivenSegments == o.drivenSegments && outSegments == o.outSegments && drivenText == o.drivenText
                   && outText == o.outText && flash == o.flash;
        }
    };
    Look currentLook() const;

    void drawBar (juce::Graphics&, float x0, float level, float hold, juce::Colour colour) const;

    std::optional<Look> painted;

    const quorvane::ScopeFeed& feed;
    quorvane::ParameterReader::Handle thresholdValue;
    uint32_t readPosition = 0;
};

// The meter strip.
#pragma once

#include "ParameterModel/Parameters.h"
#include "QuorvaneEngine/PeakFeed.h"

#include "Views/CachedLayer.h"
#include "Views/Backdrop.h"
#include "Views/FrameRequests.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace views
{
// The strip along the bottom: segmented DRIVEN and OUT meters with peak hold and readouts,
// and the brand in the middle.
class MeterView : public juce::Component,
                  public FrameRequests,
                  private juce::Timer
{
public:
    Backdrop backdrop { *this }; // set by the owner; without it the view is see-through

    static constexpr int segments = 34;

    MeterView (const quorvane::PeakFeed&, const quorvane::ParameterReader&);
    ~MeterView() override;

    void timerCallback() override;
    // The editor drives the views from its one timer (fewer wake-ups while idle); a view on
    // its own keeps its 60 Hz timer.
    void useSharedTimer() { stopTimer(); }
    // Levels and holds still move every tick; only every other tick may ask for a repaint.
    void showEveryOtherTick (bool halve) noexcept { halfRate = halve; }
    void paint (juce::Graphics&) override;

    // Whether segment i (1 .. 34) is lit for a level and hold, and its colour.
    static bool segmentLit (int i, float level, float hold);
    static juce::Colour segmentColour (int i, bool lit, juce::Colour barColour);
    static juce::String readoutText (float hold);
    // The readout as tenths of a dB (INT_MIN for "-inf"): what decides a repaint.
    static int readoutTenths (float hold);

    // Where each side's bar and readout are drawn; the labels and the brand between never move.
    juce::Rectangle<int> drivenBarArea() const;
    juce::Rectangle<int> drivenReadoutArea() const;
    juce::Rectangle<int> outBarArea() const;
    juce::Rectangle<int> outReadoutArea() const;

    bool halfRate = false;
    uint32_t ticks = 0;
    float drivenLevel = 0.0f, outLevel = 0.0f;
    float drivenHold = 0.0f, outHold = 0.0f;
    int drivenHoldTicks = 0, outHoldTicks = 0;
    float overFlash = 0.0f;

private:
    // Everything one side of the strip draws that can change: which segments are lit, the
    // readout, and (DRIVEN) whether it flashes. The timer repaints only the parts that changed.
    struct Look
    {
        uint64_t segments = 0;
        int readoutTenths = 0; // what the readout shows, compared as a number: no text per tick
        bool flash = false;
        bool operator== (const Look& o) const { return segments == o.segments && readoutTenths == o.readoutTenths && flash == o.flash; }
    };
    Look drivenLook() const;
    Look outLook() const;
    // Where each bar's first segment starts.
    static constexpr float drivenBarX = 72.0f;
    float outBarX() const { return (float) getWidth() - 308.0f; }
    bool addChanges (juce::RectangleList<int>& changed, std::optional<Look>& painted, const Look& look, float barX,
                     juce::Rectangle<int> readout) const;
    juce::Rectangle<int> segmentsArea (float barX, uint64_t changedSegments) const;

    struct BarLayers
    {
        CachedLayer dark, lit;
    };
    void drawBar (juce::Graphics&, float x0, float level, float hold, juce::Colour colour, BarLayers&) const;
    BarLayers drivenLayers, outLayers;

    std::optional<Look> paintedDriven, paintedOut;

    const quorvane::PeakFeed& feed;
    quorvane::ParameterReader::Handle thresholdValue;
    uint32_t readPosition = 0;
};
} // namespace views

// The TRANSFER display.
#pragma once

#include "ParameterModel/Parameters.h"
#include "QuorvaneEngine/PeakFeed.h"

#include "Views/CachedLayer.h"
#include "Views/Backdrop.h"
#include "Views/FrameRequests.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

namespace views
{
// "TRANSFER": the static input-to-output curve of the current settings, the knee area
// against a hard knee, the knee marker, and a ball riding the curve at the input level.
class CurveView : public juce::Component,
                  public FrameRequests,
                  private juce::Timer
{
public:
    Backdrop backdrop { *this }; // set by the owner; without it the view is see-through

    static constexpr int trailLength = 20;

    CurveView (const quorvane::PeakFeed&, const quorvane::ParameterReader&);
    ~CurveView() override;

    void timerCallback() override;
    // The editor drives the views from its one timer (fewer wake-ups while idle); a view on
    // its own keeps its 60 Hz timer.
    void useSharedTimer() { stopTimer(); }
    void paint (juce::Graphics&) override;

    // The settings one paint uses, derived from the smoothed values.
    struct PaintSettings
    {
        float gainDb, knee, thresholdArg;
        bool soft;
    };
    PaintSettings paintSettings() const;
    float transferDb (float inputDb, float knee, const PaintSettings&) const;

    // Where the knee begins, as input dB, or nothing when it lies at +6 dB or beyond.
    std::optional<float> kneeMarkerInputDb (const PaintSettings&) const;
    bool ballCoreIsHot (float inputDb, const PaintSettings&) const;
    // The readout's figures in tenths of a dB, and its text made from them.
    struct Readout
    {
        int input, output;
        bool operator== (const Readout& o) const { return input == o.input && output == o.output; }
        bool operator!= (const Readout& o) const { return ! (*this == o); }
    };
    static Readout readoutFigures (float inputDb, float outputDb);
    juce::String readoutText (float inputDb, float outputDb) const;
    juce::String modeLabel (const PaintSettings&) const;

    float inputFollower = 0.0f;

    // Plot coordinates of a level in dB.
    float X (float db) const;
    float Y (float db) const;
    // The level readout: the empty corner under the curve, bottom right, clear of the ball
    // wherever it is (the ball rides the curve, which never enters that corner).
    juce::Rectangle<float> readoutArea() const;
    // The knee (or threshold) marker's label: right of and below the marker, under the curve,
    // inside the plot.
    juce::Rectangle<float> markerLabelArea (juce::Point<float> marker) const;
    juce::Rectangle<float> plotArea() const;

private:
    void paintFrame (juce::Graphics&, const PaintSettings&) const;
    void paintCurve (juce::Graphics&, const PaintSettings&) const;
    void paintBall (juce::Graphics&, const PaintSettings&) const;
    juce::Point<float> pointOnCurve (float inputDb, const PaintSettings&) const;
    juce::RectangleList<int> ballMarks (const PaintSettings&) const;
    std::optional<Readout> ballReadout (const PaintSettings&) const;
    static constexpr float ballHaloRadius = 13.0f, trailDotRadius = 4.0f, trailFloor = 0.0005f;
    CachedLayer frameAndCurve;
    juce::RectangleList<int> shownBallMarks; // where the ball was painted last
    std::optional<Readout> shownReadout;

    const quorvane::PeakFeed& feed;
    quorvane::ParameterReader::Handle inputGainValue;
    quorvane::ParameterReader::Handle driveValue;
    quorvane::ParameterReader::Handle ceilingValue;
    quorvane::ParameterReader::Handle kneeValue;
    quorvane::ParameterReader::Handle curveValue;
    quorvane::ParameterReader::Handle softModeValue;
    quorvane::ParameterReader::Handle mixValue;
    quorvane::ParameterReader::Handle thresholdValue;

    float shownInputGain, shownDrive, shownKnee, shownCeiling, shownMix, shownThreshold;
    int curveIndex = 0;
    bool shownSoft = false; // Soft Mode changes the curve and its caption, not only a glide
    uint32_t readPosition = 0;
    std::array<float, trailLength> trail {};
    int trailIndex = 0;
    bool dirty = true;
};
} // namespace views

// The SIGNAL scope.
#pragma once

#include "ParameterModel/Parameters.h"
#include "QuorvaneEngine/PeakFeed.h"

#include "Views/CachedLayer.h"
#include "Views/Backdrop.h"
#include "Views/FrameRequests.h"
#include "Views/ScrollingLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace views
{
// "SIGNAL": a scrolling, mirrored peak-envelope scope of the driven input and the output,
// with the clipped band and draggable threshold and ceiling lines.
class ScopeView : public juce::Component,
                  public FrameRequests,
                  public juce::SettableTooltipClient,
                  private juce::Timer
{
public:
    Backdrop backdrop { *this }; // set by the owner; without it the view is see-through

    // Dragging a line this far covers its parameter's whole range (Shift: a tenth of that).
    static constexpr float fullRangeDragPixels = 400.0f;
    static constexpr int historyLength = 460;
    // Below this (-90 dBFS) a column is silence: its traces are not drawn.
    static constexpr float silenceLevel = 3.1e-5f;
    enum Line
    {
        noLine = 0,
        ceilingLine = 1,
        thresholdLine = 2
    };

    // The two parameters the lines' handles edit.
    struct EditableLines
    {
        juce::RangedAudioParameter& threshold;
        juce::RangedAudioParameter& ceiling;
    };

    ScopeView (const quorvane::PeakFeed&, const quorvane::ParameterReader&, EditableLines);
    ~ScopeView() override;

    void pushColumn (const quorvane::PeakFrame& frame);
    void timerCallback() override;
    // The editor drives the views from its one timer (fewer wake-ups while idle); a view on
    // its own keeps its 60 Hz timer.
    void useSharedTimer() { stopTimer(); }

    // The plot area (dB grid and traces), worked out on resize: paint asks for it per column.
    juce::Rectangle<float> getPlot() const { return plotArea; }
    void resized() override;
    // The gain-reduction history under the plot: 0 dB at its top edge, 24 dB at its bottom.
    static constexpr float reductionLaneHeight = 24.0f, reductionLaneRangeDb = 24.0f;
    juce::Rectangle<float> getReductionLane() const;
    float reductionLaneY (float reductionDb) const;
    float ampToTopY (float amplitude) const;
    float yToDb (float y) const;
    float lineY (float db) const;
    juce::Rectangle<int> movingArea() const;
    juce::Rectangle<int> musicArea() const;
    int hitLine (juce::Point<float> p) const;
    // Where a line's tag is drawn; the whole tag grabs the line.
    juce::Rectangle<float> tagArea (int line) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // State the tests look at.
    int getColumnCount() const noexcept { return columnCount; }
    int getSilenceColumns() const noexcept { return silenceColumns; }
    uint32_t getReadPosition() const noexcept { return readPosition; }
    const quorvane::PeakFrame& newestColumn() const noexcept { return columns[(size_t) ((writeIndex + historyLength - 1) % historyLength)]; }
    float getShownCeilingDb() const noexcept { return shownCeilingDb; }
    float getShownThresholdLineDb() const noexcept { return shownThresholdLineDb; }
    ScrollingLayer& getHistoryLayer() noexcept { return history; }

private:
    juce::Rectangle<float> plotArea;
    juce::RangedAudioParameter* parameterFor (int line) const;
    float centreY() const;
    float mirror (float y) const; // the same level below the centre line
    float columnX (int j) const;
    const quorvane::PeakFrame& column (int j) const; // j = 0: the oldest

    void paintTitleAndLegend (juce::Graphics&) const;
    void paintGrid (juce::Graphics&) const;
    void paintUnderHistory (juce::Graphics&) const;
    void paintScaleLabels (juce::Graphics&) const;
    juce::Rectangle<float> historyArea() const;
    void paintHistory (juce::Graphics&);
    uint64_t historyContentKey() const;
    // The history from column `first` on: what the scrolling layer holds.
    void paintColumns (juce::Graphics&, int first) const;
    void paintTimeGrid (juce::Graphics&, int first) const;
    void paintTraces (juce::Graphics&, int first) const;
    void paintClippedBand (juce::Graphics&, int first) const;
    void paintReductionTrace (juce::Graphics&, int first) const;
    void paintLines (juce::Graphics&) const;
    void paintReductionLaneFrame (juce::Graphics&) const;
    void paintReductionLaneScale (juce::Graphics&) const;
    void paintNowBar (juce::Graphics&) const;

    // How far a column's drawing reaches to either side: the output halo's half width (2.9)
    // and a pixel of antialiasing.
    static constexpr float historyReach = 4.0f;
    ScrollingLayer history;
    CachedLayer lineLayer;

    const quorvane::PeakFeed& feed;
    quorvane::ParameterReader::Handle ceilingValue;
    quorvane::ParameterReader::Handle thresholdValue;
    quorvane::ParameterReader::Handle softModeValue;
    juce::RangedAudioParameter* ceilingParam;
    juce::RangedAudioParameter* thresholdParam;

    std::array<quorvane::PeakFrame, historyLength> columns {};
    int columnsSinceAudible = historyLength + 1; // a fresh scope holds only silence
    int writeIndex = 0;
    int columnCount = 0;
    uint32_t readPosition = 0;
    int idleTicks = 0;
    int silenceColumns = 0;
    bool dirty = true;
    int hoverLine = noLine;
    int dragLine = noLine;
    float shownCeilingDb = 0.0f;
    float shownThresholdLineDb = 0.0f;
    float dragStartValue = 0.0f;
    float dragStartY = 0.0f;
    bool dragFromLowerHalf = false;
    bool dragFine = false;
    // Pressed where the two lines meet: the first movement picks the one that can follow it.
    bool pickOnFirstMove = false;
    void anchorDrag (juce::RangedAudioParameter&, const juce::MouseEvent&);
    void beginLineDrag (const juce::MouseEvent&);
    bool pressedWhereLinesMeet (juce::Point<float>) const;
};
} // namespace views

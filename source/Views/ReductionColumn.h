// The REDUCTION column beside the scope: gain reduction and loudness.
#pragma once

#include "Metering/LoudnessMeter.h"
#include "QuorvaneEngine/PeakFeed.h"

#include "Views/Backdrop.h"
#include "Views/FrameRequests.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

#include <atomic>
#include <functional>

namespace views
{
// "REDUCTION": how hard the clip stage and the limiter work, as two bars hanging from 0 dB
// (0 to 24 dB) with the current and the held largest figure (a click clears the hold), and
// the output's loudness: momentary, short-term and integrated, and the change from the input
// (a click starts the integration afresh). While the output is level-matched it says so.
class ReductionColumn : public juce::Component,
                    public FrameRequests,
                    public juce::SettableTooltipClient,
                    private juce::Timer
{
public:
    Backdrop backdrop { *this }; // set by the owner; without it the view is see-through

    static constexpr float rangeDb = 24.0f;

    // matchGainDb: the engine's matching gain in use (0 while match is off).
    ReductionColumn (const quorvane::PeakFeed&, const quorvane::LoudnessFeed&, const std::atomic<float>* matchOn,
                 std::function<float()> matchGainDb);
    ~ReductionColumn() override;

    void timerCallback() override;
    void useSharedTimer() { stopTimer(); }
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // Where a click clears the held reduction; below it, a click restarts the integration.
    juce::Rectangle<float> reductionArea() const;
    juce::Rectangle<float> loudnessArea() const;
    // The bar's height fraction for a reduction in dB (0 at 0 dB, 1 at 24 dB and beyond).
    static float barFraction (float reductionDb);
    static juce::String reductionText (float db);
    static juce::String loudnessText (double lufs);

    // The figures shown (dB of reduction, positive), for the tests.
    float clipNow = 0.0f, limiterNow = 0.0f, clipHeld = 0.0f, limiterHeld = 0.0f;
    const quorvane::LoudnessMeter& getMeter() const noexcept { return meter; }

    // What the column shows, as text (what a repaint is decided on).
    struct Look
    {
        int clipNow = 0, limiterNow = 0, clipHeld = 0, limiterHeld = 0; // tenths of a dB
        int momentary = 0, shortTerm = 0, integrated = 0, change = 0, match = 0; // tenths, or INT_MIN for none
        bool sameReduction (const Look& o) const
        {
            return clipNow == o.clipNow && limiterNow == o.limiterNow && clipHeld == o.clipHeld && limiterHeld == o.limiterHeld;
        }
        bool sameLoudness (const Look& o) const
        {
            return momentary == o.momentary && shortTerm == o.shortTerm && integrated == o.integrated && change == o.change
                   && match == o.match;
        }
        bool operator== (const Look& o) const { return sameReduction (o) && sameLoudness (o); }
    };
    Look currentLook() const;
    juce::Rectangle<int> barsArea() const;
    juce::Rectangle<int> readoutArea (int stage) const;
    static float readoutTop (int stage);
    // The loudness figures as drawn.
    struct Figures
    {
        juce::String momentary, shortTerm, integrated, change, match;
    };
    Figures currentFigures() const;

private:
    bool changeIsMeasured() const;
    bool matching() const;
    void drawBar (juce::Graphics&, float x, float now, float held, juce::Colour) const;
    void paintBars (juce::Graphics&) const;
    void paintReadout (juce::Graphics&, int stage, const char* label, float now, float held, juce::Colour) const;
    void paintLoudness (juce::Graphics&) const;

    const quorvane::PeakFeed& peakFeed;
    const quorvane::LoudnessFeed& loudnessFeed;
    const std::atomic<float>* matchOn;
    std::function<float()> matchGainDb;
    quorvane::LoudnessMeter meter;
    uint32_t readPosition = 0;
    std::optional<Look> painted;
};
} // namespace views

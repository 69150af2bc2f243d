// A live view's repaints: asked for by its frame tick, held back while nobody can see it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace views
{
// The views keep reading their feeds while held still (under the bypass veil), so whatever
// paints them (the screen once let go, or a snapshot) shows the present, not a backlog.
class FrameRequests
{
public:
    explicit FrameRequests (juce::Component& viewToRepaint) : view (viewToRepaint) {}

    // While held, a frame that would repaint is only remembered; letting go paints it.
    void holdStill (bool hold)
    {
        heldStill = hold;
        if (! heldStill && missedFrame)
        {
            missedFrame = false;
            view.repaint();
        }
    }
    bool isHeldStill() const noexcept { return heldStill; }

    // Counts the repaints the frame tick asked for and was given, and where the last one was
    // (tests look).
    int repaintRequests = 0;
    juce::RectangleList<int> lastRequested;

protected:
    // Asks for the whole view, or only the part that moves (the rest stays as painted).
    void requestFrame (std::optional<juce::Rectangle<int>> area = std::nullopt)
    {
        if (heldStill)
        {
            missedFrame = true;
            return;
        }
        ++repaintRequests;
        lastRequested = area.value_or (view.getLocalBounds());
        area.has_value() ? view.repaint (*area) : view.repaint();
    }

    // Asks for several parts at once (one frame, counted once).
    void requestFrames (const juce::RectangleList<int>& areas)
    {
        if (heldStill)
        {
            missedFrame = true;
            return;
        }
        ++repaintRequests;
        lastRequested = areas;
        for (const auto& area : areas)
            view.repaint (area);
    }

private:
    juce::Component& view;
    bool heldStill = false;
    bool missedFrame = false;
};
} // namespace views

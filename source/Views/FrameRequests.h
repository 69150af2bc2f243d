// A live view's repaints: asked for by its frame tick, held back while nobody can see it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

    // Counts the repaints the frame tick asked for and was given.
    int repaintRequests = 0;

protected:
    void requestFrame()
    {
        if (heldStill)
        {
            missedFrame = true;
            return;
        }
        ++repaintRequests;
        view.repaint();
    }

    // Only part of the view moves: the rest stays as painted.
    void requestFrame (juce::Rectangle<int> area)
    {
        if (heldStill)
        {
            missedFrame = true;
            return;
        }
        ++repaintRequests;
        view.repaint (area);
    }

private:
    juce::Component& view;
    bool heldStill = false;
    bool missedFrame = false;
};

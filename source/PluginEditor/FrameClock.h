// The editor's frame clock: one timer for the key animation and every live view, fast while
// something moves and slow while idle.
#pragma once

#include "PluginEditor/EditorCanvas.h"
#include "Views/LiveViews.h"

#include <functional>

namespace editor
{
// One 60 Hz timer drives the key animation and every live view: one wake-up per frame
// instead of one per view. While nothing moves (no audio, no animation, no glide) it drops
// to 10 Hz; the first frame of audio or change, or the mouse, brings it back to 60 Hz. Under
// the bypass veil, with only the meters moving, it runs at 30 Hz. While the window is hidden
// it ticks at 4 Hz and paints nothing.
class FrameClock : private juce::Timer
{
public:
    static constexpr int frameRate = 60, veiledFrameRate = 30, idleFrameRate = 10, hiddenFrameRate = 4, idleFramesBeforeSlowing = 30;
    static constexpr int visibilityChecksPerSecond = 5;

    FrameClock (juce::Component& window, views::LiveViews&, BypassVeil&);
    ~FrameClock() override { stopTimer(); }

    // A key or switch whose press and light ease on the clock.
    void animate (juce::Button& key) { keys.add (&key); }
    // Sets every key where it stands and starts at the full rate.
    void start();
    void stop() { stopTimer(); }
    void wakeUp();
    int interval() const { return getTimerInterval(); }

    // The window's own upkeep, once a frame before anything moves.
    std::function<void()> onFrame;
    void timerCallback() override;

private:
    // Eases every key towards its state; true while any key still moves.
    bool animateKeys (bool snap);
    void runAt (int hz);

    juce::Component& window;
    views::LiveViews& views;
    BypassVeil& veil;
    juce::Array<juce::Button*> keys;
    int idleFrames = 0;
    int ticksUntilVisibilityCheck = 0;
    bool seen = true;
};
} // namespace editor

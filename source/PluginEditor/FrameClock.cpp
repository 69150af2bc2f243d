// The editor's frame clock.
#include "PluginEditor/FrameClock.h"
#include "GlassUI/Glass.h"
#include "PluginEditor/WindowVisibility.h"

namespace editor
{
FrameClock::FrameClock (juce::Component& w, views::LiveViews& v, BypassVeil& b) : window (w), views (v), veil (b)
{
}

void FrameClock::start()
{
    animateKeys (true);
    veil.useSharedTimer();
    startTimerHz (frameRate);
}

void FrameClock::runAt (int hz)
{
    if (getTimerInterval() != 1000 / hz)
        startTimer (1000 / hz);
}

void FrameClock::wakeUp()
{
    idleFrames = 0;
    runAt (frameRate);
}

void FrameClock::timerCallback()
{
    if (onFrame)
        onFrame();

    // Nothing is painted where nobody can see it (a hidden or minimised window): the views
    // keep up with their feeds a few times a second so that they show the present on return.
    // Asking the window system is a round trip to the X server: a few times a second is
    // soon enough to stop or start painting.
    if (--ticksUntilVisibilityCheck <= 0)
    {
        seen = window_visibility::canBeSeen (window);
        ticksUntilVisibilityCheck = seen ? frameRate / visibilityChecksPerSecond : 1;
    }
    if (! seen)
    {
        views.tick();
        idleFrames = 0;
        runAt (hiddenFrameRate);
        return;
    }

    // A view that asked for a repaint has something new to show.
    const float veilBefore = veil.level;
    const bool veiled = veil.level >= 1.0f;
    views.holdDisplayStill (veiled);
    const bool keysMoved = animateKeys (false);
    bool viewsMoved = views.tick();
    // Under the veil only the meters move, and they show every other tick: the clock runs at
    // half rate there and ticks the views twice, so their ballistics stay those of 60 Hz.
    if (getTimerInterval() == 1000 / veiledFrameRate)
        viewsMoved = views.tick() || viewsMoved;
    veil.timerCallback();

    const bool busy = keysMoved || veil.level != veilBefore || viewsMoved;
    idleFrames = busy ? 0 : idleFrames + 1;
    const bool onlyMetersMove = veiled && veil.level == veilBefore && ! keysMoved;
    runAt (idleFrames > idleFramesBeforeSlowing ? idleFrameRate : (onlyMetersMove ? veiledFrameRate : frameRate));
}

bool FrameClock::animateKeys (bool snap)
{
    bool moved = false;
    // The style keys hold their identifiers: a property looked up by a C string would go
    // through the global string pool (and its lock), twenty keys sixty times a second.
    const auto& pressId = glass::style::press.id;
    const auto& onId = glass::style::on.id;
    auto ease = [snap] (juce::Button& button, const juce::Identifier& key, float target)
    {
        auto& props = button.getProperties();
        const bool exists = props.contains (key);
        const float current = exists ? (float) static_cast<double> (props[key]) : target;
        if (exists && current == target)
            return false;

        float next = snap ? target : current + (target - current) * 0.4f;
        if (std::abs (target - next) < 0.01f)
            next = target;
        props.set (key, (double) next);
        return true;
    };

    for (auto* button : keys)
    {
        const bool lightKey = dynamic_cast<juce::TextButton*> (button) != nullptr && button->getComponentID() != glass::role::headerKey;
        const bool held = button->isDown();
        const bool selected = lightKey && button->getToggleState();
        const float pressTarget = selected || held ? 1.0f : 0.0f;
        const float onTarget = selected ? 1.0f : 0.0f;

        const bool pressChanged = ease (*button, pressId, pressTarget);
        const bool onChanged = ease (*button, onId, onTarget);
        if (pressChanged || onChanged)
        {
            moved = true;
            button->repaint();
        }
    }
    return moved;
}
} // namespace editor

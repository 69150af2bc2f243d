// Mouse events for driving components in tests and gallery states.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse events made by hand, for driving components offscreen in the gallery and the tests.
namespace synthetic
{
inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position,
                                    juce::ModifierKeys mods = {}, juce::Point<float> downPosition = {},
                                    int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downPosition, now, clicks, dragged);
}

// A press at `from`, a drag through `to`, and a release there.
inline void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {},
                  bool release = true)
{
    const auto held = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    target.mouseDown (mouseEvent (target, from, held, from));
    target.mouseDrag (mouseEvent (target, (from + to) * 0.5f, held, from, 1, true));
    target.mouseDrag (mouseEvent (target, to, held, from, 1, true));
    if (release)
        target.mouseUp (mouseEvent (target, to, mods, from, 1, true));
}
// A second click at the same place, as the window system reports it after the first.
inline void doubleClick (juce::Component& target, juce::Point<float> at)
{
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    target.mouseDown (mouseEvent (target, at, held, at, 2));
    target.mouseUp (mouseEvent (target, at, {}, at, 2));
    target.mouseDoubleClick (mouseEvent (target, at, {}, at, 2));
}
} // namespace synthetic

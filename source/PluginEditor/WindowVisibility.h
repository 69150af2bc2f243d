// Whether anybody can see the editor's window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editor::window_visibility
{
// False when the component is on the desktop but out of sight: hidden, minimised, or (on
// X11) embedded in a host window that is unmapped. A component not on the desktop (drawn
// offscreen) counts as seen: whoever draws it wants it drawn.
bool canBeSeen (const juce::Component&);
} // namespace editor::window_visibility

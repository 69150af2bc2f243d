// The X11 side needs JUCE's X headers, so this file does without the precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "PluginEditor/WindowVisibility.h"

namespace editor::window_visibility
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
// JUCE tracks neither unmapping nor a host minimising the window it embeds us in; the X
// server knows: a window is viewable only while it and every window above it are mapped.
bool nativeWindowViewable (juce::ComponentPeer& peer)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr || system->getDisplay() == nullptr)
        return true;
    XWindowAttributes attributes {};
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (system->getDisplay(), (::Window) peer.getNativeHandle(), &attributes) == 0)
        return true;
    return attributes.map_state == IsViewable;
}
#else
bool nativeWindowViewable (juce::ComponentPeer&)
{
    return true;
}
#endif
} // namespace

bool canBeSeen (const juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return true;
    return component.isShowing() && nativeWindowViewable (*peer);
}
} // namespace editor::window_visibility

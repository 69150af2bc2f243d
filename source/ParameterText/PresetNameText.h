// What a preset name may hold. A name travels into file names, host state and terminals: a
// control character or a Unicode non-character in it would be written into state XML as a
// reference no XML reader accepts, or act on a terminal when printed.
#pragma once

#include <juce_core/juce_core.h>

namespace quorvane::preset_name
{
// C0 and C1 controls, DEL, surrogates, and the non-characters (U+FDD0..U+FDEF and every
// code point ending in FFFE or FFFF).
bool isUnprintable (juce::juce_wchar c) noexcept;

// The name with every unprintable character left out.
juce::String cleaned (const juce::String& name);

// The first unprintable character, or 0 when there is none.
juce::juce_wchar firstUnprintable (const juce::String& name) noexcept;

// A character as a message shows it: itself in quotes when printable, its code point otherwise.
juce::String describe (juce::juce_wchar c);

// The text with every unprintable character shown as its code point (for messages that
// quote what the user typed).
juce::String escapedForDisplay (const juce::String& text);
} // namespace quorvane::preset_name

// Preset names: what they may hold and how refused characters are shown.
#include "ParameterText/PresetNameText.h"

namespace quorvane::preset_name
{
// The mask ignores the lowest bit and everything above the low 16, so one test catches U+FFFE,
// U+FFFF, U+1FFFE and so on in each plane.
bool isUnprintable (juce::juce_wchar c) noexcept
{
    const auto u = (juce::uint32) c;
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || (u >= 0xd800 && u <= 0xdfff) || (u >= 0xfdd0 && u <= 0xfdef)
           || (u & 0xfffe) == 0xfffe || u > 0x10ffff;
}

juce::String cleaned (const juce::String& name)
{
    if (firstUnprintable (name) == 0)
        return name;

    juce::String result;
    for (auto t = name.getCharPointer(); ! t.isEmpty();)
        if (const auto c = t.getAndAdvance(); ! isUnprintable (c))
            result += juce::String::charToString (c);
    return result;
}

juce::juce_wchar firstUnprintable (const juce::String& name) noexcept
{
    // The loop ends at the string's terminator, so 0 can't be a character it found and is free to
    // mean none.
    for (auto t = name.getCharPointer(); ! t.isEmpty();)
        if (const auto c = t.getAndAdvance(); isUnprintable (c))
            return c;
    return 0;
}

// A space counts as printable but would be invisible in quotes, so it is shown as U+0020. Hex is
// padded to four digits: a tab gives U+0009.
juce::String describe (juce::juce_wchar c)
{
    if (isUnprintable (c) || c == ' ')
        return "U+" + juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 4);
    return "\"" + juce::String::charToString (c) + "\"";
}

// A bell after "a" gives "a<U+0007>"; ordinary spaces stay as they are.
juce::String escapedForDisplay (const juce::String& text)
{
    if (firstUnprintable (text) == 0)
        return text;

    juce::String result;
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        result += isUnprintable (c) ? "<" + describe (c) + ">" : juce::String::charToString (c);
    }
    return result;
}
} // namespace quorvane::preset_name

// The one strict reader of decimal numbers typed by users or stored in files.
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>

namespace quorvane::number_text
{
// Accepts an optional sign, digits with an optional decimal point and an optional exponent,
// with surrounding spaces; refuses hexadecimal, "inf", "nan", trailing text and overflow.
inline bool parse (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    const char* s = trimmed.toRawUTF8();
    const char* p = s;

    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (*p >= '0' && *p <= '9')
        ++p, ++digits;
    if (*p == '.')
    {
        ++p;
        while (*p >= '0' && *p <= '9')
            ++p, ++digits;
    }
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! (*p >= '0' && *p <= '9'))
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    if (*p != '\0')
        return false;

    char* end = nullptr;
    const double parsed = std::strtod (s, &end);
    if (end != p || ! std::isfinite (parsed))
        return false;

    value = parsed;
    return true;
}
// A figure with a fixed number of decimals that never reads "-0.0": a negative value too
// small to show is zero.
inline juce::String fixed (double value, int decimals)
{
    auto text = juce::String (value, decimals);
    return text.startsWithChar ('-') && text.containsOnly ("-0.") ? text.substring (1) : text;
}

// A figure to one decimal as a whole number of tenths, and its text: a view compares the
// numbers to decide a repaint and shows the text made from the same number, so the two
// never disagree about a value on the edge between two tenths.
inline int tenths (double value)
{
    return (int) std::llround (value * 10.0);
}

inline juce::String fromTenths (int tenths)
{
    const int magnitude = std::abs (tenths); // "-0.0" never: minus zero is zero
    return (tenths < 0 ? "-" : "") + juce::String (magnitude / 10) + "." + juce::String (magnitude % 10);
}

inline juce::String signedFromTenths (int tenths)
{
    return (tenths >= 0 ? "+" : "") + fromTenths (tenths);
}

// The same with its sign always shown ("+0.0", "+1.5", "-1.5").
inline juce::String signedFixed (double value, int decimals)
{
    const auto text = fixed (value, decimals);
    return text.startsWithChar ('-') ? text : "+" + text;
}
} // namespace quorvane::number_text

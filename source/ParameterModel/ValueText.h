// The one reader of parameter values typed by users: the editor's value fields, a host's
// text entry and the renderer's --set all read text the same way.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quorvane::value_text
{
struct Reading
{
    bool ok = false;
    float plain = 0.0f;   // the parameter's plain value, when ok
    juce::String problem; // why not, when refused ("is not a number", ...)
};

// Decibel parameters take "6", "-3", "−3" (typographic minus), "+3", "6 dB", "6dB".
// Fractions (knee, mix) take "50 %", "50%", or a bare number: up to 1 a fraction ("0.5"),
// above 1 a percentage ("50"). Choices take their text or index, switches on/off, true/false,
// yes/no, 1/0. A comma is a decimal mark as well as a point ("1,5" is 1.5: no value here
// needs a thousands separator). Anything else, and any value outside the range, is refused
// rather than clamped.
Reading read (const juce::RangedAudioParameter& parameter, const juce::String& text);

// What a number field for the parameter accepts, in a line ("a level in dB from -24 to 24,
// e.g. 6, -3 or 1,5").
juce::String accepted (const juce::RangedAudioParameter& parameter);
} // namespace quorvane::value_text

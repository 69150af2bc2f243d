// Suggestions for a mistyped name: the known name nearest to what was typed.
#pragma once

#include <juce_core/juce_core.h>

namespace quorvane
{
// "; did you mean "X"?" for the known text closest to what was typed (ignoring case), if one
// is within a third of its length in edits; otherwise empty.
juce::String didYouMean (const juce::String& typed, const juce::StringArray& known);
} // namespace quorvane

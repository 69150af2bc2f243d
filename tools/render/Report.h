// The renderer's reports: text for people, JSON for scripts.
#pragma once

#include "render/RenderLoop.h"

namespace render
{
juce::String formatReport (const FileReport& report);
juce::var reportToJson (const FileReport& report);

// The last line of a batch in text: "3 rendered, 1 failed, 2 over their ceiling".
juce::String batchSummary (int rendered, int failed, int overCeiling);

// One line of JSON whose figures carry two decimals; non-finite numbers become null.
juce::String toJson (const juce::var& value);
} // namespace render

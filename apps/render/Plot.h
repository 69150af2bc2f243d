// --plot: a picture of what the render did to a file, drawn offscreen.
#pragma once

#include "render/RenderLoop.h"

namespace render
{
// 1600 x 800 on a light ground that prints: the input and output peak envelopes with the
// ceiling, the clip stage's and the limiter's gain reduction, the short-term loudness of
// input and output, and the report's figures in a legend. The report must carry a trace.
// `title` heads it (the output's name).
juce::Image drawPlot (const FileReport& report, const juce::String& title);

// Draws the plot and writes it as PNG; false with the reason.
bool writePlot (const juce::File& png, const FileReport& report, const juce::String& title, juce::String& error);
} // namespace render

// The command-line renderer's entry points.
#pragma once

#include "render/CommandLine.h"
#include "render/Report.h"
#include "render/RenderLoop.h"

namespace render
{
// Writes the generated demonstration mix (drums, bass and chords, about 12 s).
bool writeDemoSignal (const juce::File& output, juce::String& error);

int run (const juce::StringArray& args);
} // namespace render

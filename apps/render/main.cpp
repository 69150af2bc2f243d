// quorvane-render: renders audio files through the plug-in's processor.
#include "render/Render.h"

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return render::run (args);
}

// quorvane-render: renders audio files through the plug-in's processor.
#include "render/Render.h"
#include "render/SystemCalls.h"

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    render::system::useBinaryStandardStreams();
    return render::run (render::system::commandLineArguments (argc, argv));
}

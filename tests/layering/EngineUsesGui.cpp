// Must not link: the engine's layer carries JUCE's audio and DSP modules only.
#include <juce_gui_basics/juce_gui_basics.h>

int main()
{
    juce::Component component;
    return component.getWidth();
}

// quorvane-icons DIR: the application icon at the sizes desktops look for, as
// DIR/<n>x<n>/apps/quorvane.png (the hicolor theme's layout): the brand's white mark on the
// chassis colour, in a rounded square.
#include "GlassUI/Glass.h"

#include <cstdio>

namespace
{
// The margins scale with the size: at 512 the corner radius is about 102 pixels and the mark gets
// a centred box of about 369, inside which it keeps its proportions.
juce::Image drawIcon (const juce::Image& mark, int size)
{
    // Cleared to transparent, so the area outside the rounded corners stays see-through.
    juce::Image icon (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (icon);
    const auto square = juce::Rectangle<float> (0.0f, 0.0f, (float) size, (float) size);
    g.setColour (glass::chassis);
    g.fillRoundedRectangle (square, (float) size * 0.2f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (mark, square.reduced ((float) size * 0.14f), juce::RectanglePlacement::centred);
    return icon;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: quorvane-icons DIR\n");
        return 2;
    }
    // Declared before the brand so that JUCE is still up when the brand is released.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::SharedResourcePointer<glass::Brand> brand;
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256, 512 })
    {
        const auto png = dir.getChildFile (juce::String (size) + "x" + juce::String (size) + "/apps/quorvane.png");
        // Encoded in memory first, so a failed encoding leaves an icon already on disk untouched.
        juce::MemoryOutputStream encoded;
        // The steps run in this order and the first failure ends the run; smaller sizes already
        // written stay.
        if (! png.getParentDirectory().createDirectory() || ! juce::PNGImageFormat().writeImageToStream (drawIcon (brand->logo, size), encoded)
            || ! png.replaceWithData (encoded.getData(), encoded.getDataSize()))
        {
            std::fprintf (stderr, "quorvane-icons: cannot write %s\n", png.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    return 0;
}

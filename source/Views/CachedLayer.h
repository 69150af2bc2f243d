// Drawing that changes rarely, kept as an image in device pixels.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// A view redrawn every frame for one small moving part keeps the rest here: drawn again
// only when what it depends on (the key: settings, size, the device scale) changes, and
// copied to the screen pixel for pixel otherwise.
class CachedLayer
{
public:
    // Draws the layer (in the view's coordinates) if `key` differs from the last one, then
    // puts it on `g` over `area` (also in the view's coordinates).
    void paint (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& key,
                const std::function<void (juce::Graphics&)>& draw)
    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        auto fullKey = key;
        fullKey.insert (fullKey.end(), { scale, area.getX(), area.getY(), area.getWidth(), area.getHeight() });
        if (! image.isValid() || fullKey != drawnKey)
        {
            const int width = juce::roundToInt (area.getWidth() * scale), height = juce::roundToInt (area.getHeight() * scale);
            if (width <= 0 || height <= 0)
                return;
            if (image.getWidth() != width || image.getHeight() != height)
                image = juce::Image (juce::Image::ARGB, width, height, true);
            image.clear (image.getBounds());
            juce::Graphics layer (image);
            layer.addTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()).scaled (scale));
            draw (layer);
            drawnKey = std::move (fullKey);
            ++drawings;
        }
        juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated (area.getX(), area.getY()));
    }

    int drawings = 0; // how many times it was drawn (tests look)

private:
    juce::Image image;
    std::vector<float> drawnKey;
};

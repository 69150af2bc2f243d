// What lies under a live view in its window, painted by the view itself.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace views
{
// A piece of the owner's cached background, copied under the view's own drawing. With it the
// view is opaque: a frame that repaints only views then paints nothing under them. Otherwise
// the canvas copied its background under the dirty rectangles of every view at once, and a
// copy clipped to such a list cost more than the copy: JUCE cuts each drawing's edge table
// down to the list, rectangle by rectangle, over the whole window's height.
class Backdrop
{
public:
    explicit Backdrop (juce::Component& viewToBack) : view (viewToBack) {}

    // `canvas` holds the owner's background at `scale` device pixels a unit; `origin` is where
    // the view's top left lies on it. The view is opaque from here on.
    void use (const juce::Image& canvas, float scale, juce::Point<float> origin)
    {
        image = canvas;
        imageScale = scale;
        originOnCanvas = origin;
        ++generation;
        view.setOpaque (image.isValid());
        view.repaint();
    }

    bool isSet() const noexcept { return image.isValid(); }
    // Counts the backdrops given: anything kept drawn over one is stale when it moves on.
    uint64_t getGeneration() const noexcept { return generation; }

    // Copies the part of the background under g's clip: pixel for pixel as the canvas would,
    // and while the screen's scale has moved a little from the image's (during a resize, until
    // the owner draws the background again) resampled as the canvas would, within a level.
    void paint (juce::Graphics& g) const
    {
        if (! image.isValid())
            return;
        // Only the pixels under the clip (JUCE sizes an image's edge table to the whole image),
        // and two more each way, so that a resampled copy samples the same neighbours.
        const auto clip = g.getClipBounds().toFloat() + originOnCanvas;
        const auto source = (clip * imageScale).getSmallestIntegerContainer().expanded (2).getIntersection (image.getBounds());
        if (source.isEmpty())
            return;
        const auto toView = juce::AffineTransform::translation ((float) source.getX(), (float) source.getY())
                                .scaled (1.0f / imageScale)
                                .translated (-originOnCanvas);
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f); // not the opacity of the colour drawn with last
        g.drawImageTransformed (image.getClippedImage (source), toView, false);
    }

private:
    juce::Component& view;
    juce::Image image;
    float imageScale = 1.0f;
    juce::Point<float> originOnCanvas;
    uint64_t generation = 0;
};
} // namespace views

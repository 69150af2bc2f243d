// The scrolling layer: whole drawings when anything but the columns changed, strips otherwise.
#include "Views/ScrollingLayer.h"

#include <cmath>

namespace views
{
void ScrollingLayer::update (const Geometry& g, uint64_t columnTotal, uint64_t contentKey, const DrawColumns& draw, const Underlay* underlay)
{
    // One pixel more each way for the fraction the drawing is moved by.
    const int width = juce::roundToInt (g.area.getWidth() * g.scale) + 1, height = juce::roundToInt (g.area.getHeight() * g.scale) + 1;
    if (width <= 1 || height <= 1)
        return;
    const bool sameLayer = image.isValid() && geometry == g && drawnKey == contentKey && columnTotal >= drawnTotal;
    const uint64_t newColumns = columnTotal - drawnTotal;
    const bool sameUnderlay = underlay == nullptr ? ! composite.isValid() : composite.isValid() && underKey == underlay->key && underGeometry == g;
    if (sameLayer && sameUnderlay && newColumns == 0 && ! wholeDrawingDue)
        return;

    bool whole = true;
    int shift = 0;
    juce::Range<int> strip;
    if (! sameLayer)
    {
        geometry = g;
        drift = 0.0f;
        if (image.getWidth() != width || image.getHeight() != height)
            image = juce::Image (juce::Image::ARGB, width, height, true);
        drawWhole (draw);
    }
    // A move of more than half the layer redraws most of it anyway.
    else if (wholeDrawingDue || (double) newColumns * g.pitch * g.scale > width / 2)
    {
        moveBy ((int) newColumns);
        drawWhole (draw);
    }
    else if (newColumns > 0)
    {
        strip = drawStrip ((int) newColumns, shift, draw);
        whole = false;
    }
    wholeDrawingDue = false;
    drawnTotal = columnTotal;
    drawnKey = contentKey;
    updateComposite (underlay, whole || ! sameLayer || ! sameUnderlay, shift, strip);
}

void ScrollingLayer::updateComposite (const Underlay* underlay, bool layerDrawnWhole, int shift, juce::Range<int> stripColumns)
{
    if (underlay == nullptr)
    {
        under = composite = {};
        return;
    }
    const int width = image.getWidth();
    if (! composite.isValid() || underKey != underlay->key || ! (underGeometry == geometry) || composite.getBounds() != image.getBounds())
    {
        drawUnderlay (*underlay);
        layerDrawnWhole = true;
    }
    if (layerDrawnWhole)
    {
        compose ({ 0, width });
        return;
    }
    composite.moveImageSection (0, 0, shift, 0, width - shift, composite.getHeight());
    // Pixels moved in from where the underlay differs are composed again with the strip.
    const int stale = std::min (stripColumns.getStart(), sameUnderColumns.getEnd() - shift);
    compose ({ std::max (0, stale), width });
    compose ({ 0, sameUnderColumns.getStart() });
}

void ScrollingLayer::drawUnderlay (const Underlay& underlay)
{
    under = juce::Image (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
    composite = juce::Image (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics lg (under);
        lg.addTransform (juce::AffineTransform::translation (-geometry.area.getX(), -geometry.area.getY())
                             .scaled (geometry.scale)
                             .translated (geometry.fraction));
        underlay.draw (lg);
    }
    underKey = underlay.key;
    underGeometry = geometry;

    // The run of columns around the plot's middle that are all alike.
    const juce::Image::BitmapData pixels (under, juce::Image::BitmapData::readOnly);
    const int middle = under.getWidth() / 2;
    auto sameAsMiddle = [&] (int x)
    {
        for (int y = 0; y < under.getHeight(); ++y)
            if (pixels.getPixelColour (x, y) != pixels.getPixelColour (middle, y))
                return false;
        return true;
    };
    int first = middle, end = middle + 1;
    while (first > 0 && sameAsMiddle (first - 1))
        --first;
    while (end < under.getWidth() && sameAsMiddle (end))
        ++end;
    sameUnderColumns = { first, end };
}

void ScrollingLayer::compose (juce::Range<int> columns)
{
    columns = columns.getIntersectionWith ({ 0, composite.getWidth() });
    if (columns.isEmpty())
        return;
    juce::Graphics g (composite);
    g.reduceClipRegion (columns.getStart(), 0, columns.getLength(), composite.getHeight());
    g.drawImageAt (under, 0, 0);
    g.drawImageAt (image, 0, 0);
}

// Columns move left by whole pixels; the rest is carried in the drift.
int ScrollingLayer::moveBy (int newColumns)
{
    const float move = drift + (float) newColumns * geometry.pitch * geometry.scale;
    const int shift = juce::roundToInt (move);
    drift = move - (float) shift;
    return shift;
}

juce::AffineTransform ScrollingLayer::viewToLayer() const
{
    return juce::AffineTransform::translation (-geometry.area.getX(), -geometry.area.getY())
        .scaled (geometry.scale)
        .translated (geometry.fraction)
        .translated (drift, 0.0f);
}

void ScrollingLayer::drawWhole (const DrawColumns& draw)
{
    image.clear (image.getBounds());
    juce::Graphics lg (image);
    lg.addTransform (viewToLayer());
    draw (lg, 0);
    ++wholeDrawings;
}

juce::Range<int> ScrollingLayer::drawStrip (int newColumns, int& shift, const DrawColumns& draw)
{
    shift = moveBy (newColumns);
    const int width = image.getWidth();
    image.moveImageSection (0, 0, shift, 0, width - shift, image.getHeight());

    // What changes: from the column that was newest (its join with the new ones) to the
    // right edge, widened by the drawing's reach; the segments drawn go back a reach further
    // still, so that what starts them lies outside the strip.
    const int previousNewest = geometry.columns - 1 - newColumns;
    const float previousX = (geometry.firstX - geometry.area.getX() + (float) previousNewest * geometry.pitch) * geometry.scale
                            + geometry.fraction.x + drift;
    const float reachPixels = geometry.reach * geometry.scale;
    const int left = juce::jlimit (0, width, (int) std::floor (previousX - reachPixels) - 1);
    const int reachColumns = (int) std::ceil (2.0f * geometry.reach / geometry.pitch) + 2;
    const int first = std::max (0, previousNewest - reachColumns);

    image.clear ({ left, 0, width - left, image.getHeight() });
    juce::Graphics lg (image);
    lg.reduceClipRegion (left, 0, width - left, image.getHeight());
    lg.addTransform (viewToLayer());
    draw (lg, first);
    ++stripDrawings;
    return { left, width };
}

void ScrollingLayer::paint (juce::Graphics& g) const
{
    if (! image.isValid())
        return;
    juce::Graphics::ScopedSaveState state (g);
    // Whole pixels: the layer is already at device resolution. An image is drawn with the
    // opacity of the colour last set: the layer's own, whatever was drawn before it.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImageTransformed (composite.isValid() ? composite : image, juce::AffineTransform::translation (-geometry.fraction)
                                                                         .scaled (1.0f / geometry.scale)
                                                                         .translated (geometry.area.getTopLeft()));
}
} // namespace views

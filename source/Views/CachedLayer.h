// Drawing that changes rarely, kept as an image in device pixels.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace views
{
// Where a point of a view falls between device pixels (0 <= x, y < 1), for a graphics
// context that maps the view's units to `scale` device pixels. A layer drawn with this
// offset and copied to a whole pixel lands exactly where drawing in place would have put it.
inline juce::Point<float> devicePixelFraction (const juce::Component& view, juce::Point<float> point, float scale)
{
    const auto* top = view.getTopLevelComponent();
    const auto origin = top->getLocalPoint (&view, point);
    const float viewToTop = top->getLocalPoint (&view, point + juce::Point<float> (1.0f, 0.0f)).x - origin.x;
    const float topToDevice = viewToTop > 0.0f ? scale / viewToTop : 1.0f;
    const auto device = origin * topToDevice;
    return { device.x - std::floor (device.x), device.y - std::floor (device.y) };
}
} // namespace views

// What a layer depends on, as up to 16 numbers, kept without allocating: a layer is asked
// for it every frame.
class LayerKey
{
public:
    LayerKey (std::initializer_list<float> initial) { append (initial); }

    void append (std::initializer_list<float> more)
    {
        jassert (count + more.size() <= values.size());
        for (const float v : more)
            if (count < values.size())
                values[count++] = v;
    }
    bool operator== (const LayerKey& o) const
    {
        return count == o.count && std::equal (values.begin(), values.begin() + (std::ptrdiff_t) count, o.values.begin());
    }
    bool operator!= (const LayerKey& o) const { return ! (*this == o); }

private:
    std::array<float, 16> values {};
    size_t count = 0;
};

// A view redrawn every frame for one small moving part keeps the rest here: drawn again
// only when what it depends on (the key: settings, size, the device scale) changes, and
// copied to the screen pixel for pixel otherwise.
class CachedLayer
{
public:
    // Draws the layer (in the view's coordinates) if `key` differs from the last one, then
    // puts it on `g` over `area` (also in the view's coordinates).
    void paint (const juce::Component& view, juce::Graphics& g, juce::Rectangle<float> area, const LayerKey& key,
                const std::function<void (juce::Graphics&)>& draw)
    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto fraction = views::devicePixelFraction (view, area.getTopLeft(), scale);
        auto fullKey = key;
        fullKey.append ({ scale, area.getX(), area.getY(), area.getWidth(), area.getHeight(), fraction.x, fraction.y });
        if (! image.isValid() || fullKey != drawnKey)
        {
            // One pixel more each way for the fraction the drawing is moved by.
            const int width = juce::roundToInt (area.getWidth() * scale) + 1, height = juce::roundToInt (area.getHeight() * scale) + 1;
            if (width <= 1 || height <= 1)
                return;
            if (image.getWidth() != width || image.getHeight() != height)
                image = juce::Image (juce::Image::ARGB, width, height, true);
            image.clear (image.getBounds());
            juce::Graphics layer (image);
            layer.addTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()).scaled (scale).translated (fraction));
            draw (layer);
            drawnKey = fullKey;
            findInkedRows();
            ++drawings;
        }
        // Only the rows that hold something are copied: a layer of a few lines over a wide
        // plot is mostly transparent.
        const auto toView = juce::AffineTransform::translation (-fraction).scaled (1.0f / scale).translated (area.getTopLeft());
        juce::Graphics::ScopedSaveState quality (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.setOpacity (1.0f); // not the opacity of the colour drawn with last
        for (const auto& rows : inkedRows)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (juce::Rectangle<int> (0, rows.getStart(), image.getWidth(), rows.getLength()).toFloat().transformedBy (toView).getSmallestIntegerContainer());
            g.drawImageTransformed (image, toView);
        }
    }

    int drawings = 0; // how many times it was drawn (tests look)

private:
    void findInkedRows()
    {
        inkedRows.clear();
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
        {
            bool inked = false;
            for (int x = 0; x < image.getWidth() && ! inked; ++x)
                inked = pixels.getPixelColour (x, y).getAlpha() != 0;
            if (! inked)
                continue;
            if (! inkedRows.empty() && inkedRows.back().getEnd() == y)
                inkedRows.back().setEnd (y + 1);
            else
                inkedRows.push_back ({ y, y + 1 });
        }
    }

    juce::Image image;
    LayerKey drawnKey {};
    std::vector<juce::Range<int>> inkedRows;
};

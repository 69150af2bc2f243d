// A scrolling plot's moving content, kept as an image that moves by whole pixels.
#pragma once

#include "Views/CachedLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// Drawing a scope's history whole every frame (hundreds of stroked, filled and glowing
// segments) costs the message thread more than everything else in the editor. The layer
// keeps that drawing in device pixels: when new columns arrive it moves the image by whole
// pixels and draws again only the strip the new columns touch, with the segments just
// before it so that joins and fills come out as in a whole drawing. The sub-pixel rest of
// each move is carried (never more than half a pixel), so the columns stay where a whole
// drawing would put them to within that.
class ScrollingLayer
{
public:
    struct Geometry
    {
        juce::Rectangle<float> area; // what the layer covers, in the view's coordinates
        float scale = 1.0f;          // device pixels per unit
        float firstX = 0.0f;         // where the oldest column is, in the view's coordinates
        float pitch = 1.0f;          // units from one column to the next
        int columns = 0;             // how many columns the history holds
        float reach = 0.0f;          // how far (units) a column's drawing reaches to either side
        juce::Point<float> fraction; // where the area's corner falls between device pixels
        bool operator== (const Geometry& o) const
        {
            return area == o.area && scale == o.scale && firstX == o.firstX && pitch == o.pitch && columns == o.columns
                   && reach == o.reach && fraction == o.fraction;
        }
    };
    // Draws the history from column `first` (0: the oldest) to the newest, in the view's
    // coordinates; the layer's graphics maps them to its pixels.
    using DrawColumns = std::function<void (juce::Graphics&, int first)>;

    // Brings the layer up to `columnTotal` columns pushed. Anything else that changes the
    // drawing (settings it depends on) goes in `contentKey`: a new key draws it whole.
    void update (const Geometry&, uint64_t columnTotal, uint64_t contentKey, const DrawColumns&);
    void paint (juce::Graphics&) const;

    // The next update draws the layer whole where it is now (keeping its sub-pixel rest).
    void invalidate() noexcept { wholeDrawingDue = true; }
    // Where the layer has its columns minus where they belong, in device pixels (|drift| <= 0.5).
    float getDrift() const noexcept { return drift; }
    // How many times the layer was drawn whole and in strips (tests look).
    int wholeDrawings = 0, stripDrawings = 0;

private:
    int moveBy (int newColumns);
    juce::AffineTransform viewToLayer() const;
    void drawWhole (const DrawColumns&);
    void drawStrip (int newColumns, const DrawColumns&);

    juce::Image image;
    Geometry geometry;
    uint64_t drawnTotal = 0, drawnKey = 0;
    float drift = 0.0f; // device pixels: where the layer has a column minus where it belongs
    bool wholeDrawingDue = false;
};

// A scrolling plot's moving content, kept as an image that moves by whole pixels.
#pragma once

#include "Views/CachedLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace views
{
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

    // What lies under the layer on the screen, when it is opaque there (the view's backdrop
    // and what is drawn on it under the history), drawn in the view's coordinates. `key`
    // changes whenever that drawing would.
    struct Underlay
    {
        uint64_t key = 0;
        std::function<void (juce::Graphics&)> draw;
    };

    // Brings the layer up to `columnTotal` columns pushed. Anything else that changes the
    // drawing (settings it depends on) goes in `contentKey`: a new key draws it whole.
    // With an underlay the layer also keeps itself composed over it (see below).
    void update (const Geometry&, uint64_t columnTotal, uint64_t contentKey, const DrawColumns&, const Underlay* = nullptr);
    // Puts the layer on `g`: composed and opaque when it has an underlay, so that nothing
    // needs painting under it; blended over what is there otherwise.
    void paint (juce::Graphics&) const;
    bool isComposed() const noexcept { return composite.isValid(); }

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
    // Returns the columns (of pixels) drawn again after the move by `shift`.
    juce::Range<int> drawStrip (int newColumns, int& shift, const DrawColumns&);

    // The composed copy. Copying the backdrop under the layer and blending the layer over it,
    // every frame, was a third of the scope's cost. The composed image moves with the layer;
    // the underlay is the same in every column of the plot's inside (rows of grid, lane and
    // well), so moved pixels stay right there. Columns where it differs (the edges, the
    // well's glare) are composed again every frame, with the strip the new columns touched.
    void updateComposite (const Underlay*, bool layerDrawnWhole, int shift, juce::Range<int> stripColumns);
    void drawUnderlay (const Underlay&);
    void compose (juce::Range<int> columns);
    juce::Image under, composite;
    uint64_t underKey = 0;
    Geometry underGeometry;
    juce::Range<int> sameUnderColumns; // where every column of the underlay is the same

    juce::Image image;
    Geometry geometry;
    uint64_t drawnTotal = 0, drawnKey = 0;
    float drift = 0.0f; // device pixels: where the layer has a column minus where it belongs
    bool wholeDrawingDue = false;
};
} // namespace views

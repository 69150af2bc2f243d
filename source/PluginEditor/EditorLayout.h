// Where everything sits on the editor's 1000 x 640 canvas: panels, views, controls and the
// captions engraved over them. The editor places its controls, the header its keys and the
// canvas paints its panels and captions from these names alone.
#pragma once

#include "QuorvaneEngine/ClipCurveList.h"

#include <juce_graphics/juce_graphics.h>

namespace editor::layout
{
struct Box
{
    int x, y, w, h;

    juce::Rectangle<int> toInt() const { return { x, y, w, h }; }
    juce::Rectangle<float> toFloat() const { return toInt().toFloat(); }
    int bottom() const { return y + h; }
};

inline constexpr int canvasWidth = 1000, canvasHeight = 640;

// Bars
inline constexpr Box headerBar { 0, 0, 1000, 48 };
inline constexpr Box meterBar { 0, 602, 1000, 38 };

// Header keys, left to right
inline constexpr Box undoKey { 200, 9, 34, 30 };
inline constexpr Box redoKey { 236, 9, 34, 30 };
inline constexpr Box prevKey { 340, 9, 32, 30 };
inline constexpr Box presetKey { 374, 9, 252, 30 };
inline constexpr Box nextKey { 628, 9, 32, 30 };
inline constexpr Box sizeKey { 666, 9, 56, 30 };
inline constexpr Box slotKey { 728, 9, 70, 30 };
inline constexpr Box copyKey { 800, 9, 70, 30 };
inline constexpr Box bypassToggle { 900, 9, 88, 30 };

// The screen: one panel, the well sunk into it, and the three views in the well
inline constexpr Box screenPanel { 6, 52, 988, 250 };
inline constexpr Box screenWell { 18, 64, 964, 226 };
inline constexpr Box liveViews { 23, 69, 954, 216 }; // what the bypass veil greys
inline constexpr Box curveView { 23, 69, 210, 216 };
inline constexpr Box scope { 233, 69, 584, 216 };
inline constexpr Box reductionColumn { 817, 69, 160, 216 };

// The module panels under the screen, left to right; each has its caption and an engraved
// rule under it.
inline constexpr Box curvePanel { 6, 306, 150, 292 };
inline constexpr Box drivePanel { 160, 306, 330, 292 };
inline constexpr Box shapePanel { 494, 306, 236, 292 };
inline constexpr Box outputPanel { 734, 306, 120, 292 };
inline constexpr Box qualityPanel { 858, 306, 136, 292 };
inline constexpr Box modulePanels[] = { curvePanel, drivePanel, shapePanel, outputPanel, qualityPanel };
inline constexpr int panelInset = 12, ruleY = 342;

// Controls
// One key per curve, spread down the curve panel at most curveKeyPitch apart.
inline constexpr Box firstCurveKey { 18, 352, 126, 36 };
inline constexpr int curveKeyPitch = 45, curveKeysBottom = 590, curveKeyGap = 4;
constexpr Box curveKey (int index)
{
    const int keys = quorvane::clipCurveCount;
    const int room = (curveKeysBottom - firstCurveKey.y - firstCurveKey.h) / (keys > 1 ? keys - 1 : 1);
    const int pitch = room < curveKeyPitch ? room : curveKeyPitch;
    const int height = pitch - curveKeyGap < firstCurveKey.h ? pitch - curveKeyGap : firstCurveKey.h;
    return { firstCurveKey.x, firstCurveKey.y + pitch * index, firstCurveKey.w, height };
}
inline constexpr Box driveKnob { 172, 346, 228, 248 };
inline constexpr Box inputKnob { 412, 416, 68, 96 };
inline constexpr Box softToggle { 598, 312, 122, 26 };
inline constexpr Box kneeKnob { 500, 388, 106, 150 };
inline constexpr Box thresholdKnob { 618, 388, 106, 150 };
inline constexpr Box mixKnob { 760, 364, 68, 92 };
inline constexpr Box ceilingKnob { 760, 480, 68, 92 };
// Quality: the rate keys, the render rate, the switches that shape the sound, the latency
// they add up to; then the two ways of listening.
inline constexpr Box osKeys[] = { { 870, 363, 53, 24 }, { 929, 363, 53, 24 }, { 870, 390, 53, 24 }, { 929, 390, 53, 24 } };
inline constexpr Box renderKey { 870, 417, 112, 22 };
inline constexpr Box aaToggle { 870, 443, 112, 22 };
inline constexpr Box tpToggle { 870, 468, 112, 22 };
inline constexpr Box dcToggle { 870, 493, 112, 22 };
inline constexpr Box latencyReadout { 868, 532, 116, 15 };
inline constexpr Box matchKey { 870, 567, 53, 24 };
inline constexpr Box deltaKey { 929, 567, 53, 24 };

// Captions engraved on the panels (a knob's caption is in its control's row)
struct Caption
{
    const char* text;
    Box area;
    float height;
    bool centred; // else left-aligned
    bool faint;   // a sub-heading within a panel
};
inline constexpr Caption captions[] = {
    { "CURVE", { 20, 318, 122, 16 }, 13.5f, false, false },
    { "DRIVE", { 174, 318, 302, 16 }, 13.5f, false, false },
    { "SHAPE", { 508, 318, 208, 16 }, 13.5f, false, false },
    { "OUTPUT", { 748, 318, 92, 16 }, 13.5f, false, false },
    { "QUALITY", { 872, 318, 108, 16 }, 13.5f, false, false },
    { "OVERSAMPLING", { 868, 344, 122, 18 }, 12.5f, false, true },
    { "LATENCY", { 868, 516, 122, 18 }, 12.5f, false, true },
    { "LISTEN", { 868, 548, 122, 18 }, 12.5f, false, true },
};
} // namespace editor::layout

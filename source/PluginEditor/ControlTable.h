// Every control on the canvas that sets a parameter, one row each: what it sets, what kind
// of widget it is, where it sits, what its tooltip says, where Tab reaches it and how it is
// drawn. ParameterControls builds, places, attaches, titles and orders them from these rows
// alone: a new control is a new row (and its parameter's row in the parameter table).
#pragma once

#include "GlassUI/Glass.h"
#include "ParameterModel/ParameterTable.h"
#include "PluginEditor/EditorLayout.h"

// Figures a tooltip states that the README states too, word for word (a test holds them
// together).
#define QUORVANE_ANTI_ALIAS_FIGURE "16 to 30 dB at every live rate (Off to 8x)"
#define QUORVANE_RENDER_LATENCY_FIGURE                                                                                    \
    "While it is 16x or 32x, playback runs at the render rate's latency, so the host compensates the same in both and an " \
    "export lines up with playback"

namespace editor::quoted_figures
{
inline constexpr const char* antiAliasing = QUORVANE_ANTI_ALIAS_FIGURE;
inline constexpr const char* renderLatency = QUORVANE_RENDER_LATENCY_FIGURE;
} // namespace editor::quoted_figures

namespace editor::control_table
{
enum class Widget
{
    knob,      // a rotary knob over its value field
    switchKey, // a lit switch beside its caption
    toggleKey, // a key that stays down while on
    keyRow,    // one key per choice, behind a hidden choice box
    menuKey    // one key that offers the choices as a menu, behind a hidden choice box
};

struct KnobStyle
{
    int ticks = 0;
    bool bipolar = false;
    float valueFont = 15.0f;
    int fieldWidth = 84, fieldHeight = 22;
};

// What a key row's key shows beyond its choice's name: its tag and tooltip, if its own.
struct KeyText
{
    const char* tag;
    const char* tooltip;
};

struct Control
{
    quorvane::Param parameter;
    Widget widget;
    layout::Box box;
    // A switch's or key's caption; a menu key's caption goes before its choice.
    const char* caption;
    // The first words, up to " - ", name the control for screen readers.
    const char* tooltip;
    // Tab reaches controls in rank order, after the header's keys.
    int focusRank;
    KnobStyle knob = {};
    // The caption engraved over a knob on the canvas.
    layout::Caption label = {};
    // A key row's keys: where each sits and, if they differ, what each says.
    layout::Box (*keyBox) (int index) = nullptr;
    KeyText (*keyText) (int index) = nullptr;
    // A component ID the look draws the control differently by.
    const juce::String* role = nullptr;
    // A menu key's menu heading.
    const char* menuHeading = "";
};

constexpr layout::Box osKey (int index) { return layout::osKeys[index]; }
constexpr KeyText curveKeyText (int index)
{
    return { quorvane::curveTexts[(std::size_t) index].tag, quorvane::curveTexts[(std::size_t) index].tooltip };
}

using quorvane::Param;
using W = Widget;
namespace L = layout;

inline constexpr Control controls[] = {
    { Param::bypass, W::switchKey, L::bypassToggle, "BYPASS", "Bypass - latency-compensated, click-free comparison with the dry signal", 0,
      {}, {}, nullptr, nullptr, &glass::role::bypassSwitch },
    { Param::curve, W::keyRow, {}, "", "", 10, {}, {}, L::curveKey, curveKeyText },
    { Param::drive, W::knob, L::driveKnob, "",
      "Drive - gain into the clipper. Drag up/down, Shift = fine, double-click = reset, click the value to type", 20,
      { 25, false, 24.0f, 140, 34 } },
    { Param::inputGain, W::knob, L::inputKnob, "", "Input - trim before the clipper", 21, { 0, true, 15.0f, 84, 22 },
      { "INPUT", { 404, 395, 86, 18 }, 13.0f, true, false } },
    { Param::softMode, W::switchKey, L::softToggle, "SOFT MODE",
      "Soft Mode - Threshold works like Tonebench Studio Velour Soft Clipper: clipping starts earlier and softer, peaks "
      "glide up to the ceiling, no hard cut and no crunch. Knee is not used in this mode",
      30 },
    { Param::knee, W::knob, L::kneeKnob, "", "Knee - where soft clipping starts: higher = softer and earlier", 31,
      { 11, false, 16.5f, 104, 24 }, { "KNEE", { 494, 368, 118, 18 }, 13.5f, true, false } },
    { Param::threshold, W::knob, L::thresholdKnob, "",
      "Threshold - lowers the clipping point without lowering the level of everything below it. In SOFT MODE: where soft "
      "clipping starts, as in Tonebench Studio - peaks glide up to the ceiling, no crunch",
      32, { 11, false, 16.5f, 104, 24 }, { "THRESHOLD", { 612, 368, 118, 18 }, 13.5f, true, false } },
    { Param::mix, W::knob, L::mixKnob, "", "Mix - clipped vs dry signal, time-aligned", 40, {},
      { "MIX", { 734, 347, 120, 18 }, 13.0f, true, false } },
    { Param::ceiling, W::knob, L::ceilingKnob, "",
      "Ceiling - output level and absolute peak limit, nothing passes above it. Also draggable as the CEIL line in SIGNAL", 41,
      {}, { "CEILING", { 734, 463, 120, 18 }, 13.0f, true, false } },
    { Param::osFactor, W::keyRow, {}, "",
      "Oversampling - less aliasing, more latency and CPU. Off sounds like Velour Soft Clipper", 50, {}, {}, osKey },
    { Param::osRender, W::menuKey, L::renderKey, "RENDER",
      "Render Oversampling - the rate used while the host exports offline: Live (the playback rate), 16x or 32x. "
      QUORVANE_RENDER_LATENCY_FIGURE,
      51, {}, {}, nullptr, nullptr, nullptr, "While rendering offline" },
    { Param::antiAlias, W::switchKey, L::aaToggle, "ANTI-ALIAS",
      "Anti-alias - takes the aliasing the curve leaves down by " QUORVANE_ANTI_ALIAS_FIGURE
      "; clean audio passes untouched, one sample later",
      52 },
    { Param::truePeak, W::switchKey, L::tpToggle, "TRUE PEAK", "True Peak - keeps inter-sample peaks under the ceiling", 53,
      {}, {}, nullptr, nullptr, &glass::role::truePeakSwitch },
    { Param::dcFilter, W::switchKey, L::dcToggle, "DC FILTER", "DC Filter - removes DC offset (5 Hz high-pass)", 54 },
    { Param::match, W::toggleKey, L::matchKey, "MATCH",
      "Match - plays the processed output at the input's loudness, to compare character, not level (a monitoring aid: "
      "the output is scaled until you switch it off)",
      60 },
    { Param::delta, W::toggleKey, L::deltaKey, "DELTA",
      "Delta - plays what the clipper adds and removes: the output minus the dry signal", 61 },
};

// The row of a parameter's control, if it has one.
constexpr const Control* controlFor (Param p)
{
    for (const auto& c : controls)
        if (c.parameter == p)
            return &c;
    return nullptr;
}
} // namespace editor::control_table

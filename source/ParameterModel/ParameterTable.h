// Every parameter, declared once: its ID, name, range, default, how it is shown and typed,
// and whether it shapes the sound. The layout, the reader, the presets, the slots and undo,
// the editor's attachments and the renderer's --set all work from this table.
#pragma once

#include "QuorvaneEngine/ClipperSettings.h"

#include <array>
#include <cstddef>
#include <type_traits>

namespace quorvane
{
// The curve parameter's choices are the curves, in their declared order.
inline constexpr float lastCurve = (float) (clipCurveCount - 1);

// Where a row's value lands in the engine's settings, and the row's default. A row that
// sets a field takes its default from the engine's default settings, so the two cannot
// disagree; effectiveSettings copies it there (a toggle as on or off, a choice as its index).
struct SettingSlot
{
    void (*store) (ClipperSettings&, float plain) noexcept;
    float defaultValue;
};

template <typename Field>
void storePlain (Field& field, float plain) noexcept
{
    if constexpr (std::is_same_v<Field, bool>)
        field = plain > 0.5f;
    else if constexpr (std::is_same_v<Field, float>)
        field = plain;
    else
        field = static_cast<Field> ((int) plain);
}

template <auto field>
inline constexpr SettingSlot into { [] (ClipperSettings& s, float plain) noexcept { storePlain (s.*field, plain); },
                                    (float) (defaultSettings.*field) };

// A row the settings read through a rule of their own (Soft Mode reshapes knee and threshold).
constexpr SettingSlot byRule (float defaultValue) noexcept { return { nullptr, defaultValue }; }

enum class ParameterKind
{
    decibels, // shown "x.x dB"
    fraction, // 0..1, shown as a percentage
    choice,   // an index into its choice list
    toggle    // 0 or 1
};

enum class ParameterRole
{
    sound,     // shapes the sound: part of presets, A/B slots and undo
    monitoring // changes what the user hears, not the sound made: saved with the host state only
};

// One row per parameter, in host order. Hosts store automation against the IDs and the
// order: never rename a row, never reorder them, new rows only ever go at the end.
// Columns: ID, name, kind, min, max, step, setting (and so default), choices ("|" between them), ID version
// (hosts see it), role, what it does (the renderer's help).
#define QUORVANE_PARAMETERS(row)                                                                                       \
    row (inputGain, "Input Gain", decibels, -24.0f, 24.0f, 0.01f, into<&S::inputGainDb>, "", 1, sound, "trim before the clipper")        \
    row (drive, "Drive", decibels, 0.0f, 24.0f, 0.01f, into<&S::driveDb>, "", 1, sound, "gain into the clip curve")                   \
    row (knee, "Knee", fraction, 0.1f, 1.0f, 0.001f, into<&S::knee>, "", 1, sound, "how far below the clip point the curve bends") \
    row (curve, "Curve", choice, 0.0f, lastCurve, 1.0f, into<&S::curve>, clipCurveChoices.data(), 1, sound, "the clip curve")    \
    row (ceiling, "Ceiling", decibels, -12.0f, 0.0f, 0.01f, into<&S::ceilingDb>, "", 1, sound, "the level the output never passes")    \
    row (mix, "Mix", fraction, 0.0f, 1.0f, 0.001f, into<&S::mix>, "", 1, sound, "clipped against dry, time-aligned")             \
    row (threshold, "Threshold", decibels, -24.0f, 0.0f, 0.01f, into<&S::thresholdDb>, "", 1, sound,                                     \
         "clip point under the ceiling (Soft Mode: knee start)")                                           \
    row (softMode, "Soft Mode", toggle, 0.0f, 1.0f, 1.0f, byRule (0.0f), "", 1, sound, "the threshold sets the knee")            \
    row (dcFilter, "DC Filter", toggle, 0.0f, 1.0f, 1.0f, into<&S::dcFilter>, "", 1, sound, "removes the offset asymmetric curves add") \
    row (truePeak, "True Peak", toggle, 0.0f, 1.0f, 1.0f, into<&S::truePeak>, "", 1, sound, "the limiter holds peaks between samples")  \
    row (bypass, "Bypass", toggle, 0.0f, 1.0f, 1.0f, into<&S::bypass>, "", 1, monitoring, "the input, latency-aligned")             \
    row (osFactor, "Oversampling", choice, 0.0f, 3.0f, 1.0f, into<&S::oversampling>, "Off|2x|4x|8x", 1, sound, "the clip stage's rate")   \
    row (match, "Match", toggle, 0.0f, 1.0f, 1.0f, into<&S::match>, "", 2, monitoring, "plays at the input's loudness")            \
    row (delta, "Delta", toggle, 0.0f, 1.0f, 1.0f, into<&S::delta>, "", 2, monitoring, "what the clipper adds and removes")        \
    row (antiAlias, "Anti-alias", toggle, 0.0f, 1.0f, 1.0f, into<&S::antiAlias>, "", 3, sound,                                          \
         "anti-derivative anti-aliasing of the curve (one sample of latency)")                                        \
    row (osRender, "Render Oversampling", choice, 0.0f, 2.0f, 1.0f, into<&S::renderOversampling>, "Live|16x|32x", 3, sound,                     \
         "the clip stage's rate while rendering offline (playback keeps its latency)")

// A parameter's position in host order, checked at compile time wherever it is used.
enum class Param : std::size_t
{
#define QUORVANE_PARAMETER_ENUM(id, ...) id,
    QUORVANE_PARAMETERS (QUORVANE_PARAMETER_ENUM)
#undef QUORVANE_PARAMETER_ENUM
};

struct ParameterInfo
{
    Param index;
    const char* id;
    const char* name;
    ParameterKind kind;
    float min, max, step, defaultValue;
    void (*storeSetting) (ClipperSettings&, float plain) noexcept; // none: read by a rule
    const char* choices;
    int version;
    ParameterRole role;
    const char* help;

    constexpr bool shapesSound() const noexcept { return role == ParameterRole::sound; }
};

namespace table_rows
{
using S = ClipperSettings; // the rows' settings fields, in short
inline constexpr std::array all {
#define QUORVANE_PARAMETER_INFO(id, name, kind, min, max, step, setting, choices, version, role, help)                       \
    ParameterInfo { Param::id,  #id,                   name,    ParameterKind::kind, min, max, step, (setting).defaultValue,    \
                    (setting).store, choices, version, ParameterRole::role, help },
    QUORVANE_PARAMETERS (QUORVANE_PARAMETER_INFO)
#undef QUORVANE_PARAMETER_INFO
};
} // namespace table_rows
inline constexpr const auto& parameterTable = table_rows::all;

inline constexpr std::size_t parameterCount = parameterTable.size();

constexpr std::size_t indexOf (Param p) noexcept { return static_cast<std::size_t> (p); }
constexpr const ParameterInfo& infoOf (Param p) noexcept { return parameterTable[indexOf (p)]; }

// Parameter IDs as text, for the host-facing APIs that take one.
namespace param
{
#define QUORVANE_PARAMETER_ID(id, ...) inline constexpr const char* id = #id;
QUORVANE_PARAMETERS (QUORVANE_PARAMETER_ID)
#undef QUORVANE_PARAMETER_ID

inline constexpr auto all = []
{
    std::array<const char*, parameterCount> ids {};
    for (std::size_t k = 0; k < parameterCount; ++k)
        ids[k] = parameterTable[k].id;
    return ids;
}();
} // namespace param

namespace detail
{
constexpr int choiceCount (const char* choices) noexcept
{
    int count = 1;
    for (const char* c = choices; *c != '\0'; ++c)
        count += *c == '|' ? 1 : 0;
    return count;
}

constexpr bool rowIsConsistent (const ParameterInfo& p) noexcept
{
    const bool numeric = p.kind == ParameterKind::decibels || p.kind == ParameterKind::fraction;
    const bool hasChoices = p.choices[0] != '\0';
    if (! (p.min < p.max && p.defaultValue >= p.min && p.defaultValue <= p.max && p.step > 0.0f))
        return false;
    if (numeric)
        return ! hasChoices;
    if (p.kind == ParameterKind::toggle)
        return ! hasChoices && p.min == 0.0f && p.max == 1.0f;
    return hasChoices && p.min == 0.0f && p.max == (float) (choiceCount (p.choices) - 1);
}

constexpr bool tableIsConsistent() noexcept
{
    for (std::size_t k = 0; k < parameterCount; ++k)
        if (indexOf (parameterTable[k].index) != k || ! rowIsConsistent (parameterTable[k]))
            return false;
    return true;
}
} // namespace detail

static_assert (detail::tableIsConsistent(), "a parameter row's range, default or choices do not fit its kind");
} // namespace quorvane

// The parameter model: IDs, the host-visible layout, and the rule that turns parameter
// values into the settings the engine, the views and the renderer use.
#pragma once

#include "QuorvaneEngine/ClipperSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstring>

namespace quorvane
{
// Parameter IDs. Hosts store automation against them: never rename one.
namespace param
{
inline constexpr const char* inputGain = "inputGain";
inline constexpr const char* drive = "drive";
inline constexpr const char* knee = "knee";
inline constexpr const char* curve = "curve";
inline constexpr const char* ceiling = "ceiling";
inline constexpr const char* mix = "mix";
inline constexpr const char* threshold = "threshold";
inline constexpr const char* softMode = "softMode";
inline constexpr const char* dcFilter = "dcFilter";
inline constexpr const char* truePeak = "truePeak";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* osFactor = "osFactor";
inline constexpr const char* match = "match";
inline constexpr const char* delta = "delta";

// Host order. New parameters only ever go at the end.
inline constexpr std::array<const char*, 14> all { inputGain, drive, knee, curve, ceiling, mix,
                                                   threshold, softMode, dcFilter, truePeak, bypass, osFactor,
                                                   match, delta };

// The monitoring switches change what the user hears, not the sound being made: they are
// saved with the host state but are no part of presets, A/B slots or undo.
inline bool isMonitoring (const juce::String& id)
{
    return id == bypass || id == match || id == delta;
}
} // namespace param

// How a continuous parameter's values are shown and typed.
enum class Unit
{
    decibels,
    fraction, // shown as a percentage
    none      // choices and switches
};
Unit unitOf (const juce::String& id);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Every parameter's plain value (dB, 0..1, choice index, 0/1), as the host sets them.
struct ParameterValues
{
    float inputGainDb = 0.0f;
    float driveDb = 2.0f;
    float knee = 0.218f;
    int curve = 0;
    float ceilingDb = 0.0f;
    float mix = 1.0f;
    float thresholdDb = 0.0f;
    bool softMode = false;
    bool dcFilter = true;
    bool truePeak = true;
    bool bypass = false;
    int osMode = 0;
    bool match = false;
    bool delta = false;
};

// The one rule from parameters to effective settings. In Soft Mode the threshold does not
// move the clip point: it sets the knee, so the curve starts bending that far below 0 dB.
ClipperSettings effectiveSettings (const ParameterValues&) noexcept;

// The knee Soft Mode derives from the threshold: the distance from the threshold's level
// to full scale, at least 0.1.
float softModeKnee (float thresholdDb) noexcept;

// Where the knee begins, as a fraction of the clip point (the curve is straight below it).
float kneeStartGain (float knee) noexcept;

// The level the output is held under: ceiling x threshold (linear).
float clipLevelGain (float thresholdDb, float ceilingDb) noexcept;

// The oversampling mode (0..3) for any raw "osFactor" value.
int oversamplingModeOf (float rawValue) noexcept;

// Read access to the parameters' present plain values: lock-free and allocation-free once
// constructed, so the audio thread and the displays use the same reader. Whatever a host
// writes, what it reads is finite and within the parameter's range: a NaN keeps the last
// value read before it.
class ParameterReader
{
public:
    explicit ParameterReader (const juce::AudioProcessorValueTreeState&);

    // What the host last set, unchecked (a NaN included); id must be one of param::all.
    const std::atomic<float>& value (const char* id) const noexcept { return *raw[indexOf (id)]; }
    // The value in effect; id must be one of param::all.
    float get (const char* id) const noexcept { return guarded (indexOf (id)); }

    ParameterValues values() const noexcept;

    // One parameter's value in effect, for a display that reads it on every frame.
    class Handle
    {
    public:
        float load() const noexcept { return reader->guarded (index); }

    private:
        friend class ParameterReader;
        Handle (const ParameterReader& r, size_t i) noexcept : reader (&r), index (i) {}
        const ParameterReader* reader;
        size_t index;
    };
    Handle handle (const char* id) const noexcept { return { *this, indexOf (id) }; }

private:
    static size_t indexOf (const char* id) noexcept;
    float guarded (size_t index) const noexcept;

    std::array<const std::atomic<float>*, param::all.size()> raw {};
    std::array<juce::Range<float>, param::all.size()> ranges {};
    // Written by whichever thread reads; any of the racing values is one the host set.
    mutable std::array<std::atomic<float>, param::all.size()> lastGood {};
};
} // namespace quorvane

// The parameter model: IDs, the host-visible layout, and the rule that turns parameter
// values into the settings the engine, the views and the renderer use.
#pragma once

#include "ParameterModel/ParameterTable.h"
#include "SessionHistory/SettingsHistory.h"
#include "QuorvaneEngine/ClipperSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

namespace quorvane
{
// The row of the parameter with this ID, or nullptr for an ID that is none of ours.
const ParameterInfo* findParameter (const juce::String& id) noexcept;

// Whether the parameter with this ID only changes what the user hears (bypass, match, delta):
// saved with the host state but no part of presets, A/B slots or undo.
bool isMonitoring (const juce::String& id) noexcept;

// What a host state or preset saved before a parameter existed means by not naming it: the
// value that plays as the build that saved it played (anti-aliasing off; any other sound
// parameter added since the first version, its default). Parameters without one take their
// default when a save lacks them, and a slot without one is damaged.
std::optional<float> valueWhenAbsent (const ParameterInfo&) noexcept;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// A choice parameter's texts, in index order.
juce::StringArray choicesOf (const ParameterInfo&);

// Visits the parameters that shape the sound (those in presets, slots and undo), in host order.
template <typename Fn>
void forEachSoundParameter (const juce::AudioProcessorValueTreeState& state, Fn&& fn)
{
    for (const auto& info : parameterTable)
        if (info.shapesSound())
            fn (*state.getParameter (info.id));
}

// Their normalised values, in host order.
Snapshot captureSnapshot (const juce::AudioProcessorValueTreeState&);
// Sets each one that differs from the snapshot, each as a gesture of its own, so a host
// records the change; a short snapshot leaves the rest as they are.
void applySnapshot (const juce::AudioProcessorValueTreeState&, const Snapshot&);

// Every parameter's plain value (dB, 0..1, choice index, 0/1), as the host sets them;
// each starts at its default.
struct ParameterValues
{
    std::array<float, parameterCount> plain = defaults();

    float operator[] (Param p) const noexcept { return plain[indexOf (p)]; }
    float& operator[] (Param p) noexcept { return plain[indexOf (p)]; }
    bool isOn (Param p) const noexcept { return (*this)[p] > 0.5f; }
    // The choice index, held within the parameter's choices.
    int choice (Param p) const noexcept;

    static constexpr std::array<float, parameterCount> defaults() noexcept
    {
        std::array<float, parameterCount> values {};
        for (std::size_t k = 0; k < parameterCount; ++k)
            values[k] = parameterTable[k].defaultValue;
        return values;
    }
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

    // What the host last set, unchecked (a NaN included).
    const std::atomic<float>& value (Param p) const noexcept { return *raw[indexOf (p)]; }
    // The value in effect.
    float get (Param p) const noexcept { return guarded (indexOf (p)); }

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
    Handle handle (Param p) const noexcept { return { *this, indexOf (p) }; }

private:
    float guarded (size_t index) const noexcept;

    std::array<const std::atomic<float>*, parameterCount> raw {};
    std::array<juce::Range<float>, parameterCount> ranges {};
    // Written by whichever thread reads; any of the racing values is one the host set.
    mutable std::array<std::atomic<float>, parameterCount> lastGood {};
};
} // namespace quorvane

// The parameter layout built from the table, snapshots of the sound, the reader, and the rule
// from parameter values to engine settings.
#include "ParameterModel/Parameters.h"
#include "ParameterText/NumberText.h"
#include "ParameterModel/ValueText.h"

namespace quorvane
{
namespace
{
juce::String displayText (ParameterKind kind, float value)
{
    return kind == ParameterKind::decibels ? number_text::fixed (value, 1) + " dB" : juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

// Typed text goes through the one strict reader; text it refuses leaves the value as it is
// (the parameter answers with its present value, so nothing moves and nothing is recorded).
std::unique_ptr<juce::RangedAudioParameter> floatParameter (const ParameterInfo& info)
{
    // The text reader needs the parameter, but the attributes holding it must exist before the
    // parameter does. This shared holder bridges the gap: it is null until filled in after
    // construction, so no text may be read before then. It holds a plain pointer, so the parameter
    // does not own itself.
    auto self = std::make_shared<juce::AudioParameterFloat*> (nullptr);
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction ([kind = info.kind] (float value, int) { return displayText (kind, value); })
                                .withValueFromStringFunction ([self] (const juce::String& text)
                                                              {
                                                                  const auto reading = value_text::read (**self, text);
                                                                  return reading.ok ? reading.plain : (*self)->get();
                                                              });
    auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { info.id, info.version }, info.name,
                                                                  juce::NormalisableRange<float> (info.min, info.max, info.step, 1.0f),
                                                                  info.defaultValue, attributes);
    *self = parameter.get();
    return parameter;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterInfo& info)
{
    const juce::ParameterID id { info.id, info.version };
    switch (info.kind)
    {
        case ParameterKind::choice:
            return std::make_unique<juce::AudioParameterChoice> (id, info.name, choicesOf (info), (int) info.defaultValue);
        case ParameterKind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, info.name, info.defaultValue > 0.5f);
        case ParameterKind::decibels:
        case ParameterKind::fraction:
            break;
    }
    // Both numeric kinds leave the switch for this one path; with no default label there, a
    // compiler can warn when a new kind is left out.
    return floatParameter (info);
}
} // namespace

// The result points into the constant table, so it stays valid for the whole run; an unknown ID
// gives null, which callers must check.
const ParameterInfo* findParameter (const juce::String& id) noexcept
{
    for (const auto& info : parameterTable)
        if (id == info.id)
            return &info;
    return nullptr;
}

// A sound parameter from the first version is in every save: a save without it is damaged.
// One added since plays as before at its default, except anti-aliasing, which came in on.
std::optional<float> valueWhenAbsent (const ParameterInfo& info) noexcept
{
    // With the present table only antiAlias and osRender get past this test: match and delta are
    // newer than version 1 too, but they are monitoring rows.
    if (! info.shapesSound() || info.version == 1)
        return std::nullopt;
    return info.index == Param::antiAlias ? 0.0f : info.defaultValue;
}

bool isMonitoring (const juce::String& id) noexcept
{
    const auto* info = findParameter (id);
    // An unknown ID also answers false, so false alone does not prove that an ID names a sound
    // parameter.
    return info != nullptr && ! info->shapesSound();
}

juce::StringArray choicesOf (const ParameterInfo& info)
{
    return juce::StringArray::fromTokens (info.choices, "|", "");
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& info : parameterTable)
        layout.add (makeParameter (info));
    return layout;
}

// Values are stored normalised and without IDs, so a snapshot only makes sense when read back in
// the same walking order, as applySnapshot does.
Snapshot captureSnapshot (const juce::AudioProcessorValueTreeState& state)
{
    Snapshot snapshot;
    snapshot.reserve (parameterCount);
    forEachSoundParameter (state, [&] (juce::RangedAudioParameter& p) { snapshot.push_back (p.getValue()); });
    return snapshot;
}

void applySnapshot (const juce::AudioProcessorValueTreeState& state, const Snapshot& snapshot)
{
    size_t k = 0;
    forEachSoundParameter (state, [&] (juce::RangedAudioParameter& p)
                           {
                               // A snapshot shorter than the walk leaves the remaining parameters
                               // as they are.
                               if (k >= snapshot.size())
                                   return;
                               const float value = snapshot[k++];
                               // The index has already moved on, so skipping an unchanged
                               // parameter keeps the rest aligned and sends the host no empty
                               // gesture.
                               if (value == p.getValue())
                                   return;
                               p.beginChangeGesture();
                               p.setValueNotifyingHost (value);
                               p.endChangeGesture();
                           });
}

int ParameterValues::choice (Param p) const noexcept
{
    const auto& info = infoOf (p);
    // Rounds before limiting to the row's range: 1.6 becomes index 2, and 3.4 on a 0..3 row
    // becomes 3.
    return juce::jlimit ((int) info.min, (int) info.max, juce::roundToInt ((*this)[p]));
}

//==============================================================================
float softModeKnee (float thresholdDb) noexcept
{
    // A lower threshold gives a wider knee: -6 dB is a gain of about 0.50, so the knee is about
    // 0.50. Above roughly -0.9 dB the result stays at 0.1, the Knee row's own minimum.
    return std::max (0.1f, juce::jlimit (0.001f, 1.0f, 1.0f - decibelsToGain (thresholdDb)));
}

float kneeStartGain (float knee) noexcept
{
    // A knee of 0.25 starts bending at 0.75. The start never goes above 0.999, even for a knee of
    // 0, and a knee of 1 or more starts at 0.
    return knee < 0.001f ? 0.999f : 1.0f - std::min (1.0f, knee);
}

float clipLevelGain (float thresholdDb, float ceilingDb) noexcept
{
    // Multiplying gains adds decibels: ceiling -1 and threshold -6 clip at -7 dB, about 0.45. A
    // threshold above 0 counts as 0, so the clip level cannot rise over the ceiling.
    return decibelsToGain (ceilingDb) * decibelsToGain (std::min (thresholdDb, 0.0f));
}

int oversamplingModeOf (float rawValue) noexcept
{
    return juce::jlimit (0, 3, juce::roundToInt (rawValue));
}

// A value as the settings take it: a toggle on or off, a choice as an index within its list.
float settingValue (const ParameterValues& v, const ParameterInfo& info) noexcept
{
    switch (info.kind)
    {
        case ParameterKind::toggle: return v.isOn (info.index) ? 1.0f : 0.0f;
        case ParameterKind::choice: return (float) v.choice (info.index);
        case ParameterKind::decibels:
        case ParameterKind::fraction: break;
    }
    return v[info.index];
}

ClipperSettings effectiveSettings (const ParameterValues& v) noexcept
{
    ClipperSettings s;
    // Rows made by byRule have no store function and are passed over here; softMode is the one
    // such row.
    for (const auto& info : parameterTable)
        if (info.storeSetting != nullptr)
            info.storeSetting (s, settingValue (v, info));
    // Soft Mode: the threshold sets the knee, and the clip point stays at the ceiling.
    if (v.isOn (Param::softMode))
    {
        // Must follow the loop, which has just stored the plain knee and threshold that these
        // lines replace. A threshold of -12 dB gives a knee of about 0.75, and the 0 dB then
        // leaves clipLevelGain with the ceiling alone.
        s.knee = softModeKnee (v[Param::threshold]);
        s.thresholdDb = 0.0f;
    }
    return s;
}

//==============================================================================
ParameterReader::ParameterReader (const juce::AudioProcessorValueTreeState& state)
{
    // Looks up every pointer once, so later reads need no search by ID. The state must hold every
    // ID in the table and outlive this reader.
    for (size_t k = 0; k < raw.size(); ++k)
    {
        raw[k] = state.getRawParameterValue (param::all[k]);
        const auto& range = state.getParameter (param::all[k])->getNormalisableRange();
        ranges[k] = { range.start, range.end };
        lastGood[k].store (ranges[k].clipValue (raw[k]->load()));
    }
}

float ParameterReader::guarded (size_t k) const noexcept
{
    const float v = raw[k]->load (std::memory_order_relaxed);
    // Tested before clipping, because a NaN compares false with both limits and could slip through
    // them. The last finite value stands in for it.
    if (! std::isfinite (v))
        return lastGood[k].load (std::memory_order_relaxed);

    const float inRange = ranges[k].clipValue (v);
    lastGood[k].store (inRange, std::memory_order_relaxed);
    return inRange;
}

// Each value is loaded on its own, so a change made during the loop can show in some values and
// not yet in others.
ParameterValues ParameterReader::values() const noexcept
{
    ParameterValues v;
    for (size_t k = 0; k < parameterCount; ++k)
        v.plain[k] = guarded (k);
    return v;
}
} // namespace quorvane

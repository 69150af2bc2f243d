// The parameter layout and the rule from parameter values to engine settings.
#include "PluginProcessor/Parameters.h"
#include "PluginProcessor/ValueText.h"

namespace quorvane
{
namespace
{
juce::String displayText (Unit unit, float value)
{
    // Any unit other than decibels is shown as a whole percentage, so a knee of 0.218 reads "22 %"
    // although the parameter moves in steps of 0.001.
    return unit == Unit::decibels ? juce::String (value, 1) + " dB" : juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

// Typed text goes through the one strict reader; text it refuses leaves the value as it is
// (the parameter answers with its present value, so nothing moves and nothing is recorded).
std::unique_ptr<juce::AudioParameterFloat> floatParameter (const char* id, const char* name, float min, float max,
                                                           float interval, float defaultValue)
{
    const auto unit = unitOf (id);
    // The text reader needs the parameter, but must be handed over before the parameter exists.
    // The lambda and this function share one pointer slot, filled right after construction; no
    // text may be converted before that.
    auto self = std::make_shared<juce::AudioParameterFloat*> (nullptr);
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction ([unit] (float value, int) { return displayText (unit, value); })
                                .withValueFromStringFunction ([self] (const juce::String& text)
                                                              {
                                                                  const auto reading = value_text::read (**self, text);
                                                                  return reading.ok ? reading.plain : (*self)->get();
                                                              });
    // The skew of 1 makes the normalised value linear in the plain one: for -24 to 24, 0.75 stands
    // for 12.
    auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                  juce::NormalisableRange<float> (min, max, interval, 1.0f),
                                                                  defaultValue, attributes);
    *self = parameter.get();
    return parameter;
}

// Gives version hint 1, which is why Match and Delta, with hint 2, are built directly in the
// layout.
std::unique_ptr<juce::AudioParameterBool> switchParameter (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}
} // namespace

// A new continuous parameter needs an entry here: floatParameter takes its unit from this, and an
// unlisted ID would be displayed as a percentage.
Unit unitOf (const juce::String& id)
{
    if (id == param::inputGain || id == param::drive || id == param::ceiling || id == param::threshold)
        return Unit::decibels;
    if (id == param::knee || id == param::mix)
        return Unit::fraction;
    return Unit::none;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{

    // Ranges and defaults here are matched by hand with the defaults in ParameterValues, and the
    // order with param::all. A higher version hint marks parameters added later, which Audio Unit
    // hosts rely on for a stable order.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (floatParameter (param::inputGain, "Input Gain", -24.0f, 24.0f, 0.01f, 0.0f),
                floatParameter (param::drive, "Drive", 0.0f, 24.0f, 0.01f, 2.0f),
                floatParameter (param::knee, "Knee", 0.1f, 1.0f, 0.001f, 0.218f),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { param::curve, 1 }, "Curve",
                                                              juce::StringArray { "Velour", "Silk", "Punch", "Crisp", "Warm" }, 0),
                floatParameter (param::ceiling, "Ceiling", -12.0f, 0.0f, 0.01f, 0.0f),
                floatParameter (param::mix, "Mix", 0.0f, 1.0f, 0.001f, 1.0f),
                floatParameter (param::threshold, "Threshold", -24.0f, 0.0f, 0.01f, 0.0f),
                switchParameter (param::softMode, "Soft Mode", false),
                switchParameter (param::dcFilter, "DC Filter", true),
                switchParameter (param::truePeak, "True Peak", true),
                switchParameter (param::bypass, "Bypass", false),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { param::osFactor, 1 }, "Oversampling",
                                                              juce::StringArray { "Off", "2x", "4x", "8x" }, 0),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { param::match, 2 }, "Match", false),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { param::delta, 2 }, "Delta", false));
    return layout;
}

//==============================================================================
float softModeKnee (float thresholdDb) noexcept
{
    // A threshold of -12 dB is a gain of about 0.251 and gives a knee of 0.749. At -0.5 dB the
    // distance is about 0.056, so the floor of 0.1 applies, which is also the lowest value of the
    // Knee parameter.
    return std::max (0.1f, juce::jlimit (0.001f, 1.0f, 1.0f - decibelsToGain (thresholdDb)));
}

float kneeStartGain (float knee) noexcept
{
    // A knee of 0.218 starts at 0.782 and a knee of 1 at 0. The tiny-knee case keeps the start
    // just below the clip point instead of on it.
    return knee < 0.001f ? 0.999f : 1.0f - std::min (1.0f, knee);
}

float clipLevelGain (float thresholdDb, float ceilingDb) noexcept
{
    // Gains multiply where decibels add: -6 and -6 give about 0.25. A threshold above 0 dB counts
    // as 0 and cannot raise the level over the ceiling.
    return decibelsToGain (ceilingDb) * decibelsToGain (std::min (thresholdDb, 0.0f));
}

int oversamplingModeOf (float rawValue) noexcept
{
    // Rounds before clamping, so 1.8 gives mode 2 and anything beyond the ends gives 0 or 3.
    return juce::jlimit (0, 3, juce::roundToInt (rawValue));
}

ClipperSettings effectiveSettings (const ParameterValues& v) noexcept
{
    ClipperSettings s;
    s.inputGainDb = v.inputGainDb;
    s.driveDb = v.driveDb;
    // In Soft Mode the threshold is spent on the knee and then passed on as 0, so it does not
    // lower the clip point as well: -12 dB becomes knee 0.749 with threshold 0, and the Knee
    // parameter is ignored.
    s.knee = v.softMode ? softModeKnee (v.thresholdDb) : v.knee;
    s.thresholdDb = v.softMode ? 0.0f : v.thresholdDb;
    // Clamped before the cast because the struct can be filled without the reader; the bounds
    // match the five curve choices.
    s.curve = static_cast<ClipCurve> (juce::jlimit (0, 4, v.curve));
    s.ceilingDb = v.ceilingDb;
    s.mix = v.mix;
    s.dcFilter = v.dcFilter;
    s.truePeak = v.truePeak;
    s.bypass = v.bypass;
    s.osMode = juce::jlimit (0, 3, v.osMode);
    s.match = v.match;
    s.delta = v.delta;
    return s;
}

//==============================================================================
ParameterReader::ParameterReader (const juce::AudioProcessorValueTreeState& state)
{
    // Lookups by ID happen once, here, and later reads use the kept pointers. They point into the
    // state's own storage, so the state must outlive the reader and hold every ID in param::all.
    for (size_t k = 0; k < raw.size(); ++k)
    {
        raw[k] = state.getRawParameterValue (param::all[k]);
        const auto& range = state.getParameter (param::all[k])->getNormalisableRange();
        ranges[k] = { range.start, range.end };
        // Gives a later NaN something to fall back on even when no read came before it.
        lastGood[k].store (ranges[k].clipValue (raw[k]->load()));
    }
}

size_t ParameterReader::indexOf (const char* id) noexcept
{
    // The pointer comparison is a shortcut for the param constants; other text with the same
    // letters is found by strcmp.
    for (size_t k = 0; k < param::all.size(); ++k)
        if (param::all[k] == id || std::strcmp (param::all[k], id) == 0)
            return k;

    // An unknown ID stops a debug build, while a release build goes on with index 0, the input
    // gain.
    jassertfalse;
    return 0;
}

float ParameterReader::guarded (size_t k) const noexcept
{
    // Relaxed order is enough because each value stands alone. Nothing ties two parameters
    // together, so a set read during a host change can mix old and new values.
    const float v = raw[k]->load (std::memory_order_relaxed);
    if (! std::isfinite (v))
        return lastGood[k].load (std::memory_order_relaxed);

    // The clipped value is what gets remembered: a drive of 30 reads as 24, and a NaN after it
    // reads as 24 too.
    const float inRange = ranges[k].clipValue (v);
    lastGood[k].store (inRange, std::memory_order_relaxed);
    return inRange;
}

ParameterValues ParameterReader::values() const noexcept
{
    // By position in host order: the audio thread calls this every block.
    auto at = [this] (size_t k) { return guarded (k); };
    ParameterValues v;
    // These positions repeat the order of param::all and the compiler does not check them; a
    // parameter moved there would silently feed the wrong field.
    v.inputGainDb = at (0);
    v.driveDb = at (1);
    v.knee = at (2);
    // Choices are stored as floats, so they are rounded to an index, and switches count as on
    // above 0.5.
    v.curve = juce::roundToInt (at (3));
    v.ceilingDb = at (4);
    v.mix = at (5);
    v.thresholdDb = at (6);
    v.softMode = at (7) > 0.5f;
    v.dcFilter = at (8) > 0.5f;
    v.truePeak = at (9) > 0.5f;
    v.bypass = at (10) > 0.5f;
    v.osMode = oversamplingModeOf (at (11));
    v.match = at (12) > 0.5f;
    v.delta = at (13) > 0.5f;
    return v;
}
} // namespace quorvane

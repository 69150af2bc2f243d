// Text and JSON reports.
#include "render/Report.h"

namespace render
{
namespace
{
// Rounds to two decimals, so -9.1234 becomes -912.34, then -912, then -9.12. Infinities and NaN
// give a void var, which toJson prints as null, since JSON has no way to write them.
juce::var numberOrNull (double v)
{
    return std::isfinite (v) ? juce::var (std::round (v * 100.0) / 100.0) : juce::var();
}

juce::String formatDb (double v, const char* unit)
{
    // NaN must be caught first: isfinite is false for it as well, so the next line would print it
    // as "-inf" with a unit.
    if (std::isnan (v))
        return juce::String ("--");
    return (std::isfinite (v) ? juce::String (v, 2) : juce::String ("-inf")) + " " + unit;
}

// Output minus input integrated loudness; not a number where either is silent.
double loudnessChange (const FileReport& r)
{
    const double change = r.after.integratedLufs - r.before.integratedLufs;
    // Subtraction alone isn't enough: an output at -inf against an input at -20 gives -inf, which
    // would read as a measured change. NaN instead shows as "--" in the text and null in the JSON.
    return std::isfinite (r.after.integratedLufs) && std::isfinite (r.before.integratedLufs) ? change : std::nan ("");
}
} // namespace

juce::String formatReport (const FileReport& r)
{
    juce::String s;
    s << r.input << " -> " << r.output << "\n"
      << "  " << r.channels << " ch, " << juce::String (r.sampleRate, 0) << " Hz, "
      << juce::String ((double) r.samples / r.sampleRate, 2) << " s, latency " << r.latency << " samples removed\n";

    // Pads the label to 8 and each figure with its unit to 12, so the input and output rows line
    // up: "-14.00 LUFS" is 11 characters and gets one space in front.
    auto line = [&] (const char* label, const Measurement& m)
    {
        s << "  " << juce::String (label).paddedRight (' ', 8)
          << "sample peak " << formatDb (m.samplePeakDb, "dBFS").paddedLeft (' ', 12)
          << "   true peak " << formatDb (m.truePeakDb, "dBTP").paddedLeft (' ', 12)
          << "   loudness " << formatDb (m.integratedLufs, "LUFS").paddedLeft (' ', 12) << "\n";
    };
    line ("input", r.before);
    line ("output", r.after);
    s << "  loudness change " << formatDb (loudnessChange (r), "LU")
      << "   gain reduction: clip stage " << formatDb (r.clipReductionDb, "dB")
      << ", limiter " << formatDb (r.limiterReductionDb, "dB") << " at most\n";
    for (const auto& warning : r.warnings)
        s << "  warning: " << warning << "\n";
    return s;
}

juce::var reportToJson (const FileReport& r)
{
    auto measurement = [] (const Measurement& m)
    {
        // The object is reference counted and the returned var takes hold of it, so nothing here
        // deletes it.
        auto* o = new juce::DynamicObject();
        o->setProperty ("samplePeakDbfs", numberOrNull (m.samplePeakDb));
        o->setProperty ("truePeakDbtp", numberOrNull (m.truePeakDb));
        o->setProperty ("integratedLufs", numberOrNull (m.integratedLufs));
        return juce::var (o);
    };

    // Properties keep the order in which they are set and toJson walks them in that order, so
    // moving a line here moves the key in the printed report.
    auto* o = new juce::DynamicObject();
    o->setProperty ("input", r.input);
    o->setProperty ("output", r.output);
    o->setProperty ("sampleRate", r.sampleRate);
    o->setProperty ("channels", r.channels);
    o->setProperty ("samples", r.samples);
    o->setProperty ("latencySamples", r.latency);
    o->setProperty ("nonFiniteInputSamples", r.nonFiniteInputSamples);
    o->setProperty ("inputLevels", measurement (r.before));
    o->setProperty ("outputLevels", measurement (r.after));
    o->setProperty ("loudnessChangeLu", numberOrNull (loudnessChange (r)));
    o->setProperty ("maxClipReductionDb", numberOrNull (r.clipReductionDb));
    o->setProperty ("maxLimiterReductionDb", numberOrNull (r.limiterReductionDb));
    o->setProperty ("ceilingDb", numberOrNull (r.ceilingDb));
    juce::Array<juce::var> warnings;
    for (const auto& warning : r.warnings)
        warnings.add (warning);
    // Set even when there are no warnings, so a script finds an empty array and not a missing key.
    o->setProperty ("warnings", warnings);
    return juce::var (o);
}

juce::String batchSummary (int rendered, int failed, int overCeiling)
{
    juce::String s;
    s << rendered << " rendered, " << failed << " failed";
    // The ceiling part appears only when it applies: 3, 0 and 1 give "3 rendered, 0 failed, 1 over
    // its ceiling".
    if (overCeiling > 0)
        s << ", " << overCeiling << (overCeiling == 1 ? " over its ceiling" : " over their ceiling");
    return s;
}

// JUCE's own writer would print a rounded -9.12 as -9.119999999999999.
juce::String toJson (const juce::var& v)
{
    // Objects and arrays recurse through this function, not JUCE's writer, so that doubles at any
    // depth reach the formatting below.
    if (auto* object = v.getDynamicObject())
    {
        juce::StringArray members;
        // The key goes through JUCE's writer as a string, which adds the quotes and escapes.
        for (const auto& p : object->getProperties())
            members.add (juce::JSON::toString (p.name.toString()) + ": " + toJson (p.value));
        return "{" + members.joinIntoString (", ") + "}";
    }
    if (auto* array = v.getArray())
    {
        juce::StringArray items;
        for (const auto& item : *array)
            items.add (toJson (item));
        return "[" + items.joinIntoString (", ") + "]";
    }
    if (v.isDouble())
    {
        const double d = v;
        if (! std::isfinite (d))
            return "null";
        auto text = juce::String (d, 2);
        // Trims zeros before the point: "48000.00" becomes "48000." and then "48000". Without the
        // check for a point, a whole number such as "100" would shrink to "1".
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        // A small negative such as -0.001 prints as "-0.00" and is trimmed to "-0"; the sign is
        // dropped here.
        return text == "-0" ? "0" : text;
    }
    // Strings, integers, booleans and void values; true keeps them on one line.
    return juce::JSON::toString (v, true);
}
} // namespace render

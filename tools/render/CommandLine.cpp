// Parsing the renderer's options and values; applying presets and --set.
#include "render/CommandLine.h"
#include "ParameterModel/NumberText.h"
#include "ParameterModel/ValueText.h"

#include <cmath>

namespace render
{
// Builds the help text, turns the command line into an Options value, and applies that value's
// preset and settings to a processor. Parsing needs no processor: a --set is only split into ID
// and text there, and its text is read later, once applySettings has found the parameter that says
// how to read it. The help joins this fixed text with one line per entry of the parameter table.
// Both parsing and applying stop at the first failure, returning false with a message in error.
const char* const usageHead =
    "usage: quorvane-render [options] INPUT OUTPUT\n"
    "       quorvane-render [options] --out-dir DIR INPUT...\n"
    "       quorvane-render --list-presets\n"
    "       quorvane-render [--preset NAME] [--set ID=VALUE]... --save-preset FILE\n"
    "       quorvane-render --generate-demo FILE\n"
    "\n"
    "Renders WAV or AIFF files (mono or stereo) through Quorvane and reports sample peak,\n"
    "true peak (16x reconstruction) and integrated loudness (BS.1770) of input and output,\n"
    "the loudness change and the strongest gain reduction of the clip stage and of the\n"
    "limiter, with a warning where the output's true peak passes the ceiling.\n"
    "\n"
    "  --set ID=VALUE      set a parameter in its own units or choice text, e.g. drive=6,\n"
    "                      curve=Punch, osFactor=4x, mix=50%, truePeak=on (repeatable);\n"
    "                      match=on plays at the input's loudness, delta=on renders what\n"
    "                      the clipper adds and removes\n"
    "  --preset NAME       start from a factory preset, a user preset, or a .qvpreset file\n"
    "  --list-presets      list factory and user presets\n"
    "  --save-preset FILE  write the effective settings as a preset file\n"
    "  --block N           host block size, 1 to 65536 (default 512)\n"
    "  --format 24|float   output WAV sample format (default 24)\n"
    "  --out-dir DIR       render every INPUT into DIR under its own name (as .wav)\n"
    "  --jobs N            render up to N files at once, 1 to 64 (default: one per core)\n"
    "  --json              print the report as one JSON object\n"
    "  --quiet             no progress bar\n"
    "  --generate-demo F   write a 12 s generated demonstration mix to F\n";

namespace
{
// Prints three decimals, then strips zeros before the point. The order matters: 100 becomes
// "100.000", then "100.", then "100", whereas 0.5 ends as "0.5". The fixed decimals guarantee a
// point that shields the zeros of the whole part.
juce::String numberText (float value)
{
    return juce::String (value, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// One line per parameter from the parameter table: ID, what it takes, default, what it does.
juce::String parameterLine (const quorvane::ParameterInfo& info)
{
    using quorvane::ParameterKind;
    // The accepted values and the default, both as text the user could type.
    juce::String takes, fallback;
    switch (info.kind)
    {
        case ParameterKind::decibels:
            takes = numberText (info.min) + " to " + numberText (info.max) + " dB";
            fallback = numberText (info.defaultValue) + " dB";
            break;
        // Fractions are stored with 1 meaning 100 %, so a default of 0.5 is shown as "50%".
        case ParameterKind::fraction:
            takes = numberText (info.min * 100.0f) + " to " + numberText (info.max * 100.0f) + " %";
            fallback = numberText (info.defaultValue * 100.0f) + "%";
            break;
        // A choice's plain value is its index in the list, hence the cast to pick the default's
        // name.
        case ParameterKind::choice:
            takes = quorvane::choicesOf (info).joinIntoString ("|");
            fallback = quorvane::choicesOf (info)[(int) info.defaultValue];
            break;
        case ParameterKind::toggle:
            takes = "on|off";
            fallback = info.defaultValue > 0.5f ? "on" : "off";
            break;
    }
    // Padding only widens: a text longer than its column is kept whole and pushes the rest of the
    // line right.
    return "  " + juce::String (info.id).paddedRight (' ', 11) + juce::String (takes).paddedRight (' ', 30) + "default "
           + fallback.paddedRight (' ', 9) + info.help + "\n";
}

// Turns "6", "6 dB", "50%", "Punch" or "on" into the parameter's plain value, as the editor
// reads typed values, refusing anything out of range instead of clamping it.
bool parseParameterValue (juce::RangedAudioParameter& param, const juce::String& text, float& plain, juce::String& error)
{
    // On failure plain is left untouched, and the reader's message gets the parameter's ID in
    // front, so that the user can tell which of several --set options was refused.
    const auto reading = quorvane::value_text::read (param, text);
    if (! reading.ok)
    {
        error = param.getParameterID() + ": " + reading.problem;
        return false;
    }
    plain = reading.plain;
    return true;
}

} // namespace

juce::String usage()
{
    juce::String text (usageHead);
    text << "\nparameters (--set ID=VALUE):\n";
    // Lines follow the table's order, so a parameter added to the table appears here without
    // further work.
    for (const auto& info : quorvane::parameterTable)
        text << parameterLine (info);
    return text;
}

// Options seen before a failure stay written in options, so the caller should use it only after a
// true result. A repeated single-value option overwrites the earlier one, while --set and
// positional arguments accumulate.
bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        // Bound before needValue moves i, so messages still name the option and not its value.
        const auto& arg = args[i];
        auto needValue = [&] (juce::String& out)
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            // Advancing the loop's own index consumes the value; the loop's ++i then moves on to
            // the next option. The argument is taken as it stands, even if it begins with dashes.
            out = args[++i];
            return true;
        };

        // A whole number in [lowest, highest] after the option, or a message naming both.
        auto needWholeNumber = [&] (int lowest, int highest, int& out)
        {
            juce::String value;
            if (! needValue (value))
                return false;
            double n = 0;
            // Comparing with floor refuses 2.5 and also NaN, and the bounds refuse infinity, so
            // the cast below only sees a whole number that fits an int. On refusal out keeps its
            // former value.
            if (! number_text::parse (value, n) || n != std::floor (n) || n < lowest || n > highest)
            {
                error = arg + " expects a whole number from " + juce::String (lowest) + " to " + juce::String (highest)
                      + ", got \"" + value + "\"";
                return false;
            }
            out = (int) n;
            return true;
        };

        juce::String value;
        if (arg == "--set")
        {
            if (! needValue (value))
                return false;
            if (! value.containsChar ('='))
            {
                error = "--set expects ID=VALUE, got \"" + value + "\"";
                return false;
            }
            // Splits at the first "=", so "a=b=c" gives ID "a" and text "b=c". Only the ID is
            // trimmed here.
            options.sets.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                       value.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (arg == "--block")
        {
            // The limits here and the default in Options are repeated in the help text and must
            // change together with it.
            if (! needWholeNumber (1, 65536, options.blockSize))
                return false;
        }
        else if (arg == "--jobs")
        {
            if (! needWholeNumber (1, 64, options.jobs))
                return false;
        }
        else if (arg == "--format")
        {
            if (! needValue (value))
                return false;
            // "32" is accepted as another spelling of float.
            if (value == "24")
                options.floatOutput = false;
            else if (value == "float" || value == "32")
                options.floatOutput = true;
            else
            {
                error = "--format expects 24 or float, got \"" + value + "\"";
                return false;
            }
        }
        else if (arg == "--preset")
        {
            if (! needValue (options.preset))
                return false;
        }
        else if (arg == "--save-preset")
        {
            if (! needValue (options.savePreset))
                return false;
        }
        else if (arg == "--out-dir")
        {
            if (! needValue (options.outDir))
                return false;
        }
        else if (arg == "--generate-demo")
        {
            if (! needValue (options.generateDemo))
                return false;
        }
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--json")
            options.json = true;
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg.startsWith ("--"))
        {
            // Reached only after every known option has failed to match. An argument with a single
            // dash is not caught here and becomes positional.
            error = "unknown option " + arg;
            return false;
        }
        else
            options.positional.add (arg);
    }
    // Whether the options fit together, or enough files were given, is not judged here.
    return true;
}

// Changes take effect one by one: when a later --set fails, the preset and the earlier settings
// remain on the processor.
bool applySettings (QuorvaneAudioProcessor& processor, const Options& options, juce::String& error)
{
    if (options.preset.isNotEmpty())
    {
        juce::String problem;
        const auto entry = quorvane::PresetLibrary::find (options.preset, problem);
        if (! entry)
        {
            // An empty problem means the lookup gave no reason of its own, so the general message
            // is used.
            error = problem.isNotEmpty() ? problem : "unknown preset \"" + options.preset + "\" (see --list-presets)";
            return false;
        }
        if (! processor.loadPreset (*entry))
        {
            error = "cannot read preset file " + entry->file.getFullPathName();
            return false;
        }
    }

    // Runs after the preset so that each --set overrides it; for a repeated ID the last one wins.
    for (const auto& [id, text] : options.sets)
    {
        auto* param = processor.getValueTreeState().getParameter (id);
        if (param == nullptr)
        {
            // Collects the IDs from the processor itself, so the message lists what it really has.
            // The cast skips parameters that are not ranged.
            juce::StringArray ids;
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    ids.add (ranged->getParameterID());
            error = "unknown parameter \"" + id + "\"; known: " + ids.joinIntoString (", ");
            return false;
        }

        float plain = 0;
        if (! parseParameterValue (*param, text, plain, error))
            return false;
        // Passes the plain value from the reading, such as 6 for "drive=6" in decibels, without
        // scaling it to 0 to 1.
        processor.setParameterValue (id.toRawUTF8(), plain);
    }
    return true;
}

} // namespace render

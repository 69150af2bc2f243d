// Parsing the renderer's options and values; applying presets and --set.
#include "render/CommandLine.h"
#include "ParameterText/NearestName.h"
#include "ParameterText/NumberText.h"
#include "ParameterModel/ValueText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace render
{
// Turns the argument list into an Options record and applies that record to the audio processor.
// parseArguments walks the list once through an ArgumentReader, whose position and error string
// the small read functions share; conflicts between two options are checked after the walk.
// Parameter IDs and values pass through parsing as plain text and are looked up and read in
// applySettings, which loads the preset before the single settings. The help text builds its
// parameter lines from the parameter table, and settingText writes a current value back in the
// form --set takes.
const char* const usageHead =
    "usage: quorvane-render [options] INPUT OUTPUT\n"
    "       quorvane-render [options] --out-dir DIR INPUT...\n"
    "       quorvane-render --list-presets\n"
    "       quorvane-render [--preset NAME] [--set ID=VALUE]... --save-preset NAME\n"
    "       quorvane-render --generate-demo FILE\n"
    "\n"
    "Renders WAV, AIFF or FLAC files (mono or stereo) through Quorvane and reports sample peak,\n"
    "true peak (16x reconstruction) and integrated loudness (BS.1770) of input and output,\n"
    "the loudness change and the strongest gain reduction of the clip stage and of the\n"
    "limiter, with a warning where the output's true peak passes the ceiling. INPUT or OUTPUT\n"
    "may be - for a WAV stream on standard input or output; the report then goes to standard\n"
    "error.\n"
    "\n"
    "  --set ID=VALUE      set a parameter in its own units or choice text, e.g. drive=6,\n"
    "                      curve=Punch, osFactor=4x, mix=50%, truePeak=on (repeatable);\n"
    "                      match=on plays at the input's loudness, delta=on renders what\n"
    "                      the clipper adds and removes\n"
    "  --preset NAME       start from a factory preset, a user preset, or a .qvpreset file\n"
    "  --list-presets      list factory and user presets\n"
    "  --save-preset NAME  write the effective settings as a preset: a bare NAME goes into your\n"
    "                      presets folder, as the editor saves it; a path (with a /) anywhere\n"
    "  --block N           host block size, 1 to 65536 (default 512)\n"
    "  --target-lufs L     choose each file's drive so that its output's integrated loudness is\n"
    "                      L LUFS (within 0.1 LU), every other setting as given; a file that no\n"
    "                      drive brings there fails with the nearest loudness reached\n"
    "  --realtime          render exactly as live playback: osRender has no effect\n"
    "  --format F          output samples: 16, 24 or float (default 24); 16-bit is dithered;\n"
    "                      FLAC and AIFF hold 16 or 24\n"
    "  --dither tpdf|none  TPDF dither of 1 step before rounding (default: tpdf for 16-bit, none\n"
    "                      for 24-bit); digital silence stays digital silence\n"
    "  --out-dir DIR       render every INPUT into DIR under its own name and format\n"
    "  --jobs N            render up to N files at once, 1 to 64 (default: one per core)\n"
    "  --json              print the report as one JSON object\n"
    "  --report FILE       also write the batch report to FILE: JSON (.json) or one row per\n"
    "                      file (.csv)\n"
    "  --plot DIR          also draw each file as a PNG in DIR, named after its output: peak\n"
    "                      envelopes, gain reduction of clip stage and limiter, short-term\n"
    "                      loudness of input and output, the ceiling and the figures\n"
    "  --skip-existing     leave outputs that exist and report those files as skipped (resumes\n"
    "                      a stopped batch)\n"
    "  --no-clobber        never replace an existing output: that file fails instead\n"
    "  --quiet             no progress bar\n"
    "  --generate-demo F   write a 12 s generated demonstration mix to F\n"
    "  --version           print the version\n";

// Kept apart from usageHead because usage() puts the generated parameter list between the two. The
// numbers repeat the ExitStatus values in CommandLine.h, so a change to one needs the same change
// in the other.
const char* const exitCodes =
    "\nexit status:\n"
    "  0    every file was rendered or skipped (warnings such as a ceiling passed do not count)\n"
    "  1    at least one file failed; the others were rendered\n"
    "  2    the command line was wrong; nothing was rendered\n"
    "  130  interrupted; finished files are kept, the unfinished one is removed\n";

namespace
{
juce::String numberText (float value)
{
    // Three decimals are written first, so the zeros trimmed sit behind the decimal point and stop
    // there: 100 becomes "100.000", then "100.", then "100", while 0.5 becomes "0.5". Trimming the
    // point first would leave the zeros in place. Anything finer than a thousandth is rounded
    // away.
    return juce::String (value, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// What a parameter takes and its default, as the help shows them.
std::pair<juce::String, juce::String> takesAndDefault (const quorvane::ParameterInfo& info)
{
    using quorvane::ParameterKind;
    // Both strings stay empty for a kind the switch does not handle, so a new ParameterKind needs
    // a case here to show up in the help.
    juce::String takes, fallback;
    switch (info.kind)
    {
        case ParameterKind::decibels:
            takes = numberText (info.min) + " to " + numberText (info.max) + " dB";
            fallback = numberText (info.defaultValue) + " dB";
            break;
        // Fractions are held as 0 to 1 and shown as percentages, so a default of 0.5 reads "50%".
        case ParameterKind::fraction:
            takes = numberText (info.min * 100.0f) + " to " + numberText (info.max * 100.0f) + " %";
            fallback = numberText (info.defaultValue * 100.0f) + "%";
            break;
        case ParameterKind::choice:
            takes = quorvane::choicesOf (info).joinIntoString ("|");
            // The default of a choice is stored as a float that holds the index into the choice
            // list.
            fallback = quorvane::choicesOf (info)[(int) info.defaultValue];
            break;
        case ParameterKind::toggle:
            takes = "on|off";
            fallback = info.defaultValue > 0.5f ? "on" : "off";
            break;
    }
    return { takes, fallback };
}

// The column of what the parameters take, as wide as the widest needs.
int takesColumnWidth()
{
    // 30 is the least width; a longer text widens the column and keeps two spaces before
    // "default". A text of 35 characters gives 37.
    int width = 30;
    for (const auto& info : quorvane::parameterTable)
        width = std::max (width, takesAndDefault (info).first.length() + 2);
    return width;
}

// One line per parameter from the parameter table: ID, what it takes, default, what it does.
juce::String parameterLine (const quorvane::ParameterInfo& info, int takesWidth)
{
    // paddedRight pads but does not cut, so an ID longer than 11 characters or a default longer
    // than 9 shifts the rest of its line instead of losing text.
    const auto [takes, fallback] = takesAndDefault (info);
    return "  " + juce::String (info.id).paddedRight (' ', 11) + takes.paddedRight (' ', takesWidth) + "default "
           + fallback.paddedRight (' ', 9) + info.help + "\n";
}

// Turns "6", "6 dB", "50%", "Punch" or "on" into the parameter's plain value, as the editor
// reads typed values, refusing anything out of range instead of clamping it.
bool parseParameterValue (juce::RangedAudioParameter& param, const juce::String& text, float& plain, juce::String& error)
{
    const auto reading = quorvane::value_text::read (param, text);
    if (! reading.ok)
    {
        // The ID goes in front because the reader's problem text is passed on as it is, and
        // several --set options may be on the command line. The output value is left untouched on
        // failure.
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
    // Measured once for the whole table and handed to each line, so that the "default" columns
    // line up.
    const int takesWidth = takesColumnWidth();
    for (const auto& info : quorvane::parameterTable)
        text << parameterLine (info, takesWidth);
    text << exitCodes;
    return text;
}

juce::String versionLine()
{
    return juce::String ("quorvane-render ") + QUORVANE_VERSION;
}

namespace
{
// Walks the arguments; each read either succeeds or leaves a message naming the option.
class ArgumentReader
{
public:
    // Keeps references to both arguments, so the list and the error string must outlive the
    // reader.
    ArgumentReader (const juce::StringArray& a, juce::String& e) : args (a), error (e) {}

    // The index starts at -1, so next() has to return true once before current() may be called.
    // After a value has been read, the next step moves on past that value.
    bool next() { return ++index < args.size(); }
    const juce::String& current() const { return args.getReference (index); }

    // Takes whatever follows the option, even text that begins with a dash, which is what lets
    // "--target-lufs -14" work. The position moves onto the value only on success; at the end of
    // the list it stays, so the message can still name the option.
    bool value (juce::String& out)
    {
        if (index + 1 >= args.size())
        {
            error = current() + " needs a value";
            return false;
        }
        out = args[++index];
        return true;
    }

    // A whole number in [lowest, highest] after the option.
    bool wholeNumber (int lowest, int highest, int& out)
    {
        // Copied before value() advances, because current() would then return the value and the
        // message would name the wrong text.
        const auto option = current();
        juce::String text;
        if (! value (text))
            return false;
        double n = 0;
        // Comparing with the floor refuses 2.5 and also NaN, which is unequal to itself; infinity
        // falls to the range test. With both passed, the cast to int below cannot overflow.
        if (! quorvane::number_text::parse (text, n) || n != std::floor (n) || n < lowest || n > highest)
        {
            error = option + " expects a whole number from " + juce::String (lowest) + " to " + juce::String (highest)
                  + ", got \"" + text + "\"";
            return false;
        }
        out = (int) n;
        return true;
    }

    // Returns false so that a caller can set the message and leave in one statement.
    bool fail (const juce::String& message)
    {
        error = message;
        return false;
    }

private:
    const juce::StringArray& args;
    juce::String& error;
    int index = -1;
};

bool readSet (ArgumentReader& in, Options& options)
{
    juce::String value;
    if (! in.value (value))
        return false;
    if (! value.containsChar ('='))
        return in.fail ("--set expects ID=VALUE, got \"" + value + "\"");
    // Splits at the first "=", so any later one stays in the value: "a=b=c" gives ID "a" and text
    // "b=c". The ID is trimmed and the value kept as typed. Repeated IDs are all stored in order,
    // and applySettings lets the last one win.
    options.sets.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                               value.fromFirstOccurrenceOf ("=", false, false));
    return true;
}

bool readFormat (ArgumentReader& in, Options& options)
{
    juce::String value;
    if (! in.value (value))
        return false;
    // Both fields are written on each call, so the last --format wins: "float" followed by "16"
    // ends with floatOutput false and 16 bits. "32" is accepted as another spelling of float, for
    // which integerBits is simply left at 24.
    options.floatOutput = value == "float" || value == "32";
    options.integerBits = value == "16" ? 16 : 24;
    if (! (options.floatOutput || value == "16" || value == "24"))
        return in.fail ("--format expects 16, 24 or float, got \"" + value + "\"");
    return true;
}

bool readDither (ArgumentReader& in, Options& options)
{
    // Read straight into the options. Whether the dither suits the sample format is settled in
    // parseArguments, since --format may come later on the line.
    if (! in.value (options.dither))
        return false;
    if (options.dither != "tpdf" && options.dither != "none")
        return in.fail ("--dither expects tpdf or none, got \"" + options.dither + "\"");
    return true;
}

bool readTarget (ArgumentReader& in, Options& options)
{
    juce::String value;
    if (! in.value (value))
        return false;
    // Pasted text may carry the typographic minus sign U+2212, which is turned into an ASCII
    // hyphen before the number is parsed.
    const auto number = value.trim().replace (juce::String::charToString ((juce::juce_wchar) 0x2212), "-");
    double lufs = 0;
    // An optional unit in any letter case is cut off first: "-14 LUFS" loses four characters and
    // the space before them, leaving "-14". The range test is written as a negated "inside" test
    // so that NaN is refused as well.
    if (! quorvane::number_text::parse (number.endsWithIgnoreCase ("lufs") ? number.dropLastCharacters (4).trimEnd() : number, lufs)
        || ! (lufs >= -70.0 && lufs <= 0.0))
        return in.fail ("--target-lufs expects a loudness from -70 to 0 LUFS, got \"" + value + "\"");
    options.targetLufs = lufs;
    return true;
}

// Options that take one text value, and switches.
const std::pair<const char*, juce::String Options::*> textOptions[] = {
    { "--preset", &Options::preset },
    { "--save-preset", &Options::savePreset },
    { "--out-dir", &Options::outDir },
    { "--generate-demo", &Options::generateDemo },
    { "--report", &Options::reportFile },
    { "--plot", &Options::plotDir },
};
// Each row ties an option name to a bool member of Options. A new row is enough for the switch to
// be parsed and to be offered as a suggestion for a mistyped name.
const std::pair<const char*, bool Options::*> switchOptions[] = {
    { "--list-presets", &Options::listPresets },
    { "--json", &Options::json },
    { "--quiet", &Options::quiet },
    { "--realtime", &Options::realtime },
    { "--skip-existing", &Options::skipExisting },
    { "--no-clobber", &Options::noClobber },
};

// Reads the option `in` stands on; false with a message when it is unknown or its value is bad.
bool readOption (ArgumentReader& in, Options& options)
{
    // Refers to the list element, not to the reader's position, so it keeps naming the option
    // after a value has been read.
    const auto& arg = in.current();
    if (arg == "--set")
        return readSet (in, options);
    if (arg == "--format")
        return readFormat (in, options);
    if (arg == "--dither")
        return readDither (in, options);
    if (arg == "--target-lufs")
        return readTarget (in, options);
    if (arg == "--block")
        return in.wholeNumber (1, 65536, options.blockSize);
    if (arg == "--jobs")
        return in.wholeNumber (1, 64, options.jobs);
    for (const auto& [name, field] : textOptions)
        if (arg == name)
            return in.value (options.*field);
    // A switch takes no value; the assignment itself yields true, which reports success.
    for (const auto& [name, field] : switchOptions)
        if (arg == name)
            return options.*field = true;
    // Serves only the spelling hint. An option with its own branch above must be added here by
    // hand to be suggested, while the two tables add theirs through the loops below.
    juce::StringArray names { "--set", "--format", "--block", "--jobs", "--help", "--version", "--target-lufs", "--dither" };
    for (const auto& [name, field] : textOptions)
        names.add (name);
    for (const auto& [name, field] : switchOptions)
        names.add (name);
    return in.fail ("unknown option " + arg + quorvane::didYouMean (arg, names));
}
} // namespace

bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error)
{
    ArgumentReader in (args, error);
    while (in.next())
    {
        // Only two dashes mark an option, so a lone "-" for standard input or output lands among
        // the positional arguments. Options and files may be mixed in any order.
        if (! in.current().startsWith ("--"))
            options.positional.add (in.current());
        else if (! readOption (in, options))
            return false;
    }
    // Conflicts are looked for after the walk because the options may come in either order.
    // readSet has trimmed the IDs, so "drive =6" is found too.
    const bool drives = std::any_of (options.sets.begin(), options.sets.end(), [] (const auto& set) { return set.first == "drive"; });
    // targetLufs starts as NaN, so a finite value means that --target-lufs was given.
    if (std::isfinite (options.targetLufs) && drives)
        return in.fail ("--target-lufs chooses the drive; leave out --set drive=");
    // Only an explicit "tpdf" clashes with float output; "none" and an absent --dither pass.
    if (options.floatOutput && options.dither == "tpdf")
        return in.fail ("--dither tpdf is for 16 and 24-bit output; float output needs none");
    return true;
}

juce::String settingText (const juce::RangedAudioParameter& param)
{
    const auto* info = quorvane::findParameter (param.getParameterID());
    // The parameter reports its value normalised to 0 to 1, and this converts it to its own units,
    // such as dB or a choice index.
    const float plain = param.convertFrom0to1 (param.getValue());
    if (info == nullptr)
        return param.getCurrentValueAsText();
    switch (info->kind)
    {
        case quorvane::ParameterKind::decibels: return numberText (plain);
        case quorvane::ParameterKind::fraction: return numberText (plain * 100.0f) + "%";
        // The index has been through a float conversion and may come back as 1.9999, so it is
        // rounded; a plain cast would pick choice 1 instead of 2.
        case quorvane::ParameterKind::choice: return quorvane::choicesOf (*info)[juce::roundToInt (plain)];
        case quorvane::ParameterKind::toggle: break;
    }
    return plain > 0.5f ? "on" : "off";
}

juce::StringArray readingNotes (const Options& options)
{
    juce::StringArray notes;
    for (const auto& [id, text] : options.sets)
    {
        // An unknown ID gives no note here; applySettings reports it as an error.
        const auto* info = quorvane::findParameter (id);
        double value = 0;
        if (info != nullptr && info->kind == quorvane::ParameterKind::fraction && quorvane::number_text::parse (text.trim(), value))
        {
            // Numbers above 1 count as percent and the rest as fractions: "50" and "0.5" both give
            // "50%", and "1" gives "100%". This only words the note; the value applied comes from
            // parseParameterValue, so the two readings must agree.
            const auto percent = numberText ((float) (value > 1.0 ? value : value * 100.0)) + "%";
            notes.add (id + "=" + text.trim() + " is read as " + percent + "; write " + id + "=" + percent + " to say so");
        }
    }
    return notes;
}

bool applySettings (quorvane::QuorvaneAudioProcessor& processor, const Options& options, juce::String& error)
{
    // The preset is loaded before any --set, since loading it afterwards would overwrite the
    // single settings.
    if (options.preset.isNotEmpty())
    {
        juce::String problem;
        const auto entry = quorvane::PresetLibrary::find (options.preset, problem);
        if (! entry)
        {
            // Gathered only to suggest a near match; user presets are listed by file name without
            // extension.
            juce::StringArray names = quorvane::PresetLibrary::factoryNames();
            for (const auto& file : quorvane::PresetLibrary::userFiles())
                names.add (file.getFileNameWithoutExtension());
            const auto hint = quorvane::didYouMean (options.preset, names);
            // A specific problem from the lookup takes precedence over the general message, which
            // ends with a close name if there is one and otherwise points to --list-presets.
            error = problem.isNotEmpty() ? problem
                                         : "unknown preset \"" + options.preset + "\"" + (hint.isNotEmpty() ? hint : " (see --list-presets)");
            return false;
        }
        if (! processor.getPresets().load (*entry))
        {
            error = "cannot read preset file " + entry->file.getFullPathName();
            return false;
        }
    }

    // Runs in command-line order, so with "drive=3" and then "drive=6" the result is 6. A failure
    // stops at that entry and does not undo the preset or the settings applied before it.
    for (const auto& [id, text] : options.sets)
    {
        auto* param = processor.getValueTreeState().getParameter (id);
        if (param == nullptr)
        {
            juce::StringArray ids;
            // getParameters() hands out base class pointers; the cast picks the ranged parameters,
            // which carry an ID.
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    ids.add (ranged->getParameterID());
            const auto hint = quorvane::didYouMean (id, ids);
            error = "unknown parameter \"" + id + "\"" + (hint.isNotEmpty() ? hint : "; known: " + ids.joinIntoString (", "));
            return false;
        }

        float plain = 0;
        if (! parseParameterValue (*param, text, plain, error))
            return false;
        // Takes the value in the parameter's own units, not normalised to 0 to 1.
        processor.setParameterValue (id.toRawUTF8(), plain);
    }
    return true;
}

} // namespace render

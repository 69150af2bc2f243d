// Text and JSON reports.
#include "render/Report.h"

namespace render
{
namespace
{
// Rounds to two decimals by scaling: -9.1234 becomes -912.34, then -912, then -9.12. Infinity and
// NaN have no JSON number, so they become a void var, which toJson prints as null.
juce::var numberOrNull (double v)
{
    return std::isfinite (v) ? juce::var (std::round (v * 100.0) / 100.0) : juce::var();
}
} // namespace

// NaN stands for "no figure" and prints as a bare "--" without the unit. It has to be tested
// first, because isfinite is false for NaN too and would turn it into "-inf".
juce::String formatDb (double v, const char* unit)
{
    if (std::isnan (v))
        return juce::String ("--");
    return (std::isfinite (v) ? juce::String (v, 2) : juce::String ("-inf")) + " " + unit;
}

// From -20 LUFS in to -14 LUFS out the change is 6. Unless both loudnesses are finite the
// difference means nothing (minus infinity less itself is NaN), so the result is NaN, which the
// writers show as "--", null or an empty cell.
double loudnessChange (const FileReport& r)
{
    const double change = r.after.integratedLufs - r.before.integratedLufs;
    return std::isfinite (r.after.integratedLufs) && std::isfinite (r.before.integratedLufs) ? change : std::nan ("");
}

// The duration is samples over sample rate, 96000 / 48000 = 2.00 s, so the report needs its
// sampleRate filled in: the field starts at 0. The text ends with a newline, warnings or not.
juce::String formatReport (const FileReport& r)
{
    juce::String s;
    s << r.input << " -> " << r.output << "\n"
      << "  " << r.channels << " ch, " << juce::String (r.sampleRate, 0) << " Hz, "
      << juce::String ((double) r.samples / r.sampleRate, 2) << " s, latency " << r.latency << " samples removed\n"
      << "  read as " << r.inputFormat << ", written as " << r.format << "\n";

    // Appends to s through the reference capture, so the order of the calls is the order in the
    // text. The padding keeps both rows in columns: "-14.00 LUFS" has 11 characters and is filled
    // up to 12.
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
    // A render count of 0 means no target was given, so the whole line is dropped. The input gain
    // is NaN unless the search lowered it, and then only the drive is named.
    if (r.targetRenders > 0)
        s << "  target " << formatDb (r.targetLufs, "LUFS") << " met at "
          << (std::isfinite (r.targetInputGainDb) ? "input gain " + formatDb (r.targetInputGainDb, "dB") + ", drive " : juce::String ("drive "))
          << formatDb (r.targetDriveDb, "dB") << " (" << r.targetRenders << (r.targetRenders == 1 ? " render)\n" : " renders)\n");
    for (const auto& warning : r.warnings)
        s << "  warning: " << warning << "\n";
    return s;
}

// Builds a tree of vars that toJson can print. Properties keep the order they are set in, so
// moving a line here moves the key in the output. Levels pass through numberOrNull, so a file
// without a measurable loudness gets null there.
juce::var reportToJson (const FileReport& r)
{
    auto measurement = [] (const Measurement& m)
    {
        // DynamicObject is reference counted: the var returned below takes hold of it and frees it
        // with the last reference, so nothing deletes it by hand.
        auto* o = new juce::DynamicObject();
        o->setProperty ("samplePeakDbfs", numberOrNull (m.samplePeakDb));
        o->setProperty ("truePeakDbtp", numberOrNull (m.truePeakDb));
        o->setProperty ("integratedLufs", numberOrNull (m.integratedLufs));
        return juce::var (o);
    };

    auto* o = new juce::DynamicObject();
    o->setProperty ("input", r.input);
    o->setProperty ("output", r.output);
    o->setProperty ("sampleRate", r.sampleRate);
    o->setProperty ("channels", r.channels);
    o->setProperty ("samples", r.samples);
    o->setProperty ("latencySamples", r.latency);
    o->setProperty ("inputFormat", r.inputFormat);
    o->setProperty ("format", r.format);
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
    o->setProperty ("warnings", warnings);
    // The key is absent, not null, when no target was given; a reader has to test for its
    // presence.
    if (r.targetRenders > 0)
    {
        auto* target = new juce::DynamicObject();
        target->setProperty ("lufs", numberOrNull (r.targetLufs));
        target->setProperty ("driveDb", numberOrNull (r.targetDriveDb));
        target->setProperty ("inputGainDb", numberOrNull (r.targetInputGainDb)); // null: left as set
        target->setProperty ("renders", r.targetRenders);
        o->setProperty ("target", juce::var (target));
    }
    // Values are stored as strings and stay strings in the JSON, even where they look like
    // numbers.
    auto* settings = new juce::DynamicObject();
    for (const auto& id : r.settings.getAllKeys())
        settings->setProperty (id, r.settings[id]);
    o->setProperty ("settings", juce::var (settings));
    return juce::var (o);
}

// Every status falls into one of the first four counts, while overCeiling counts a subset of
// rendered. Three rendered files with one over its ceiling, one failed and one pending give 3, 1,
// 0, 1 and overCeiling 1.
BatchCounts countOutcomes (const std::vector<FileOutcome>& outcomes)
{
    BatchCounts counts;
    for (const auto& o : outcomes)
    {
        counts.rendered += o.status == FileStatus::rendered ? 1 : 0;
        counts.failed += o.status == FileStatus::failed ? 1 : 0;
        counts.skipped += o.status == FileStatus::skipped ? 1 : 0;
        // A file still pending when the batch ends counts as not finished. The || binds tighter
        // than ?:, so either status adds a single 1.
        counts.notFinished += o.status == FileStatus::notFinished || o.status == FileStatus::pending ? 1 : 0;
        counts.overCeiling += o.status == FileStatus::rendered && o.report.overCeiling ? 1 : 0;
    }
    return counts;
}

// Rendered and failed are printed even at zero, the others only when they occurred: "3 rendered, 1
// failed, 1 not finished, 1 over its ceiling".
juce::String batchSummary (const BatchCounts& c)
{
    juce::String s;
    s << c.rendered << " rendered, " << c.failed << " failed";
    if (c.skipped > 0)
        s << ", " << c.skipped << " skipped";
    if (c.notFinished > 0)
        s << ", " << c.notFinished << " not finished";
    if (c.overCeiling > 0)
        s << ", " << c.overCeiling << (c.overCeiling == 1 ? " over its ceiling" : " over their ceiling");
    return s;
}

namespace
{
juce::var fileEntry (const FileOutcome& o, bool withError)
{
    auto* f = new juce::DynamicObject();
    f->setProperty ("input", o.input);
    f->setProperty ("output", o.output);
    if (withError)
        f->setProperty ("error", o.error);
    return juce::var (f);
}
} // namespace

// Rendered files get their full report, the others a short entry in the list for their status. The
// grouping has to match countOutcomes, or "failures" (a number) would disagree with the length of
// "failed" (a list). Whether the batch was interrupted is the caller's knowledge and is not
// derived from the outcomes.
juce::var batchToJson (const std::vector<FileOutcome>& outcomes, bool interrupted)
{
    juce::Array<juce::var> files, failed, skipped, notFinished;
    for (const auto& o : outcomes)
        switch (o.status)
        {
            case FileStatus::rendered: files.add (reportToJson (o.report)); break;
            case FileStatus::failed: failed.add (fileEntry (o, true)); break;
            case FileStatus::skipped: skipped.add (fileEntry (o, false)); break;
            case FileStatus::pending:
            case FileStatus::notFinished: notFinished.add (fileEntry (o, false)); break;
        }
    const auto counts = countOutcomes (outcomes);
    auto* root = new juce::DynamicObject();
    root->setProperty ("files", files);
    root->setProperty ("failures", counts.failed);
    root->setProperty ("failed", failed);
    root->setProperty ("skipped", skipped);
    root->setProperty ("overCeiling", counts.overCeiling);
    root->setProperty ("interrupted", interrupted);
    root->setProperty ("notFinished", notFinished);
    return juce::var (root);
}

namespace
{
// Pending and notFinished share the return after the switch, the same grouping as in
// countOutcomes.
const char* statusName (FileStatus status)
{
    switch (status)
    {
        case FileStatus::rendered: return "rendered";
        case FileStatus::failed: return "failed";
        case FileStatus::skipped: return "skipped";
        case FileStatus::pending:
        case FileStatus::notFinished: break;
    }
    return "not finished";
}

// A text cell, quoted where it must be. A cell a spreadsheet would run as a formula gets a
// leading apostrophe, as spreadsheets themselves do.
juce::String csvText (juce::String text)
{
    // This has to come before the quoting, which would hide the first character behind a quote
    // mark: =a,b becomes '=a,b and then "'=a,b".
    if (text.isNotEmpty() && juce::String ("=+-@\t\r").containsChar (text[0]))
        text = "'" + text;
    // Inner quotes are doubled, so say "hi" becomes "say ""hi""".
    if (text.containsAnyOf (",\"\r\n"))
        return "\"" + text.replace ("\"", "\"\"") + "\"";
    return text;
}

// Goes through toJson so that CSV and JSON show the same digits, but leaves the cell empty where
// JSON has null. It bypasses csvText, whose apostrophe would turn a negative level into text.
juce::String csvNumber (double v)
{
    return std::isfinite (v) ? toJson (numberOrNull (v)) : juce::String();
}

// The names must match the cells of csvFigures in number and order. batchToCsv also counts them by
// their commas to pad rows without a report.
const char* const csvFigureColumns =
    "sampleRate,channels,seconds,latencySamples,inputFormat,format,"
    "inputSamplePeakDbfs,inputTruePeakDbtp,inputIntegratedLufs,"
    "outputSamplePeakDbfs,outputTruePeakDbtp,outputIntegratedLufs,"
    "loudnessChangeLu,maxClipReductionDb,maxLimiterReductionDb,ceilingDb,overCeiling,nonFiniteInputSamples,"
    "targetLufs,targetDriveDb,targetRenders,targetInputGainDb";

juce::StringArray csvFigures (const FileReport& r)
{
    juce::StringArray cells { juce::String (r.sampleRate, 0), juce::String (r.channels),
                              csvNumber ((double) r.samples / r.sampleRate), juce::String (r.latency), csvText (r.inputFormat),
                              csvText (r.format) };
    for (const auto* m : { &r.before, &r.after })
        cells.addArray (juce::StringArray { csvNumber (m->samplePeakDb), csvNumber (m->truePeakDb), csvNumber (m->integratedLufs) });
    cells.addArray (juce::StringArray { csvNumber (loudnessChange (r)), csvNumber (r.clipReductionDb), csvNumber (r.limiterReductionDb),
                                        csvNumber (r.ceilingDb), r.overCeiling ? "yes" : "no", juce::String (r.nonFiniteInputSamples) });
    // Without a target the fields still hold 0, which would read as a real figure, so the cells
    // stay empty.
    const bool targeted = r.targetRenders > 0;
    cells.addArray (juce::StringArray { targeted ? csvNumber (r.targetLufs) : juce::String(),
                                        targeted ? csvNumber (r.targetDriveDb) : juce::String(),
                                        targeted ? juce::String (r.targetRenders) : juce::String(),
                                        targeted && std::isfinite (r.targetInputGainDb) ? csvNumber (r.targetInputGainDb) : juce::String() });
    return cells;
}
} // namespace

// Each row has four leading cells, the figures, the warnings and one cell per entry of
// parameterTable, as in the header. Files that were not rendered get empty cells in place of their
// figures, which keeps the columns aligned.
juce::String batchToCsv (const std::vector<FileOutcome>& outcomes)
{
    const int figureCount = juce::StringArray::fromTokens (csvFigureColumns, ",", "").size();
    juce::String csv ("status,input,output,error,");
    csv << csvFigureColumns << ",warnings";
    for (const auto& info : quorvane::parameterTable)
        csv << "," << info.id;
    csv << "\r\n";

    for (const auto& o : outcomes)
    {
        const bool rendered = o.status == FileStatus::rendered;
        juce::StringArray row { statusName (o.status), csvText (o.input), csvText (o.output), csvText (o.error) };
        if (rendered)
            row.addArray (csvFigures (o.report));
        else
            for (int i = 0; i < figureCount; ++i)
                row.add ({});
        // All warnings share one cell; csvText quotes it if a sentence contains a comma.
        row.add (csvText (rendered ? o.report.warnings.joinIntoString ("; ") : juce::String()));
        for (const auto& info : quorvane::parameterTable)
            row.add (rendered ? o.report.settings[info.id] : juce::String()); // numbers and our own words
        csv << row.joinIntoString (",") << "\r\n";
    }
    return csv;
}

// JUCE's own writer would print a rounded -9.12 as -9.119999999999999.
juce::String toJson (const juce::var& v)
{
    // Objects and arrays recurse, so a nested double at any depth reaches the formatting below.
    if (auto* object = v.getDynamicObject())
    {
        juce::StringArray members;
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
    // Only doubles are formatted here. Integers such as the sample count fall through to the last
    // line and print whole.
    if (v.isDouble())
    {
        const double d = v;
        if (! std::isfinite (d))
            return "null";
        auto text = juce::String (d, 2);
        // 44100.00 loses its zeros, then its point, and prints as 44100. Without a point the zeros
        // are significant: trimming would turn 100 into 1.
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        // A small negative such as -0.004 rounds to -0.00 and is trimmed to -0, which is printed
        // as plain 0.
        return text == "-0" ? "0" : text;
    }
    // Strings come out quoted and escaped, a void var as null; the flag keeps it all on one line.
    return juce::JSON::toString (v, true);
}
} // namespace render

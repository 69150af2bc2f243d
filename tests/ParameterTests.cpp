// The parameter layout, text forms and the per-block settings record.
#include "TestHelpers.h"
#include "ParameterText/NumberText.h"
#include "ParameterModel/ValueText.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

using namespace testing_helpers;
using namespace quorvane;

// Compares the processor's parameters with a fixed table, position by position. Hosts, sessions
// and presets depend on these ids, ranges and orders, so changing a row here means changing what
// existing saves refer to.
TEST (Parameters, LayoutIdsNamesRangesAndDefaults)
{
    // Ranges and defaults are in plain units (decibels, fractions, choice indexes), not the
    // normalised 0 to 1 that hosts see. A row that leaves out the version hint gets 1; parameters
    // introduced later carry a higher one, which JUCE uses to keep Audio Unit parameter order
    // stable.
    struct Expected
    {
        const char* id;
        const char* name;
        float min, max, interval, defaultValue;
        const char* defaultText;
        int versionHint = 1;
    };
    // Row order is the host's parameter order, since row i is checked against the processor's
    // parameter i. For a choice the maximum is the last index: curve runs 0 to 4 for five names.
    const Expected table[] = {
        { "inputGain", "Input Gain", -24, 24, 0.01f, 0, "0.0 dB" },
        { "drive", "Drive", 0, 24, 0.01f, 2, "2.0 dB" },
        { "knee", "Knee", 0.1f, 1, 0.001f, 0.218f, "22 %" },
        { "curve", "Curve", 0, 4, 1, 0, "Velour" },
        { "ceiling", "Ceiling", -12, 0, 0.01f, 0, "0.0 dB" },
        { "mix", "Mix", 0, 1, 0.001f, 1, "100 %" },
        { "threshold", "Threshold", -24, 0, 0.01f, 0, "0.0 dB" },
        { "softMode", "Soft Mode", 0, 1, 1, 0, "Off" },
        { "dcFilter", "DC Filter", 0, 1, 1, 1, "On" },
        { "truePeak", "True Peak", 0, 1, 1, 1, "On" },
        { "bypass", "Bypass", 0, 1, 1, 0, "Off" },
        { "osFactor", "Oversampling", 0, 3, 1, 0, "Off" },
        // Added later, after the first twelve, whose IDs, order and ranges never change.
        { "match", "Match", 0, 1, 1, 0, "Off", 2 },
        { "delta", "Delta", 0, 1, 1, 0, "Off", 2 },
        { "antiAlias", "Anti-alias", 0, 1, 1, 1, "On", 3 },
        { "osRender", "Render Oversampling", 0, 2, 1, 0, "Live", 3 },
    };

    QuorvaneAudioProcessor p;
    const auto& params = p.getParameters();
    // This has to stop the test on a mismatch, because the loop below indexes both lists up to 16.
    ASSERT_EQ (params.size(), 16);

    for (int i = 0; i < 16; ++i)
    {
        const auto& e = table[i];
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), e.id);
        EXPECT_STREQ (param::all[(size_t) i], e.id); // the ID constants, in host order
        EXPECT_EQ (param->getName (64), e.name);
        EXPECT_EQ (param->getVersionHint(), e.versionHint) << e.id;
        const auto& range = param->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.min) << e.id;
        EXPECT_FLOAT_EQ (range.end, e.max) << e.id;
        EXPECT_FLOAT_EQ (range.interval, e.interval) << e.id;
        // A skew of 1 means a linear mapping, so half travel on the drive is 12 dB.
        EXPECT_FLOAT_EQ (range.skew, 1.0f) << e.id;
        // JUCE gives the default in normalised form, so it is converted back before comparing:
        // drive's default is 2 / 24, about 0.083, which comes back as 2 dB.
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), e.defaultValue) << e.id;
        EXPECT_EQ (param->getCurrentValueAsText(), e.defaultText) << e.id;
        EXPECT_TRUE (param->isAutomatable());
    }

    // Positions 3, 11 and 15 are the curve, osFactor and osRender rows. The stored value is an
    // index into these names, so reordering them would change what a saved number selects: curve 3
    // is Crisp only while Crisp stays fourth.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (params[3])->choices,
               juce::StringArray ({ "Velour", "Silk", "Punch", "Crisp", "Warm" }));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (params[11])->choices,
               juce::StringArray ({ "Off", "2x", "4x", "8x" }));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (params[15])->choices,
               juce::StringArray ({ "Live", "16x", "32x" }));
}

TEST (Parameters, TextToValueAndBack)
{
    QuorvaneAudioProcessor p;
    // Converts text to a plain value by way of the normalised one, without storing it in the
    // parameter. That is why the values set below still hold for each refused case, even after the
    // accepted ones have run.
    auto plainFor = [&] (const char* id, const juce::String& text)
    {
        auto* param = p.getValueTreeState().getParameter (id);
        return param->convertFrom0to1 (param->getValueForText (text));
    };
    // The opposite direction: a plain value is normalised, then put into the parameter's own
    // words. It leaves the parameter's current value alone too.
    auto textFor = [&] (const char* id, float plain)
    {
        auto* param = p.getValueTreeState().getParameter (id);
        return param->getText (param->convertTo0to1 (plain), 0);
    };

    // Typed text, read as the renderer reads --set: refused text keeps the value it had.
    setParam (p, param::drive, 7.0f);
    // Drive 7, ceiling -6 and mix 0.8 all differ from their defaults of 2, 0 and 1, so a refusal
    // that fell back to the default instead of the current value would show.
    setParam (p, param::ceiling, -6.0f);
    setParam (p, param::mix, 0.8f);
    struct Case
    {
        const char* id;
        const char* text;
        float expected; // the value kept where the text is refused
    };
    // For mix, a bare number up to 1 is a fraction and a larger one a percentage: "1" gives 1.0,
    // while "50" gives 0.5. The escape in the ceiling row takes exactly four hex digits, so the
    // text is a U+2212 minus sign followed by the digit 3.
    const Case accepted[] = {
        { param::mix, "50 %", 0.5f },     { param::mix, "50%", 0.5f },   { param::mix, "0.5", 0.5f },
        { param::mix, "50", 0.5f },       { param::mix, "1", 1.0f },     { param::ceiling, "-3.5 dB", -3.5f },
        { param::ceiling, "\u22123", -3.0f }, { param::drive, "+3 dB", 3.0f }, { param::drive, "6dB", 6.0f },
        { param::drive, "6", 6.0f },      { param::knee, "40 %", 0.4f }, { param::curve, "Crisp", 3.0f },
        // A comma is a decimal mark too: no value here needs a thousands separator.
        { param::ceiling, "-3,5", -3.5f }, { param::drive, "3,5 dB", 3.5f }, { param::knee, "0,5", 0.5f },
    };
    // Numbers outside the range are refused, not clamped: "150%" leaves mix at 0.8 instead of
    // giving 1.0, and "5 %" is 0.05, under the knee's least value of 0.1. Knee was not set above,
    // so the value it keeps is its default, 0.218.
    const Case refused[] = {
        { param::mix, "x", 0.8f },         { param::mix, "150%", 0.8f },   { param::ceiling, "abc", -6.0f },
        { param::ceiling, "-3,5.5", -6.0f }, { param::drive, "1e9", 7.0f }, { param::drive, "1,2,3", 7.0f },
        { param::drive, "nan", 7.0f },     { param::drive, "-inf", 7.0f }, { param::drive, "abc", 7.0f },
        { param::drive, "", 7.0f },        { param::drive, "-1", 7.0f },   { param::knee, "abc", 0.218f },
        { param::knee, "5 %", 0.218f },
    };
    // Checks two routes with the same text: the parameter's own conversion for the value, and
    // value_text::read for whether the text was accepted. The value alone cannot tell a refusal
    // from text that happens to name the current value.
    auto check = [&] (const Case& c, bool ok)
    {
        // The U+2212 minus takes several bytes, and a juce::String made from a plain char pointer
        // expects ASCII, so the text is passed explicitly as UTF-8.
        const juce::String text (juce::CharPointer_UTF8 (c.text));
        EXPECT_FLOAT_EQ (plainFor (c.id, text), c.expected) << c.id << " \"" << c.text << "\"";
        EXPECT_EQ (value_text::read (*p.getValueTreeState().getParameter (c.id), text).ok, ok) << c.text;
    };
    for (const auto& c : accepted)
        check (c, true);
    for (const auto& c : refused)
        check (c, false);

    EXPECT_EQ (textFor (param::threshold, -6.27f), "-6.3 dB");
    EXPECT_EQ (textFor (param::drive, 2.0f), "2.0 dB");
    // No figure reads "-0.0": a value too small to show is zero, with its sign where one is shown.
    EXPECT_EQ (textFor (param::threshold, -0.04f), "0.0 dB");
    EXPECT_EQ (textFor (param::inputGain, -0.04f), "0.0 dB");
    // 1.25 is exact in binary, a true tie, and reads "1.2" here, whereas the live figures below
    // give "1.3". -0.05 is stored slightly beyond the tie, so it reads "-0.1" in both. A signed
    // zero shows a plus, whichever side it came from.
    const std::tuple<double, const char*, const char*> figures[] = {
        { -0.04, "0.0", "+0.0" }, { -0.0, "0.0", "+0.0" }, { 0.04, "0.0", "+0.0" },
        { -0.05, "-0.1", "-0.1" }, { 1.25, "1.2", "+1.2" }, { -12.0, "-12.0", "-12.0" },
    };
    for (const auto& [value, plain, withSign] : figures)
    {
        EXPECT_EQ (quorvane::number_text::fixed (value, 1), plain) << value;
        EXPECT_EQ (quorvane::number_text::signedFixed (value, 1), withSign) << value;
    }
    // The live views' figures: text made from the tenths that decide a repaint (a half rounds
    // away from zero), never "-0.0".
    const std::tuple<double, const char*, const char*> liveFigures[] = {
        { -0.04, "0.0", "+0.0" }, { -0.05, "-0.1", "-0.1" }, { 1.25, "1.3", "+1.3" },
        { -4.25, "-4.3", "-4.3" }, { -12.0, "-12.0", "-12.0" }, { 99.94, "99.9", "+99.9" },
    };
    for (const auto& [value, plain, withSign] : liveFigures)
    {
        // The value is rounded once, to tenths, and the text follows from that: -4.25 is -42.5
        // tenths, which goes to -43 and reads "-4.3".
        EXPECT_EQ (quorvane::number_text::fromTenths (quorvane::number_text::tenths (value)), plain) << value;
        EXPECT_EQ (quorvane::number_text::signedFromTenths (quorvane::number_text::tenths (value)), withSign) << value;
    }
    // The text is rounded to a whole percent, so it does not carry the full value: 0.218 shows as
    // "22 %".
    EXPECT_EQ (textFor (param::knee, 0.218f), "22 %");
    EXPECT_EQ (textFor (param::mix, 1.0f), "100 %");
    EXPECT_EQ (textFor (param::osFactor, 2.0f), "4x");
}

// Checks how parameters become the settings record: soft mode's combination of threshold and knee,
// then plain copying of the other fields, then raw values outside their range.
TEST (Settings, UpdateFromParametersIncludingSoftMode)
{
    struct Case
    {
        bool softMode;
        float threshold, knee;
        float expectedKnee, expectedThresholdDb;
    };
    // With soft mode on, the knee parameter is ignored: the knee becomes 1 - 10^(threshold / 20),
    // at least 0.1, and the threshold setting becomes 0. At -6 dB that is 1 - 0.501, about 0.499;
    // at -0.5 dB it is about 0.056, raised to 0.1. With soft mode off, both pass through
    // unchanged.
    const Case cases[] = {
        { true, 0.0f, 0.5f, 0.1f, 0.0f },
        { true, -6.0f, 0.5f, 1.0f - std::pow (10.0f, -0.3f), 0.0f },
        { true, -24.0f, 0.2f, 1.0f - std::pow (10.0f, -1.2f), 0.0f },
        { true, -0.5f, 0.9f, 0.1f, 0.0f }, // narrower bends are raised to 0.1
        { false, -6.0f, 0.4f, 0.4f, -6.0f },
        { false, -24.0f, 0.1f, 0.1f, -24.0f },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case keeps one case's parameters from reaching the next.
        QuorvaneAudioProcessor p;
        setParam (p, param::softMode, c.softMode ? 1.0f : 0.0f);
        setParam (p, param::threshold, c.threshold);
        setParam (p, param::knee, c.knee);
        const auto settings = p.getCurrentSettings();
        EXPECT_NEAR (settings.knee, c.expectedKnee, 1e-5f) << c.softMode << " " << c.threshold;
        EXPECT_EQ (settings.thresholdDb, c.expectedThresholdDb);
    }

    // Each value set here differs from its default, so a field that was never copied would fail
    // its check.
    QuorvaneAudioProcessor p;
    setParam (p, param::inputGain, -3.0f);
    setParam (p, param::drive, 7.5f);
    setParam (p, param::curve, 4.0f);
    setParam (p, param::ceiling, -1.0f);
    setParam (p, param::mix, 0.25f);
    setParam (p, param::dcFilter, 0.0f);
    setParam (p, param::truePeak, 0.0f);
    setParam (p, param::bypass, 1.0f);
    setParam (p, param::osFactor, 3.0f);
    const auto settings = p.getCurrentSettings();
    EXPECT_EQ (settings.inputGainDb, -3.0f);
    EXPECT_EQ (settings.driveDb, 7.5f);
    EXPECT_EQ (settings.curve, ClipCurve::Warm);
    EXPECT_EQ (settings.ceilingDb, -1.0f);
    EXPECT_EQ (settings.mix, 0.25f);
    EXPECT_FALSE (settings.dcFilter);
    EXPECT_FALSE (settings.truePeak);
    EXPECT_TRUE (settings.bypass);
    EXPECT_EQ (settings.oversampling, 3);

    // Out-of-range raw values can never produce an invalid curve or mode.
    p.getValueTreeState().getRawParameterValue (param::curve)->store (9.0f);
    // Storing through the raw value bypasses the parameter's own range handling, so 9 and -2 reach
    // the code that builds the settings.
    p.getValueTreeState().getRawParameterValue (param::osFactor)->store (-2.0f);
    p.syncLatencyPlan();
    const auto clamped = p.getCurrentSettings();
    // Both land on the nearest valid end: curve 9 becomes the last curve, and oversampling -2
    // becomes 0, which is Off.
    EXPECT_EQ (clamped.curve, allClipCurves[clipCurveCount - 1]);
    EXPECT_EQ (clamped.oversampling, 0);
}

// The parameter table is the one declaration: the engine's default record is what the
// table's defaults give, and only the sound-shaping rows travel in snapshots and presets.
TEST (Parameters, TheTableDrivesTheDefaultsAndTheSnapshots)
{
    // Fields are compared one by one and exactly, so a new field in the settings record is covered
    // only once it has a line here.
    const ClipperSettings fromTable = effectiveSettings (ParameterValues {});
    const ClipperSettings engineDefault {};
    EXPECT_EQ (fromTable.inputGainDb, engineDefault.inputGainDb);
    EXPECT_EQ (fromTable.driveDb, engineDefault.driveDb);
    EXPECT_EQ (fromTable.knee, engineDefault.knee);
    EXPECT_EQ (fromTable.curve, engineDefault.curve);
    EXPECT_EQ (fromTable.ceilingDb, engineDefault.ceilingDb);
    EXPECT_EQ (fromTable.mix, engineDefault.mix);
    EXPECT_EQ (fromTable.thresholdDb, engineDefault.thresholdDb);
    EXPECT_EQ (fromTable.dcFilter, engineDefault.dcFilter);
    EXPECT_EQ (fromTable.truePeak, engineDefault.truePeak);
    EXPECT_EQ (fromTable.bypass, engineDefault.bypass);
    EXPECT_EQ (fromTable.oversampling, engineDefault.oversampling);
    EXPECT_EQ (fromTable.match, engineDefault.match);
    EXPECT_EQ (fromTable.delta, engineDefault.delta);
    EXPECT_EQ (fromTable.antiAlias, engineDefault.antiAlias);
    EXPECT_EQ (fromTable.renderOversampling, engineDefault.renderOversampling);

    QuorvaneAudioProcessor p;
    juce::StringArray inSnapshots;
    for (const auto& info : parameterTable)
    {
        // Monitoring and sound-shaping are exact complements: a row is one or the other.
        EXPECT_EQ (isMonitoring (info.id), ! info.shapesSound()) << info.id;
        EXPECT_NEAR (p.getParameterReader().get (info.index), info.defaultValue, 1.0e-6f) << info.id;
        if (info.shapesSound())
            inSnapshots.add (info.id);
    }
    EXPECT_EQ ((int) p.getHistory().captureSnapshot().size(), inSnapshots.size());
    // Bypass, match and delta are the three of the sixteen that are left out, which leaves
    // thirteen. The names come from the table in its order, so a new sound-shaping row must be
    // added to this text as well.
    EXPECT_EQ (inSnapshots.joinIntoString (","), "inputGain,drive,knee,curve,ceiling,mix,threshold,softMode,dcFilter,truePeak,osFactor,antiAlias,osRender");
    // A misspelt id gives null, not the closest match.
    EXPECT_EQ (findParameter ("drve"), nullptr);
}

// Each row that names a setting moves that field and no other; a save from before a sound
// parameter existed plays as before (anti-aliasing off), while one lacking a parameter every
// version saves is damaged.
TEST (Parameters, RowsReachTheirOwnSettingAndOldSavesPlayAsBefore)
{
    // Flattens the record to numbers so two records can be compared by position. Float to double
    // is exact, so any difference is a real change. Soft mode has no entry, as it acts only
    // through the knee and threshold; a new field must be added here to be watched.
    auto fields = [] (const ClipperSettings& s)
    {
        return std::vector<double> { s.inputGainDb, s.driveDb, s.knee, (double) s.curve, s.ceilingDb, s.mix, s.thresholdDb,
                                     (double) s.dcFilter, (double) s.truePeak, (double) s.bypass, (double) s.oversampling,
                                     (double) s.renderOversampling, (double) s.antiAlias, (double) s.match, (double) s.delta };
    };
    const auto rest = fields (effectiveSettings (ParameterValues {}));
    for (const auto& info : parameterTable)
    {
        if (info.storeSetting == nullptr)
            continue;
        ParameterValues v;
        // Picks an end of the range that differs from the default: drive goes from 2 to 24, while
        // mix, whose default is its maximum of 1, goes to 0.
        v[info.index] = info.defaultValue == info.max ? info.min : info.max;
        const auto moved = fields (effectiveSettings (v));
        int changed = 0;
        for (size_t k = 0; k < rest.size(); ++k)
            changed += moved[k] != rest[k] ? 1 : 0;
        // Zero would mean the row reaches no setting, and two that it disturbs another one as
        // well.
        EXPECT_EQ (changed, 1) << info.id;
    }

    const std::pair<Param, std::optional<float>> absent[] = {
        { Param::drive, std::nullopt }, { Param::softMode, std::nullopt }, { Param::match, std::nullopt },
        { Param::antiAlias, 0.0f },     { Param::osRender, 0.0f },
    };
    for (const auto& [p, expected] : absent)
        EXPECT_EQ (valueWhenAbsent (infoOf (p)), expected) << infoOf (p).id;
}

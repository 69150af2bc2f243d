// Reading typed parameter values.
#include "ParameterModel/ValueText.h"
#include "ParameterText/NearestName.h"
#include "ParameterText/NumberText.h"
#include "ParameterModel/Parameters.h"

#include <cmath>

namespace quorvane::value_text
{
namespace
{
// Prints six decimals, then trims zeros and after them the point, so 0.5 reads "0.5" and 50 goes
// "50.000000", "50.", "50". The two trims must stay separate and in this order: one call stripping
// both characters would turn 50 into 5.
juce::String formatNumber (double v)
{
    return juce::String (v, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

Reading refuse (const juce::String& problem)
{
    Reading r;
    r.problem = problem;
    return r;
}

Reading accept (float plain)
{
    Reading r;
    r.ok = true;
    r.plain = plain;
    return r;
}

Reading readChoice (const juce::AudioParameterChoice& choice, const juce::String& text)
{
    // Texts are tried before indices, so a choice whose text is itself a number is found by that
    // text.
    for (int i = 0; i < choice.choices.size(); ++i)
        if (choice.choices[i].equalsIgnoreCase (text))
            return accept ((float) i);

    double index = 0;
    // The index is checked as a double before the cast: "2" and "2.0" pass, while "1.5", "-1" and
    // an index equal to the number of choices fall through to the refusal.
    if (number_text::parse (text, index) && index == std::floor (index) && index >= 0 && index < choice.choices.size())
        return accept ((float) index);
    return refuse ("\"" + text + "\" is not one of " + choice.choices.joinIntoString (", ") + didYouMean (text, choice.choices));
}

// Matches whole words only, so "1" is on but "1.0" is refused.
Reading readSwitch (const juce::String& text)
{
    const auto t = text.toLowerCase();
    if (t == "on" || t == "true" || t == "1" || t == "yes")
        return accept (1.0f);
    if (t == "off" || t == "false" || t == "0" || t == "no")
        return accept (0.0f);
    return refuse ("\"" + text + "\" is not on or off");
}

// Works on a copy in a fixed order: minus sign, unit, decimal comma, parse, scale, range check.
// The typographic "−3 dB" becomes "-3 dB", then "-3", then -3.0. The unit must go before parsing
// because number_text::parse refuses trailing text. A unit of the wrong kind stays in place and is
// refused that way. Messages quote the text as typed, not the altered copy.
Reading readNumber (const juce::RangedAudioParameter& parameter, const juce::String& typed)
{
    const auto* info = findParameter (parameter.getParameterID());
    const auto kind = info != nullptr ? info->kind : ParameterKind::toggle; // unknown: no unit
    auto t = typed.replace (juce::String::charToString ((juce::juce_wchar) 0x2212), "-");
    double scale = 1.0;
    if (kind == ParameterKind::decibels && t.endsWithIgnoreCase ("db"))
        t = t.dropLastCharacters (2).trimEnd();
    else if (kind == ParameterKind::fraction && t.endsWith ("%"))
    {
        t = t.dropLastCharacters (1).trimEnd();
        scale = 0.01;
    }

    // One comma and no point: the comma is the decimal mark.
    if (! t.containsChar ('.') && t.indexOfChar (',') >= 0 && t.indexOfChar (',') == t.lastIndexOfChar (','))
        t = t.replaceCharacter (',', '.');
    double value = 0;
    if (! number_text::parse (t, value))
        return refuse ("\"" + typed + "\" is not a number");
    // Exactly 1 stays a fraction, so "1" means 100 % while "1 %" means 0.01; "1.5" becomes 0.015.
    if (kind == ParameterKind::fraction && scale == 1.0 && value > 1.0)
        scale = 0.01; // "50" in a percentage field is 50 %

    // Compared in the parameter's own precision, so a typed bound such as knee=0.1 is inside.
    const auto single = (float) (value * scale);
    const auto& range = parameter.getNormalisableRange();
    if (single >= range.start && single <= range.end)
        return accept (single);
    if (kind == ParameterKind::fraction)
        return refuse (typed + " is outside the range " + formatNumber (range.start * 100.0) + "% to "
                       + formatNumber (range.end * 100.0) + "%");
    return refuse (typed + " is outside the range " + formatNumber (range.start) + " to " + formatNumber (range.end)
                   + (kind == ParameterKind::decibels ? " dB" : ""));
}
} // namespace

juce::String accepted (const juce::RangedAudioParameter& parameter)
{
    const auto* info = findParameter (parameter.getParameterID());
    const auto& range = parameter.getNormalisableRange();
    if (info != nullptr && info->kind == ParameterKind::fraction)
        return "a percentage from " + formatNumber (range.start * 100.0) + " to " + formatNumber (range.end * 100.0)
               + " %, e.g. 50, 50 % or 0.5";
    return "a level in dB from " + formatNumber (range.start) + " to " + formatNumber (range.end) + ", e.g. 6, -3 or 1,5";
}

// The parameter's class picks the reader, and whatever is neither choice nor switch is read as a
// number. Trimming happens here because the readers compare whole texts and look for units at the
// very end.
Reading read (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto t = text.trim();
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return readChoice (*choice, t);
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return readSwitch (t);
    return readNumber (parameter, t);
}
} // namespace quorvane::value_text

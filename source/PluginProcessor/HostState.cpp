// Reading a host state into a clean parameter tree, and saving what plays.
#include "PluginProcessor/HostState.h"
#include "ParameterText/NumberText.h"
#include "ParameterText/PresetNameText.h"

#include <algorithm>
#include <map>

namespace quorvane::host_state
{
namespace
{
// The reading and the writing code share these names, so a changed name also stops saved states
// from being read.
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier stateVersionProperty ("stateVersion");
const juce::Identifier presetNameProperty ("presetName");
const juce::Identifier uiSizeProperty ("uiSize");

// Values come back as the float the parameter held; a little slack forgives a writer that
// printed fewer digits.
bool readPlainValue (const juce::String& text, const juce::RangedAudioParameter& parameter, float& plain)
{
    // The slack scales with the range: for -24 to 24 it is 0.00048, so 24.0003 is accepted and
    // becomes 24, while 24.001 is refused. On refusal plain is left untouched and the caller picks
    // the fallback.
    double parsed = 0.0;
    if (! number_text::parse (text, parsed))
        return false;

    const auto& range = parameter.getNormalisableRange();
    const double slack = 1.0e-5 * (range.end - range.start);
    if (parsed < range.start - slack || parsed > range.end + slack)
        return false;

    // The clamp takes off what the slack let in, so an accepted value lies within the range.
    plain = juce::jlimit (range.start, range.end, (float) parsed);
    return true;
}

// Both bounds are inclusive and tested before rounding, so 1.4 is refused for 0 to 1 rather than
// rounded down to 1. On failure number keeps what the caller put in it.
bool readWholeNumber (const juce::String& text, int low, int high, int& number)
{
    double parsed = 0.0;
    if (! number_text::parse (text, parsed) || parsed < low || parsed > high)
        return false;
    number = juce::roundToInt (parsed);
    return true;
}

// A property that is unknown or fails its check is left unset, so the tree shows it as missing
// rather than as zero or empty text.
void copyRootProperties (const juce::XmlElement& document, juce::ValueTree& tree)
{
    for (int i = 0; i < document.getNumAttributes(); ++i)
    {
        const juce::Identifier name (document.getAttributeName (i));
        const auto text = document.getAttributeValue (i);
        int number = 0;

        // The length is tested on the raw text, before cleaning: an overlong name is dropped
        // whole, not cut short.
        if (name == presetNameProperty && text.length() <= maxPresetNameLength)
            tree.setProperty (name, preset_name::cleaned (text), nullptr);
        else if (name == uiSizeProperty && readWholeNumber (text, 0, 100000, number))
            tree.setProperty (name, number, nullptr);
        else if (name == stateVersionProperty && readWholeNumber (text, 0, 1000000, number))
            tree.setProperty (name, number, nullptr);
    }
}

// getValue is normalised to 0..1, while the tree holds plain values, hence the conversion.
float presentValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

// Two kinds of failure are kept apart: a missing entry or value takes the value set for absence or
// else the default, while a value that is there but unreadable leaves the parameter where it is
// now.
float plainValueFor (const juce::XmlElement* entry, const juce::RangedAudioParameter& parameter)
{
    if (entry == nullptr || ! entry->hasAttribute (valueProperty.toString()))
    {
        const auto* info = findParameter (parameter.getParameterID());
        const auto absent = info != nullptr ? valueWhenAbsent (*info) : std::nullopt;
        return absent.value_or (parameter.convertFrom0to1 (parameter.getDefaultValue()));
    }

    float plain = 0.0f;
    return readPlainValue (entry->getStringAttribute (valueProperty.toString()), parameter, plain) ? plain
                                                                                                    : presentValue (parameter);
}

juce::ValueTree makeEntry (const juce::String& id, float plain)
{
    juce::ValueTree entry (paramType);
    entry.setProperty (idProperty, id, nullptr);
    entry.setProperty (valueProperty, plain, nullptr);
    return entry;
}
} // namespace

// Must name the tags that fromDocument and readSlots look up; a tag added to either belongs here
// too.
std::vector<std::string> elementsRead()
{
    return { "PARAM", "SLOTS", "SLOT", "SETTINGS", "PRESET" };
}

std::vector<std::string> attributesRead()
{
    // Parameter IDs count as attribute names because SETTINGS and PRESET store their values under
    // them, unlike PARAM, which has id and value.
    std::vector<std::string> names { "active", "index" };
    for (const auto* id : { &stateVersionProperty, &presetNameProperty, &uiSizeProperty, &idProperty, &valueProperty })
        names.push_back (id->toString().toStdString());
    for (const char* id : param::all)
        names.push_back (id);
    return names;
}

//==============================================================================
namespace
{
// This order is the layout of a snapshot: position k belongs to the k-th ID that is not a
// monitoring switch. Writing and reading both go through here, so the positions agree.
template <typename Fn>
void forEachSnapshotId (Fn&& fn)
{
    for (const char* id : param::all)
        if (! isMonitoring (id))
            fn (id);
}

// A snapshot holds normalised values and the element plain ones. A snapshot that is too short
// leaves the remaining attributes out, and an empty one gives an element without attributes.
juce::ValueTree valuesElement (const char* type, const std::vector<float>& snapshot,
                               const juce::AudioProcessorValueTreeState& parameters)
{
    juce::ValueTree element (type);
    size_t k = 0;
    forEachSnapshotId ([&] (const char* id)
                       {
                           if (k < snapshot.size())
                               element.setProperty (id, parameters.getParameter (id)->convertFrom0to1 (snapshot[k++]), nullptr);
                       });
    return element;
}

// All snapshot parameters, each a sound value (or absent where older saves lack it);
// otherwise nothing.
std::vector<float> readValues (const juce::XmlElement* element, const juce::AudioProcessorValueTreeState& parameters)
{
    std::vector<float> snapshot;
    // Once false this stays false, and the tests on it come first in each condition, so a null
    // element is never dereferenced.
    bool sound = element != nullptr;
    forEachSnapshotId ([&] (const char* id)
                       {
                           float plain = 0.0f;
                           auto* p = parameters.getParameter (id);
                           // A missing attribute is accepted where the parameter has a value for
                           // absence; without one it spoils the whole snapshot.
                           const auto absent = valueWhenAbsent (*findParameter (id));
                           if (sound && ! element->hasAttribute (id) && absent.has_value())
                               plain = *absent;
                           else
                               sound = sound && element->hasAttribute (id) && readPlainValue (element->getStringAttribute (id), *p, plain);
                           if (sound)
                               snapshot.push_back (p->convertTo0to1 (plain));
                       });
    // All or nothing: a partly filled snapshot would put values at the wrong positions, so one bad
    // value empties it.
    return sound ? snapshot : std::vector<float> {};
}
} // namespace

void appendSlots (juce::ValueTree& copy, const SlotsRecord& record, const juce::AudioProcessorValueTreeState& parameters)
{
    juce::ValueTree slots ("SLOTS");
    slots.setProperty ("active", record.active, nullptr);
    for (int index = 0; index < 2; ++index)
    {
        const auto& slot = record.slots[(size_t) index];
        juce::ValueTree element ("SLOT");
        element.setProperty ("index", index, nullptr);
        // A void name means the slot has none, which differs from an empty name; leaving the
        // attribute out keeps that difference on reading.
        if (! slot.presetName.isVoid())
            element.setProperty (presetNameProperty, preset_name::cleaned (slot.presetName.toString()), nullptr);
        // SETTINGS is left out for a slot without settings, and readSlots turns the missing
        // element back into an empty snapshot.
        if (! slot.settings.empty())
            element.appendChild (valuesElement ("SETTINGS", slot.settings, parameters), nullptr);
        element.appendChild (valuesElement ("PRESET", slot.presetValues, parameters), nullptr);
        slots.appendChild (element, nullptr);
    }
    copy.appendChild (slots, nullptr);
}

std::optional<SlotsRecord> readSlots (const juce::XmlElement& document, const juce::AudioProcessorValueTreeState& parameters)
{
    const auto* slots = document.getChildByName ("SLOTS");
    if (slots == nullptr)
        return std::nullopt;

    SlotsRecord record;
    int active = 0;
    // Text that does not read as 0 or 1 selects slot 0.
    record.active = readWholeNumber (slots->getStringAttribute ("active"), 0, 1, active) ? active : 0;
    for (const auto* element : slots->getChildWithTagNameIterator ("SLOT"))
    {
        int index = 0;
        // A SLOT without a usable index is skipped, since the index picks the array entry. A later
        // SLOT with the same index overwrites both snapshots of the earlier one.
        if (! readWholeNumber (element->getStringAttribute ("index"), 0, 1, index))
            continue;
        auto& slot = record.slots[(size_t) index];
        const auto name = element->getStringAttribute (presetNameProperty.toString());
        if (element->hasAttribute (presetNameProperty.toString()) && name.length() <= maxPresetNameLength)
            slot.presetName = preset_name::cleaned (name);
        // Each snapshot is judged by itself: bad preset values come back empty and leave sound
        // settings in place.
        slot.settings = readValues (element->getChildByName ("SETTINGS"), parameters);
        slot.presetValues = readValues (element->getChildByName ("PRESET"), parameters);
    }
    return record;
}

juce::ValueTree fromDocument (const juce::XmlElement& document, const juce::AudioProcessorValueTreeState& parameters)
{
    // The new tree takes the type of the live state, and the live state itself is not changed
    // here.
    juce::ValueTree tree (parameters.state.getType());
    copyRootProperties (document, tree);

    // The last PARAM naming each parameter, and the order in which parameters first appear.
    std::map<juce::String, const juce::XmlElement*> entries;
    juce::StringArray order;
    for (const auto* child : document.getChildIterator())
    {
        if (! child->hasTagName (paramType.toString()))
            continue;
        const auto id = child->getStringAttribute (idProperty.toString());
        // An ID the plugin does not know is dropped here, so the lookups by ID further down find a
        // parameter.
        if (parameters.getParameter (id) == nullptr)
            continue;
        // The first mention fixes the position and the last one the value: drive 1, mix 0.5, drive
        // 3 gives drive 3 followed by mix 0.5.
        if (entries.find (id) == entries.end())
            order.add (id);
        entries[id] = child;
    }

    // Parameters the state lacks come after, in ID order, as JUCE appends them.
    juce::StringArray missing;
    for (const char* id : param::all)
        if (! order.contains (id))
            missing.add (id);
    // The sort is applied to the missing IDs alone, before they are joined on, so the document's
    // own order survives.
    missing.sort (false);
    order.addArray (missing);

    for (const auto& id : order)
    {
        const auto found = entries.find (id);
        const auto* entry = found != entries.end() ? found->second : nullptr;
        tree.appendChild (makeEntry (id, plainValueFor (entry, *parameters.getParameter (id))), nullptr);
    }
    return tree;
}

// The loop variable refers to the same node as the tree, so setting a property on it changes the
// copy that is saved. Children that are not PARAM, such as SLOTS, are passed over.
void storePlayedValues (juce::ValueTree& copy, const ParameterReader& reader)
{
    for (auto child : copy)
    {
        const auto id = child.getProperty (idProperty).toString();
        const auto* known = findParameter (id);
        if (! child.hasType (paramType) || known == nullptr)
            continue;

        const float played = reader.get (known->index);
        const auto stored = child.getProperty (valueProperty);
        // A void value would convert to 0 and look equal to a played 0, so it is tested
        // separately. A stored NaN differs from every number and is therefore replaced.
        if (stored.isVoid() || (float) stored != played)
            child.setProperty (valueProperty, played, nullptr);
    }
}
} // namespace quorvane::host_state

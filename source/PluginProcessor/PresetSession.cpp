// Loading, saving and naming presets.
#include "PluginProcessor/PresetSession.h"
#include "ParameterText/PresetNameText.h"

namespace quorvane
{
namespace
{
// Moves presets between the parameter tree, preset files and the settings history. Loading turns
// plain values into a normalised snapshot that the history applies; saving reads the parameters
// back as plain values. Both end in setName, which stores the name as a property of the parameter
// tree's state and marks the present values as the preset's, so the values must be in place before
// it runs.
const juce::Identifier presetNameProperty ("presetName");
} // namespace

PresetSession::PresetSession (juce::AudioProcessorValueTreeState& state, SettingsHistory& h, std::function<void()> c)
    : apvts (state), history (h), changed (std::move (c))
{
}

void PresetSession::applyValues (const PresetValues& values, bool fromDefaults)
{
    // A factory preset starts from the defaults; a file starts from the present settings,
    // so a file that lists fewer parameters changes only those, except that a file saved
    // before a parameter existed plays as it did then.
    auto snapshot = history.captureSnapshot();
    // Counts visited parameters, so the snapshot's slots must follow the order in which
    // forEachSoundParameter visits them.
    size_t k = 0;
    forEachSoundParameter (apvts, [&] (juce::RangedAudioParameter& p)
                           {
                               const auto absent = valueWhenAbsent (*findParameter (p.getParameterID()));
                               if (fromDefaults)
                                   snapshot[k] = p.getDefaultValue();
                               else if (absent.has_value())
                                   snapshot[k] = p.convertTo0to1 (*absent);
                               // The starting value is set first, so a listed value overrides it.
                               // The search runs to the end: of two entries with one ID the last
                               // counts, and an ID no parameter has is ignored.
                               for (const auto& [id, plain] : values)
                               {
                                   if (id != p.getParameterID())
                                       continue;
                                   const auto& range = p.getNormalisableRange();
                                   // Clamped while still plain: in a range of 0 to 1, a stored 1.5
                                   // is applied as 1.
                                   snapshot[k] = p.convertTo0to1 (juce::jlimit (range.start, range.end, plain));
                               }
                               ++k;
                           });
    history.applySnapshot (snapshot, true);
}

void PresetSession::loadFactory (int index)
{
    const auto& presets = PresetLibrary::factory();
    // The unsigned cast lets one comparison refuse negatives too: -1 becomes 4294967295.
    if ((size_t) (unsigned int) index >= presets.size())
        return;

    applyValues (presets[(size_t) index].values, true);
    setName (presets[(size_t) index].name);
}

bool PresetSession::loadUser (const juce::File& file)
{
    // Read before anything is changed, so a file that fails leaves settings and name as they were.
    const auto values = PresetLibrary::readFile (file);
    if (! values)
        return false;

    applyValues (*values, false);
    setName (PresetLibrary::nameOf (file));
    return true;
}

bool PresetSession::load (const PresetLibrary::Entry& entry)
{
    if (entry.factoryIndex >= 0)
    {
        loadFactory (entry.factoryIndex);
        return true;
    }
    return loadUser (entry.file);
}

bool PresetSession::saveUser (const juce::File& file)
{
    PresetValues values;
    // Plain values are stored, not normalised ones, matching what applyValues converts back.
    forEachSoundParameter (apvts, [&] (juce::RangedAudioParameter& p)
                           { values.emplace_back (p.getParameterID(), p.convertFrom0to1 (p.getValue())); });

    if (! PresetLibrary::writeFile (file, values))
        return false;

    setName (PresetLibrary::nameOf (file.withFileExtension (PresetLibrary::fileExtension)));
    return true;
}

// Unlike showName, which only changes the stored name, this also marks the values and notifies.
void PresetSession::setName (const juce::String& name)
{
    showName (name);
    history.markPresetValues();
    if (changed)
        changed();
}

// Whatever a name came through, it holds nothing a state document cannot carry.
void PresetSession::showName (const juce::var& name)
{
    // A void name removes the property, and name() then answers "Default".
    if (name.isVoid())
        apvts.state.removeProperty (presetNameProperty, nullptr);
    else
        apvts.state.setProperty (presetNameProperty, preset_name::cleaned (name.toString()), nullptr);
}

juce::String PresetSession::name() const
{
    return apvts.state.hasProperty (presetNameProperty) ? apvts.state.getProperty (presetNameProperty).toString()
                                                        : juce::String ("Default");
}
} // namespace quorvane

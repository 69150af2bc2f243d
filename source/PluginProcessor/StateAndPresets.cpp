// The processor's host glue: saving and restoring its state, loading and saving presets.
#include "ParameterText/PresetNameText.h"
#include "PluginProcessor/HostState.h"
#include "PluginProcessor/PluginProcessor.h"
#include "PluginProcessor/StrictXml.h"

using namespace quorvane;

namespace
{
const juce::Identifier presetNameProperty ("presetName");
} // namespace

//==============================================================================
void QuorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The version goes into the copy only: the host may ask from any thread, and the live
    // tree is shared with the editor and the parameters.
    auto copy = apvts.copyState();
    copy.setProperty ("stateVersion", 1, nullptr);
    if (copy.hasProperty (presetNameProperty))
        copy.setProperty (presetNameProperty, preset_name::cleaned (copy.getProperty (presetNameProperty).toString()), nullptr);
    host_state::storePlayedValues (copy, reader);
    if (const auto record = history.toSave())
        host_state::appendSlots (copy, *record, apvts);
    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || (juce::int64) sizeInBytes > maxStateBytes)
        return;

    strict_xml::Limits limits;
    limits.maxBytes = (size_t) maxStateBytes;
    limits.keptAttributes = host_state::attributesRead();
    limits.keptElements = host_state::elementsRead();
    auto xml = strict_xml::parseJuceBinary (data, sizeInBytes, limits);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    // JUCE's tree would apply any child that carries a parameter's ID, in any form; it gets
    // only what was read and checked here.
    apvts.replaceState (host_state::fromDocument (*xml, apvts));
    settleRestoredValues();
    syncLatencyPlan();
    {
        const juce::ScopedLock sl (restoredSlotsLock);
        restoredSlots = host_state::readSlots (*xml, apvts).value_or (SlotsRecord {});
    }

    // The history belongs to the message thread; a host restoring from another thread
    // has it cleared there.
    if (juce::MessageManager::existsAndIsCurrentThread())
        startAfreshAfterRestore();
    else
        triggerAsyncUpdate();
}

// JUCE's tree skips a parameter whose restored value equals the one it last heard, but a
// host may have left an unsnapped value there (0.742 on a switch reads as on): each
// parameter is set to exactly the restored value, so a host reads back what was saved.
void QuorvaneAudioProcessor::settleRestoredValues()
{
    for (auto* p : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto* restored = ranged != nullptr ? apvts.getRawParameterValue (ranged->getParameterID()) : nullptr;
        if (restored == nullptr)
            continue;
        const float normalised = ranged->convertTo0to1 (restored->load());
        if (ranged->getValue() != normalised)
            ranged->setValueNotifyingHost (normalised);
    }
}

void QuorvaneAudioProcessor::handleAsyncUpdate()
{
    startAfreshAfterRestore();
}

// The message thread takes over what a restore read: the slots, their names and preset
// values. Histories start afresh.
void QuorvaneAudioProcessor::startAfreshAfterRestore()
{
    std::optional<SlotsRecord> record;
    {
        const juce::ScopedLock sl (restoredSlotsLock);
        std::swap (record, restoredSlots);
    }
    if (record.has_value())
        history.restore (*record);
}

//==============================================================================
void QuorvaneAudioProcessor::applyPresetValues (const PresetValues& values, bool fromDefaults)
{
    // A factory preset starts from the defaults; a file starts from the present settings,
    // so a file that lists fewer parameters changes only those, except that a file saved
    // before a parameter existed plays as it did then.
    auto snapshot = history.captureSnapshot();
    size_t k = 0;
    forEachSoundParameter (apvts, [&] (juce::RangedAudioParameter& p)
                           {
                               const auto absent = valueWhenAbsent (*findParameter (p.getParameterID()));
                               if (fromDefaults)
                                   snapshot[k] = p.getDefaultValue();
                               else if (absent.has_value())
                                   snapshot[k] = p.convertTo0to1 (*absent);
                               for (const auto& [id, plain] : values)
                               {
                                   if (id != p.getParameterID())
                                       continue;
                                   const auto& range = p.getNormalisableRange();
                                   snapshot[k] = p.convertTo0to1 (juce::jlimit (range.start, range.end, plain));
                               }
                               ++k;
                           });
    history.applySnapshot (snapshot, true);
}

void QuorvaneAudioProcessor::loadFactoryPreset (int index)
{
    const auto& presets = PresetLibrary::factory();
    if ((size_t) (unsigned int) index >= presets.size())
        return;

    applyPresetValues (presets[(size_t) index].values, true);
    setPresetName (presets[(size_t) index].name);
}

bool QuorvaneAudioProcessor::loadUserPreset (const juce::File& file)
{
    const auto values = PresetLibrary::readFile (file);
    if (! values)
        return false;

    applyPresetValues (*values, false);
    setPresetName (PresetLibrary::nameOf (file));
    return true;
}

bool QuorvaneAudioProcessor::loadPreset (const PresetLibrary::Entry& entry)
{
    if (entry.factoryIndex >= 0)
    {
        loadFactoryPreset (entry.factoryIndex);
        return true;
    }
    return loadUserPreset (entry.file);
}

bool QuorvaneAudioProcessor::saveUserPreset (const juce::File& file)
{
    PresetValues values;
    forEachSoundParameter (apvts, [&] (juce::RangedAudioParameter& p)
                           { values.emplace_back (p.getParameterID(), p.convertFrom0to1 (p.getValue())); });

    if (! PresetLibrary::writeFile (file, values))
        return false;

    setPresetName (PresetLibrary::nameOf (file.withFileExtension (PresetLibrary::fileExtension)));
    return true;
}

void QuorvaneAudioProcessor::setPresetName (const juce::String& name)
{
    showPresetName (name);
    history.markPresetValues();
    sendChangeMessage();
}

// Whatever a name came through, it holds nothing a state document cannot carry.
void QuorvaneAudioProcessor::showPresetName (const juce::var& name)
{
    if (name.isVoid())
        apvts.state.removeProperty (presetNameProperty, nullptr);
    else
        apvts.state.setProperty (presetNameProperty, preset_name::cleaned (name.toString()), nullptr);
}

juce::String QuorvaneAudioProcessor::getPresetName() const
{
    return apvts.state.hasProperty (presetNameProperty) ? apvts.state.getProperty (presetNameProperty).toString()
                                                        : juce::String ("Default");
}

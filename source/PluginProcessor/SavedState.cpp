// Writing and reading the host's state.
#include "PluginProcessor/SavedState.h"
#include "ParameterText/PresetNameText.h"
#include "PluginProcessor/HostState.h"
#include "PluginProcessor/StrictXml.h"

namespace quorvane
{
namespace
{
const juce::Identifier presetNameProperty ("presetName");
} // namespace

SavedState::SavedState (juce::AudioProcessorValueTreeState& state, const ParameterReader& r, SettingsHistory& h,
                        std::function<void()> restored)
    : apvts (state), reader (r), history (h), parametersRestored (std::move (restored))
{
}

void SavedState::write (juce::MemoryBlock& destData)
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
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

void SavedState::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || (juce::int64) sizeInBytes > maxBytes)
        return;

    strict_xml::Limits limits;
    limits.maxBytes = (size_t) maxBytes;
    limits.keptAttributes = host_state::attributesRead();
    limits.keptElements = host_state::elementsRead();
    auto xml = strict_xml::parseJuceBinary (data, sizeInBytes, limits);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    // JUCE's tree would apply any child that carries a parameter's ID, in any form; it gets
    // only what was read and checked here.
    apvts.replaceState (host_state::fromDocument (*xml, apvts));
    settleRestoredValues();
    if (parametersRestored)
        parametersRestored();
    {
        const juce::ScopedLock sl (restoredSlotsLock);
        restoredSlots = host_state::readSlots (*xml, apvts).value_or (SlotsRecord {});
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        startAfreshAfterRestore();
    else
        triggerAsyncUpdate();
}

// JUCE's tree skips a parameter whose restored value equals the one it last heard, but a
// host may have left an unsnapped value there (0.742 on a switch reads as on): each
// parameter is set to exactly the restored value, so a host reads back what was saved.
void SavedState::settleRestoredValues()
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

// The message thread takes over what a restore read: the slots, their names and preset
// values. Histories start afresh.
void SavedState::startAfreshAfterRestore()
{
    std::optional<SlotsRecord> record;
    {
        const juce::ScopedLock sl (restoredSlotsLock);
        std::swap (record, restoredSlots);
    }
    if (record.has_value())
        history.restore (*record);
}
} // namespace quorvane

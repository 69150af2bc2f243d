// Host state, A/B slots, undo/redo and presets.
#include "PluginProcessor/HostState.h"
#include "PluginProcessor/PluginProcessor.h"
#include "PluginProcessor/StrictXml.h"

using namespace quorvane;

namespace
{
// Moves the processor's settings between the live parameters, the host's saved state, two slots
// and presets. Most paths trade in snapshots: normalised values in the order
// forEachSnapshotParameter visits, read by captureSnapshot and written back by applySnapshot. The
// active slot's current settings live in the parameters and its preset name in the state tree, so
// its stored copies are refreshed only when toggleAB leaves it. User gestures and preset loads
// feed the active slot's undo list. A restore passes its slots to the message thread through
// restoredSlots, under a lock.
const juce::Identifier presetNameProperty ("presetName");
} // namespace

//==============================================================================
void QuorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The version goes into the copy only: the host may ask from any thread, and the live
    // tree is shared with the editor and the parameters.
    auto copy = apvts.copyState();
    copy.setProperty ("stateVersion", 1, nullptr);
    host_state::storePlayedValues (copy, reader);
    if (const auto record = slotsToSave())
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
    // The parser builds only the attributes and elements on these two lists; an empty list would
    // make it keep everything.
    limits.keptAttributes = host_state::attributesRead();
    limits.keptElements = host_state::elementsRead();
    auto xml = strict_xml::parseJuceBinary (data, sizeInBytes, limits);
    // Nothing has been changed up to here, so a document that fails to parse or has another root
    // leaves the current state as it was.
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    // JUCE's tree would apply any child that carries a parameter's ID, in any form; it gets
    // only what was read and checked here.
    apvts.replaceState (host_state::fromDocument (*xml, apvts));
    syncOversamplingMode();
    {
        const juce::ScopedLock sl (restoredSlotsLock);
        // A document without slots still stores an empty record, because startAfreshAfterRestore
        // takes a missing one to mean that no restore is waiting. The record must be in place
        // before the update below is triggered.
        restoredSlots = host_state::readSlots (*xml, apvts).value_or (host_state::SlotsRecord {});
    }

    // The history belongs to the message thread; a host restoring from another thread
    // has it cleared there.
    if (juce::MessageManager::existsAndIsCurrentThread())
        startAfreshAfterRestore();
    else
        triggerAsyncUpdate();
}

void QuorvaneAudioProcessor::handleAsyncUpdate()
{
    startAfreshAfterRestore();
}

// The message thread takes over what a restore read: the slots, their names and preset
// values. Histories start afresh.
void QuorvaneAudioProcessor::startAfreshAfterRestore()
{
    std::optional<host_state::SlotsRecord> record;
    {
        const juce::ScopedLock sl (restoredSlotsLock);
        // The swap leaves restoredSlots empty, so each restore is taken up once and a late async
        // update finds nothing to do. The lock covers only this exchange.
        std::swap (record, restoredSlots);
    }
    if (! record.has_value())
        return;

    activeSlot = record->active;
    // The restore put the active slot's settings into the parameters, so they are read from there
    // and not from the record.
    const auto present = captureSnapshot();
    for (int index = 0; index < 2; ++index)
    {
        const auto& saved = record->slots[(size_t) index];
        auto& slot = slots[(size_t) index];
        slot = {};
        if (index == activeSlot)
        {
            // Without saved preset values the present settings become the reference, so
            // isPresetModified starts out false.
            slot.presetValues = saved.presetValues.empty() ? present : saved.presetValues;
            continue;
        }
        slot.settings = saved.settings;
        slot.presetName = saved.presetName;
        slot.presetValues = saved.presetValues.empty() ? saved.settings : saved.presetValues;
    }
    sendChangeMessage();
}

// Saved only when they hold more than the parameters and the preset name say: a state
// with slot A active, B unused and the settings unmodified stays as earlier builds wrote it.
std::optional<host_state::SlotsRecord> QuorvaneAudioProcessor::slotsToSave() const
{
    const auto& other = slots[(size_t) (activeSlot ^ 1)];
    if (activeSlot == 0 && other.settings.empty() && ! isPresetModified())
        return std::nullopt;

    host_state::SlotsRecord record;
    record.active = activeSlot;
    for (int index = 0; index < 2; ++index)
    {
        const auto& slot = slots[(size_t) index];
        auto& saved = record.slots[(size_t) index];
        // For the active slot, settings and name come from the parameters and the tree, since the
        // slot's own copies may date from the last toggle. The preset values are kept in the slot
        // itself for both.
        saved.settings = index == activeSlot ? captureSnapshot() : slot.settings;
        saved.presetName = index == activeSlot ? apvts.state.getProperty (presetNameProperty) : slot.presetName;
        saved.presetValues = slot.presetValues;
    }
    return record;
}

//==============================================================================
QuorvaneAudioProcessor::Snapshot QuorvaneAudioProcessor::captureSnapshot() const
{
    Snapshot snapshot;
    snapshot.reserve (16);
    forEachSnapshotParameter ([&] (juce::RangedAudioParameter& p)
                              {
                                  snapshot.push_back (p.getValue());
                                  return true;
                              });
    return snapshot;
}

void QuorvaneAudioProcessor::pushUndo (Snapshot snapshot)
{
    auto& undo = active().undo;
    // A repeat of the newest step is dropped before the redo list is cleared, so it costs no redo
    // steps either.
    if (! undo.empty() && undo.back() == snapshot)
        return;

    undo.push_back (std::move (snapshot));
    // Beyond the limit the oldest step goes.
    if ((int) undo.size() > undoLimit)
        undo.erase (undo.begin());

    active().redo.clear();
    sendChangeMessage();
}

void QuorvaneAudioProcessor::applySnapshot (const Snapshot& snapshot, bool recordUndo)
{
    if (recordUndo)
        pushUndo (captureSnapshot());

    // The previous flag is put back at the end rather than set to false, so a call made inside
    // another does not end the outer one's protection. While it is set, isUserGesture refuses the
    // gestures sent below, and they leave no undo steps.
    const bool wasApplying = applyingSnapshot;
    applyingSnapshot = true;

    size_t k = 0;
    forEachSnapshotParameter ([&] (juce::RangedAudioParameter& p)
                              {
                                  // A snapshot shorter than the parameter list leaves the
                                  // remaining parameters alone; an empty one changes nothing.
                                  if (k >= snapshot.size())
                                      return false;

                                  const float value = snapshot[k++];
                                  if (value != p.getValue())
                                  {
                                      p.beginChangeGesture();
                                      p.setValueNotifyingHost (value);
                                      p.endChangeGesture();
                                  }
                                  return true;
                              });

    sendChangeMessage();
    applyingSnapshot = wasApplying;
}

bool QuorvaneAudioProcessor::isUserGesture (int parameterIndex) const
{
    if (applyingSnapshot || ! juce::MessageManager::existsAndIsCurrentThread())
        return false;

    const auto& params = getParameters();
    if (parameterIndex < 0 || parameterIndex >= params.size())
        return false;

    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[parameterIndex]);
    return ranged != nullptr && ! isMonitoring (ranged->getParameterID());
}

void QuorvaneAudioProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    if (! isUserGesture (parameterIndex))
        return;

    // Overlapping gestures make one undo step: the first begin captures the settings, and with two
    // open the count runs 1, 2, 1, 0, so only the last end compares and pushes.
    if (openGestures++ == 0)
        gestureStart = captureSnapshot();
}

// A click that moves nothing is not an edit: only a gesture that ends with the settings
// changed leaves an undo step and marks the preset modified.
void QuorvaneAudioProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    // The zero test comes before the decrement, so an end whose begin was not counted cannot take
    // the count below zero.
    if (! isUserGesture (parameterIndex) || openGestures == 0 || --openGestures > 0)
        return;

    if (captureSnapshot() == gestureStart)
        return;

    pushUndo (std::move (gestureStart));
    gestureStart.clear();
}

void QuorvaneAudioProcessor::undo()
{
    auto& slot = active();
    if (slot.undo.empty())
        return;

    // With settings B current and A on the undo list, undo moves B to redo and applies A. The list
    // is edited directly because pushUndo would clear redo.
    slot.redo.push_back (captureSnapshot());
    auto previous = std::move (slot.undo.back());
    slot.undo.pop_back();
    applySnapshot (previous, false);
}

void QuorvaneAudioProcessor::redo()
{
    auto& slot = active();
    if (slot.redo.empty())
        return;

    // Undo and redo each move one step across, so the two lists together do not grow and undoLimit
    // needs no check here.
    slot.undo.push_back (captureSnapshot());
    auto next = std::move (slot.redo.back());
    slot.redo.pop_back();
    applySnapshot (next, false);
}

void QuorvaneAudioProcessor::toggleAB()
{
    auto& leaving = active();
    leaving.settings = captureSnapshot();
    leaving.presetName = apvts.state.getProperty (presetNameProperty);
    activeSlot ^= 1;

    // A slot used for the first time starts as a copy of the other, with a history of its own.
    auto& landing = active();
    // Empty settings mark a slot not yet used. The parameters already hold the values it copies,
    // so nothing is applied.
    if (landing.settings.empty())
    {
        landing.settings = leaving.settings;
        landing.presetName = leaving.presetName;
        landing.presetValues = leaving.presetValues;
    }
    else
        applySnapshot (landing.settings, false);

    // setPresetName would also take the present settings as the preset's values, and a modified
    // preset would then show as unmodified.
    showPresetName (landing.presetName);
    sendChangeMessage();
}

void QuorvaneAudioProcessor::copyActiveToOther()
{
    auto& other = slots[(size_t) (activeSlot ^ 1)];
    other.settings = captureSnapshot();
    other.presetName = apvts.state.getProperty (presetNameProperty);
    other.presetValues = active().presetValues;
    // The old steps belong to the settings just replaced.
    other.undo.clear();
    other.redo.clear();
    sendChangeMessage();
}

QuorvaneAudioProcessor::Snapshot QuorvaneAudioProcessor::getSlotSettings (int index) const
{
    // The mask maps any index to slot 0 or 1. An unused slot returns an empty snapshot.
    return (index & 1) == activeSlot ? captureSnapshot() : slots[(size_t) (index & 1)].settings;
}

bool QuorvaneAudioProcessor::isPresetModified() const
{
    const auto present = captureSnapshot();
    const auto& preset = active().presetValues;
    if (preset.size() != present.size())
        return true;
    // Normalised values may differ by rounding: 0.5 against 0.5000005 counts as equal, 0.5 against
    // 0.500002 as modified.
    for (size_t k = 0; k < present.size(); ++k)
        if (std::abs (present[k] - preset[k]) > 1.0e-6f)
            return true;
    return false;
}

//==============================================================================

void QuorvaneAudioProcessor::applyPresetValues (const PresetValues& values, bool fromDefaults)
{
    // A factory preset starts from the defaults; a file starts from the present settings,
    // so a file that lists fewer parameters changes only those.
    auto snapshot = captureSnapshot();
    size_t k = 0;
    forEachSnapshotParameter ([&] (juce::RangedAudioParameter& p)
                              {
                                  if (fromDefaults)
                                      snapshot[k] = p.getDefaultValue();
                                  for (const auto& [id, plain] : values)
                                  {
                                      if (id != p.getParameterID())
                                          continue;
                                      const auto& range = p.getNormalisableRange();
                                      // Preset values are in plain units and are clamped before
                                      // conversion: in a range of 0 to 10, 12 becomes 10 and
                                      // normalises to 1. IDs that match no parameter are ignored,
                                      // and the last of several equal IDs wins.
                                      snapshot[k] = p.convertTo0to1 (juce::jlimit (range.start, range.end, plain));
                                  }
                                  // The index has to advance for every parameter, listed or not,
                                  // to stay in step with captureSnapshot's order.
                                  ++k;
                                  return true;
                              });
    // The whole preset is applied as one snapshot, so a single undo takes it back.
    applySnapshot (snapshot, true);
}

void QuorvaneAudioProcessor::loadFactoryPreset (int index)
{
    const auto& presets = PresetLibrary::factory();
    // A negative index turns into a huge unsigned one, -1 into 4294967295, so one comparison
    // covers both ends.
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
    setPresetName (file.getFileNameWithoutExtension());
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
    forEachSnapshotParameter ([&] (juce::RangedAudioParameter& p)
                              {
                                  // Values are stored in plain units, the form applyPresetValues
                                  // converts back.
                                  values.emplace_back (p.getParameterID(), p.convertFrom0to1 (p.getValue()));
                                  return true;
                              });

    if (! PresetLibrary::writeFile (file, values))
        return false;

    setPresetName (file.withFileExtension (PresetLibrary::fileExtension).getFileNameWithoutExtension());
    return true;
}

// Call this after the preset's values are applied or saved: it records the present settings as the
// reference for isPresetModified.
void QuorvaneAudioProcessor::setPresetName (const juce::String& name)
{
    showPresetName (name);
    active().presetValues = captureSnapshot();
    sendChangeMessage();
}

void QuorvaneAudioProcessor::showPresetName (const juce::var& name)
{
    // A void name means that none was set; without the property getPresetName falls back to
    // "Default".
    if (name.isVoid())
        apvts.state.removeProperty (presetNameProperty, nullptr);
    else
        apvts.state.setProperty (presetNameProperty, name, nullptr);
}

juce::String QuorvaneAudioProcessor::getPresetName() const
{
    return apvts.state.hasProperty (presetNameProperty) ? apvts.state.getProperty (presetNameProperty).toString()
                                                        : juce::String ("Default");
}

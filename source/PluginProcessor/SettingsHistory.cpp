// Host state, A/B slots, undo/redo and presets.
#include "PluginProcessor/HostState.h"
#include "PluginProcessor/PluginProcessor.h"
#include "PluginProcessor/StrictXml.h"

using namespace quorvane;

//==============================================================================
void QuorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The version goes into the copy only: the host may ask from any thread, and the live
    // tree is shared with the editor and the parameters.
    auto copy = apvts.copyState();
    copy.setProperty ("stateVersion", 1, nullptr);
    host_state::storePlayedValues (copy, reader);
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
    limits.keptElements = { "PARAM" };
    auto xml = strict_xml::parseJuceBinary (data, sizeInBytes, limits);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    // JUCE's tree would apply any child that carries a parameter's ID, in any form; it gets
    // only what was read and checked here.
    apvts.replaceState (host_state::fromDocument (*xml, apvts));
    syncOversamplingMode();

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

void QuorvaneAudioProcessor::startAfreshAfterRestore()
{
    undoStack.clear();
    redoStack.clear();
    for (auto& slot : slots)
        slot.clear();
    activeSlot = 0;
    presetModified = false;
    sendChangeMessage();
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
    if (! undoStack.empty() && undoStack.back() == snapshot)
        return;

    undoStack.push_back (std::move (snapshot));
    if ((int) undoStack.size() > undoLimit)
        undoStack.erase (undoStack.begin());

    redoStack.clear();
    sendChangeMessage();
}

void QuorvaneAudioProcessor::applySnapshot (const Snapshot& snapshot, bool recordUndo)
{
    if (recordUndo)
        pushUndo (captureSnapshot());

    const bool wasApplying = applyingSnapshot;
    applyingSnapshot = true;

    size_t k = 0;
    forEachSnapshotParameter ([&] (juce::RangedAudioParameter& p)
                              {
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
    return ranged != nullptr && ! param::isMonitoring (ranged->getParameterID());
}

void QuorvaneAudioProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    if (! isUserGesture (parameterIndex))
        return;

    if (openGestures++ == 0)
        gestureStart = captureSnapshot();
}

// A click that moves nothing is not an edit: only a gesture that ends with the settings
// changed leaves an undo step and marks the preset modified.
void QuorvaneAudioProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (! isUserGesture (parameterIndex) || openGestures == 0 || --openGestures > 0)
        return;

    if (captureSnapshot() == gestureStart)
        return;

    pushUndo (std::move (gestureStart));
    gestureStart.clear();
    if (! presetModified)
    {
        presetModified = true;
        sendChangeMessage();
    }
}

void QuorvaneAudioProcessor::undo()
{
    if (undoStack.empty())
        return;

    redoStack.push_back (captureSnapshot());
    auto previous = std::move (undoStack.back());
    undoStack.pop_back();
    applySnapshot (previous, false);
}

void QuorvaneAudioProcessor::redo()
{
    if (redoStack.empty())
        return;

    undoStack.push_back (captureSnapshot());
    auto next = std::move (redoStack.back());
    redoStack.pop_back();
    applySnapshot (next, false);
}

void QuorvaneAudioProcessor::toggleAB()
{
    slots[(size_t) activeSlot] = captureSnapshot();
    activeSlot ^= 1;

    auto& landing = slots[(size_t) activeSlot];
    if (landing.empty())
        landing = slots[(size_t) (activeSlot ^ 1)];
    else
        applySnapshot (landing, true);

    sendChangeMessage();
}

void QuorvaneAudioProcessor::copyActiveToOther()
{
    const auto snapshot = captureSnapshot();
    slots[1] = snapshot;
    slots[0] = snapshot;
    sendChangeMessage();
}

//==============================================================================
namespace
{
const juce::Identifier presetNameProperty ("presetName");
} // namespace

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
                                      snapshot[k] = p.convertTo0to1 (juce::jlimit (range.start, range.end, plain));
                                  }
                                  ++k;
                                  return true;
                              });
    applySnapshot (snapshot, true);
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
                                  values.emplace_back (p.getParameterID(), p.convertFrom0to1 (p.getValue()));
                                  return true;
                              });

    if (! PresetLibrary::writeFile (file, values))
        return false;

    setPresetName (file.withFileExtension (PresetLibrary::fileExtension).getFileNameWithoutExtension());
    return true;
}

void QuorvaneAudioProcessor::setPresetName (const juce::String& name)
{
    apvts.state.setProperty (presetNameProperty, name, nullptr);
    presetModified = false;
    sendChangeMessage();
}

juce::String QuorvaneAudioProcessor::getPresetName() const
{
    return apvts.state.hasProperty (presetNameProperty) ? apvts.state.getProperty (presetNameProperty).toString()
                                                        : juce::String ("Default");
}

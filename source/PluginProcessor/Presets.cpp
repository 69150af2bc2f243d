// Factory presets and the user's preset files.
#include "PluginProcessor.h"
#include "NumberText.h"
#include "StrictXml.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{
// Loads and saves the sound parameters as named presets, from a built-in table or from XML files.
// Both loaders build a complete snapshot of normalised values, one per parameter in the order
// forEachSnapshotParameter visits them, pass it to applySnapshot and then record the name. Saving
// goes the other way, from live parameters to plain values stored by ID. The current name is kept
// as a property of the apvts state; setPresetName, the last step of each successful load or save,
// also clears presetModified and sends the change message.
struct FactoryPreset
{
    const char* name;
    std::vector<std::pair<const char*, float>> params;
};

// Values are plain ones, not normalised, and are converted when a preset is loaded. The order here
// is the order of getFactoryPresetNames and the index loadFactoryPreset takes, so the two stay
// matched only while both read this table.
const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> presets {
        { "Default", {} },
        { "Tonebench Soft Clipper", { { "drive", 0.0f }, { "softMode", 1.0f }, { "threshold", -2.14f }, { "knee", 0.218f },
                                      { "osFactor", 0.0f }, { "truePeak", 0.0f }, { "dcFilter", 0.0f } } },
        { "Master Loud", { { "drive", 4.0f }, { "knee", 0.3f }, { "ceiling", -0.3f }, { "osFactor", 2.0f } } },
        { "Gentle Glue", { { "curve", 1.0f }, { "drive", 3.0f }, { "knee", 0.6f }, { "ceiling", -0.3f }, { "osFactor", 2.0f } } },
        { "Drum Bus Punch", { { "curve", 2.0f }, { "drive", 6.0f }, { "knee", 0.25f }, { "ceiling", -0.5f }, { "osFactor", 2.0f } } },
        { "808 Grit", { { "curve", 3.0f }, { "drive", 10.0f }, { "knee", 0.15f }, { "ceiling", -1.0f }, { "osFactor", 0.0f },
                        { "truePeak", 0.0f } } },
        { "Warm Saturation", { { "curve", 4.0f }, { "drive", 8.0f }, { "knee", 0.8f }, { "mix", 0.6f }, { "ceiling", -1.0f },
                               { "osFactor", 2.0f } } },
        { "Vocal Peak Tamer", { { "curve", 1.0f }, { "drive", 2.0f }, { "knee", 0.35f }, { "ceiling", -1.0f }, { "osFactor", 2.0f } } },
    };
    return presets;
}

const juce::Identifier presetNameProperty ("presetName");
const juce::String presetRootTag ("QuorvanePreset");
const juce::String presetExtension (".qvpreset");

// Reads at most limit + 1 bytes, so an oversized file is recognised without loading it whole.
bool readSmallFile (const juce::File& file, juce::int64 limit, juce::MemoryBlock& data)
{
    // Rejects missing and oversized files before opening them; the read limit below also holds if
    // the file grows after this test.
    if (! file.existsAsFile() || file.getSize() > limit)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    const auto bytesRead = in.readIntoMemoryBlock (data, (ssize_t) limit + 1);
    // One byte more than the limit is enough to show that the file is too large.
    return (juce::int64) bytesRead <= limit;
}
} // namespace

//==============================================================================
juce::StringArray QuorvaneAudioProcessor::getFactoryPresetNames() const
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets())
        names.add (preset.name);
    return names;
}

void QuorvaneAudioProcessor::loadFactoryPreset (int index)
{
    const auto& presets = factoryPresets();
    // One comparison covers both ends: -1 cast to unsigned becomes a huge number and fails the
    // test just as an index past the end does.
    if ((size_t) (unsigned int) index >= presets.size())
        return;

    const auto& preset = presets[(size_t) index];
    Snapshot snapshot;
    forEachSnapshotParameter ([&] (juce::RangedAudioParameter& p)
                              {
                                  // Starting from the default, which is already normalised, makes
                                  // the result independent of the current settings. "Master Loud"
                                  // lists four parameters, so all the others visited return to
                                  // their defaults.
                                  float value = p.getDefaultValue();
                                  for (const auto& [id, plain] : preset.params)
                                      if (p.getParameterID() == id)
                                          value = p.convertTo0to1 (plain);
                                  // Appended once per visited parameter, whether or not the preset
                                  // lists it, so positions in the snapshot line up with the
                                  // parameters.
                                  snapshot.push_back (value);
                                  return true;
                              });

    applySnapshot (snapshot, true);
    setPresetName (preset.name);
}

void QuorvaneAudioProcessor::setPresetName (const juce::String& name)
{
    // The null undo manager keeps the name change out of the value tree's undo steps.
    apvts.state.setProperty (presetNameProperty, name, nullptr);
    presetModified = false;
    sendChangeMessage();
}

juce::String QuorvaneAudioProcessor::getPresetName() const
{
    // A state that has no name yet reads as "Default", which is also the first factory preset's
    // name.
    return apvts.state.hasProperty (presetNameProperty) ? apvts.state.getProperty (presetNameProperty).toString()
                                                        : juce::String ("Default");
}

//==============================================================================
juce::File QuorvaneAudioProcessor::getUserPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Halvoren")
        .getChildFile ("Quorvane")
        .getChildFile ("Presets");
}

juce::Array<juce::File> QuorvaneAudioProcessor::getUserPresets() const
{
    const auto folder = getUserPresetDirectory();
    // No folder means no presets, not an error.
    if (! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + presetExtension);
    // Full paths differ only in the file name here, since subfolders are not searched, so this is
    // name order regardless of case.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}

bool QuorvaneAudioProcessor::saveUserPreset (const juce::File& file)
{
    const auto target = file.withFileExtension (presetExtension);

    juce::XmlElement root (presetRootTag);
    root.setAttribute ("version", 1);
    forEachSnapshotParameter ([&] (juce::RangedAudioParameter& p)
                              {
                                  auto* e = root.createNewChildElement ("PARAM");
                                  e->setAttribute ("id", p.getParameterID());
                                  // Stored as a plain value, so a drive of 4 is written as about
                                  // 4, and the number keeps its meaning if the parameter's range
                                  // is changed later.
                                  e->setAttribute ("value", (double) p.convertFrom0to1 (p.getValue()));
                                  return true;
                              });

    // A folder bearing the target's name cannot be replaced by a file. The parent folder has to
    // exist before the temporary file is created in it.
    if (target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return false;

    // Written beside the target and renamed over it, so a failed save never leaves a
    // truncated preset behind.
    juce::TemporaryFile temp (target);
    // On failure the method leaves before setPresetName, so the shown name and the modified mark
    // stay as they were.
    if (! root.writeTo (temp.getFile()) || ! temp.overwriteTargetFileWithTemporary())
        return false;

    setPresetName (target.getFileNameWithoutExtension());
    return true;
}

bool QuorvaneAudioProcessor::loadUserPreset (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! readSmallFile (file, maxPresetFileBytes, data))
        return false;

    strict_xml::Limits limits;
    limits.maxBytes = (size_t) maxPresetFileBytes;
    auto xml = strict_xml::parse (data.getData(), data.getSize(), limits);
    if (xml == nullptr || ! xml->hasTagName (presetRootTag))
        return false;

    // Begins with the current values, so a parameter the file omits, or gives an unusable value
    // for, stays where it is; loadFactoryPreset starts from the defaults instead. The index k
    // relies on captureSnapshot listing values in the order of the visit below.
    auto snapshot = captureSnapshot();
    size_t k = 0;
    forEachSnapshotParameter ([&] (juce::RangedAudioParameter& p)
                              {
                                  // The whole file is searched for each parameter without stopping
                                  // at a match, so the last usable element with an ID wins.
                                  // Elements with unknown IDs are never picked up.
                                  for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
                                  {
                                      if (e->getStringAttribute ("id") != p.getParameterID())
                                          continue;

                                      double raw = 0.0;
                                      if (! e->hasAttribute ("value")
                                          || ! number_text::parse (e->getStringAttribute ("value"), raw))
                                          continue;
                                      const auto value = (float) raw;
                                      // Tested as a float, because a number such as 1e39 parses as
                                      // a finite double and overflows only here.
                                      if (! std::isfinite (value))
                                          continue;

                                      const auto& range = p.getNormalisableRange();
                                      // Clamped before conversion, so an out-of-range number loads
                                      // as the nearest limit: in a range of 0 to 1, 1.4 becomes 1.
                                      snapshot[k] = p.convertTo0to1 (juce::jlimit (range.start, range.end, value));
                                  }
                                  // Advances even when no element matched; otherwise every later
                                  // value would land in the wrong parameter's slot.
                                  ++k;
                                  return true;
                              });

    // The parameters are touched only now, after the whole file has been read, so a file refused
    // above changes nothing.
    applySnapshot (snapshot, true);
    setPresetName (file.getFileNameWithoutExtension());
    return true;
}

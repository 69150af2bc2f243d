// Factory presets, the user's preset folder, and the preset file format.
#include "PluginProcessor/PresetLibrary.h"
#include "ParameterText/NumberText.h"
#include "ParameterModel/Parameters.h"
#include "ParameterText/PresetNameText.h"
#include "PluginProcessor/StrictXml.h"

#include <cmath>

namespace quorvane
{
namespace
{
// Supplies presets from a built-in table and from XML files in the user's folder, and writes new
// files there or elsewhere. Nothing is cached except the factory table: the folder is scanned
// again at each listing or lookup. An Entry carries either a factory index or a file, and that
// tells a caller where to get the values. Values travel as plain numbers paired with parameter
// IDs; writeFile and readFile mirror each other, so a change to the format has to be made in both.
const juce::String presetRootTag ("QuorvanePreset");

// Reads at most limit + 1 bytes, so an oversized file is recognised without loading it whole.
bool readSmallFile (const juce::File& file, juce::int64 limit, juce::MemoryBlock& data)
{
    // The size test turns away a large file before it is opened; the bounded read below still
    // holds if the file grows in between.
    if (! file.existsAsFile() || file.getSize() > limit)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    const auto bytesRead = in.readIntoMemoryBlock (data, (ssize_t) limit + 1);
    // With a limit of 65536, reading 65537 bytes proves the file too large, while exactly 65536 is
    // accepted.
    return (juce::int64) bytesRead <= limit;
}

// Characters file names here cannot hold, on any system a preset folder may be shared with.
// A choice is written by its name as well as its index ("choice"), and read by its name when
// this build knows the name: the index alone where the file has none (files from before
// names were written) or where the name is one this build does not know.
juce::String choiceNameOf (const juce::String& id, float value)
{
    const auto* info = findParameter (id);
    if (info == nullptr || info->kind != ParameterKind::choice)
        return {};
    const auto names = choicesOf (*info);
    // Accepts just the values that round to an existing index. With three names, 2.4 gives index
    // 2, while 2.5 would round to 3 and is refused. Written as a negated range so that NaN, which
    // fails both comparisons, is refused too.
    if (! (value > -0.5f && value < (float) names.size() - 0.5f))
        return {};
    return names[(int) std::lround (value)];
}

std::optional<float> choiceIndexOf (const juce::String& id, const juce::String& name)
{
    const auto* info = findParameter (id);
    if (info == nullptr || info->kind != ParameterKind::choice)
        return std::nullopt;
    const auto index = choicesOf (*info).indexOf (name, true);
    return index >= 0 ? std::optional<float> ((float) index) : std::nullopt;
}

std::optional<float> valueOf (const juce::XmlElement& e)
{
    // A known name outranks the number: if the name now sits at index 3 and the file's value says
    // 2, the result is 3. An unknown name falls through to the value.
    if (e.hasAttribute ("choice"))
        if (const auto index = choiceIndexOf (e.getStringAttribute ("id"), e.getStringAttribute ("choice")))
            return index;
    double raw = 0.0;
    // Finiteness is tested after narrowing to float, because 1e39 is finite as a double but
    // becomes infinite as a float.
    if (! e.hasAttribute ("value") || ! number_text::parse (e.getStringAttribute ("value"), raw) || ! std::isfinite ((float) raw))
        return std::nullopt;
    return (float) raw;
}

constexpr const char* fileNameForbidden = "/\\:*?\"<>|#@,;^";
constexpr int maxNameLength = 128;

PresetLibrary::Entry fileEntry (const juce::File& file)
{
    return { PresetLibrary::nameOf (file), -1, file };
}
} // namespace

// Built on the first call and kept for the life of the program, so references into it stay valid.
// An entry's position is its factoryIndex, so inserting a preset shifts the indices after it.
// "Default" lists no values and therefore means every parameter's default.
const std::vector<PresetLibrary::FactoryPreset>& PresetLibrary::factory()
{
    static const std::vector<FactoryPreset> presets {
        { "Default", {} },
        { "Tonebench Soft Clipper", { { param::drive, 0.0f }, { param::softMode, 1.0f }, { param::threshold, -2.14f }, { param::knee, 0.218f },
                                      { param::osFactor, 0.0f }, { param::truePeak, 0.0f }, { param::dcFilter, 0.0f } } },
        { "Master Loud", { { param::drive, 4.0f }, { param::knee, 0.3f }, { param::ceiling, -0.3f }, { param::osFactor, 2.0f } } },
        { "Gentle Glue", { { param::curve, 1.0f }, { param::drive, 3.0f }, { param::knee, 0.6f }, { param::ceiling, -0.3f }, { param::osFactor, 2.0f } } },
        { "Drum Bus Punch", { { param::curve, 2.0f }, { param::drive, 6.0f }, { param::knee, 0.25f }, { param::ceiling, -0.5f }, { param::osFactor, 2.0f } } },
        { "808 Grit", { { param::curve, 3.0f }, { param::drive, 10.0f }, { param::knee, 0.15f }, { param::ceiling, -1.0f }, { param::osFactor, 0.0f },
                        { param::truePeak, 0.0f } } },
        { "Warm Saturation", { { param::curve, 4.0f }, { param::drive, 8.0f }, { param::knee, 0.8f }, { param::mix, 0.6f }, { param::ceiling, -1.0f },
                               { param::osFactor, 2.0f } } },
        { "Vocal Peak Tamer", { { param::curve, 1.0f }, { param::drive, 2.0f }, { param::knee, 0.35f }, { param::ceiling, -1.0f }, { param::osFactor, 2.0f } } },
    };
    return presets;
}

juce::String PresetLibrary::nameOf (const juce::File& file)
{
    return preset_name::cleaned (file.getFileNameWithoutExtension());
}

juce::StringArray PresetLibrary::factoryNames()
{
    juce::StringArray names;
    for (const auto& preset : factory())
        names.add (preset.name);
    return names;
}

juce::File PresetLibrary::userDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Halvoren")
        .getChildFile ("Quorvane")
        .getChildFile ("Presets");
}

juce::Array<juce::File> PresetLibrary::userFiles()
{
    const auto folder = userDirectory();
    // A user who has not saved anything may have no folder yet; that counts as an empty list.
    if (! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension);
    // The system's listing order is not guaranteed. The files share one folder, so comparing full
    // paths orders them by file name, ignoring case.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}

std::vector<PresetLibrary::Entry> PresetLibrary::entries()
{
    std::vector<Entry> list;
    const auto names = factoryNames();
    for (int i = 0; i < names.size(); ++i)
        list.push_back ({ names[i], i, {} });
    for (const auto& file : userFiles())
        list.push_back (fileEntry (file));
    return list;
}

std::optional<PresetLibrary::Entry> PresetLibrary::step (const juce::String& current, int step)
{
    const auto list = entries();
    const int total = (int) list.size();
    // Also keeps the remainder below from dividing by zero.
    if (total == 0)
        return std::nullopt;

    int position = -1;
    // The first exact match ends the search, and factory presets come first in the list.
    for (int i = 0; i < total && position < 0; ++i)
        if (list[(size_t) i].name == current)
            position = i;
    // An unknown name starts just outside the list for a step forward, so -1 + 1 gives entry 0.
    // For a step back it starts at 0, so that -1 wraps to the last entry.
    if (position < 0)
        position = step > 0 ? -1 : 0;

    // In C++ the remainder of a negative number is negative, hence the added total. With 8
    // entries, -1 % 8 is -1, plus 8 is 7; from entry 7 a step forward gives 8 % 8 = 0.
    const int next = ((step + position) % total + total) % total;
    return list[(size_t) next];
}

std::optional<PresetLibrary::Entry> PresetLibrary::find (const juce::String& nameOrPath, juce::String& problem)
{
    // An absolute path passes through getChildFile unchanged. The file's existence is not checked
    // here; readFile returns nothing if it is missing.
    if (nameOrPath.endsWithIgnoreCase (fileExtension) || nameOrPath.containsChar ('/'))
        return fileEntry (juce::File::getCurrentWorkingDirectory().getChildFile (nameOrPath));

    std::optional<Entry> user;
    // The first match in any letter case is kept, and a later file replaces it only if its case is
    // exact. Asked for "Warm", the loop prefers "Warm" to "warm" whichever comes first.
    for (const auto& file : userFiles())
        if (nameOf (file).equalsIgnoreCase (nameOrPath) && (! user.has_value() || nameOf (file) == nameOrPath))
            user = fileEntry (file);

    const int index = factoryNames().indexOf (nameOrPath, true);
    // The only case that sets problem. A name that matches nothing also returns empty but leaves
    // problem as it was, so callers can tell the two apart.
    if (index >= 0 && user.has_value())
    {
        problem = "\"" + nameOrPath + "\" names both the factory preset \"" + factory()[(size_t) index].name
                + "\" and your preset " + user->file.getFullPathName() + "; give the file's path, or rename it";
        return std::nullopt;
    }
    if (index >= 0)
        return Entry { factory()[(size_t) index].name, index, {} };
    return user;
}

juce::String PresetLibrary::nameProblem (const juce::String& name)
{
    // Has to come before the dots-and-spaces test, which an empty string would pass as well and so
    // get the wrong message.
    if (name.isEmpty())
        return "Type a name for the preset";
    if (name.containsOnly (". "))
        return "A name needs more than dots and spaces";
    if (name.startsWithChar ('.'))
        return "A name cannot start with a dot (the file would be hidden)";
    if (const auto c = preset_name::firstUnprintable (name); c != 0)
        return "A name cannot contain control characters (it holds " + preset_name::describe (c) + ")";
    for (const char* c = fileNameForbidden; *c != 0; ++c)
        if (name.containsChar (*c))
            return "A name cannot contain " + preset_name::describe (*c) + " (nor any of " + juce::String (fileNameForbidden) + ")";
    if (name.length() > maxNameLength)
        return "A name can be at most " + juce::String (maxNameLength) + " characters long (this one has "
               + juce::String (name.length()) + ")";
    // Case is ignored because find ignores it too: a user preset called "master loud" would make
    // that name ambiguous there.
    if (factoryNames().contains (name, true))
        return "\"" + name + "\" is a factory preset's name: choose another";
    return {};
}

std::optional<PresetValues> PresetLibrary::readFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! readSmallFile (file, maxFileBytes, data))
        return std::nullopt;

    strict_xml::Limits limits;
    limits.maxBytes = (size_t) maxFileBytes;
    // These names cover what writeFile writes and what the loop below and valueOf read, so a new
    // attribute concerns all of them.
    limits.keptAttributes = { "version", "id", "value", "choice" };
    limits.keptElements = { "PARAM" };
    auto xml = strict_xml::parse (data.getData(), data.getSize(), limits);
    if (xml == nullptr || ! xml->hasTagName (presetRootTag))
        return std::nullopt;

    PresetValues values;
    // A bad value drops its own element and not the file, so a file with no usable values still
    // loads as an empty list. Repeated and unknown IDs are passed on in file order.
    for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
        if (const auto value = valueOf (*e))
            values.emplace_back (e->getStringAttribute ("id"), *value);
    return values;
}

bool PresetLibrary::writeFile (const juce::File& file, const PresetValues& values)
{
    // An existing extension is replaced, not added to: Loud.xml becomes Loud.qvpreset.
    const auto target = file.withFileExtension (fileExtension);

    juce::XmlElement root (presetRootTag);
    root.setAttribute ("version", 1);
    for (const auto& [id, value] : values)
    {
        auto* e = root.createNewChildElement ("PARAM");
        e->setAttribute ("id", id);
        e->setAttribute ("value", (double) value);
        if (const auto choice = choiceNameOf (id, value); choice.isNotEmpty())
            e->setAttribute ("choice", choice);
    }

    // The folder is made before the temporary file, which is created beside the target and needs
    // it. An existing folder counts as success.
    if (target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temp (target);
    // If writing fails, the rename is not attempted and the old target stays as it was.
    return root.writeTo (temp.getFile()) && temp.overwriteTargetFileWithTemporary();
}
} // namespace quorvane

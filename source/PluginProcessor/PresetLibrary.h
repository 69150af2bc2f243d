// The preset library: factory presets, the user's preset files, lookup and stepping.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace quorvane
{
// Plain parameter values by ID; parameters a preset leaves out keep their defaults.
using PresetValues = std::vector<std::pair<juce::String, float>>;

class PresetLibrary
{
public:
    static constexpr juce::int64 maxFileBytes = 65536;
    static constexpr const char* fileExtension = ".qvpreset";

    struct FactoryPreset
    {
        const char* name;
        PresetValues values;
    };

    // One item of the list the header steps through: factory presets first, then the
    // user's files in name order.
    struct Entry
    {
        juce::String name;
        int factoryIndex = -1; // or the file below
        juce::File file;
    };

    static const std::vector<FactoryPreset>& factory();
    static juce::StringArray factoryNames();
    // A preset file's name as the library shows it: the file name, less its extension and
    // any character a name cannot hold.
    static juce::String nameOf (const juce::File&);

    static juce::File userDirectory();
    static juce::Array<juce::File> userFiles();

    static std::vector<Entry> entries();

    // The entry `step` places away from the one named `current` (exact name, wrapping
    // around). From an unknown name, a step forward gives the first entry and a step back
    // the last.
    static std::optional<Entry> step (const juce::String& current, int step);

    // What a name given on a command line means: a factory preset (any letter case), a
    // user preset by name, or a preset file by path (relative to the working folder) when
    // it has the preset extension or a slash. A name that both a factory and a user preset
    // answer to is refused, and problem names the two.
    static std::optional<Entry> find (const juce::String& nameOrPath, juce::String& problem);

    // Why a name cannot be a user preset's (empty when it can): nothing typed, only dots or
    // spaces, a hidden file's leading dot, a control character or non-character, a character
    // file names cannot contain (each named), over 128 characters, or a factory preset's
    // name in any letter case.
    static juce::String nameProblem (const juce::String& name);

    // Reads a preset file strictly: at most maxFileBytes, well-formed, the right root
    // element; values that are not plain finite numbers are left out.
    static std::optional<PresetValues> readFile (const juce::File&);

    // Writes beside the target and renames over it, so a failed save never leaves a
    // truncated preset. The target gets the preset extension.
    static bool writeFile (const juce::File& target, const PresetValues&);
};
} // namespace quorvane

// What comes from outside — host state, preset files, audio — can be damaged or crafted;
// none of it may crash, hang or corrupt settings, and what today's version saved loads as it was.
#include "TestHelpers.h"

#include "ParameterText/NumberText.h"
#include "ParameterText/PresetNameText.h"
#include "PluginProcessor/StrictXml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

using namespace testing_helpers;
using namespace quorvane;

namespace
{
const juce::File fixtures (QUORVANE_FIXTURE_DIR);

juce::MemoryBlock readFixture (const char* name)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (fixtures.getChildFile (name).loadFileAsData (block)) << name;
    return block;
}

// The settings the stored fixtures were saved with.
struct Expected
{
    const char* id;
    float plain;
};
const Expected editedSettings[] = {
    { param::inputGain, -3.25f }, { param::drive, 9.5f }, { param::knee, 0.42f }, { param::curve, 3 }, { param::ceiling, -0.8f }, { param::mix, 0.75f },
    { param::threshold, -6.5f }, { param::softMode, 0 }, { param::dcFilter, 0 }, { param::truePeak, 1 }, { param::osFactor, 2 },
};

// Wraps text in the binary form hosts store (magic, length, UTF-8, terminating zero).
juce::MemoryBlock asStateBlob (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// A state saved again by this version: the stored document plus the monitoring switches
// added since, which must read off. Returns the bytes with those two taken out again.
// The parameters added since a fixture was saved; an absent one reads as off (or "Live").
const std::vector<const char*> addedSinceVersion1 { param::match, param::delta, param::antiAlias, param::osRender };
const std::vector<const char*> addedSince14Parameters { param::antiAlias, param::osRender };

void removeAttributesEverywhere (juce::XmlElement& element, const std::vector<const char*>& ids)
{
    for (const char* id : ids)
        element.removeAttribute (id);
    for (auto* child : element.getChildIterator())
        removeAttributesEverywhere (*child, ids);
}

// The state saved again, less what the parameters added since write (checked to be off).
juce::MemoryBlock resavedWithout (QuorvaneAudioProcessor& p, const std::vector<const char*>& added)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr)
        return {};
    for (const char* id : added)
    {
        auto* e = xml->getChildByAttribute ("id", id);
        EXPECT_NE (e, nullptr) << id;
        if (e == nullptr)
            continue;
        EXPECT_EQ (e->getDoubleAttribute ("value", 0.0), 0.0) << id;
        xml->removeChildElement (e, true);
    }
    removeAttributesEverywhere (*xml, added);
    juce::MemoryBlock stripped;
    juce::AudioProcessor::copyXmlToBinary (*xml, stripped);
    return stripped;
}

// Both processors, prepared afresh, turn the same hot noise into the same samples.
void expectSameSamples (QuorvaneAudioProcessor& restored, QuorvaneAudioProcessor& direct, int blocks)
{
    prepare (restored, 48000.0, 512);
    prepare (direct, 48000.0, 512);
    const auto input = noise (2, 512 * blocks, 1.2f);
    const auto a = processInBlocks (restored, input, 512);
    const auto b = processInBlocks (direct, input, 512);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) input.getNumSamples()));
}

std::vector<float> allValues (QuorvaneAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

// Crafted documents that JUCE's own XML reader overflows, over-reads or hangs on, and
// damaged ones that it would half-accept.
std::vector<std::pair<const char*, std::string>> hostileDocuments()
{
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY a \"aaaaaaaaaa\">";
    for (char c = 'b'; c <= 'j'; ++c)
        laughs += std::string ("<!ENTITY ") + c + " \"&" + (char) (c - 1) + ";&" + (char) (c - 1) + ";&" + (char) (c - 1) + ";\">";
    laughs += "]><PARAMS presetName=\"&j;\"/>";

    return {
        { "self-referencing entity", "<!DOCTYPE PARAMS [<!ENTITY e \"&e;\">]><PARAMS presetName=\"&e;\"/>" },
        { "entity expansion", laughs },
        { "external entity", "<!DOCTYPE PARAMS [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><PARAMS presetName=\"&x;\"/>" },
        { "malformed UTF-8", "<PARAMS presetName=\"\xC3\x28\xFF\xFE\"><PARAM id=\"drive\" value=\"7\"/></PARAMS>" },
        { "truncated UTF-8 at the end", "<PARAMS><PARAM id=\"drive\" value=\"7\"/></PARAMS>\xE2\x82" },
        { "processing instruction in a tag", "<PARAMS <?x y?> ><PARAM id=\"drive\" value=\"7\"/></PARAMS>" },
        { "deep nesting", "<PARAMS>" + nested },
        { "duplicated attribute", "<PARAMS><PARAM id=\"drive\" value=\"7\" value=\"0\"/></PARAMS>" },
        { "unclosed element", "<PARAMS><PARAM id=\"drive\" value=\"7\">" },
        { "two roots", "<PARAMS/><PARAMS><PARAM id=\"drive\" value=\"7\"/></PARAMS>" },
    };
}
} // namespace

//==============================================================================
TEST (SavedByVersion1, StatesAndPresetsLoadAsTheyWereSaved)
{
    QuorvaneAudioProcessor fresh;
    const auto defaults = allValues (fresh);

    // A default state loads as defaults (the switches added since included, even if they
    // were on before), except anti-aliasing, which it did not have: it plays as it did. Saving
    // it again gives the same bytes plus the new parameters.
    {
        QuorvaneAudioProcessor p;
        setParam (p, param::drive, 20.0f);
        setParam (p, param::match, 1.0f);
        setParam (p, param::delta, 1.0f);
        const auto blob = readFixture ("state-v1-default.bin");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        auto asSaved = defaults;
        asSaved[(size_t) Param::antiAlias] = 0.0f;
        EXPECT_EQ (allValues (p), asSaved);
        EXPECT_EQ (p.getPresetName(), "Default");
        EXPECT_EQ (resavedWithout (p, addedSinceVersion1), blob);
    }

    // An edited one, saved bypassed at 4x with a preset name and a window size.
    {
        QuorvaneAudioProcessor p;
        prepare (p, 48000.0, 512);
        const auto blob = readFixture ("state-v1-edited.bin");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        for (const auto& e : editedSettings)
            EXPECT_NEAR (getParam (p, e.id), e.plain, 1e-4f) << e.id;
        EXPECT_EQ (getParam (p, param::bypass), 1.0f);
        EXPECT_EQ (p.getPresetName(), "Drum Bus Punch");
        EXPECT_EQ ((int) p.getValueTreeState().state.getProperty ("uiSize"), 1250);
        EXPECT_EQ (p.getLatencySamples(), 168);
        EXPECT_EQ (resavedWithout (p, addedSinceVersion1), blob);
    }

    // One saved by the last build with twelve parameters: Drum Bus Punch at 8x in Soft Mode.
    {
        QuorvaneAudioProcessor p;
        prepare (p, 48000.0, 512);
        setParam (p, param::match, 1.0f);
        const auto blob = readFixture ("state-12-parameters.bin");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        const Expected saved[] = {
            { param::inputGain, 1.5f }, { param::drive, 14.0f }, { param::knee, 0.3f }, { param::curve, 2 }, { param::ceiling, -1.0f },
            { param::mix, 0.9f }, { param::threshold, -3.0f }, { param::softMode, 1 }, { param::dcFilter, 1 }, { param::truePeak, 0 },
            { param::osFactor, 3 }, { param::bypass, 0 }, { param::match, 0 }, { param::delta, 0 }, { param::antiAlias, 0 },
            { param::osRender, 0 },
        };
        for (const auto& e : saved)
            EXPECT_NEAR (getParam (p, e.id), e.plain, 1e-4f) << e.id;
        EXPECT_EQ (p.getPresetName(), "Drum Bus Punch");
        EXPECT_EQ (p.getLatencySamples(), 172);
        EXPECT_EQ (resavedWithout (p, addedSinceVersion1), blob);
    }

    // One saved by the build with fourteen parameters, all edited and MATCH on: it loads to
    // the very values it was saved from, plays the same samples, and saves the same bytes.
    {
        const Expected fourteen[] = {
            { param::inputGain, 2.25f }, { param::drive, 11.5f }, { param::knee, 0.37f }, { param::curve, 4 }, { param::ceiling, -1.5f },
            { param::mix, 0.85f }, { param::threshold, -4.0f }, { param::softMode, 0 }, { param::dcFilter, 1 }, { param::truePeak, 1 },
            { param::osFactor, 1 }, { param::bypass, 0 }, { param::match, 1 }, { param::delta, 0 },
        };
        QuorvaneAudioProcessor restored, direct;
        for (const auto& e : fourteen)
            setParam (direct, e.id, e.plain);
        setParam (direct, param::antiAlias, 0.0f);
        const auto blob = readFixture ("state-14-parameters.bin");
        restored.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (allValues (restored), allValues (direct));
        EXPECT_EQ (restored.getPresetName(), "Glue Bus");
        EXPECT_EQ ((int) restored.getValueTreeState().state.getProperty ("uiSize"), 1180);
        EXPECT_EQ (resavedWithout (restored, addedSince14Parameters), blob);

        expectSameSamples (restored, direct, 30);
    }

    // The preset file carries everything but bypass; what it lacks plays as it did then,
    // whatever the present settings.
    {
        QuorvaneAudioProcessor p;
        setParam (p, param::osRender, 2.0f);
        ASSERT_TRUE (p.getPresets().loadUser (fixtures.getChildFile ("preset-v1-edited.qvpreset")));
        for (const auto& e : editedSettings)
            EXPECT_NEAR (getParam (p, e.id), e.plain, 1e-4f) << e.id;
        EXPECT_EQ (getParam (p, param::bypass), 0.0f);
        EXPECT_EQ (getParam (p, param::antiAlias), 0.0f);
        EXPECT_EQ (getParam (p, param::osRender), 0.0f);
        EXPECT_EQ (p.getPresetName(), "preset-v1-edited");
    }
}

namespace
{
// A parameter's place in a snapshot: the sound parameters, in host order.
size_t inSnapshot (Param p)
{
    size_t k = 0;
    for (const auto& info : parameterTable)
    {
        if (info.index == p)
            break;
        k += info.shapesSound() ? 1u : 0u;
    }
    return k;
}
} // namespace

// Saved by the last build before anti-aliasing: a preset file, and a state with both A/B
// slots edited. They load with anti-aliasing off and the render rate as live, slots included,
// and play what the same settings played then.
TEST (SavedBeforeAntiAliasing, PresetAndSlotsPlayAsTheyDid)
{
    const auto fixtures = juce::File (QUORVANE_FIXTURE_DIR);
    {
        QuorvaneAudioProcessor loaded, direct;
        setParam (loaded, param::osRender, 1.0f);
        ASSERT_TRUE (loaded.getPresets().loadUser (fixtures.getChildFile ("preset-14-parameters.qvpreset")));
        const Expected saved[] = {
            { param::drive, 7.5f }, { param::knee, 0.25f }, { param::curve, 2 }, { param::ceiling, -0.5f }, { param::mix, 0.9f },
            { param::truePeak, 1 }, { param::osFactor, 2 }, { param::antiAlias, 0 }, { param::osRender, 0 },
        };
        for (const auto& e : saved)
        {
            EXPECT_NEAR (getParam (loaded, e.id), e.plain, 1e-4f) << e.id;
            setParam (direct, e.id, e.plain);
        }
        EXPECT_EQ (allValues (loaded), allValues (direct));
    }
    {
        QuorvaneAudioProcessor p;
        const auto blob = readFixture ("state-14-parameters-slots.bin");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the slots are taken over on the message thread
        EXPECT_EQ (getParam (p, param::antiAlias), 0.0f);
        EXPECT_EQ (p.getHistory().getActiveSlot(), 1);
        for (int slot = 0; slot < 2; ++slot)
        {
            const auto settings = p.getHistory().getSlotSettings (slot);
            ASSERT_EQ (settings.size(), p.getHistory().captureSnapshot().size()) << slot;
            EXPECT_EQ (settings[inSnapshot (Param::antiAlias)], 0.0f) << slot;
            EXPECT_EQ (settings[inSnapshot (Param::osRender)], 0.0f) << slot;
        }
        EXPECT_NEAR (p.getHistory().getSlotSettings (0)[inSnapshot (Param::drive)], 9.0f / 24.0f, 1e-4f);
    }
}

TEST (HostileInput, CraftedStateIsIgnoredWhole)
{
    for (const auto& [name, text] : hostileDocuments())
    {
        QuorvaneAudioProcessor p;
        setParam (p, param::drive, 5.0f);
        p.getPresets().setName ("Mine");
        const auto before = allValues (p);
        const auto blob = asStateBlob (text);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (allValues (p), before) << name;
        EXPECT_EQ (p.getPresetName(), "Mine") << name;
    }

    // Oversized, and a length field that promises more than the blob holds.
    QuorvaneAudioProcessor p;
    const auto before = allValues (p);
    std::string huge = "<PARAMS presetName=\"" + std::string ((size_t) QuorvaneAudioProcessor::maxStateBytes, 'x') + "\"/>";
    auto blob = asStateBlob (huge);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    auto lying = asStateBlob ("<PARAMS><PARAM id=\"drive\" value=\"9\"/></PARAMS>");
    static_cast<juce::uint32*> (lying.getData())[1] = 0x7fffffff;
    p.setStateInformation (lying.getData(), (int) lying.getSize() - 12); // cut inside the text
    EXPECT_EQ (allValues (p), before);
    EXPECT_EQ (p.getPresetName(), "Default");
}

TEST (HostileInput, CraftedPresetFilesAreRefused)
{
    const juce::TemporaryFile temp (".qvpreset");
    for (const auto& [name, text] : hostileDocuments())
    {
        // Byte for byte: a juce::String would mend the malformed UTF-8.
        auto preset = text;
        for (size_t at = 0; (at = preset.find ("PARAMS", at)) != std::string::npos;)
            preset.replace (at, 6, "QuorvanePreset");
        ASSERT_TRUE (temp.getFile().replaceWithData (preset.data(), preset.size()));

        QuorvaneAudioProcessor p;
        const auto before = allValues (p);
        EXPECT_FALSE (p.getPresets().loadUser (temp.getFile())) << name;
        EXPECT_EQ (allValues (p), before) << name;
        EXPECT_FALSE (p.getHistory().canUndo()) << name;
    }
}

TEST (HostileInput, OneStrictNumberReader)
{
    const std::pair<const char*, bool> cases[] = {
        { "6", true }, { " -2.5 ", true }, { "+3", true }, { "1e3", true }, { "0.218000000715", true }, { ".5", true },
        { "6xyz", false }, { "0x10", false }, { "0x18", false }, { "inf", false }, { "-nan", false }, { "", false },
        { ".", false }, { "1e", false }, { "1e999", false }, { "--1", false }, { "1 2", false }, { "6 dB", false },
    };
    for (const auto& [text, ok] : cases)
    {
        double v = -1.0;
        EXPECT_EQ (quorvane::number_text::parse (text, v), ok) << text;
    }

    // Preset values go through it: "6xyz" and "0x10" leave the parameter as it was.
    const juce::TemporaryFile temp (".qvpreset");
    temp.getFile().replaceWithText ("<QuorvanePreset version=\"1\"><PARAM id=\"drive\" value=\"6xyz\"/>"
                                    "<PARAM id=\"ceiling\" value=\"0x10\"/><PARAM id=\"mix\" value=\"0.5\"/></QuorvanePreset>");
    QuorvaneAudioProcessor p;
    ASSERT_TRUE (p.getPresets().loadUser (temp.getFile()));
    EXPECT_FLOAT_EQ (getParam (p, param::drive), 2.0f);
    EXPECT_FLOAT_EQ (getParam (p, param::ceiling), 0.0f);
    EXPECT_FLOAT_EQ (getParam (p, param::mix), 0.5f);
}

TEST (HostState, SavingLeavesTheLiveTreeAloneAndOffThreadRestoresDeferTheHistory)
{
    QuorvaneAudioProcessor p;
    juce::MemoryBlock state;
    p.getStateInformation (state);
    EXPECT_FALSE (p.getValueTreeState().state.hasProperty ("stateVersion"));
    EXPECT_TRUE (p.getValueTreeState().copyState().getNumProperties() == 0);
    EXPECT_TRUE (juce::String (static_cast<const char*> (state.getData()) + 8).contains ("stateVersion=\"1\""));

    // Restored from a host thread: the values land at once, the history is cleared on the
    // message thread.
    auto* drive = p.getValueTreeState().getParameter (param::drive);
    drive->beginChangeGesture();
    drive->setValueNotifyingHost (drive->convertTo0to1 (12.0f));
    drive->endChangeGesture();
    ASSERT_TRUE (p.getHistory().canUndo());
    std::thread host ([&] { p.setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();
    EXPECT_FLOAT_EQ (getParam (p, param::drive), 2.0f);
    EXPECT_TRUE (p.getHistory().canUndo());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (p.getHistory().canUndo());
    EXPECT_FALSE (p.getHistory().isPresetModified());
}

TEST (HostileAudio, AHugeSampleAndAShortBlockLeaveNoChannelNaN)
{
    for (int mode : { 0, 1, 2, 3 })
    {
        QuorvaneAudioProcessor p;
        setParam (p, param::osFactor, (float) mode);
        setParam (p, param::drive, 24.0f);
        prepare (p, 48000.0, 256);
        juce::MidiBuffer midi;

        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        block.setSample (1, 100, 1.0e38f);
        block.setSample (0, 50, -3.0e38f);
        p.processBlock (block, midi);

        juce::AudioBuffer<float> mono (1, 256); // the host hands one channel, once
        mono.clear();
        p.processBlock (mono, midi);

        const auto out = processInBlocks (p, sine (2, 256 * 40, 48000.0, 440.0, 0.5f), 256);
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << "mode " << mode << " channel " << c << " sample " << i;
            EXPECT_GT (out.getMagnitude (c, out.getNumSamples() - 2048, 2048), 0.3f) << "mode " << mode << " channel " << c;
        }
    }
}

//==============================================================================
namespace
{
// A name of up to 12 characters, drawn from printable text, XML's own markup characters,
// control characters, non-characters and characters beyond the Basic Multilingual Plane.
juce::String randomName (juce::Random& r)
{
    static const juce::juce_wchar pool[] = { 'a', 'Z', '7', ' ', '.', '&', '<', '>', '"', '\'', '#', 0x01, 0x07, 0x09, 0x0a, 0x0d, 0x1b,
                                             0x7f, 0x85, 0x9f, 0xe9, 0x4e2d, 0xfdd0, 0xfffe, 0xffff, 0x1f600, 0x10ffff, 0x0301 };
    juce::String name;
    for (int k = r.nextInt (13); k > 0; --k)
        name += juce::String::charToString (pool[(size_t) r.nextInt ((int) std::size (pool))]);
    return name;
}

void setRandomSettings (QuorvaneAudioProcessor& p, juce::Random& r)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ranged->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (r.nextFloat())));
    }
}
} // namespace

// Whatever names and settings the plug-in holds, the state it saves restores them: the
// names without the characters a name cannot hold, every parameter exactly.
TEST (HostState, WhatIsSavedRestoresWhateverTheNames)
{
    juce::Random r (32);
    for (int run = 0; run < 200; ++run)
    {
        QuorvaneAudioProcessor saving;
        setRandomSettings (saving, r);
        const auto nameA = randomName (r), nameB = randomName (r);
        saving.getPresets().setName (nameA);
        saving.getHistory().toggleAB();
        setRandomSettings (saving, r);
        saving.getPresets().setName (nameB);
        if (r.nextBool())
            saving.getHistory().toggleAB();
        juce::MemoryBlock state;
        saving.getStateInformation (state);

        QuorvaneAudioProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        const auto label = preset_name::escapedForDisplay (nameA + " / " + nameB);
        EXPECT_EQ (allValues (restored), allValues (saving)) << label;
        EXPECT_EQ (restored.getPresetName(), saving.getPresetName()) << label;
        EXPECT_EQ (preset_name::firstUnprintable (restored.getPresetName()), 0) << label;
        EXPECT_EQ (restored.getHistory().getActiveSlot(), saving.getHistory().getActiveSlot()) << label;
        restored.getHistory().toggleAB();
        saving.getHistory().toggleAB();
        EXPECT_EQ (allValues (restored), allValues (saving)) << label;
        EXPECT_EQ (restored.getPresetName(), saving.getPresetName()) << label;
    }
}

// 1.1.0 wrote a name's control characters as references XML forbids ("&#1;"), so its states
// with such a name failed to load whole. They load now: every setting, both slots, the
// names without those characters, and the same samples as the settings set by hand.
TEST (HostState, AStateWithAnUnreadableNameStillRestoresItsSettings)
{
    QuorvaneAudioProcessor restored, direct;
    const auto blob = readFixture ("state-1.1.0-control-names.bin");
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (restored.getPresetName(), "KickXX");
    EXPECT_EQ (restored.getHistory().getActiveSlot(), 1);
    EXPECT_EQ ((int) restored.getValueTreeState().state.getProperty ("uiSize"), 1100);

    const Expected slotB[] = { { param::inputGain, -1.75f }, { param::drive, 12.0f }, { param::knee, 0.31f }, { param::curve, 3 },
                               { param::ceiling, -0.7f }, { param::mix, 0.8f }, { param::threshold, -2.5f }, { param::dcFilter, 0 },
                               { param::truePeak, 1 }, { param::osFactor, 1 }, { param::antiAlias, 0 }, { param::osRender, 2 } };
    for (const auto& e : slotB)
        setParam (direct, e.id, e.plain);
    EXPECT_EQ (allValues (restored), allValues (direct));

    expectSameSamples (restored, direct, 20);

    restored.getHistory().toggleAB();
    EXPECT_EQ (restored.getPresetName(), "BusNine");
    EXPECT_NEAR (getParam (restored, param::drive), 8.5f, 1e-4f);
    EXPECT_EQ (getParam (restored, param::antiAlias), 1.0f);
    EXPECT_EQ (getParam (restored, param::osRender), 1.0f);
}

// One unreadable field costs that field only: references to characters XML forbids, raw
// control bytes, and an unusable name or window size leave the parameters to load.
TEST (HostState, OneBadFieldNeverCostsTheWholeState)
{
    const std::pair<const char*, std::string> cases[] = {
        { "reference to U+0001", "<PARAMS presetName=\"A&#1;B\"><PARAM id=\"drive\" value=\"7\"/></PARAMS>" },
        { "hex reference to ESC", "<PARAMS presetName=\"A&#x1B;B\"><PARAM id=\"drive\" value=\"7\"/></PARAMS>" },
        { "reference to U+FFFF", "<PARAMS presetName=\"A&#65535;B\"><PARAM id=\"drive\" value=\"7\"/></PARAMS>" },
        { "reference to a surrogate", "<PARAMS presetName=\"A&#55296;B\"><PARAM id=\"drive\" value=\"7\"/></PARAMS>" },
        { "raw BEL", "<PARAMS presetName=\"A\x07" "B\"><PARAM id=\"drive\" value=\"7\"/></PARAMS>" },
        { "raw U+FFFE", "<PARAMS presetName=\"A\xEF\xBF\xBE" "B\"><PARAM id=\"drive\" value=\"7\"/></PARAMS>" },
        { "reference in an unread attribute", "<PARAMS other=\"&#2;\" presetName=\"AB\"><PARAM id=\"drive\" value=\"7\"/></PARAMS>" },
        { "window size as text", "<PARAMS presetName=\"AB\" uiSize=\"wide\"><PARAM id=\"drive\" value=\"7\"/></PARAMS>" },
    };
    for (const auto& [label, text] : cases)
    {
        QuorvaneAudioProcessor p;
        const auto blob = asStateBlob (text);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (getParam (p, param::drive), 7.0f) << label;
        EXPECT_EQ (p.getPresetName(), "AB") << label;
    }
}

TEST (PresetNames, RefusedNamesSayWhichCharacterAndControlsNeverGetIn)
{
    const std::pair<juce::String, const char*> refused[] = {
        { juce::String ("Bus") + juce::String::charToString (1) + "Nine", "U+0001" },
        { juce::String ("esc") + juce::String::charToString (0x1b) + "[2J", "U+001B" },
        { juce::String ("x") + juce::String::charToString (0xffff), "U+FFFF" },
        { "Bus #2", "\"#\"" }, { "a@b", "\"@\"" }, { "a,b", "\",\"" }, { "a;b", "\";\"" }, { "a^b", "\"^\"" }, { "a/b", "\"/\"" },
        { juce::String::repeatedString ("n", 129), "128" },
    };
    for (const auto& [name, named] : refused)
    {
        const auto problem = PresetLibrary::nameProblem (name);
        EXPECT_TRUE (problem.contains (named)) << preset_name::escapedForDisplay (name) << ": " << problem;
        EXPECT_EQ (preset_name::firstUnprintable (problem), 0) << problem;
    }
    EXPECT_TRUE (PresetLibrary::nameProblem (juce::String::repeatedString ("n", 128)).isEmpty());
    EXPECT_TRUE (PresetLibrary::nameProblem (juce::CharPointer_UTF8 ("Bus \xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80")).isEmpty());

#if ! JUCE_WINDOWS // Windows refuses control characters in file names
    // A file put in the presets folder by other means shows and loads without them.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile (juce::String ("Odd") + juce::String::charToString (0x07) + "Name.qvpreset");
    ASSERT_TRUE (file.replaceWithText ("<QuorvanePreset version=\"1\"><PARAM id=\"drive\" value=\"4\"/></QuorvanePreset>"));
    EXPECT_EQ (PresetLibrary::nameOf (file), "OddName");
    QuorvaneAudioProcessor p;
    ASSERT_TRUE (p.getPresets().loadUser (file));
    EXPECT_EQ (p.getPresetName(), "OddName");
    file.deleteFile();
#endif
}

// A host may set a switch to any value between 0 and 1 (0.742 reads as on). A restore then
// sets every parameter to exactly the value the state holds, whatever it held before, as a
// host checking the restore reads it back. Repeated with fresh values each time.
TEST (HostState, RestoreSetsEveryParameterExactlyWhateverTheHostSetBefore)
{
    juce::Random r (7);
    for (int run = 0; run < 50; ++run)
    {
        QuorvaneAudioProcessor p;
        setRandomSettings (p, r);
        std::vector<float> saved;
        for (auto* param : p.getParameters())
            saved.push_back (param->getValue());
        juce::MemoryBlock state;
        p.getStateInformation (state);

        for (auto* param : p.getParameters())
        {
            const float value = r.nextFloat(); // unsnapped, as a host's wrapper delivers it
            param->setValue (value);
            param->sendValueChangedMessageToListeners (value);
        }
        p.setStateInformation (state.getData(), (int) state.getSize());
        for (size_t k = 0; k < saved.size(); ++k)
            EXPECT_EQ (p.getParameters()[(int) k]->getValue(), saved[k]) << p.getParameters()[(int) k]->getName (32) << " run " << run;
    }
}

// Settings that must never get lost: host state, undo/redo, A/B slots, factory and user presets.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace testing_helpers;
using namespace quorvane;

namespace
{
// Thirteen ids with bypass left out. The order is part of the tests: the factory table lists its
// thirteen values in this order, and the children of a saved preset file are compared with it one
// by one, so a parameter added here needs a column there too.
const char* const snapshotIds[] = { param::inputGain, param::drive, param::knee, param::curve, param::ceiling, param::mix,
                                    param::threshold, param::softMode, param::dcFilter, param::truePeak, param::osFactor,
                                    param::antiAlias, param::osRender };

// One user edit, as a knob drag makes it: a gesture around the value change.
void edit (QuorvaneAudioProcessor& p, const char* id, float plain)
{
    // The id must name an existing parameter, since getParameter returns null for others. The
    // plain value (drive in dB, for example) is converted to the 0 to 1 range that hosts use. The
    // begin and end calls are what make this an undo step; setParam, used elsewhere, moves a value
    // without leaving one.
    auto* param = p.getValueTreeState().getParameter (id);
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
    param->endChangeGesture();
}

// Normalised values of the whole parameter list, bypass included, in the processor's own order.
// Two processors can therefore be compared position by position, and EXPECT_EQ on the vectors
// demands exactly equal floats.
std::vector<float> allValues (QuorvaneAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

// Counts change messages. The listener is added in the constructor and removed in the destructor,
// so a counter has to be declared after its processor and be destroyed first.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int drain()
    {
        // Change messages are delivered asynchronously and no message loop runs in these tests, so
        // pending ones are pushed out here before the count is read. Several changes may merge
        // into one message, which is why callers check for zero or more than zero and not for an
        // exact number.
        broadcaster.dispatchPendingMessages();
        const int n = count;
        // Reset so that the next drain reports only what happened since this one.
        count = 0;
        return n;
    }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// Random legal values (switches land on 0 or 1, as hosts send them).
void randomise (QuorvaneAudioProcessor& p, juce::Random& r)
{
    for (auto* param : p.getParameters())
    {
        // The trip to the plain value and back snaps to what the parameter can hold: a switch
        // given 0.3 becomes plain 0 and then 0.0, one given 0.7 becomes 1 and then 1.0. Without it
        // a switch would be sent 0.3, which could not come back equal after a save. The cast
        // relies on the processor's parameters being ranged ones.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        param->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (r.nextFloat())));
    }
}

juce::MemoryBlock stateOf (QuorvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    // The text must be well-formed XML: parseXML returns null otherwise, and the result is
    // dereferenced. Damage is therefore put into attributes and element names, never into the
    // syntax.
    auto xml = juce::parseXML (xmlText);
    // Adds the binary header JUCE puts in front of XML state, without which getXmlFromBinary would
    // turn the block down before looking at its content.
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// Looks at the parameters from both sides: the normalised value a host reads, and the plain value
// behind getRawParameterValue that processing code can load. A bad number that reached only one of
// them is still found.
bool allParametersValid (QuorvaneAudioProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        // The finite test has to stand beside the range test, because NaN compares false with both
        // limits and would pass as in range.
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            return false;
    }
    for (const auto* id : snapshotIds)
    {
        auto* ranged = p.getValueTreeState().getParameter (id);
        const float plain = p.getValueTreeState().getRawParameterValue (id)->load();
        if (! std::isfinite (plain) || plain < ranged->getNormalisableRange().start || plain > ranged->getNormalisableRange().end)
            return false;
    }
    return true;
}

bool processesCleanly (QuorvaneAudioProcessor& p)
{
    // Runs noise through the processor after a restore, to show that no NaN or infinity has
    // reached the signal path. Only finiteness is checked, not level or sound.
    prepare (p, 48000, 256);
    auto out = processInBlocks (p, noise (2, 4096, 2.0f), 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (! std::isfinite (out.getSample (c, i)))
                return false;
    return true;
}

// Points HOME at a fresh folder so preset files never touch the real one.
class TempHome : public ::testing::Test
{
protected:
    // Only picks an unused path; SetUp turns it into a folder.
    juce::TemporaryFile folder;
    juce::File home;
    juce::String previousHome;

    void SetUp() override
    {
        home = folder.getFile();
        home.createDirectory();
        // Read before HOME is overwritten, as TearDown has no other way to put it back.
        previousHome = juce::String::fromUTF8 (std::getenv ("HOME"));
        testing_helpers::setEnvironment ("HOME", home.getFullPathName());
        // By the XDG convention this variable, when set, names the configuration folder in place
        // of one below HOME, and would lead preset files out of the temporary folder.
        testing_helpers::clearEnvironment ("XDG_CONFIG_HOME");
        // A fatal check: if the preset folder is not below the temporary one, the test body is
        // skipped before it can write into a real preset folder.
        ASSERT_TRUE (quorvane::PresetLibrary::userDirectory().isAChildOf (home));
    }
    void TearDown() override
    {
        testing_helpers::setEnvironment ("HOME", previousHome);
        // The folder has files in it by now, so it must be deleted with its contents.
        home.deleteRecursively();
    }
    juce::File presetDir() const { return quorvane::PresetLibrary::userDirectory(); }
    juce::File writePreset (const juce::String& name, const juce::String& text) const
    {
        // The folder does not exist at the start of a test. The text is written as it stands, with
        // no check, so damaged files can be planted, and an existing file of that name is
        // replaced, which lets a loop reuse one name.
        presetDir().createDirectory();
        auto f = presetDir().getChildFile (name);
        f.replaceWithText (text);
        return f;
    }
};
} // namespace

//==============================================================================
TEST (HostState, RoundTripsEveryParameterAndProperty)
{
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    juce::Random r (11);
    QuorvaneAudioProcessor a;
    randomise (a, r);
    a.getPresets().setName ("Bright Bus");
    a.getValueTreeState().state.setProperty ("uiSize", 1250, nullptr);
    const auto blob = stateOf (a);

    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 1);

    QuorvaneAudioProcessor b;
    edit (b, param::drive, 9); // history that a restore must clear
    // Makes slot 1 active, so the checks below for slot 0 and an empty slot 1 pass only if the
    // restore resets the slots as well.
    b.getHistory().toggleAB();
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    // Exact equality: a restored value may not drift even in its last bit, and bypass is compared
    // along with the rest.
    EXPECT_EQ (allValues (a), allValues (b));
    EXPECT_EQ (b.getPresetName(), "Bright Bus");
    EXPECT_EQ ((int) b.getValueTreeState().state.getProperty ("uiSize"), 1250);
    EXPECT_FALSE (b.getHistory().canUndo());
    EXPECT_FALSE (b.getHistory().canRedo());
    EXPECT_EQ (b.getHistory().getActiveSlot(), 0);
    EXPECT_TRUE (b.getHistory().getSlotSettings (1).empty());
    EXPECT_FALSE (b.getHistory().isPresetModified());

    // A processor that nobody touched must also save a state from which the preset name comes
    // back.
    QuorvaneAudioProcessor fresh, restored;
    const auto plain = stateOf (fresh);
    restored.setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_EQ (restored.getPresetName(), "Default");
}

TEST (HostState, UnreadableOrForeignDataChangesNothing)
{
    juce::Random r (5);
    std::vector<juce::MemoryBlock> blobs;
    // Five blobs follow, each failing at a different point: no bytes, random bytes, a real state
    // cut in half, readable XML with another root tag, and 10 MiB of random bytes.
    blobs.emplace_back();
    juce::MemoryBlock random (4096);
    r.fillBitsRandomly (random.getData(), random.getSize());
    blobs.push_back (random);

    QuorvaneAudioProcessor donor;
    randomise (donor, r);
    const auto valid = stateOf (donor);
    blobs.emplace_back (valid.getData(), valid.getSize() / 2); // truncated
    blobs.push_back (blobFromXml ("<SOMETHINGELSE><PARAM id=\"drive\" value=\"12\"/></SOMETHINGELSE>"));
    juce::MemoryBlock huge (10 * 1024 * 1024);
    r.fillBitsRandomly (huge.getData(), huge.getSize());
    blobs.push_back (huge);

    QuorvaneAudioProcessor p;
    // Gives the processor something to lose: values, a preset name, undo steps and the modified
    // mark. The loop checks these four after each blob.
    edit (p, param::drive, 7);
    p.getPresets().setName ("Mine");
    edit (p, param::mix, 0.5f);
    const auto before = allValues (p);
    ChangeCounter changes (p);
    // Emptied first, so that the zero expected at the end speaks for the refused restores alone.
    changes.drain();

    for (const auto& blob : blobs)
    {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (allValues (p), before) << blob.getSize();
        EXPECT_EQ (p.getPresetName(), "Mine");
        EXPECT_TRUE (p.getHistory().canUndo());
        EXPECT_TRUE (p.getHistory().isPresetModified());
    }
    // A length without data: the pointer has to be tested before the size is believed.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (changes.drain(), 0);
    EXPECT_TRUE (processesCleanly (p));
}

TEST (HostState, DamagedParameterValuesStayInRange)
{
    struct Case
    {
        const char* children;
        const char* id;
        float expected; // plain value afterwards, starting from drive 5 dB and ceiling -3 dB
    };
    // Two outcomes to keep apart. An entry whose value is unreadable or out of range leaves the
    // parameter where it was, so "loud" keeps drive at 5. An entry with no plain value, or no
    // entry at all, gives the default, so drive goes to 2. With duplicates the last one counts: 3
    // and then 6 gives 6.
    const Case cases[] = {
        { R"(<PARAM id="drive" value="nan"/>)", param::drive, 5.0f },
        { R"(<PARAM id="drive" value="inf"/>)", param::drive, 5.0f },
        { R"(<PARAM id="drive" value="-inf"/>)", param::drive, 5.0f },
        { R"(<PARAM id="drive" value="1e300"/>)", param::drive, 5.0f },
        { R"(<PARAM id="drive" value="loud"/>)", param::drive, 5.0f },
        { R"(<PARAM id="drive" value=""/>)", param::drive, 5.0f },
        { R"(<PARAM id="ceiling" value="99"/>)", param::ceiling, -3.0f }, // out of range: not applied
        { R"(<PARAM id="ceiling" value="-99"/>)", param::ceiling, -3.0f },
        { R"(<PARAM id="curve" value="17"/>)", param::curve, 0.0f },
        { R"(<PARAM id="ceiling" value="0.000001"/>)", param::ceiling, 0.0f }, // printing slack
        // Only PARAM children count, and only their plain "value".
        { R"(<PARAM id="mix" value="0.5"/><X id="mix" value="nan"/>)", param::mix, 0.5f },
        { R"(<PARAM id="knee" value="0.5"/><X id="knee" value="0.9"/>)", param::knee, 0.5f },
        { R"(<PARAM id="drive" base64:value="8.AAAAAAAAmA" value="7.0"/>)", param::drive, 7.0f },
        { R"(<PARAM id="drive" base64:value="8.AAAAAAAAmA"/>)", param::drive, 2.0f },
        { R"(<PARAM id="drive" value="3"/><PARAM id="drive" value="6"/>)", param::drive, 6.0f },
        { R"(<PARAM id="drive"/>)", param::drive, 2.0f },     // no value: the default
        { R"(<PARAM value="9"/><JUNK a="b"/><PARAM id="nonsense" value="1"/>)", param::drive, 2.0f }, // unnamed: the default
    };

    for (const auto& c : cases)
    {
        QuorvaneAudioProcessor p;
        // Neither start value is the default (drive 2, ceiling 0), so a value that was kept can be
        // told from one that was reset.
        setParam (p, param::drive, 5.0f);
        setParam (p, param::ceiling, -3.0f);
        // The first piece is made a juce::String so that + joins text; two plain character
        // pointers cannot be added.
        const auto blob = blobFromXml (juce::String ("<PARAMS>") + c.children + "</PARAMS>");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_TRUE (allParametersValid (p)) << c.children;
        EXPECT_FLOAT_EQ (getParam (p, c.id), c.expected) << c.children;
    }

    // Many unknown children make a large but harmless state; beyond the size and element
    // limits (1 MiB, 4096 elements: a real state is half a kilobyte) it is ignored whole.
    for (const int children : { 3000, 20000 })
    {
        // Each child takes about 230 bytes. 3000 of them come to roughly 0.7 MB and stay under
        // both limits; 20000 come to more than 4 MB and break both.
        juce::MemoryOutputStream big;
        big << "<PARAMS presetName=\"Big\">";
        const auto payload = juce::String::repeatedString ("x", 200);
        for (int i = 0; i < children; ++i)
            big << "<EXTRA index=\"" << i << "\" payload=\"" << payload << "\"/>";
        big << "</PARAMS>";
        QuorvaneAudioProcessor p;
        const auto blob = blobFromXml (big.toString());
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        // The name sits on the root, so it shows whether the state was taken as a whole: "Big" if
        // it was, "Default" if it was ignored.
        EXPECT_EQ (p.getPresetName(), children < 4096 ? "Big" : "Default") << children;
        EXPECT_TRUE (allParametersValid (p));
        EXPECT_TRUE (processesCleanly (p));
    }
}

// A host waits for restore and save: no state under the size limit may hold it up, neither
// an attribute flood (refused) nor the largest state that is accepted.
TEST (HostState, RestoreAndSaveStayFastForAnyState)
{
#if QUORVANE_SANITIZED
    // Sanitizers slow the code down many times over, so their builds get ten times the budget.
    constexpr double budgetMs = 1000.0;
#else
    constexpr double budgetMs = 100.0;
#endif
    // Builds attributes with distinct names, since XML allows a name once per element. The prefix
    // is needed because a name may not begin with a digit: a0, a1 and so on up to af, then a10.
    auto attributes = [] (int count, const char* prefix)
    {
        juce::MemoryOutputStream text;
        for (int i = 0; i < count; ++i)
            text << " " << prefix << juce::String::toHexString (i) << "=\"1\"";
        return text.toString();
    };
    // Puts the flood on the root or on the drive entry. Drive is 7 in both, so a refused state
    // shows as the default 2.
    auto flooded = [&] (bool onRoot, int count)
    {
        return blobFromXml (onRoot ? "<PARAMS" + attributes (count, "a") + "><PARAM id=\"drive\" value=\"7\"/></PARAMS>"
                                   : "<PARAMS><PARAM id=\"drive\" value=\"7\"" + attributes (count, "a") + "/></PARAMS>");
    };
    // The largest accepted kind: a megabyte in as many elements and attributes as pass.
    juce::MemoryOutputStream large;
    // Each filler element is 249 characters plus the digits of its number, about 1 010 900 in
    // total, just under the 1 048 576 of the size limit. With the root and the drive entry that
    // makes 4002 elements, also under the limit of 4096.
    large << "<PARAMS presetName=\"Large\"><PARAM id=\"drive\" value=\"7\"/>";
    for (int i = 0; i < 4000; ++i)
        large << "<E" << i << " a=\"" << juce::String::repeatedString ("x", 240) << "\"/>";
    large << "</PARAMS>";
    // 4000 entries cycle drive through 0 to 8 and the final one says 7. The last entry of the loop
    // says 3 (3999 % 9), so reading 7 afterwards shows that the final entry won.
    juce::MemoryOutputStream many;
    many << "<PARAMS>";
    for (int i = 0; i < 4000; ++i)
        many << "<PARAM id=\"drive\" value=\"" << (i % 9) << "\"/>";
    many << "<PARAM id=\"drive\" value=\"7\"/></PARAMS>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        bool accepted;
    };
    // The attribute limit is pinned from both sides. The drive entry already has id and value, so
    // 62 more make 64, which is accepted, and 63 more make 65, which is refused.
    const Case cases[] = {
        { "90 000 attributes on the root", flooded (true, 90000), false },
        { "100 000 attributes on a child", flooded (false, 100000), false },
        { "65 attributes on a child", flooded (false, 63), false },
        { "64 attributes on a child", flooded (false, 62), true },
        { "a megabyte of 4000 elements", blobFromXml (large.toString()), true },
        { "4001 entries for one parameter", blobFromXml (many.toString()), true },
    };
    for (const auto& c : cases)
    {
        // Keeps the cases honest: a blob over the size limit would be refused for its size and say
        // nothing about attributes. It is close, as 100 000 attributes of 7 to 11 characters come
        // to 1 030 096, so longer names or a higher count would fail here.
        ASSERT_LE (c.blob.getSize(), (size_t) QuorvaneAudioProcessor::maxStateBytes) << c.name;
        QuorvaneAudioProcessor p;
        // The clock starts after the processor has been built, so only the restore and then the
        // save are measured.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        const auto restored = juce::Time::getMillisecondCounterHiRes();
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        const auto done = juce::Time::getMillisecondCounterHiRes();

        EXPECT_LT (restored - start, budgetMs) << c.name;
        EXPECT_LT (done - restored, budgetMs) << c.name;
        // Speed alone would not do: the accepted states must really have been applied and the
        // refused ones must have left the default.
        EXPECT_FLOAT_EQ (getParam (p, param::drive), c.accepted ? 7.0f : 2.0f) << c.name;
        // Only what this version understands is kept: a real state is half a kilobyte.
        EXPECT_LT (saved.getSize(), 1200u) << c.name;
    }
}

//==============================================================================
TEST (UndoRedo, OneStepPerGesture)
{
    QuorvaneAudioProcessor p;
    ChangeCounter changes (p);
    edit (p, param::drive, 6.0f);
    EXPECT_EQ (p.getHistory().getUndoDepth(), 1);
    EXPECT_TRUE (p.getHistory().isPresetModified());
    EXPECT_GT (changes.drain(), 0);

    p.getHistory().undo();
    // 2 dB is the value a new processor starts with.
    EXPECT_FLOAT_EQ (getParam (p, param::drive), 2.0f);
    EXPECT_TRUE (p.getHistory().canRedo());
    p.getHistory().redo();
    EXPECT_FLOAT_EQ (getParam (p, param::drive), 6.0f);
    EXPECT_EQ (p.getHistory().getUndoDepth(), 1);

    // A click that moves nothing is not an edit: no step, and a fresh preset stays unmodified.
    const int depth = p.getHistory().getUndoDepth();
    // Two kinds of empty gesture are tried: here one that sends the current value again, and on a
    // fresh processor one that sends nothing.
    auto& knee = p.parameter (param::knee);
    for (int i = 0; i < 2; ++i)
    {
        knee.beginChangeGesture();
        knee.setValueNotifyingHost (knee.getValue()); // a click re-sends the value it already has
        knee.endChangeGesture();
    }
    EXPECT_EQ (p.getHistory().getUndoDepth(), depth);
    QuorvaneAudioProcessor fresh;
    auto& freshKnee = fresh.parameter (param::knee);
    freshKnee.beginChangeGesture();
    freshKnee.endChangeGesture();
    EXPECT_EQ (fresh.getHistory().getUndoDepth(), 0);
    EXPECT_FALSE (fresh.getHistory().isPresetModified());

    // A new edit after an undo clears redo.
    edit (p, param::mix, 0.3f);
    p.getHistory().undo();
    EXPECT_TRUE (p.getHistory().canRedo());
    edit (p, param::mix, 0.6f);
    EXPECT_FALSE (p.getHistory().canRedo());

    // Empty stacks: nothing happens, no change message.
    QuorvaneAudioProcessor q;
    // Undo and redo on empty stacks must stay silent too, or listeners would refresh for nothing.
    ChangeCounter quiet (q);
    q.getHistory().undo();
    q.getHistory().redo();
    EXPECT_EQ (quiet.drain(), 0);
}

TEST (UndoRedo, HistoryLimitBypassAndForeignThreads)
{
    QuorvaneAudioProcessor p;
    for (int i = 1; i <= 70; ++i)
        edit (p, param::drive, (float) i * 0.25f);
    ASSERT_EQ (p.getHistory().getUndoDepth(), 64);
    // the oldest six (drive 2.0 and 0.25 .. 1.25) are gone: the oldest left was taken before drive 1.75
    for (int i = 0; i < 64; ++i)
        p.getHistory().undo();
    EXPECT_FALSE (p.getHistory().canUndo());
    EXPECT_FLOAT_EQ (getParam (p, param::drive), 1.5f);
    // Redo goes all the way back to the last edit, 70 * 0.25 = 17.5, so none of the 64 steps is
    // lost on the way down and up.
    for (int i = 0; i < 64; ++i)
        p.getHistory().redo();
    EXPECT_FLOAT_EQ (getParam (p, param::drive), 17.5f);

    const auto steps = p.getHistory().getUndoDepth();
    edit (p, param::bypass, 1.0f);
    EXPECT_EQ (p.getHistory().getUndoDepth(), steps);
    // The undo takes back a drive step and leaves bypass on, because snapshots do not contain
    // bypass. For the same reason it survives the two slot switches below.
    p.getHistory().undo();
    EXPECT_FLOAT_EQ (getParam (p, param::bypass), 1.0f);
    p.getHistory().toggleAB();
    p.getHistory().toggleAB();
    EXPECT_FLOAT_EQ (getParam (p, param::bypass), 1.0f);

    QuorvaneAudioProcessor q;
    // The same gesture and value as elsewhere, but sent from another thread: the value arrives and
    // no undo step is recorded. The join comes before the checks so that they read the finished
    // result.
    std::thread automation ([&q] { edit (q, param::drive, 12.0f); });
    automation.join();
    EXPECT_FLOAT_EQ (getParam (q, param::drive), 12.0f);
    EXPECT_FALSE (q.getHistory().canUndo());
    EXPECT_TRUE (q.getHistory().isPresetModified()); // automation is no gesture, but the settings differ
}

TEST (Slots, EachSlotHasItsSettingsPresetNameAndHistory)
{
    QuorvaneAudioProcessor p;
    edit (p, param::drive, 6.0f);
    // Slot A as it should be found again later: drive 6, the other values at their defaults, one
    // undo step.
    const auto a = p.getHistory().captureSnapshot();
    const auto stepsInA = p.getHistory().getUndoDepth();

    // First switch: B starts as a copy of A (name and mark included), with no history.
    p.getHistory().toggleAB();
    EXPECT_EQ (p.getHistory().getActiveSlot(), 1);
    EXPECT_EQ (p.getHistory().captureSnapshot(), a);
    EXPECT_EQ (p.getPresetName(), "Default");
    EXPECT_TRUE (p.getHistory().isPresetModified());
    EXPECT_FALSE (p.getHistory().canUndo()); // undo never reaches back into A

    // B loads a preset and edits it; A keeps its own name and mark.
    p.getPresets().loadFactory (5); // 808 Grit
    edit (p, param::curve, 1.0f);
    // 808 Grit with curve 1 where the preset has 3, so B differs from its preset and from A.
    const auto b = p.getHistory().captureSnapshot();
    EXPECT_TRUE (p.getHistory().isPresetModified());
    p.getHistory().toggleAB();
    EXPECT_EQ (p.getHistory().getActiveSlot(), 0);
    EXPECT_EQ (p.getHistory().captureSnapshot(), a);
    EXPECT_EQ (p.getPresetName(), "Default");
    EXPECT_TRUE (p.getHistory().isPresetModified());
    EXPECT_EQ (p.getHistory().getUndoDepth(), stepsInA);
    p.getHistory().undo(); // A's own step: drive back to the preset's value, so no mark
    EXPECT_FLOAT_EQ (getParam (p, param::drive), 2.0f);
    EXPECT_FALSE (p.getHistory().isPresetModified());
    // Puts drive back to 6, so that A holds the captured settings again when the copy at the end
    // replaces them.
    p.getHistory().redo();

    p.getHistory().toggleAB();
    EXPECT_EQ (p.getHistory().captureSnapshot(), b);
    EXPECT_EQ (p.getPresetName(), "808 Grit");
    EXPECT_EQ (p.getHistory().getUndoDepth(), 2); // the load and the curve edit
    p.getHistory().undo();
    EXPECT_FALSE (p.getHistory().isPresetModified()); // back at 808 Grit's own settings
    EXPECT_EQ (p.getPresetName(), "808 Grit");

    // Copy carries settings, name and mark; then the other slot sounds the same.
    edit (p, param::mix, 0.4f);
    p.getHistory().copyActiveToOther();
    // B now holds 808 Grit with mix 0.4, and the copy must have written that into slot 0, although
    // slot 1 stays active.
    EXPECT_EQ (p.getHistory().getSlotSettings (0), p.getHistory().getSlotSettings (1));
    const auto copied = p.getHistory().captureSnapshot();
    p.getHistory().toggleAB();
    EXPECT_EQ (p.getHistory().captureSnapshot(), copied);
    EXPECT_EQ (p.getPresetName(), "808 Grit");
    EXPECT_TRUE (p.getHistory().isPresetModified());
    // The copy replaced what A held: one undo there brings it back.
    ASSERT_TRUE (p.getHistory().canUndo());
    p.getHistory().undo();
    EXPECT_EQ (p.getHistory().captureSnapshot(), a);
    EXPECT_EQ (p.getPresetName(), "Default");
}

// The mark says whether the settings differ from the preset's, not whether anything moved.
TEST (Slots, ModifiedMarkComparesWithThePreset)
{
    QuorvaneAudioProcessor p;
    edit (p, param::drive, 9.0f);
    EXPECT_TRUE (p.getHistory().isPresetModified());
    edit (p, param::drive, 2.0f); // back to Default's value
    EXPECT_FALSE (p.getHistory().isPresetModified());

    p.getPresets().loadFactory (2); // Master Loud: drive 4
    // No gesture here, yet the mark must follow: it goes on at 5, since the preset has 4, and off
    // again when 4 is set. A flag raised by edits could not do that.
    setParam (p, param::drive, 5.0f); // as automation would
    EXPECT_TRUE (p.getHistory().isPresetModified());
    setParam (p, param::drive, 4.0f);
    EXPECT_FALSE (p.getHistory().isPresetModified());
    setParam (p, param::bypass, 1.0f); // monitoring switches are no part of a preset
    EXPECT_FALSE (p.getHistory().isPresetModified());
}

// Slots, their names and marks and the active slot come back with the session.
TEST (Slots, SavedAndRestoredWithTheHostState)
{
    QuorvaneAudioProcessor p;
    p.getPresets().loadFactory (2); // A: Master Loud, edited
    edit (p, param::drive, 7.0f);
    p.getHistory().toggleAB();
    p.getPresets().loadFactory (5); // B: 808 Grit, as loaded
    const auto b = p.getHistory().captureSnapshot();
    p.getHistory().toggleAB();
    const auto a = p.getHistory().captureSnapshot();
    // The state is saved with B active, so a restore that always went to the first slot would be
    // noticed.
    p.getHistory().toggleAB(); // B active

    const auto blob = stateOf (p);
    QuorvaneAudioProcessor r;
    r.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (r.getHistory().getActiveSlot(), 1);
    // The active slot must come back exactly, while the inactive one is compared within 1e-6
    // further down.
    EXPECT_EQ (r.getHistory().captureSnapshot(), b);
    EXPECT_EQ (r.getPresetName(), "808 Grit");
    EXPECT_FALSE (r.getHistory().isPresetModified());
    EXPECT_FALSE (r.getHistory().canUndo());
    r.getHistory().toggleAB();
    EXPECT_EQ (r.getHistory().getActiveSlot(), 0);
    for (size_t k = 0; k < a.size(); ++k)
        EXPECT_NEAR (r.getHistory().captureSnapshot()[k], a[k], 1e-6f) << k;
    EXPECT_EQ (r.getPresetName(), "Master Loud");
    EXPECT_TRUE (r.getHistory().isPresetModified());
    edit (r, param::drive, 4.0f); // Master Loud's own drive: the mark goes
    EXPECT_FALSE (r.getHistory().isPresetModified());

    // Saved again unchanged, the state is the same; damaged slot values leave that slot unused.
    EXPECT_EQ (stateOf (r).getSize() > 0, true);
    auto text = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize())->toString();
    // Depends on the saved text: inputGain has to be the first attribute of SETTINGS and be
    // printed as "0.0", which holds because both presets leave it at 0. If the format changes,
    // nothing is replaced and the check for an empty slot 0 fails.
    const auto damaged = blobFromXml (text.replace ("<SETTINGS inputGain=\"0.0\"", "<SETTINGS inputGain=\"nan\""));
    QuorvaneAudioProcessor d;
    d.setStateInformation (damaged.getData(), (int) damaged.getSize());
    EXPECT_EQ (d.getHistory().getActiveSlot(), 1);
    EXPECT_TRUE (d.getHistory().getSlotSettings (0).empty());
    // The active slot is unharmed, since its settings come from the parameter entries, which the
    // replacement did not touch.
    EXPECT_EQ (d.getHistory().captureSnapshot(), b);
}

//==============================================================================
TEST (FactoryPresets, TableValuesAndBehaviour)
{
    struct Row
    {
        const char* name;
        float values[13]; // inputGain drive knee curve ceiling mix threshold softMode dcFilter truePeak osFactor antiAlias osRender
    };
    // The row number is the factory index. Other tests load presets by number (2 is Master Loud, 5
    // is 808 Grit), so a change of order here reaches them too. Choices are given as indices, so
    // curve 3 in 808 Grit is "Crisp", and switches as 0 or 1.
    const Row table[] = {
        { "Default", { 0, 2, 0.218f, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0 } },
        { "Tonebench Soft Clipper", { 0, 0, 0.218f, 0, 0, 1, -2.14f, 1, 0, 0, 0, 1, 0 } },
        { "Master Loud", { 0, 4, 0.3f, 0, -0.3f, 1, 0, 0, 1, 1, 2, 1, 0 } },
        { "Gentle Glue", { 0, 3, 0.6f, 1, -0.3f, 1, 0, 0, 1, 1, 2, 1, 0 } },
        { "Drum Bus Punch", { 0, 6, 0.25f, 2, -0.5f, 1, 0, 0, 1, 1, 2, 1, 0 } },
        { "808 Grit", { 0, 10, 0.15f, 3, -1, 1, 0, 0, 1, 0, 0, 1, 0 } },
        { "Warm Saturation", { 0, 8, 0.8f, 4, -1, 0.6f, 0, 0, 1, 1, 2, 1, 0 } },
        { "Vocal Peak Tamer", { 0, 2, 0.35f, 1, -1, 1, 0, 0, 1, 1, 2, 1, 0 } },
    };

    QuorvaneAudioProcessor p;
    EXPECT_EQ (p.getPresetName(), "Default");
    ASSERT_EQ (quorvane::PresetLibrary::factoryNames().size(), 8);
    // Bypass is on throughout, to show that no load switches it off. The input gain of 5 gives the
    // first load, Default, something to put back, since a new processor already has Default's
    // values.
    setParam (p, param::bypass, 1.0f);
    edit (p, param::inputGain, 5.0f);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (quorvane::PresetLibrary::factoryNames()[i], table[i].name);
        const auto steps = p.getHistory().getUndoDepth();
        p.getPresets().loadFactory (i);
        EXPECT_EQ (p.getPresetName(), table[i].name);
        EXPECT_FALSE (p.getHistory().isPresetModified());
        // A load adds at least one step, unless the history is already full at 64.
        EXPECT_GE (p.getHistory().getUndoDepth(), std::min<int> (steps + 1, 64));
        for (int k = 0; k < 13; ++k)
            EXPECT_NEAR (getParam (p, snapshotIds[k]), table[i].values[k], 1e-4f) << table[i].name << " " << snapshotIds[k];
        EXPECT_FLOAT_EQ (getParam (p, param::bypass), 1.0f);
    }

    // Reloading the loaded preset writes nothing yet records one more step (the newest
    // entry is the state before the first load), and clears the modified mark.
    p.getPresets().loadFactory (2);
    const auto steps = p.getHistory().getUndoDepth();
    const auto settled = allValues (p);
    p.getPresets().loadFactory (2);
    EXPECT_EQ (p.getHistory().getUndoDepth(), steps + 1);
    EXPECT_EQ (allValues (p), settled);
    edit (p, param::drive, getParam (p, param::drive)); // a gesture that changes nothing is not an edit
    EXPECT_FALSE (p.getHistory().isPresetModified());
    EXPECT_EQ (p.getHistory().getUndoDepth(), steps + 1);
    // A real change first, so that the reload has a modified mark to clear.
    edit (p, param::drive, 5.0f);
    EXPECT_TRUE (p.getHistory().isPresetModified());
    p.getPresets().loadFactory (2);
    EXPECT_FALSE (p.getHistory().isPresetModified());

    // One undo returns to the settings before the load.
    edit (p, param::mix, 0.2f);
    const auto beforeLoad = p.getHistory().captureSnapshot();
    p.getPresets().loadFactory (6);
    p.getHistory().undo();
    EXPECT_EQ (p.getHistory().captureSnapshot(), beforeLoad);

    // Just below the range, the first index past the eight presets, and one far beyond.
    for (int bad : { -1, 8, 1000 })
    {
        const auto values = allValues (p);
        p.getPresets().loadFactory (bad);
        EXPECT_EQ (allValues (p), values);
        // Still the name of preset 6, although its load was undone above: that undo brings back
        // the settings and leaves the name. Undoing a slot copy, by contrast, brings the name back
        // as well.
        EXPECT_EQ (p.getPresetName(), "Warm Saturation");
    }
}

//==============================================================================
TEST_F (TempHome, SaveListAndLoadUserPresets)
{
    QuorvaneAudioProcessor p;
    EXPECT_TRUE (quorvane::PresetLibrary::userFiles().isEmpty()); // no folder yet
    EXPECT_FALSE (presetDir().exists());

    juce::Random r (3);
    randomise (p, r);
    // Given without an extension: the file gets .qvpreset, and the preset takes its name from the
    // file.
    ASSERT_TRUE (p.getPresets().saveUser (presetDir().getChildFile ("Bright Bus")));
    EXPECT_EQ (p.getPresetName(), "Bright Bus");
    const auto saved = presetDir().getChildFile ("Bright Bus.qvpreset");
    ASSERT_TRUE (saved.existsAsFile());
    auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QuorvanePreset");
    EXPECT_EQ (xml->getIntAttribute ("version"), 1);
    // One child for each snapshot parameter; bypass is not written.
    EXPECT_EQ (xml->getNumChildElements(), 13);
    int k = 0;
    for (auto* e : xml->getChildIterator())
        EXPECT_EQ (e->getStringAttribute ("id"), snapshotIds[k++]);

    // ".5" counts as a file extension and is replaced, so the file becomes "Bus 1.qvpreset" and
    // the shown name follows the file, not the text that was asked for.
    ASSERT_TRUE (p.getPresets().saveUser (presetDir().getChildFile ("Bus 1.5")));
    EXPECT_TRUE (presetDir().getChildFile ("Bus 1.qvpreset").existsAsFile());
    EXPECT_EQ (p.getPresetName(), "Bus 1");

    // Loading reproduces every non-bypass parameter and leaves bypass alone.
    const auto expected = p.getHistory().captureSnapshot();
    QuorvaneAudioProcessor q;
    setParam (q, param::bypass, 1.0f);
    ASSERT_TRUE (q.getPresets().loadUser (saved));
    EXPECT_EQ (q.getHistory().captureSnapshot(), expected);
    EXPECT_FLOAT_EQ (getParam (q, param::bypass), 1.0f);
    EXPECT_EQ (q.getPresetName(), "Bright Bus");
    // The whole load is a single step, and setting bypass before it added none.
    EXPECT_EQ (q.getHistory().getUndoDepth(), 1);

    // Sets up the listing: order without regard to case, hidden files included; other extensions,
    // folders with the right extension and files in subfolders left out. "Bright Bus" and "Bus 1"
    // in the expected list come from the saves above.
    writePreset ("b.qvpreset", "<QuorvanePreset/>");
    writePreset ("A.qvpreset", "<QuorvanePreset/>");
    writePreset ("c.qvpreset", "<QuorvanePreset/>");
    writePreset (".hidden.qvpreset", "<QuorvanePreset/>");
    writePreset ("notes.txt", "x");
    presetDir().getChildFile ("folder.qvpreset").createDirectory();
    presetDir().getChildFile ("sub").createDirectory();
    presetDir().getChildFile ("sub/deep.qvpreset").replaceWithText ("<QuorvanePreset/>");
    juce::StringArray names;
    for (const auto& f : quorvane::PresetLibrary::userFiles())
        names.add (f.getFileNameWithoutExtension());
    EXPECT_EQ (names, juce::StringArray ({ ".hidden", "A", "b", "Bright Bus", "Bus 1", "c" }));
}

TEST_F (TempHome, DamagedPresetFiles)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool loads;
        float drive, ceiling; // afterwards, starting from drive 4, ceiling -2
    };
    const juce::String head = "<?xml version=\"1.0\"?><QuorvanePreset version=\"1\">";
    // Files follow other rules than host state. Ceiling 99 is clamped to 0 here but ignored there,
    // and an entry without a value keeps the current setting here but means the default there.
    // "-6xyz" is refused whole, not read as -6. The oversized file is well-formed and fails on its
    // size alone, with 70000 filler characters against a limit of 65536.
    const Case cases[] = {
        { "empty-root", "<QuorvanePreset/>", true, 4, -2 },
        { "clamped", head + R"(<PARAM id="ceiling" value="99"/></QuorvanePreset>)", true, 4, 0 },
        { "inf", head + R"(<PARAM id="ceiling" value="inf"/><PARAM id="drive" value="nan"/></QuorvanePreset>)", true, 4, -2 },
        { "missing-value", head + R"(<PARAM id="ceiling"/></QuorvanePreset>)", true, 4, -2 },
        { "duplicates", head + R"(<PARAM id="drive" value="3"/><PARAM id="drive" value="5"/></QuorvanePreset>)", true, 5, -2 },
        { "non-number", head + R"(<PARAM id="drive" value="loud"/><PARAM id="ceiling" value="-6xyz"/></QuorvanePreset>)", true, 4, -2 },
        { "unknown-and-bypass", head + R"(<PARAM id="bypass" value="1"/><PARAM id="x" value="1"/><OTHER id="drive" value="9"/></QuorvanePreset>)", true, 4, -2 },
        { "not-xml", "this is not a preset", false, 4, -2 },
        { "foreign-root", "<Preset><PARAM id=\"drive\" value=\"9\"/></Preset>", false, 4, -2 },
        { "oversized", head + "<!--" + juce::String::repeatedString ("x", 70000) + "--></QuorvanePreset>", false, 4, -2 },
    };

    for (const auto& c : cases)
    {
        QuorvaneAudioProcessor p;
        setParam (p, param::drive, 4.0f);
        setParam (p, param::ceiling, -2.0f);
        p.getPresets().setName ("Before");
        const auto file = writePreset (juce::String (c.name) + ".qvpreset", c.text);
        EXPECT_EQ (p.getPresets().loadUser (file), c.loads) << c.name;
        EXPECT_FLOAT_EQ (getParam (p, param::drive), c.drive) << c.name;
        EXPECT_FLOAT_EQ (getParam (p, param::ceiling), c.ceiling) << c.name;
        EXPECT_FLOAT_EQ (getParam (p, param::bypass), 0.0f);
        EXPECT_EQ (p.getPresetName(), c.loads ? juce::String (c.name) : juce::String ("Before")) << c.name;
        // A file that loads is one step even if it moves nothing: the empty root leaves drive at 4
        // and ceiling at -2 and still counts. A refused file leaves neither a step nor a new name.
        EXPECT_EQ (p.getHistory().getUndoDepth(), c.loads ? 1 : 0) << c.name;
    }

    // Exactly 65536 bytes is still read.
    auto exact = head + R"(<PARAM id="drive" value="7"/><!--)";
    const auto tail = juce::String ("--></QuorvanePreset>");
    // The filler inside the XML comment takes up what head, entry and tail leave of the 65536
    // bytes. It is plain ASCII, one byte per character, and the assertion below checks the sum.
    exact << juce::String::repeatedString ("x", 65536 - (int) (exact.getNumBytesAsUTF8() + tail.getNumBytesAsUTF8())) << tail;
    ASSERT_EQ (exact.getNumBytesAsUTF8(), 65536u);
    QuorvaneAudioProcessor p;
    EXPECT_TRUE (p.getPresets().loadUser (writePreset ("exact.qvpreset", exact)));
    EXPECT_FLOAT_EQ (getParam (p, param::drive), 7.0f);

    // A folder, a missing file.
    EXPECT_FALSE (p.getPresets().loadUser (presetDir()));
    EXPECT_FALSE (p.getPresets().loadUser (presetDir().getChildFile ("missing.qvpreset")));
}

// Choices are saved by name as well as index, and read by name where this build knows it: a
// preset keeps its curve whatever its index, and files with indices alone load as before.
TEST_F (TempHome, ChoicesAreSavedAndReadByName)
{
    QuorvaneAudioProcessor p;
    setParam (p, param::curve, 3.0f);
    setParam (p, param::osFactor, 2.0f);
    ASSERT_TRUE (p.getPresets().saveUser (presetDir().getChildFile ("Named")));
    auto xml = juce::parseXML (presetDir().getChildFile ("Named.qvpreset"));
    ASSERT_NE (xml, nullptr);
    juce::StringPairArray choices;
    for (auto* e : xml->getChildIterator())
        if (e->hasAttribute ("choice"))
            choices.set (e->getStringAttribute ("id"), e->getStringAttribute ("choice"));
    // Curve, osFactor and osRender. The other ten entries, switches included, carry no choice
    // attribute.
    EXPECT_EQ (choices.size(), 3);
    EXPECT_EQ (choices["curve"], "Crisp");
    EXPECT_EQ (choices["osFactor"], "4x");
    EXPECT_EQ (choices["osRender"], "Live");

    struct Case
    {
        const char* param;
        const char* attributes;
        float expected; // starting from 1 (Silk, 2x)
    };
    const Case cases[] = {
        { param::curve, R"(value="2.0")", 2 },                   // a file from before names
        { param::curve, R"(value="0.0" choice="Crisp")", 3 },    // the name decides
        { param::curve, R"(choice="warm")", 4 },                 // in any case, without an index
        { param::curve, R"(value="2.0" choice="Hyperdrive")", 2 }, // a name from a later build: the index
        { param::curve, R"(choice="Hyperdrive")", 1 },           // nothing this build can read
        { param::osFactor, R"(value="1.0" choice="8x")", 3 },
        { param::drive, R"(value="5.0" choice="Crisp")", 5 },    // not a choice: the value
    };
    for (const auto& c : cases)
    {
        QuorvaneAudioProcessor q;
        // Starting from 1 makes the outcomes distinct: among the choice cases only the unreadable
        // one expects 1 afterwards, which means that the setting was left alone.
        setParam (q, param::curve, 1.0f);
        setParam (q, param::osFactor, 1.0f);
        setParam (q, param::drive, 1.0f);
        // The raw string ends with the opening quote of id. The second case becomes PARAM
        // id="curve" value="0.0" choice="Crisp", where index 0 and the name disagree and 3 must
        // win.
        const auto text = juce::String (R"(<QuorvanePreset version="1"><PARAM id=")") + c.param + "\" " + c.attributes + "/></QuorvanePreset>";
        ASSERT_TRUE (q.getPresets().loadUser (writePreset ("case.qvpreset", text))) << c.attributes;
        EXPECT_FLOAT_EQ (getParam (q, c.param), c.expected) << c.param << " " << c.attributes;
    }
}

TEST_F (TempHome, FailedSavesChangeNothingAndLeaveNoDebris)
{
    QuorvaneAudioProcessor p;
    p.getPresets().setName ("Kept");
    // A regular file where a parent folder is needed, so the folder for the preset cannot be
    // created.
    const auto blocker = home.getChildFile ("a-file");
    blocker.replaceWithText ("not a folder");

    EXPECT_FALSE (p.getPresets().saveUser (blocker.getChildFile ("sub").getChildFile ("x")));
    EXPECT_EQ (p.getPresetName(), "Kept");

    presetDir().getChildFile ("Taken.qvpreset").createDirectory(); // a folder where the file would go
    EXPECT_FALSE (p.getPresets().saveUser (presetDir().getChildFile ("Taken")));
    EXPECT_EQ (p.getPresetName(), "Kept");

    // Overwriting an existing preset replaces it whole.
    edit (p, param::drive, 11.0f);
    ASSERT_TRUE (p.getPresets().saveUser (presetDir().getChildFile ("Same")));
    edit (p, param::drive, 3.0f);
    // With or without the extension the name leads to the same file, so this second save
    // overwrites the first and drive 3 must replace 11.
    ASSERT_TRUE (p.getPresets().saveUser (presetDir().getChildFile ("Same.qvpreset")));
    QuorvaneAudioProcessor q;
    ASSERT_TRUE (q.getPresets().loadUser (presetDir().getChildFile ("Same.qvpreset")));
    EXPECT_FLOAT_EQ (getParam (q, param::drive), 3.0f);

    // Only Same.qvpreset may be left. Folders are not counted, so Taken.qvpreset does not matter,
    // but a temporary file left behind by a save in this folder would.
    EXPECT_EQ (presetDir().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

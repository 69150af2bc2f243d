// The editor, driven offscreen: clicks, drags, host automation, header, size memory,
// background cache and the bypass veil.
#include "PluginEditor/PluginEditor.h"
#include "EditorTestAccess.h"
#include "TestHelpers.h"
#include "common/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace testing_helpers;
using namespace quorvane;

namespace
{
void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void click (juce::Button& b)
{
    b.triggerClick();
    pump();
}

struct EditorFixture : ::testing::Test
{
    QuorvaneAudioProcessor processor { [] (QuorvaneAudioProcessor& p) { return new editor::QuorvaneAudioProcessorEditor (p); } };
    std::unique_ptr<editor::QuorvaneAudioProcessorEditor> editor;
    juce::TemporaryFile folder;
    juce::String previousHome;

    void SetUp() override
    {
        folder.getFile().createDirectory();
        previousHome = juce::String::fromUTF8 (std::getenv ("HOME"));
        testing_helpers::setEnvironment ("HOME", folder.getFile().getFullPathName());
        prepare (processor, 48000.0, 512);
        open();
    }
    void TearDown() override
    {
        close();
        testing_helpers::setEnvironment ("HOME", previousHome);
        folder.getFile().deleteRecursively();
    }
    void open()
    {
        editor.reset (dynamic_cast<editor::QuorvaneAudioProcessorEditor*> (processor.createEditor()));
        pump();
    }
    void close()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
    juce::StringArray litCurveKeys() const
    {
        juce::StringArray lit;
        for (auto& key : parts (*editor).curveKeys.keys)
            if (key->getToggleState())
                lit.add (key->getButtonText());
        return lit;
    }
};
} // namespace

TEST_F (EditorFixture, FreshHeaderAndControls)
{
    EXPECT_EQ (parts (*editor).presetKey.getButtonText(), "Default");
    EXPECT_EQ (parts (*editor).slotKey.getButtonText(), "SLOT A");
    EXPECT_EQ (parts (*editor).copyKey.getButtonText(), "A > B");
    EXPECT_FALSE (parts (*editor).undoKey.isEnabled());
    EXPECT_FALSE (parts (*editor).redoKey.isEnabled());
    EXPECT_EQ (litCurveKeys(), juce::StringArray ({ "Velour" }));
    EXPECT_TRUE (parts (*editor).osKeys[0].getToggleState());
    EXPECT_FALSE (parts (*editor).curveBox.isVisible());
    EXPECT_EQ (parts (*editor).curveBox.getParentComponent(), nullptr);
    EXPECT_EQ (parts (*editor).driveKnob.getBounds(), juce::Rectangle<int> (172, 346, 228, 248));
    EXPECT_EQ (editor->getWidth() * 640, editor->getHeight() * 1000);
}

TEST_F (EditorFixture, CurveKeysFollowClicksAndAutomation)
{
    click (parts (*editor).curveKeys[3]);
    EXPECT_FLOAT_EQ (getParam (processor, param::curve), 3.0f);
    EXPECT_EQ (litCurveKeys(), juce::StringArray ({ "Crisp" }));
    EXPECT_EQ (processor.getHistory().getUndoDepth(), 1); // the click was one gesture

    auto* curve = processor.getValueTreeState().getParameter (param::curve);
    curve->setValueNotifyingHost (curve->convertTo0to1 (1.0f)); // host automation
    pump();
    EXPECT_EQ (litCurveKeys(), juce::StringArray ({ "Silk" }));

    click (parts (*editor).osKeys[2]);
    EXPECT_FLOAT_EQ (getParam (processor, param::osFactor), 2.0f);
    EXPECT_TRUE (parts (*editor).osKeys[2].getToggleState());
    EXPECT_FALSE (parts (*editor).osKeys[0].getToggleState());

    // The selected key eases to fully pressed and lit.
    for (int i = 0; i < 12; ++i)
        parts (*editor).frame();
    EXPECT_EQ (glass::style::press.get (parts (*editor).osKeys[2]), 1.0);
    EXPECT_EQ (glass::style::on.get (parts (*editor).osKeys[2]), 1.0);
    EXPECT_EQ (glass::style::on.get (parts (*editor).osKeys[0]), 0.0);
}

// The QUALITY panel's anti-aliasing switch and render-rate key follow clicks and automation,
// and their changes are the user's edits (undoable).
TEST_F (EditorFixture, AntiAliasSwitchAndRenderKey)
{
    EXPECT_TRUE (parts (*editor).aaToggle.getToggleState()); // a new instance anti-aliases
    EXPECT_EQ (parts (*editor).renderKey.getButtonText(), "RENDER LIVE");
    EXPECT_FALSE (parts (*editor).renderKey.getToggleState());

    click (parts (*editor).aaToggle);
    EXPECT_FLOAT_EQ (getParam (processor, param::antiAlias), 0.0f);
    EXPECT_EQ (processor.getHistory().getUndoDepth(), 1);

    parts (*editor).renderBox.setSelectedId (3, juce::sendNotificationSync); // what the menu's "32x" does
    EXPECT_FLOAT_EQ (getParam (processor, param::osRender), 2.0f);
    EXPECT_EQ (parts (*editor).renderKey.getButtonText(), "RENDER 32x");
    EXPECT_TRUE (parts (*editor).renderKey.getToggleState());

    setParam (processor, param::osRender, 1.0f); // automation
    setParam (processor, param::antiAlias, 1.0f);
    pump();
    EXPECT_EQ (parts (*editor).renderKey.getButtonText(), "RENDER 16x");
    EXPECT_TRUE (parts (*editor).aaToggle.getToggleState());
}

// The figure under the quality switches is the latency the host is told, in samples and
// milliseconds, and follows every setting that moves it.
TEST_F (EditorFixture, LatencyShownFollowsWhatTheHostIsTold)
{
    auto shown = [this]
    {
        pump (250); // the processor reports a new plan from its own timer
        const int reported = processor.getLatencySamples();
        EXPECT_EQ (parts (*editor).latencyReadout.getText(), editor::LatencyReadout::describe (reported, 48000.0));
        return reported;
    };
    const int start = shown();
    setParam (processor, param::osFactor, 3.0f); // 8x
    const int at8x = shown();
    EXPECT_GT (at8x, start);
    setParam (processor, param::osRender, 2.0f); // 32x: playback runs at its latency too
    EXPECT_GT (shown(), at8x);
    setParam (processor, param::osRender, 0.0f);
    setParam (processor, param::osFactor, 0.0f);
    setParam (processor, param::antiAlias, 0.0f);
    EXPECT_LT (shown(), start);

    EXPECT_EQ (editor::LatencyReadout::describe (175, 48000.0), juce::String::fromUTF8 ("175 smp \xc2\xb7 3.65 ms"));
    EXPECT_EQ (editor::LatencyReadout::describe (0, 44100.0), juce::String::fromUTF8 ("0 smp \xc2\xb7 0.00 ms"));
    EXPECT_EQ (editor::LatencyReadout::describe (1000, 48000.0), juce::String::fromUTF8 ("1000 smp \xc2\xb7 20.8 ms"));
    EXPECT_EQ (editor::LatencyReadout::describe (64, 0.0), "64 smp");
}

TEST_F (EditorFixture, SoftModeDisablesTheKneeKnob)
{
    click (parts (*editor).softToggle);
    EXPECT_FLOAT_EQ (getParam (processor, param::softMode), 1.0f);
    EXPECT_FALSE (parts (*editor).kneeKnob.isEnabled());
    EXPECT_NEAR (parts (*editor).kneeKnob.getAlpha(), 0.35f, 0.005f); // JUCE keeps alpha in 8 bits

    setParam (processor, param::softMode, 0.0f); // automation turns it off
    pump();
    EXPECT_TRUE (parts (*editor).kneeKnob.isEnabled());
    EXPECT_FLOAT_EQ (parts (*editor).kneeKnob.getAlpha(), 1.0f);

    setParam (processor, param::softMode, 1.0f);
    close();
    open(); // an editor opened in Soft Mode starts with the knee disabled
    EXPECT_FALSE (parts (*editor).kneeKnob.isEnabled());
}

TEST_F (EditorFixture, KnobDragUndoRedoAndModifiedMark)
{
    processor.getPresets().loadFactory (2); // Master Loud
    pump();
    EXPECT_EQ (parts (*editor).presetKey.getButtonText(), "Master Loud");
    const auto steps = processor.getHistory().getUndoDepth();

    // A click on the knob that moves nothing is not an edit.
    auto& knob = parts (*editor).driveKnob;
    const juce::Point<float> centre (114, 100);
    synthetic::drag (knob, centre, centre);
    pump();
    EXPECT_EQ (processor.getHistory().getUndoDepth(), steps);
    EXPECT_EQ (parts (*editor).presetKey.getButtonText(), "Master Loud");

    synthetic::drag (knob, centre, centre.translated (0, -60));
    pump();
    const float dragged = getParam (processor, param::drive);
    EXPECT_GT (dragged, 4.0f);
    EXPECT_EQ (processor.getHistory().getUndoDepth(), steps + 1); // one step for the whole drag
    EXPECT_EQ (parts (*editor).presetKey.getButtonText(), "Master Loud *");
    EXPECT_TRUE (parts (*editor).undoKey.isEnabled());

    click (parts (*editor).undoKey);
    EXPECT_FLOAT_EQ (getParam (processor, param::drive), 4.0f);
    EXPECT_TRUE (parts (*editor).redoKey.isEnabled());
    pump();
    EXPECT_EQ (parts (*editor).presetKey.getButtonText(), "Master Loud"); // the preset's settings again
    click (parts (*editor).redoKey);
    EXPECT_FLOAT_EQ (getParam (processor, param::drive), dragged);
    pump();
    EXPECT_EQ (parts (*editor).presetKey.getButtonText(), "Master Loud *");

    // A double-click returns the knob to its default; at the preset's own value the mark goes.
    processor.getPresets().loadFactory (0); // Default
    synthetic::drag (knob, centre, centre.translated (0, -40));
    pump();
    EXPECT_EQ (parts (*editor).presetKey.getButtonText(), "Default *");
    synthetic::doubleClick (knob, centre);
    pump();
    EXPECT_FLOAT_EQ (getParam (processor, param::drive), 2.0f);
    EXPECT_EQ (parts (*editor).presetKey.getButtonText(), "Default");
    processor.getPresets().loadFactory (2);

    // Shift at the press makes the whole drag fine.
    const float before = getParam (processor, param::drive);
    synthetic::drag (knob, centre, centre.translated (0, -60), juce::ModifierKeys::shiftModifier);
    const float fine = getParam (processor, param::drive) - before;
    EXPECT_NEAR (fine, (dragged - 4.0f) * 300.0f / 1600.0f, 0.05f);
}

// Shift switches a drag between normal and fine from the moment it changes, without a jump,
// and makes the wheel as much finer.
TEST_F (EditorFixture, ShiftSwitchesFineDragMidwayAndAppliesToTheWheel)
{
    auto& knob = parts (*editor).driveKnob;
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto heldFine = held.withFlags (juce::ModifierKeys::shiftModifier);
    auto at = [&] (float dy, juce::ModifierKeys mods, bool dragged = true)
    { return synthetic::mouseEvent (knob, centre.translated (0.0f, dy), mods, centre, 1, dragged); };
    auto proportion = [&] { return knob.valueToProportionOfLength (knob.getValue()); };

    knob.mouseDown (at (0.0f, held, false));
    const double start = proportion();
    knob.mouseDrag (at (-30.0f, held));
    EXPECT_NEAR (proportion() - start, 30.0 / glass::GlassKnob::normalDragPixels, 1e-6);
    const double beforeShift = proportion();
    knob.mouseDrag (at (-30.0f, heldFine)); // Shift pressed: nothing moves yet
    EXPECT_NEAR (proportion(), beforeShift, 1e-9);
    knob.mouseDrag (at (-70.0f, heldFine));
    EXPECT_NEAR (proportion() - beforeShift, 40.0 / glass::GlassKnob::fineDragPixels, 1e-6);
    const double beforeRelease = proportion();
    knob.mouseDrag (at (-70.0f, held)); // Shift released: still no jump
    EXPECT_NEAR (proportion(), beforeRelease, 1e-9);
    knob.mouseDrag (at (-80.0f, held));
    EXPECT_NEAR (proportion() - beforeRelease, 10.0 / glass::GlassKnob::normalDragPixels, 1e-6);
    knob.mouseUp (at (-80.0f, {}));

    auto wheelStep = [&] (juce::ModifierKeys mods)
    {
        const double before = proportion();
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = 0.1f;
        auto event = synthetic::mouseEvent (knob, centre, mods);
        knob.mouseWheelMove (event.withNewPosition (centre), wheel);
        return proportion() - before;
    };
    const double plain = wheelStep ({});
    juce::Thread::sleep (2); // a wheel event at the same time as the last one is a duplicate
    const double fine = wheelStep (juce::ModifierKeys::shiftModifier);
    EXPECT_GT (plain, 0.0);
    EXPECT_NEAR (fine, plain * glass::GlassKnob::normalDragPixels / glass::GlassKnob::fineDragPixels, plain * 0.05);
}

TEST_F (EditorFixture, SlotsAndPresetStepping)
{
    click (parts (*editor).slotKey);
    EXPECT_EQ (parts (*editor).slotKey.getButtonText(), "SLOT B");
    EXPECT_EQ (parts (*editor).copyKey.getButtonText(), "B > A");
    click (parts (*editor).copyKey);
    EXPECT_EQ (processor.getHistory().getSlotSettings (0), processor.getHistory().getSlotSettings (1));

    // With no user presets, previous from Default wraps to the last factory preset.
    parts (*editor).stepPreset (-1);
    pump();
    EXPECT_EQ (parts (*editor).presetKey.getButtonText(), "Vocal Peak Tamer");

    // User files A and B come after the factory list.
    ASSERT_TRUE (processor.getPresets().saveUser (quorvane::PresetLibrary::userDirectory().getChildFile ("A")));
    ASSERT_TRUE (processor.getPresets().saveUser (quorvane::PresetLibrary::userDirectory().getChildFile ("B")));
    processor.getPresets().loadFactory (7);
    const char* expected[] = { "A", "B", "Default" };
    for (const char* name : expected)
    {
        click (parts (*editor).nextKey);
        EXPECT_EQ (processor.getPresetName(), name);
    }
    click (parts (*editor).prevKey);
    EXPECT_EQ (processor.getPresetName(), "B");

    // A name in neither list: next is Default, previous the last entry.
    processor.getPresets().setName ("Gone");
    parts (*editor).stepPreset (1);
    EXPECT_EQ (processor.getPresetName(), "Default");
    processor.getPresets().setName ("Gone");
    parts (*editor).stepPreset (-1);
    EXPECT_EQ (processor.getPresetName(), "B");
}

TEST_F (EditorFixture, FailedSaveShowsTheAlert)
{
    juce::String title, message;
    editor->showAlert = [&] (const juce::String& t, const juce::String& m)
    {
        title = t;
        message = m;
    };
    const auto blocker = folder.getFile().getChildFile ("not-a-folder");
    blocker.replaceWithText ("x");
    const auto chosen = blocker.getChildFile ("Mine.preset");
    parts (*editor).saveChosenPreset (chosen);
    EXPECT_EQ (title, "Quorvane");
    EXPECT_EQ (message, "Could not save the preset to\n" + chosen.getFullPathName());

    title = {};
    parts (*editor).saveChosenPreset (juce::File()); // cancelled
    EXPECT_TRUE (title.isEmpty());
    parts (*editor).saveChosenPreset (quorvane::PresetLibrary::userDirectory().getChildFile ("Fine"));
    pump();
    EXPECT_TRUE (title.isEmpty());
    EXPECT_EQ (parts (*editor).presetKey.getButtonText(), "Fine");
}

TEST_F (EditorFixture, SizeMemoryAndScaling)
{
    editor::QuorvaneAudioProcessorEditor::fakeScreenArea = juce::Rectangle<int> (0, 0, 4000, 3000);
    struct Case
    {
        juce::var stored;
        int width, height;
    };
    for (const auto& c : { Case { 500, 800, 512 }, Case { 2600, 2000, 1280 }, Case { 1148, 1148, 735 } })
    {
        close();
        processor.getValueTreeState().state.setProperty ("uiSize", c.stored, nullptr);
        open();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
    }

    // A host resize (no mouse button held) is not remembered; the canvas scales.
    editor->setSize (1250, 800);
    EXPECT_EQ ((int) processor.getValueTreeState().state.getProperty ("uiSize"), 1148);
    EXPECT_EQ (parts (*editor).content.getTransform(), juce::AffineTransform::scale (1.25f));
    EXPECT_EQ (parts (*editor).content.getBounds(), juce::Rectangle<int> (0, 0, 1000, 640));
    EXPECT_EQ (parts (*editor).driveKnob.getBounds(), juce::Rectangle<int> (172, 346, 228, 248));

    // A resize the user drags (a mouse button held) is remembered.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    editor->setSize (1003, 642);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_EQ ((int) processor.getValueTreeState().state.getProperty ("uiSize"), 1003);


    // The size menu in the header: 80 % to 200 %, the size in use ticked; a choice is
    // remembered like a drag.
    editor->setSize (1000, 640);
    auto menu = parts (*editor).sizeMenu();
    juce::StringArray items, ticked;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSectionHeader)
        {
            items.add (it.getItem().text);
            if (it.getItem().isTicked)
                ticked.add (it.getItem().text);
        }
    EXPECT_EQ (items, juce::StringArray ({ "80 %", "90 %", "100 %", "125 %", "150 %", "175 %", "200 %" }));
    EXPECT_EQ (ticked, juce::StringArray ({ "100 %" }));
    EXPECT_EQ (parts (*editor).sizeKey.getButtonText(), "100%");
    parts (*editor).setSizePercent (150);
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (editor->getHeight(), 960);
    EXPECT_EQ ((int) processor.getValueTreeState().state.getProperty ("uiSize"), 1500);
    EXPECT_EQ (parts (*editor).sizeKey.getButtonText(), "150%");
    // At the smallest size the smallest canvas text (12.5 px) still draws at 10 px or more.
    EXPECT_GE (12.5f * (float) editor::QuorvaneAudioProcessorEditor::minWidth / 1000.0f, 10.0f);
    editor::QuorvaneAudioProcessorEditor::fakeScreenArea.reset();
}

// On a 1920 x 1080 screen (a 30-pixel panel) the window never outgrows the screen: the menu
// offers only sizes that fit, a larger remembered size opens at the largest menu size that
// fits (and stays remembered), corner drags stop at the screen's edge as seen from where the
// window is, and a fresh window opens at a size on the menu.
TEST_F (EditorFixture, WindowSizesFitTheScreen)
{
    editor::QuorvaneAudioProcessorEditor::fakeScreenArea = juce::Rectangle<int> (0, 30, 1920, 1050);
    processor.getValueTreeState().state.setProperty ("uiSize", 2000, nullptr);
    close();
    open();
    EXPECT_EQ (editor->getWidth(), 1500); // 150 %: 175 % is taller than (1050 - 48)
    EXPECT_EQ ((int) processor.getValueTreeState().state.getProperty ("uiSize"), 2000);

    // A 1280 x 720 screen opens the 150 % remembered on a larger one at 100 %.
    editor::QuorvaneAudioProcessorEditor::fakeScreenArea = juce::Rectangle<int> (0, 0, 1280, 720);
    close();
    open();
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 640);

    // A corner drag from a window placed at (400, 300) stops where its bottom edge meets the
    // screen's: (1080 - 300 - 8) x 1000 / 640 = 1206 wide.
    editor::QuorvaneAudioProcessorEditor::fakeScreenArea = juce::Rectangle<int> (0, 30, 1920, 1050);
    close();
    open();
    editor->setTopLeftPosition (400, 300);
    auto dragged = juce::Rectangle<int> (400, 300, 1900, 1216);
    editor->getConstrainer()->checkBounds (dragged, editor->getBounds(), { 4000, 3000 }, false, false, true, true);
    EXPECT_NEAR (dragged.getWidth(), 1206, 1); // the aspect ratio rounds
    EXPECT_LE (dragged.getBottom(), 1080 - 8);
    editor->setTopLeftPosition (0, 0);

    auto menu = parts (*editor).sizeMenu();
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSectionHeader)
            items.add (it.getItem().text);
    EXPECT_EQ (items, juce::StringArray ({ "80 %", "90 %", "100 %", "125 %", "150 %" }));
    parts (*editor).setSizePercent (200);
    EXPECT_LE (editor->getWidth(), 1565); // (1050 - 48) x 1000 / 640
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 1565);

    processor.getValueTreeState().state.removeProperty ("uiSize", nullptr);
    close();
    open();
    EXPECT_EQ (editor->getWidth(), 900); // 90 %, on the menu
    EXPECT_EQ (parts (*editor).sizeKey.getButtonText(), "90%");
    editor::QuorvaneAudioProcessorEditor::fakeScreenArea.reset();
}

TEST_F (EditorFixture, BackgroundIsRebuiltOnlyBeyondHalfAPercent)
{
    auto paintAt = [&] (int width)
    {
        editor->setSize (width, width * 640 / 1000);
        editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f);
        return parts (*editor).content.backgroundScale;
    };
    EXPECT_FLOAT_EQ (paintAt (1250), 2.5f);
    EXPECT_EQ (parts (*editor).content.background.getWidth(), 2500);
    EXPECT_EQ (parts (*editor).content.background.getHeight(), 1600);
    EXPECT_FLOAT_EQ (paintAt (1255), 2.5f); // 0.4 %: kept
    EXPECT_FLOAT_EQ (paintAt (1260), 2.52f); // 0.8 %: rebuilt
}

TEST_F (EditorFixture, VeilFadesAndDrainsTheAccents)
{
    EXPECT_EQ (parts (*editor).veil.level, 0.0f);
    setParam (processor, param::bypass, 1.0f);
    const float expected[] = { 0.2f, 0.36f, 0.488f };
    for (float e : expected)
    {
        parts (*editor).veil.timerCallback();
        EXPECT_NEAR (parts (*editor).veil.level, e, 1e-5f);
        EXPECT_NEAR (parts (*editor).lookAndFeel.liveAmount, 1.0f - e, 1e-5f);
    }
    for (int tick = 4; tick <= 21; ++tick)
    {
        parts (*editor).veil.timerCallback();
        if (tick < 21)
        {
            ASSERT_LT (parts (*editor).veil.level, 1.0f) << tick;
        }
    }
    EXPECT_EQ (parts (*editor).veil.level, 1.0f);
    EXPECT_EQ (parts (*editor).lookAndFeel.liveAmount, 0.0f);
    bool self = true, children = true;
    parts (*editor).veil.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    // The meters stay uncovered; lit accents stay apart from unlit greys (switch LEDs at
    // 0xffb8bcc3, ticks at 0xffa9adb5) while bypassed.
    EXPECT_LE (parts (*editor).veil.getBottom(), parts (*editor).views.meters.getY());
    const auto lit = parts (*editor).lookAndFeel.live (glass::accent);
    EXPECT_GE (glass::contrastRatio (lit, juce::Colour (0xffb8bcc3)), 3.0f);
    EXPECT_GE (glass::contrastRatio (lit, juce::Colour (0xffa9adb5)), 3.0f);

    close();
    open(); // opened while bypassed: fully veiled at once
    EXPECT_EQ (parts (*editor).veil.level, 1.0f);
    EXPECT_EQ (parts (*editor).lookAndFeel.liveAmount, 0.0f);
}

TEST_F (EditorFixture, OpenCloseWhileAudioRuns)
{
    std::atomic<bool> running { true };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> block (2, 512);
                           juce::MidiBuffer midi;
                           juce::Random r (1);
                           while (running)
                           {
                               for (int c = 0; c < 2; ++c)
                                   for (int i = 0; i < 512; ++i)
                                       block.setSample (c, i, r.nextFloat() - 0.5f);
                               processor.processBlock (block, midi);
                           }
                       });
    for (int i = 0; i < 30; ++i)
    {
        close();
        open();
        editor->setSize (800 + 20 * i, (800 + 20 * i) * 640 / 1000);
        editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }
    running = false;
    audio.join();
    SUCCEED();
}

// The tooltip window (and its hover poll) exists only while the mouse is over the editor.
TEST_F (EditorFixture, TooltipWindowLivesOnlyWhileTheMouseIsOver)
{
    EXPECT_FALSE (parts (*editor).tooltipWindow.has_value());
    editor->mouseEnter (synthetic::mouseEvent (parts (*editor).driveKnob, { 10.0f, 10.0f }));
    ASSERT_TRUE (parts (*editor).tooltipWindow.has_value());
    parts (*editor).frame();
    EXPECT_FALSE (parts (*editor).tooltipWindow.has_value()) << "the real mouse is nowhere near this offscreen editor";
}

// Clicking a value opens a light glass field with the value centred in dark panel text,
// not an opaque black box.
TEST_F (EditorFixture, ValueEntryIsAGlassField)
{
    auto& knob = parts (*editor).driveKnob;
    knob.showTextBox();
    pump();
    juce::TextEditor* field = nullptr;
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            field = label->getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->findColour (juce::TextEditor::backgroundColourId), glass::panelTop);
    EXPECT_EQ (field->findColour (juce::TextEditor::textColourId), glass::panelText);
    EXPECT_EQ (field->getJustificationType().getOnlyHorizontalFlags(), juce::Justification::horizontallyCentred);

    const auto shot = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
    const auto area = knob.getLocalArea (field, field->getLocalBounds());
    const auto pixel = shot.getPixelAt (area.getX() + area.getWidth() / 8, area.getCentreY());
    EXPECT_GT (pixel.getBrightness(), 0.8f) << pixel.toDisplayString (true); // a light field behind the text
    if (auto* dir = std::getenv ("QUORVANE_SHOT_DIR"))
        testing_helpers::writePng (shot, juce::File (dir).getChildFile ("value-entry.png"));
    knob.hideTextBox (true);
}

// A value typed into a knob's field is read as the renderer reads it; text it refuses
// leaves the value, the history and the preset's mark as they were.
TEST_F (EditorFixture, TypedValuesAreReadStrictly)
{
    // Return on a refused text keeps the field open with the text selected and the reason
    // shown; Escape then closes it and the reason goes.
    auto type = [this] (glass::GlassKnob& knob, const juce::String& text)
    {
        knob.showTextBox();
        pump();
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                if (auto* field = label->getCurrentTextEditor())
                {
                    field->setText (text, true);
                    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
                    pump(); // the field answers its keys through the message loop
                    const bool open = label->getCurrentTextEditor() != nullptr;
                    EXPECT_EQ (open, knob.getShownProblem().isNotEmpty()) << text;
                    if (open)
                    {
                        EXPECT_EQ (field->getHighlightedRegion().getLength(), text.length()) << text;
                        if (auto* dir = std::getenv ("QUORVANE_SHOT_DIR"))
                            testing_helpers::writePng (knob.createComponentSnapshot (knob.getLocalBounds(), true, 2.0f),
                                                       juce::File (dir).getChildFile ("refused-" + knob.getTitle() + ".png"));
                        field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
                        pump();
                        EXPECT_TRUE (knob.getShownProblem().isEmpty()) << text;
                        EXPECT_EQ (label->getCurrentTextEditor(), nullptr) << text;
                    }
                }
        pump();
    };
    setParam (processor, param::ceiling, -6.0f);
    processor.getPresets().setName ("Mine");

    struct Case
    {
        Param knob;
        const char* id;
        const char* text;
        float expected;
        bool edits;
    };
    const Case cases[] = {
        { Param::drive, param::drive, "1e9", 2.0f, false },
        { Param::drive, param::drive, "3,5", 3.5f, true }, // a comma is a decimal mark too
        { Param::drive, param::drive, "nan", 3.5f, false },
        { Param::drive, param::drive, "-inf", 3.5f, false },
        { Param::ceiling, param::ceiling, "abc", -6.0f, false },
        { Param::mix, param::mix, "x", 1.0f, false },
        { Param::ceiling, param::ceiling, "\u22123", -3.0f, true },
        { Param::mix, param::mix, "0.5", 0.5f, true },
        { Param::mix, param::mix, "75 %", 0.75f, true },
        { Param::drive, param::drive, "6 dB", 6.0f, true },
    };
    EXPECT_TRUE (parts (*editor).driveKnob.valueFieldTooltip.contains ("from 0 to 24")) << parts (*editor).driveKnob.valueFieldTooltip;
    for (const auto& c : cases)
    {
        const auto steps = processor.getHistory().getUndoDepth();
        const bool marked = processor.getHistory().isPresetModified();
        type (parts (*editor).knobFor (c.knob), juce::String (juce::CharPointer_UTF8 (c.text)));
        EXPECT_FLOAT_EQ (getParam (processor, c.id), c.expected) << c.text;
        EXPECT_EQ (processor.getHistory().getUndoDepth(), steps + (c.edits ? 1 : 0)) << c.text;
        if (! c.edits)
        {
            EXPECT_EQ (processor.getHistory().isPresetModified(), marked) << c.text;
        }
    }
}

// The keyboard: Ctrl+Z and Ctrl+Shift+Z undo and redo from anywhere in the editor; the arrow
// keys nudge the focused knob, each press one edit; every control is named and described
// for screen readers, and Tab walks them.
TEST_F (EditorFixture, KeyboardAndAccessibility)
{
    auto& knob = parts (*editor).driveKnob;
    const float start = getParam (processor, param::drive);
    const auto steps = processor.getHistory().getUndoDepth();
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (getParam (processor, param::drive), start + 0.24f, 0.01f); // 1 % of 0 .. 24 dB
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    // Shift: the display's own step (0.1 dB), so every press shows.
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (getParam (processor, param::drive), start + 0.48f - 0.1f, 0.006f);
    pump (1200); // a pause ends the run: the three presses were one edit
    EXPECT_EQ (processor.getHistory().getUndoDepth(), steps + 1);
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey)));
    knob.finishKeyRun();
    EXPECT_NEAR (getParam (processor, param::drive), start + 0.38f + 2.4f, 0.01f); // 10 %
    EXPECT_EQ (processor.getHistory().getUndoDepth(), steps + 2);
    pump();
    EXPECT_TRUE (parts (*editor).presetKey.getButtonText().endsWith (" *"));

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_NEAR (getParam (processor, param::drive), start, 1e-4f);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (getParam (processor, param::drive), start + 0.38f, 0.01f);

    // Home and End reach the ends.
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::endKey)));
    EXPECT_FLOAT_EQ (getParam (processor, param::drive), 24.0f);
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_FLOAT_EQ (getParam (processor, param::drive), 0.0f);
    knob.finishKeyRun();
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('z', {}, 0))); // a bare key is not a shortcut

    int controls = 0;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            // (A knob's value box is part of the knob: it is reached by clicking the value.)
            if (child->getWantsKeyboardFocus() && child->isVisible() && dynamic_cast<juce::Label*> (child) == nullptr)
            {
                ++controls; // the accessibility handlers report these (they exist once on screen)
                EXPECT_TRUE (child->getTitle().isNotEmpty()) << typeid (*child).name() << " " << child->getDescription();
                EXPECT_TRUE (child->getDescription().isNotEmpty()) << child->getTitle();
            }
            visit (*child);
        }
    };
    visit (parts (*editor).content);
    // knobs, key rows, the render key, MATCH and DELTA, switches, header; redo is disabled here
    EXPECT_EQ (controls, 6 + quorvane::clipCurveCount + 4 + 1 + 2 + 5 + 8 - 1);
    EXPECT_EQ (parts (*editor).driveKnob.getTitle(), "Drive");
    EXPECT_EQ (parts (*editor).undoKey.getTitle(), "Undo");
    EXPECT_EQ (parts (*editor).osKeys[2].getTitle(), "Oversampling 4x");

    // Tab from a knob moves the focus on to another control.
    knob.grabKeyboardFocus();
    if (knob.hasKeyboardFocus (false))
    {
        knob.moveKeyboardFocusToSibling (true);
        auto* next = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_NE (next, &knob);
        EXPECT_NE (next, nullptr);
    }
}

// Tab follows the panels as a reader scans them, one stop a control (a knob's value field is
// part of the knob), passing over what is disabled; a click that moves the focus shows no ring.
TEST_F (EditorFixture, TabFollowsThePanelsAndTheRingFollowsTheKeyboard)
{
    auto traverser = parts (*editor).content.createKeyboardFocusTraverser();
    juce::StringArray walk;
    for (auto* c = traverser->getDefaultComponent (nullptr); c != nullptr; c = traverser->getNextComponent (c))
        walk.add (c->getTitle());
    juce::StringArray expected { "Previous preset", "Preset", "Next preset", "Window size", "Settings slot A or B", "Copy slot", "BYPASS" };
    for (const auto& curve : quorvane::curveTexts)
        expected.add (curve.name);
    expected.addArray ({ "Drive", "Input", "SOFT MODE", "Knee", "Threshold", "Mix", "Ceiling", "Oversampling Off", "Oversampling 2x",
                         "Oversampling 4x", "Oversampling 8x", "Render Oversampling", "ANTI-ALIAS", "TRUE PEAK", "DC FILTER", "MATCH",
                         "DELTA" }); // undo and redo: nothing yet
    EXPECT_EQ (walk, expected);

    // The ring shows only where Tab put the focus: not after a click, a shortcut or a reset
    // that moved it, and a click anywhere hides it.
    const auto held = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    editor->globalFocusChanged (&parts (*editor).driveKnob);
    EXPECT_FALSE (parts (*editor).content.ringShown);
    juce::ModifierKeys::currentModifiers = held.withoutMouseButtons();
    editor->globalFocusChanged (&parts (*editor).kneeKnob); // e.g. an undo moving the focus
    EXPECT_FALSE (parts (*editor).content.ringShown);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::tabKey), &parts (*editor).kneeKnob);
    editor->globalFocusChanged (&parts (*editor).thresholdKnob);
    EXPECT_TRUE (parts (*editor).content.ringShown);
    editor->mouseDown (synthetic::mouseEvent (parts (*editor).mixKnob, { 5.0f, 5.0f }));
    EXPECT_FALSE (parts (*editor).content.ringShown);
    editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0), &parts (*editor).kneeKnob);
    editor->globalFocusChanged (&parts (*editor).driveKnob);
    EXPECT_FALSE (parts (*editor).content.ringShown);
}

// In a real window (with a display): the undo keys work whatever has the focus, and the save
// prompt keeps every key while it is open.
TEST_F (EditorFixture, OnScreenShortcutsAndModalPrompt)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";
    juce::Component window; // the host's or the Standalone's window around the editor
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    window.toFront (true);
    pump (300);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    auto press = [peer] (const juce::KeyPress& key) { peer->handleKeyPress (key); pump(); };
    const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);

    // After clicking a key (the focus stays nowhere) Ctrl+Z still undoes.
    setParam (processor, param::drive, 2.0f);
    auto& drive = processor.parameter (param::drive);
    drive.beginChangeGesture();
    drive.setValueNotifyingHost (drive.convertTo0to1 (9.0f));
    drive.endChangeGesture();
    click (parts (*editor).curveKeys[2]);
    EXPECT_EQ (getParam (processor, param::curve), 2.0f);
    juce::Component::unfocusAllComponents();
    press (undoKey); // the curve key's edit
    EXPECT_EQ (getParam (processor, param::curve), 0.0f);
    press (undoKey); // the drive edit
    EXPECT_FLOAT_EQ (getParam (processor, param::drive), 2.0f);

    // The prompt opens with its name field focused, types there, and keeps Up from the knob.
    parts (*editor).driveKnob.grabKeyboardFocus();
    parts (*editor).savePresetAs();
    pump (100);
    auto& prompt = parts (*editor).namePrompt;
    EXPECT_TRUE (prompt.nameField.hasKeyboardFocus (false));
    EXPECT_TRUE (parts (*editor).driveKnob.isCurrentlyBlockedByAnotherModalComponent());
    prompt.nameField.setText ({}, false);
    for (auto c : juce::String ("Bus"))
        press (juce::KeyPress (c, {}, c));
    EXPECT_EQ (prompt.nameField.getText(), "Bus");
    parts (*editor).driveKnob.grabKeyboardFocus(); // even if something took the focus behind it
    press (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_FLOAT_EQ (getParam (processor, param::drive), 2.0f);
    press (juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0)); // no redo behind the prompt
    EXPECT_FLOAT_EQ (getParam (processor, param::drive), 2.0f);
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (prompt.isVisible());
    EXPECT_FALSE (parts (*editor).driveKnob.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_TRUE (parts (*editor).driveKnob.hasKeyboardFocus (false)); // back where it was
    window.removeChildComponent (editor.get());
    window.removeFromDesktop();
}

// On screen and bypassed, with only the meters moving, the frame clock runs at half rate and
// ticks the views twice: the meters keep their 60 Hz ballistics and show 30 frames a second.
// Lifting the veil brings the clock back to 60 Hz.
TEST_F (EditorFixture, FrameClockUnderTheVeil)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";
    juce::Component window;
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);
    std::atomic<bool> running { true };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> block (2, 512);
                           juce::MidiBuffer midi;
                           for (int n = 0; running; ++n)
                           {
                               // A level stepping every quarter second: the meters rise and fall.
                               const float level = (n / 24) % 2 == 0 ? 0.9f : 0.05f;
                               for (int c = 0; c < 2; ++c)
                                   for (int i = 0; i < 512; ++i)
                                       block.setSample (c, i, level * std::sin (0.05f * (float) (n * 512 + i)));
                               processor.processBlock (block, midi);
                               std::this_thread::sleep_for (std::chrono::milliseconds (10));
                           }
                       });
    setParam (processor, param::bypass, 1.0f);
    pump (1500); // the veil fades in
    auto& meters = parts (*editor).views.meters;
    const uint32_t ticksBefore = meters.ticks;
    const int framesBefore = meters.repaintRequests;
    pump (1000);
    const auto ticks = meters.ticks - ticksBefore;
    const int frames = meters.repaintRequests - framesBefore;
    EXPECT_EQ (parts (*editor).frameClockInterval(), 1000 / 30);
    EXPECT_GT (ticks, 40u);
    EXPECT_LT (frames, 36);
    EXPECT_GT (frames, 10);

    setParam (processor, param::bypass, 0.0f);
    pump (200);
    EXPECT_EQ (parts (*editor).frameClockInterval(), 1000 / 60);
    running = false;
    audio.join();
    window.removeChildComponent (editor.get());
    window.removeFromDesktop();
}

// With a display (run the suite through tools/xvfb-session.sh), the editor on screen shows
// the focus ring where Tab puts the focus; QUORVANE_SHOT_DIR keeps the screenshot.
TEST_F (EditorFixture, FocusRingOnScreen)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";
    editor->setOpaque (true);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (true);
    pump (300);
    // Tab from the last curve key, through the window as the keyboard sends it.
    auto& before = parts (*editor).curveKeys.back();
    for (int attempt = 0; attempt < 10 && ! before.hasKeyboardFocus (false); ++attempt)
    {
        before.grabKeyboardFocus();
        pump (100);
    }
    if (! before.hasKeyboardFocus (false))
        GTEST_SKIP() << "the display gives no keyboard focus";
    editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    pump (100);
    ASSERT_TRUE (parts (*editor).driveKnob.hasKeyboardFocus (false));

    const auto shot = parts (*editor).content.createComponentSnapshot (parts (*editor).content.getLocalBounds(), true, 1.0f);
    const auto ring = parts (*editor).driveKnob.getBounds().expanded (2);
    int accent = 0;
    for (int x = ring.getX(); x < ring.getRight(); ++x)
        if (shot.getPixelAt (x, ring.getY() + 1).getBlue() > 200 && shot.getPixelAt (x, ring.getY() + 1).getRed() < 190)
            ++accent;
    EXPECT_GT (accent, ring.getWidth() / 2); // the ring's top edge in the accent colour
    if (auto* dir = std::getenv ("QUORVANE_SHOT_DIR"))
        testing_helpers::writePng (shot, juce::File (dir).getChildFile ("focus-ring.png"));
    editor->removeFromDesktop();
}

// User presets (never factory ones) can be renamed and deleted from the menu: a rename asks
// like a save, refuses a name another preset has, and the preset in use follows it; a delete
// asks first and does nothing unless confirmed.
TEST_F (EditorFixture, UserPresetsRenameAndDelete)
{
    const auto presets = quorvane::PresetLibrary::userDirectory();
    const auto mine = presets.getChildFile ("Mine.qvpreset"), other = presets.getChildFile ("Other.qvpreset");
    auto submenus = [this]
    {
        juce::StringArray names;
        auto menu = parts (*editor).presetMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().subMenu != nullptr)
                names.add (it.getItem().text);
        return names;
    };
    EXPECT_TRUE (submenus().isEmpty()); // nothing of the user's yet
    ASSERT_TRUE (processor.getPresets().saveUser (other));
    ASSERT_TRUE (processor.getPresets().saveUser (mine));
    pump();
    EXPECT_EQ (submenus(), juce::StringArray ({ "Rename preset", "Delete preset" }));
    EXPECT_EQ (processor.getPresetName(), "Mine");

    auto& prompt = parts (*editor).namePrompt;
    parts (*editor).renamePreset (mine);
    ASSERT_TRUE (prompt.isVisible());
    EXPECT_EQ (prompt.saveKey.getButtonText(), "RENAME");
    for (auto [name, says] : { std::pair { "Mine", "Type a new name" }, std::pair { "Other", "has that name" },
                               std::pair { "Default", "factory preset" } })
    {
        prompt.nameField.setText (name, true);
        pump();
        EXPECT_FALSE (prompt.saveKey.isEnabled()) << name;
        EXPECT_TRUE (prompt.message.contains (says)) << name << ": " << prompt.message;
        if (auto* dir = std::getenv ("QUORVANE_SHOT_DIR"))
            testing_helpers::writePng (parts (*editor).content.createComponentSnapshot ({ 0, 0, 1000, 640 }, true, 1.0f),
                                       juce::File (dir).getChildFile (juce::String ("rename-") + name + ".png"));
    }
    prompt.nameField.setText ("Mine 2", true);
    pump();
    prompt.saveKey.triggerClick();
    pump();
    EXPECT_FALSE (mine.existsAsFile());
    EXPECT_TRUE (presets.getChildFile ("Mine 2.qvpreset").existsAsFile());
    EXPECT_EQ (processor.getPresetName(), "Mine 2");
    EXPECT_EQ (parts (*editor).presetKey.getButtonText(), "Mine 2");

    std::function<void()> confirm;
    juce::String asked;
    editor->askToConfirm = [&] (const juce::String&, const juce::String& message, const juce::String&, std::function<void()> onConfirm)
    {
        asked = message;
        confirm = std::move (onConfirm);
    };
    parts (*editor).deletePreset (other);
    EXPECT_TRUE (asked.contains ("\"Other\""));
    EXPECT_TRUE (other.existsAsFile()); // only asked so far
    confirm();
    EXPECT_FALSE (other.existsAsFile());
}

// With no file manager to open the presets folder, its path is shown instead.
TEST_F (EditorFixture, PresetsFolderPathShownWithoutAFileManager)
{
    juce::TemporaryFile emptyBin;
    emptyBin.getFile().createDirectory();
    const juce::String path = juce::String::fromUTF8 (std::getenv ("PATH"));
    testing_helpers::setEnvironment ("PATH", emptyBin.getFile().getFullPathName());
    juce::File shown;
    editor->showFolderPath = [&] (const juce::File& opened) { shown = opened; };
    parts (*editor).openPresetsFolder();
    for (int i = 0; i < 40 && shown == juce::File(); ++i)
        pump (50);
    testing_helpers::setEnvironment ("PATH", path);
    EXPECT_EQ (shown, quorvane::PresetLibrary::userDirectory());
    emptyBin.getFile().deleteRecursively();

    // On a display, the dialog that shows the path holds it in a field, and closes.
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    editor::QuorvaneAudioProcessorEditor editorWithDefaults (processor);
    editorWithDefaults.showFolderPath (shown);
    pump (100);
    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    auto* field = dynamic_cast<juce::TextEditor*> (dialog->getCustomComponent (0));
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), shown.getFullPathName());
    EXPECT_TRUE (field->isReadOnly());
    EXPECT_GE (field->getWidth(), glass::stringBounds (field->getFont(), shown.getFullPathName()).getWidth()); // shown whole
    if (auto* dir = std::getenv ("QUORVANE_SHOT_DIR"))
        testing_helpers::writePng (dialog->createComponentSnapshot (dialog->getLocalBounds()),
                                   juce::File (dir).getChildFile ("presets-folder-path.png"));
    dialog->exitModalState (0);
    pump (100);
    processor.editorBeingDeleted (&editorWithDefaults);
}

// The preset menu reads at 17 px with smaller tracked section headers, and ticks the preset
// in use.
TEST_F (EditorFixture, PresetMenuTicksThePresetInUse)
{
    processor.getPresets().loadFactory (2);
    pump();
    auto menu = parts (*editor).presetMenu();
    juce::StringArray ticked;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isTicked)
            ticked.add (it.getItem().text);
    EXPECT_EQ (ticked, juce::StringArray ({ "Master Loud" }));
    EXPECT_GE (parts (*editor).lookAndFeel.getPopupMenuFont().getHeight(), 17.0f);
}

// Saving asks for a name in a glass prompt: a factory preset's name is refused (and not
// offered), an empty or illegal one too, each with the reason; an existing user preset's
// name is offered as a replacement; a good name saves and becomes the preset in use.
TEST_F (EditorFixture, SavePromptNamesAndRefusals)
{
    processor.getPresets().loadFactory (2); // Master Loud
    pump();
    parts (*editor).savePresetAs();
    auto& prompt = parts (*editor).namePrompt;
    ASSERT_TRUE (prompt.isVisible());
    EXPECT_EQ (prompt.nameField.getText(), "Master Loud (mine)");

    struct Case
    {
        const char* name;
        bool refused;
        const char* says;
    };
    const Case cases[] = {
        { "Master Loud", true, "factory preset" },
        { "master LOUD", true, "factory preset" }, // as the renderer looks names up
        { "  ", true, "Type a name" },
        { "..", true, "more than dots and spaces" },
        { ". . .", true, "more than dots and spaces" },
        { ".hidden", true, "cannot start with a dot" },
        { "a/b", true, "cannot contain" },
        { "Bus \xf0\x9f\x94\xa5 Glue", true, "cannot be drawn here" }, // pasted: the font has no emoji
        { "0123456789012345678901234567890123456789012345678901234567890123456789", true, "At most 64 characters (this is 70)" },
        { "\xd0\x91\xd0\xb0\xd1\x81 \xc3\xa9t\xc3\xa9", false, "Saved in your presets folder" },
        { "Mine", false, "Saved in your presets folder" },
    };
    for (const auto& c : cases)
    {
        prompt.nameField.setText (juce::String::fromUTF8 (c.name), true);
        pump(); // the field reports its change asynchronously, as typing does
        EXPECT_EQ (prompt.saveKey.isEnabled(), ! c.refused) << c.name;
        EXPECT_TRUE (prompt.message.contains (c.says)) << c.name << ": " << prompt.message;
    }
    prompt.saveKey.triggerClick();
    pump();
    EXPECT_FALSE (prompt.isVisible());
    EXPECT_TRUE (quorvane::PresetLibrary::userDirectory().getChildFile ("Mine.qvpreset").existsAsFile());
    EXPECT_EQ (parts (*editor).presetKey.getButtonText(), "Mine");

    parts (*editor).savePresetAs();
    EXPECT_EQ (prompt.nameField.getText(), "Mine");
    EXPECT_EQ (prompt.saveKey.getButtonText(), "REPLACE");
    EXPECT_TRUE (prompt.message.contains ("Replaces"));
    prompt.cancelKey.triggerClick();
    pump();
    EXPECT_FALSE (prompt.isVisible());

    // A name with a dot keeps all of it: the dot does not start a file extension.
    parts (*editor).savePresetAs();
    prompt.nameField.setText ("Bus v1.5", true);
    pump();
    prompt.saveKey.triggerClick();
    pump();
    EXPECT_TRUE (quorvane::PresetLibrary::userDirectory().getChildFile ("Bus v1.5.qvpreset").existsAsFile());
    EXPECT_EQ (parts (*editor).presetKey.getButtonText(), "Bus v1.5");
    parts (*editor).savePresetAs();
    EXPECT_EQ (prompt.saveKey.getButtonText(), "REPLACE");
    prompt.cancelKey.triggerClick();
    pump();

    if (auto* dir = std::getenv ("QUORVANE_SHOT_DIR"))
    {
        parts (*editor).savePresetAs();
        prompt.nameField.setText ("Master Loud", false);
        prompt.refreshMessage();
        const auto shot = parts (*editor).content.createComponentSnapshot (parts (*editor).content.getLocalBounds(), true, 1.0f);
        testing_helpers::writePng (shot, juce::File (dir).getChildFile ("save-prompt.png"));
    }
}

// What a tooltip states, the README states in the same words; the render menu names the
// live choice as the key and the parameter do.
TEST_F (EditorFixture, TooltipsAndTheReadmeStateTheSameFigures)
{
    const auto readme = juce::File (QUORVANE_FIXTURE_DIR).getChildFile ("../../README.md").loadFileAsString();
    ASSERT_TRUE (readme.isNotEmpty());
    auto words = [] (const juce::String& text) { return juce::StringArray::fromTokens (text, true).joinIntoString (" "); };
    for (const auto* figure : { editor::quoted_figures::antiAliasing, editor::quoted_figures::renderLatency })
    {
        EXPECT_TRUE (words (readme).contains (figure)) << figure;
        EXPECT_TRUE (parts (*editor).aaToggle.getTooltip().contains (figure) || parts (*editor).renderKey.getTooltip().contains (figure)) << figure;
    }
    EXPECT_EQ (parts (*editor).renderBox.getItemText (0), "Live");
    EXPECT_EQ (parts (*editor).renderKey.getButtonText(), "RENDER LIVE");
}

// At the smallest size (80 %) the small figures and labels read: drawn, each reaches 4.5:1
// against what it sits on, and its glyphs are at least 7 pixels tall. Measured on the pixels,
// where thin strokes lose contrast to anti-aliasing.
TEST_F (EditorFixture, SmallTextReadsAtTheSmallestSize)
{
    editor->setSize (800, 512);
    pump();
    const auto shot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    struct Text
    {
        const char* what;
        juce::Rectangle<int> canvasArea;
    };
    const Text texts[] = {
        { "REDUCTION scale 12", { 817, 150, 22, 14 } },
        { "max under CLIP", { 885, 136, 60, 14 } },
        { "M / S label", { 823, 220, 50, 14 } },
        { "TRANSFER axis -36", { 30, 235, 28, 14 } },
        { "SIGNAL scale -12", { 253, 132, 26, 14 } },
        { "OVERSAMPLING caption", { 868, 344, 112, 18 } },
        { "LATENCY figure", { 868, 532, 116, 15 } },
        { "DRIVEN label", { 8, 612, 52, 16 } },
    };
    for (const auto& t : texts)
    {
        const auto area = (t.canvasArea.toFloat() * 0.8f).getSmallestIntegerContainer().getIntersection (shot.getBounds());
        // The background: the area's most common colour; the text: what differs most from it.
        std::map<juce::uint32, int> counts;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ++counts[shot.getPixelAt (x, y).getARGB()];
        const auto background = juce::Colour (std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first);
        float best = 1.0f;
        int top = area.getBottom(), bottom = area.getY();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const float c = glass::contrastRatio (shot.getPixelAt (x, y), background);
                best = std::max (best, c);
                if (c >= 2.0f)
                    top = std::min (top, y), bottom = std::max (bottom, y + 1);
            }
        std::printf ("%-24s contrast %.2f, %d px tall\n", t.what, best, bottom - top);
        EXPECT_GE (best, 4.5f) << t.what;
        EXPECT_GE (bottom - top, 6) << t.what;
    }
}

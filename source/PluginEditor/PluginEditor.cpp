// The editor built from its parts, its keyboard shortcuts and focus order, and its window size.
#include "PluginEditor/PluginEditor.h"
#include "ParameterModel/ValueText.h"

namespace
{
// Angles run clockwise from twelve o'clock: 1.25 pi is lower left, 2.75 pi lower right, and the
// sweep between them is 1.5 pi, or 270 degrees.
constexpr float rotaryStart = 1.25f * juce::MathConstants<float>::pi;
constexpr float rotaryEnd = 2.75f * juce::MathConstants<float>::pi;

// A refusal as the knob shows it, under the text still in its field: without the text
// ("not a number", "outside 0 to 24 dB").
juce::String shortProblem (const juce::String& problem, const juce::String& typed)
{
    // The problem may open with the typed text, in quotes or bare. From "abc" is not a number, the
    // quoted text goes and "is not" shrinks, leaving "not a number"; 30 is outside the range 0 to
    // 24 dB becomes "outside 0 to 24 dB".
    auto p = problem;
    for (const auto& prefix : { "\"" + typed.trim() + "\" ", typed.trim() + " " })
        if (p.startsWith (prefix))
            p = p.substring (prefix.length());
    return p.replace ("is outside the range", "outside").replace ("is not", "not");
}

// The folder's path in a field the user can select, wide enough to show it whole, with a key
// that copies it.
class FolderPathDialog : public juce::AlertWindow
{
public:
    explicit FolderPathDialog (const juce::File& folder)
        : juce::AlertWindow ("Presets folder", "No file manager opened it. Your presets are in:", juce::MessageBoxIconType::InfoIcon)
    {
        const auto path = folder.getFullPathName();
        field.setReadOnly (true);
        field.setText (path, false);
        const int wide = juce::roundToInt (glass::stringBounds (field.getFont(), path).getWidth()) + 24;
        field.setSize (juce::jlimit (300, 900, wide), 26);
        addCustomComponent (&field);
        addButton ("COPY PATH", 1);
        addButton ("CLOSE", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }
    // field is destroyed before the AlertWindow base, which holds a plain pointer to it, so it is
    // taken out first. Index 0 is the one custom component added.
    ~FolderPathDialog() override { removeCustomComponent (0); }

    juce::TextEditor field;
};

void showCopyablePath (const juce::File& folder)
{
    // The window owns itself: the last argument of enterModalState deletes it when it is
    // dismissed. The callback therefore keeps its own copy of the path and touches neither the
    // window nor the folder reference.
    auto* window = new FolderPathDialog (folder);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([path = folder.getFullPathName()] (int result)
                                                                        {
                                                                            if (result == 1)
                                                                                juce::SystemClipboard::copyTextToClipboard (path);
                                                                        }),
                             true);
}

} // namespace

// One row per knob, read by setupTooltips, placeControls and setupKeyboardAndAccessibility. The
// words before " - " become the knob's title for screen readers, so a tooltip has to keep that
// form. The parameter id has to be one that findParameter knows, as its result is dereferenced.
const QuorvaneAudioProcessorEditor::KnobLayout QuorvaneAudioProcessorEditor::knobLayouts[] = {
    { &QuorvaneAudioProcessorEditor::inputKnob, quorvane::param::inputGain, editor_layout::inputKnob, "Input - trim before the clipper" },
    { &QuorvaneAudioProcessorEditor::driveKnob, quorvane::param::drive, editor_layout::driveKnob,
      "Drive - gain into the clipper. Drag up/down, Shift = fine, double-click = reset, click the value to type" },
    { &QuorvaneAudioProcessorEditor::ceilingKnob, quorvane::param::ceiling, editor_layout::ceilingKnob,
      "Ceiling - output level and absolute peak limit, nothing passes above it. Also draggable as the CEIL line in SIGNAL" },
    { &QuorvaneAudioProcessorEditor::mixKnob, quorvane::param::mix, editor_layout::mixKnob, "Mix - clipped vs dry signal, time-aligned" },
    { &QuorvaneAudioProcessorEditor::kneeKnob, quorvane::param::knee, editor_layout::kneeKnob,
      "Knee - where soft clipping starts: higher = softer and earlier" },
    { &QuorvaneAudioProcessorEditor::thresholdKnob, quorvane::param::threshold, editor_layout::thresholdKnob,
      "Threshold - lowers the clipping point without lowering the level of everything below it. In SOFT MODE: where "
      "soft clipping starts, as in Tonebench Studio - peaks glide up to the ceiling, no crunch" },
};

//==============================================================================
LiveSources QuorvaneAudioProcessorEditor::liveSourcesOf (QuorvaneAudioProcessor& p)
{
    // Runs in the constructor's initialiser list, before the controls are set up, so it works from
    // the processor alone. The last source keeps a reference to the processor, which has to
    // outlive the views; JUCE destroys an editor before its processor.
    return { p.getPeakFeed(), p.getEngine().getLoudnessFeed(), p.getParameterReader(),
             { p.parameter (quorvane::Param::threshold), p.parameter (quorvane::Param::ceiling) },
             [&p] { return p.getEngine().getMatchGainDb(); } };
}

// The order matters. setupKeyRows fills the combo boxes before attachControls links them;
// startKeyAnimation fills animatedKeys before setupKeyboardAndAccessibility walks it; tooltips
// exist before titles are cut from them. setupWindow comes late because its setSize triggers
// resized() and the first scale. constructed is set last, so that first size is not stored as the
// user's choice.
QuorvaneAudioProcessorEditor::QuorvaneAudioProcessorEditor (QuorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      views (liveSourcesOf (p)),
      veil (&p.getParameterReader().value (quorvane::Param::bypass))
{
    showAlert = [] (const juce::String& title, const juce::String& message)
    { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message); };
    askToConfirm = [] (const juce::String& title, const juce::String& message, const juce::String& action, std::function<void()> onConfirm)
    {
        // 0 is the cancel result. onConfirm is copied into the callback because the box outlives
        // this call.
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, action, "CANCEL", nullptr,
                                            juce::ModalCallbackFunction::create ([onConfirm] (int result)
                                                                                 {
                                                                                     if (result != 0)
                                                                                         onConfirm();
                                                                                 }));
    };
    showFolderPath = [] (const juce::File& folder) { showCopyablePath (folder); };
    setLookAndFeel (&lookAndFeel);
    // Set directly, as the canvas becomes a child of the editor only in setupWindow and cannot
    // inherit the look before then.
    content.setLookAndFeel (&lookAndFeel);

    // Controls are added to the canvas back to front.
    setupKnobs();
    setupKeyRows();
    setupHeaderKeys();
    setupTooltips();
    bypassToggle.setComponentID (glass::role::bypassSwitch);
    tpToggle.setComponentID (glass::role::truePeakSwitch);
    for (auto* c : std::initializer_list<juce::Component*> { &dcToggle, &tpToggle, &aaToggle, &softToggle, &bypassToggle, &latencyReadout })
        content.addAndMakeVisible (c);
    refreshLatency();
    for (auto* view : views.all())
        content.addAndMakeVisible (view);

    // Every parameter's control; the soft-mode handler after its own attachment, then run once
    attachControls();
    softToggle.onClick = [this] { onSoftModeChanged(); };
    onSoftModeChanged();

    // Keys and header follow the processor
    syncKeys();
    processorRef.addChangeListener (this);
    refreshHeader();

    startKeyAnimation();
    placeControls();
    setupVeil();
    content.onScaleChange = [this] (float scale) { renderBackground (scale); };
    setupWindow();
    setupKeyboardAndAccessibility();
    constructed = true;
}

// The value font is set before the text-box style, which creates the box and its font.
void QuorvaneAudioProcessorEditor::setupKnobs()
{
    glass::style::ticks.set (driveKnob, 25);
    glass::style::ticks.set (kneeKnob, 11);
    glass::style::ticks.set (thresholdKnob, 11);
    glass::style::bipolar.set (inputKnob, true);
    setupKnob (driveKnob, juce::Slider::TextBoxBelow, 140, 34, 24.0f);
    setupKnob (kneeKnob, juce::Slider::TextBoxBelow, 104, 24, 16.5f);
    setupKnob (thresholdKnob, juce::Slider::TextBoxBelow, 104, 24, 16.5f);
    setupKnob (inputKnob, juce::Slider::TextBoxBelow, 84, 22, 15.0f);
    setupKnob (mixKnob, juce::Slider::TextBoxBelow, 84, 22, 15.0f);
    setupKnob (ceilingKnob, juce::Slider::TextBoxBelow, 84, 22, 15.0f);
}

// The curve and oversampling key rows drive hidden combo boxes, which carry the two
// choice parameters; MATCH and DELTA are plain toggling keys.
void QuorvaneAudioProcessorEditor::setupKeyRows()
{
    const auto curveChoices = quorvane::choicesOf (quorvane::infoOf (quorvane::Param::curve));
    const auto osChoices = quorvane::choicesOf (quorvane::infoOf (quorvane::Param::osFactor));
    // Item ids start at 1 because JUCE uses 0 for no selection; key i therefore selects id i + 1.
    curveBox.addItemList (curveChoices, 1);
    osBox.addItemList (osChoices, 1);

    // Key rows
    for (int i = 0; i < (int) curveKeys.size(); ++i)
    {
        auto& key = curveKeys[(size_t) i];
        key.setButtonText (curveChoices[i]);
        glass::style::tag.set (key, quorvane::curveTexts[i].tag);
        // A click changes the box, not the key. The box passes the change to its parameter
        // attachment and to onChange, and syncKeys then lights the key: the third key (i = 2)
        // selects id 3.
        key.onClick = [this, i] { curveBox.setSelectedId (i + 1, juce::sendNotificationSync); };
        key.setBounds (editor_layout::curveKey (i).toInt());
        content.addAndMakeVisible (key);
    }
    for (int i = 0; i < (int) osKeys.size(); ++i)
    {
        auto& key = osKeys[(size_t) i];
        key.setButtonText (osChoices[i]);
        glass::style::centred.set (key, true);
        key.onClick = [this, i] { osBox.setSelectedId (i + 1, juce::sendNotificationSync); };
        key.setBounds (editor_layout::osKeys[i].toInt());
        content.addAndMakeVisible (key);
    }
    renderBox.addItemList (quorvane::choicesOf (quorvane::infoOf (quorvane::Param::osRender)), 1);
    glass::style::centred.set (renderKey, true);
    renderKey.onClick = [this] { showRenderMenu(); };
    renderKey.setBounds (editor_layout::renderKey.toInt());
    content.addAndMakeVisible (renderKey);

    // The attachments set the boxes too, so automation or a restored state reaches the keys by the
    // same path as a click.
    curveBox.onChange = [this] { syncKeys(); };
    osBox.onChange = [this] { syncKeys(); };
    renderBox.onChange = [this] { syncKeys(); };
    for (auto [key, text] : { std::pair { &matchKey, "MATCH" }, std::pair { &deltaKey, "DELTA" } })
    {
        key->setButtonText (text);
        glass::style::centred.set (*key, true);
        // These toggle by themselves, unlike the row keys, because a button attachment reads their
        // toggle state directly.
        key->setClickingTogglesState (true);
        content.addAndMakeVisible (key);
    }
    matchKey.setBounds (editor_layout::matchKey.toInt());
    deltaKey.setBounds (editor_layout::deltaKey.toInt());
}

void QuorvaneAudioProcessorEditor::setupTooltips()
{
    dcToggle.setTooltip ("DC Filter - removes DC offset (5 Hz high-pass)");
    tpToggle.setTooltip ("True Peak - keeps inter-sample peaks under the ceiling");
    aaToggle.setTooltip (juce::String ("Anti-alias - takes the aliasing the curve leaves down by ") + quoted_figures::antiAliasing
                         + "; clean audio passes untouched, one sample later");
    renderKey.setTooltip (juce::String ("Render Oversampling - the rate used while the host exports offline: Live (the playback "
                                        "rate), 16x or 32x. ")
                          + quoted_figures::renderLatency);
    softToggle.setTooltip ("Soft Mode - Threshold works like Tonebench Studio Velour Soft Clipper: clipping starts earlier and "
                           "softer, peaks glide up to the ceiling, no hard cut and no crunch. Knee is not used in this mode");
    bypassToggle.setTooltip ("Bypass - latency-compensated, click-free comparison with the dry signal");
    for (const auto& layout : knobLayouts)
        (this->*layout.knob).setTooltip (layout.tooltip);
    for (int i = 0; i < (int) curveKeys.size(); ++i)
        curveKeys[(size_t) i].setTooltip (quorvane::curveTexts[i].tooltip);
    for (auto& key : osKeys)
        key.setTooltip ("Oversampling - less aliasing, more latency and CPU. Off sounds like Velour Soft Clipper");
    views.scope.setTooltip ("Drag the THR line or its tag to set the threshold and the CEIL line or its tag to set the ceiling "
                      "(Shift = fine); double-click a line to reset it");
    matchKey.setTooltip ("Match - plays the processed output at the input's loudness, to compare character, not level "
                         "(a monitoring aid: the output is scaled until you switch it off)");
    deltaKey.setTooltip ("Delta - plays what the clipper adds and removes: the output minus the dry signal");
}

// Every key and switch eases its press and light on the frame clock, which starts here.
void QuorvaneAudioProcessorEditor::startKeyAnimation()
{
    // The list holds plain pointers to members of the editor. setupKeyboardAndAccessibility walks
    // it too, so a key left out would also miss its title and keyboard focus there.
    for (auto& key : curveKeys)
        animatedKeys.add (&key);
    for (auto& key : osKeys)
        animatedKeys.add (&key);
    for (auto* b : std::initializer_list<juce::Button*> { &tpToggle, &dcToggle, &aaToggle, &softToggle, &bypassToggle, &undoKey,
                                                           &redoKey, &prevKey, &nextKey, &presetKey, &slotKey, &copyKey, &sizeKey,
                                                           &matchKey, &deltaKey, &renderKey })
        animatedKeys.add (b);
    // Writes the starting press and light values at their targets, so nothing animates on opening.
    animateKeys (true);
    veil.useSharedTimer();
    startTimerHz (frameRate);
    // true includes nested children, so mouseEnter and mouseDown hear the mouse over any control
    // on the canvas; entering or clicking one brings the clock to full speed.
    content.addMouseListener (this, true);
}

void QuorvaneAudioProcessorEditor::refreshLatency()
{
    latencyReadout.show (processorRef.getLatencySamples(), processorRef.getSampleRate());
}

// Header keys and key rows are not placed here: they got their bounds where they were set up.
// Units are those of the canvas, before scaling.
void QuorvaneAudioProcessorEditor::placeControls()
{
    namespace L = editor_layout;
    views.curve.setBounds (L::curveView.toInt());
    views.scope.setBounds (L::scope.toInt());
    views.reduction.setBounds (L::reductionColumn.toInt());
    views.meters.setBounds (L::meterBar.toInt());
    for (const auto& layout : knobLayouts)
        (this->*layout.knob).setBounds (layout.bounds.toInt());
    dcToggle.setBounds (L::dcToggle.toInt());
    tpToggle.setBounds (L::tpToggle.toInt());
    aaToggle.setBounds (L::aaToggle.toInt());
    latencyReadout.setBounds (L::latencyReadout.toInt());
    softToggle.setBounds (L::softToggle.toInt());
    bypassToggle.setBounds (L::bypassToggle.toInt());
    // The veil leaves the meter strip uncovered: levels stay readable while comparing.
    veil.setBounds (0, 0, canvasWidth, L::meterBar.y);
    veil.panelArea = L::liveViews.toFloat();
}

// The veil drives the look-and-feel's live amount; it lies on top of everything.
void QuorvaneAudioProcessorEditor::setupVeil()
{
    veil.onLevel = [this] (float level)
    {
        // The two run opposite ways: a veil level of 1 gives a live amount of 0, and 0.25 gives
        // 0.75.
        lookAndFeel.liveAmount = 1.0f - level;
        content.repaint();
    };
    // Called once by hand, so the look-and-feel starts from the veil's present level and not from
    // its own default.
    veil.onLevel (veil.level);
    content.addAndMakeVisible (veil);
}

// Resizable at a fixed aspect ratio; a remembered size is kept for a larger screen, but the
// window opens within this one.
void QuorvaneAudioProcessorEditor::setupWindow()
{
    addAndMakeVisible (content);
    setResizable (true, true);
    screenFit.setFixedAspectRatio ((double) canvasWidth / (double) canvasHeight);
    setConstrainer (&screenFit);
    fitToScreen();

    // A remembered size larger than this screen gives way to the largest menu size that fits.
    const auto stored = processorRef.getValueTreeState().state.getProperty ("uiSize");
    const int wanted = stored.isVoid() ? defaultUiWidth() : (int) stored;
    // On a screen that takes 1300, a remembered 1600 opens at the largest menu size up to 1300,
    // and a remembered width under minWidth opens at minWidth. The stored value stays untouched,
    // so the 1600 returns on a larger screen.
    const int width = wanted > largestFittingWidth() ? largestFittingMenuWidth() : std::max (minWidth, wanted);
    setSize (width, juce::roundToInt ((float) (width * canvasHeight) / (float) canvasWidth));
}

// One control per parameter: knobs for levels and fractions, keys and switches for toggles,
// the hidden combo boxes behind the key rows for choices.
void QuorvaneAudioProcessorEditor::attachControls()
{
    using quorvane::Param;
    // An attachment sets its control to the parameter's present value when it is made and then
    // keeps both in step. The controls have to be set up by now: a combo attachment works out the
    // item to select from the number of items in the box.
    const std::pair<Param, juce::Slider*> knobs[] = { { Param::inputGain, &inputKnob }, { Param::drive, &driveKnob },
                                                      { Param::knee, &kneeKnob },       { Param::ceiling, &ceilingKnob },
                                                      { Param::mix, &mixKnob },         { Param::threshold, &thresholdKnob } };
    const std::pair<Param, juce::Button*> switches[] = { { Param::softMode, &softToggle }, { Param::dcFilter, &dcToggle },
                                                         { Param::truePeak, &tpToggle },   { Param::bypass, &bypassToggle },
                                                         { Param::match, &matchKey },      { Param::delta, &deltaKey },
                                                         { Param::antiAlias, &aaToggle } };
    const std::pair<Param, juce::ComboBox*> choices[] = { { Param::curve, &curveBox }, { Param::osFactor, &osBox },
                                                          { Param::osRender, &renderBox } };

    for (auto [parameter, knob] : knobs)
    {
        auto& ranged = processorRef.parameter (parameter);
        sliderAttachments.push_back (std::make_unique<juce::SliderParameterAttachment> (ranged, *knob));
        if (auto* glassKnob = dynamic_cast<GlassKnob*> (knob))
        {
            glassKnob->typedValueProblem = [&ranged] (const juce::String& text) { return shortProblem (quorvane::value_text::read (ranged, text).problem, text); };
            glassKnob->valueFieldTooltip = "Click to type " + quorvane::value_text::accepted (ranged) + "; Return sets it, Escape leaves it";
        }
    }
    for (auto [parameter, button] : switches)
        buttonAttachments.push_back (std::make_unique<juce::ButtonParameterAttachment> (processorRef.parameter (parameter), *button));
    for (auto [parameter, box] : choices)
        comboAttachments.push_back (std::make_unique<juce::ComboBoxParameterAttachment> (processorRef.parameter (parameter), *box));
}

void QuorvaneAudioProcessorEditor::setupKeyboardAndAccessibility()
{
    // Every control is named and described for screen readers: knobs by the name their
    // tooltip opens with, keys by their caption (or, for icon keys, their tooltip).
    for (const auto& layout : knobLayouts)
    {
        auto& knob = this->*layout.knob;
        const juce::String tip (layout.tooltip);
        knob.setTitle (tip.upToFirstOccurrenceOf (" - ", false, false));
        knob.setDescription (tip);
        knob.setWantsKeyboardFocus (true);
        knob.displayStep = quorvane::findParameter (layout.parameter)->kind == quorvane::ParameterKind::decibels ? 0.1 : 0.01;
        auto* parameter = &processorRef.parameter (layout.parameter);
        // Begin and end have to come in pairs: between them the host takes the changes as one
        // edit, as it does for a mouse drag.
        knob.keyGesture = [parameter] (bool begin)
        {
            if (begin)
                parameter->beginChangeGesture();
            else
                parameter->endChangeGesture();
        };
    }

    // Every key and switch is animated, so that list is the list of them.
    for (auto* key : animatedKeys)
    {
        const auto tip = key->getTooltip();
        const auto caption = key->getButtonText();
        // presetKey is excepted because its caption is a preset's name. A key without a caption
        // takes the words before " - " in its tooltip, or the whole tooltip where there is no
        // dash: the undo key becomes "Undo".
        key->setTitle (caption.isNotEmpty() && key != &presetKey ? caption : tip.upToFirstOccurrenceOf (" - ", false, false));
        key->setDescription (tip);
        key->setWantsKeyboardFocus (true);
        // A click keeps the focus where it was: the ring follows the keyboard, not the mouse.
        key->setMouseClickGrabsKeyboardFocus (false);
    }
    // These titles replace those the loop above gave, so they have to be set after it.
    for (auto& key : osKeys)
        key.setTitle ("Oversampling " + key.getButtonText());
    // Header keys whose captions change (the preset's name, the slot letter) keep a fixed title.
    presetKey.setTitle ("Preset");
    slotKey.setTitle ("Settings slot A or B");
    copyKey.setTitle ("Copy slot");
    sizeKey.setTitle ("Window size");
    renderKey.setTitle ("Render oversampling");

    views.scope.setTitle ("Signal scope");
    views.scope.setDescription (views.scope.getTooltip());
    views.curve.setTitle ("Transfer curve");
    views.meters.setTitle ("Level meters");

    setWantsKeyboardFocus (true);
    setupFocusOrder();
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

// The ring shows where a focus key (Tab) put the focus, and nowhere else: not after a click,
// nor after a shortcut or a reset that moved the focus.
void QuorvaneAudioProcessorEditor::globalFocusChanged (juce::Component*)
{
    // noteFocusKey sets focusKeyPressed just before JUCE moves the focus. Clearing it below makes
    // one Tab account for one focus change, so a later change made from code shows no ring.
    content.ringShown = focusKeyPressed && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    focusKeyPressed = false;
    content.repaint();
}

void QuorvaneAudioProcessorEditor::noteFocusKey (const juce::KeyPress& key)
{
    // Another key clears the mark. Shift + Tab counts, since it moves the focus backwards; Tab
    // with the command key or Alt does not.
    focusKeyPressed = key.getKeyCode() == juce::KeyPress::tabKey && ! key.getModifiers().isCommandDown()
                      && ! key.getModifiers().isAltDown();
}

// Reached from anywhere on the canvas through the mouse listener. The mark is cleared as well as
// the ring, so a Tab pressed earlier cannot bring the ring back after a click.
void QuorvaneAudioProcessorEditor::mouseDown (const juce::MouseEvent&)
{
    wakeUp();
    focusKeyPressed = false;
    if (content.ringShown)
    {
        content.ringShown = false;
        content.repaint();
    }
}

// As a reader scans the panels: header, curve keys, drive and input, shape, output,
// quality, listen.
void QuorvaneAudioProcessorEditor::setupFocusOrder()
{
    auto& order = content.focusOrder;
    order = { &undoKey, &redoKey, &prevKey, &presetKey, &nextKey, &sizeKey, &slotKey, &copyKey, &bypassToggle };
    for (auto& key : curveKeys)
        order.push_back (&key);
    for (auto* c : std::initializer_list<juce::Component*> { &driveKnob, &inputKnob, &softToggle, &kneeKnob, &thresholdKnob, &mixKnob, &ceilingKnob })
        order.push_back (c);
    for (auto& key : osKeys)
        order.push_back (&key);
    for (auto* c : std::initializer_list<juce::Component*> { &renderKey, &aaToggle, &tpToggle, &dcToggle, &matchKey, &deltaKey })
        order.push_back (c);
    content.modalPrompt = &namePrompt;
}

bool QuorvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Noted first: JUCE moves the focus on Tab only after the handlers have refused the key, so
    // the mark is ready for globalFocusChanged. handleShortcut returns false for a plain Tab,
    // which lets that happen.
    noteFocusKey (key);
    return handleShortcut (key);
}

// The KeyListener form, called for keys that reach the top-level window; the other form hears
// those the editor itself gets.
bool QuorvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    noteFocusKey (key);
    return handleShortcut (key);
}

// Moves the key listener along when the editor is put into another window. With no parent the top
// level is the editor itself, which needs no listener because its own keyPressed is called. The
// early return keeps the same window from being handled twice.
void QuorvaneAudioProcessorEditor::parentHierarchyChanged()
{
    auto* window = getTopLevelComponent();
    if (window == keyWindow.getComponent())
        return;
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);
    keyWindow = window;
    if (window != nullptr && window != this)
        window->addKeyListener (this);
}

bool QuorvaneAudioProcessorEditor::handleShortcut (const juce::KeyPress& key)
{
    // An open prompt keeps its keys: undo here would change the settings behind it.
    if (namePrompt.isVisible())
        return false;
    const auto mods = key.getModifiers();
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    // Command is Ctrl outside macOS. Alt is refused because Windows reports AltGr as Ctrl + Alt,
    // and such a press is typing.
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    if (code == 'z' && ! mods.isShiftDown())
    {
        // Taken as handled even with nothing left to undo, so the key goes no further than the
        // editor.
        processorRef.getHistory().undo();
        return true;
    }
    if ((code == 'z' && mods.isShiftDown()) || (code == 'y' && ! mods.isShiftDown()))
    {
        processorRef.getHistory().redo();
        return true;
    }
    return false;
}

QuorvaneAudioProcessorEditor::~QuorvaneAudioProcessorEditor()
{
    // The controls go before the canvas does: a focus handed on while they are destroyed
    // must find no list of them.
    content.focusOrder.clear();
    content.modalPrompt = nullptr;
    // The same exception for the editor itself as when the listener was added. The window can
    // outlive the editor and would keep a dangling pointer.
    if (keyWindow != nullptr && keyWindow != this)
        keyWindow->removeKeyListener (this);
    namePrompt.close();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    content.removeMouseListener (this);
    stopTimer();
    processorRef.removeChangeListener (this);
    // lookAndFeel is a member, so no component may still point to it when it is destroyed.
    content.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

std::optional<juce::Rectangle<int>> QuorvaneAudioProcessorEditor::fakeScreenArea;

juce::Rectangle<int> QuorvaneAudioProcessorEditor::screenArea() const
{
    if (fakeScreenArea.has_value())
        return *fakeScreenArea;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // Before the editor has a window there is no position to look up, so the primary display is
    // used. With no display at all the area is 65536 square, which in effect leaves maxWidth as
    // the limit.
    const auto* display = getPeer() != nullptr ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1 << 16, 1 << 16);
}

int QuorvaneAudioProcessorEditor::largestFittingWidth() const
{
    constexpr int titleAndBorder = 48, sideBorders = 16;
    const auto area = screenArea();
    // The height is turned into the width it allows: on a 1920 x 1080 area, (1080 - 48) * 1000 /
    // 640 gives 1612, less than the 1904 the width allows, so 1612 is the limit before clamping.
    // On a very small screen minWidth wins even though it does not fit.
    const int byHeight = (area.getHeight() - titleAndBorder) * canvasWidth / canvasHeight;
    return juce::jlimit (minWidth, maxWidth, std::min (area.getWidth() - sideBorders, byHeight));
}

int QuorvaneAudioProcessorEditor::largestFittingMenuWidth() const
{
    // Falls back to the first size if none fits. best keeps the last match, so sizePercents has to
    // be in ascending order for it to be the largest.
    int best = sizePercents[0];
    for (const int percent : sizePercents)
        if (canvasWidth * percent / 100 <= largestFittingWidth())
            best = percent;
    return canvasWidth * best / 100;
}

int QuorvaneAudioProcessorEditor::ScreenFitConstrainer::widestFromHere() const
{
    // Room for the right and bottom edges of a window frame around the editor.
    constexpr int frameEdge = 8;
    // Unlike largestFittingWidth, this measures from the editor's present top-left corner, which
    // stays in place while the lower right corner is dragged. At (400, 200) on a 1920 x 1080 area
    // the width allows 1920 - 400 - 8 = 1512 and the height (1080 - 200 - 8) * 1000 / 640 = 1362,
    // so 1362 is the widest before clamping.
    const auto area = editor.screenArea();
    const auto topLeft = editor.getScreenPosition();
    const int byWidth = area.getRight() - std::max (topLeft.x, area.getX()) - frameEdge;
    const int byHeight = (area.getBottom() - std::max (topLeft.y, area.getY()) - frameEdge) * canvasWidth / canvasHeight;
    return juce::jlimit (minWidth, editor.largestFittingWidth(), std::min (byWidth, byHeight));
}

void QuorvaneAudioProcessorEditor::ScreenFitConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                                                      const juce::Rectangle<int>& limits, bool top, bool left,
                                                                      bool bottom, bool right)
{
    // Worked out on each call, because the window may have been moved since the last. The base
    // class then applies the maximum together with the minimum and the fixed aspect ratio.
    const int widest = widestFromHere();
    setMaximumSize (widest, widest * canvasHeight / canvasWidth);
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);
}

int QuorvaneAudioProcessorEditor::defaultUiWidth() const
{
    // Opens at no more than 55 % of the screen's height: at 1080 that is 594, so a 90 % size (576
    // tall) would pass and 100 % (640) would not. The first size is the fallback, and here too the
    // last match wins, so the sizes have to ascend.
    const int tallest = screenArea().getHeight() * 55 / 100;
    int best = sizePercents[0];
    for (const int percent : sizePercents)
        if (canvasHeight * percent / 100 <= tallest && canvasWidth * percent / 100 <= largestFittingWidth())
            best = percent;
    return canvasWidth * best / 100;
}

void QuorvaneAudioProcessorEditor::fitToScreen()
{
    const int widest = largestFittingWidth();
    screenFit.setSizeLimits (minWidth, minWidth * canvasHeight / canvasWidth, widest, widest * canvasHeight / canvasWidth);
    // The Standalone's own window is moved back onto the screen; a host's window is the host's.
    if (auto* window = dynamic_cast<juce::TopLevelWindow*> (getTopLevelComponent()); window != nullptr && window->isOnDesktop())
        window->setBounds (window->getBounds().constrainedWithin (screenArea()));
}

void QuorvaneAudioProcessorEditor::setupKnob (GlassKnob& knob, juce::Slider::TextEntryBoxPosition position, int boxWidth,
                                              int boxHeight, float fontHeight)
{
    glass::style::valueFont.set (knob, (double) fontHeight);
    knob.setRotaryParameters (rotaryStart, rotaryEnd, true);
    content.addAndMakeVisible (knob);
    knob.setTextBoxStyle (position, false, boxWidth, boxHeight);
}

void QuorvaneAudioProcessorEditor::onSoftModeChanged()
{
    // The attachment changes the toggle with a notification, so automation and presets get here as
    // well as clicks. The knee parameter keeps its value; just its control is dimmed and disabled.
    const bool soft = softToggle.getToggleState();
    kneeKnob.setEnabled (! soft);
    kneeKnob.setAlpha (soft ? 0.35f : 1.0f);
}

void QuorvaneAudioProcessorEditor::syncKeys()
{
    // The boxes are the source and the keys just show them. No notification is sent, because a
    // notified key runs its onClick, which would write to the box again.
    for (int i = 0; i < (int) curveKeys.size(); ++i)
        curveKeys[(size_t) i].setToggleState (curveBox.getSelectedItemIndex() == i, juce::dontSendNotification);
    for (int i = 0; i < (int) osKeys.size(); ++i)
        osKeys[(size_t) i].setToggleState (osBox.getSelectedItemIndex() == i, juce::dontSendNotification);
    // No selection is index -1, which is shown as live, like index 0.
    const auto render = juce::jmax (0, renderBox.getSelectedItemIndex());
    renderKey.setButtonText ("RENDER " + (render == 0 ? juce::String ("LIVE") : renderBox.getItemText (render)));
    renderKey.setToggleState (render > 0, juce::dontSendNotification);
}

void QuorvaneAudioProcessorEditor::showRenderMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("While rendering offline");
    // Ids are i + 1, the ones renderBox uses, and leave 0 for a menu closed without a choice.
    for (int i = 0; i < renderBox.getNumItems(); ++i)
        menu.addItem (i + 1, renderBox.getItemText (i), true, renderBox.getSelectedItemIndex() == i);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (renderKey),
                        juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<QuorvaneAudioProcessorEditor> (this)] (int id)
                                                             {
                                                                 // The menu can outlive the editor, so the
                                                                 // SafePointer is checked before the box is touched.
                                                                 if (safe != nullptr && id > 0)
                                                                     safe->renderBox.setSelectedId (id, juce::sendNotificationSync);
                                                             }));
}

//==============================================================================
void QuorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The canvas paints its opaque background over the window: only pixels it covers in part
    // (its edges at a fractional scale) need the chassis under them. Filling the whole window
    // under every repaint cost a twentieth of the frame while playing.
    if (content.background.isValid())
    {
        const auto covered = content.getBounds().toFloat().transformedBy (content.getTransform());
        // Rounded inwards, so only wholly covered pixels are left out: a right edge at 1033.4
        // becomes 1033, and the column it crosses is still filled below.
        g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (covered.getX()), (int) std::ceil (covered.getY()),
                                                                      (int) std::floor (covered.getRight()),
                                                                      (int) std::floor (covered.getBottom())));
    }
    g.fillAll (glass::chassis);
}

void QuorvaneAudioProcessorEditor::resized()
{
    // The canvas keeps its own 1000 x 640 units and one transform does the scaling: a width of
    // 1250 gives 1.25.
    const float scale = (float) getWidth() / (float) canvasWidth;
    content.setBounds (0, 0, canvasWidth, canvasHeight);
    content.setTransform (juce::AffineTransform::scale (scale));
    lookAndFeel.tooltipScale = scale; // the tooltip window lives outside the scaled canvas
    refreshSizeKey();

    // A mouse button held down is taken as the sign of a drag by the user. A size set without one
    // is not stored here; setSizePercent stores its own.
    if (constructed && juce::ModifierKeys::currentModifiers.testFlags (juce::ModifierKeys::allMouseButtonModifiers))
        processorRef.getValueTreeState().state.setProperty ("uiSize", getWidth(), nullptr);
}

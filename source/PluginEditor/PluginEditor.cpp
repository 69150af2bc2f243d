// The editor built from its parts, its keyboard shortcuts and focus order, and its window size.
#include "PluginEditor/PluginEditor.h"
#include "ParameterModel/ValueText.h"

namespace editor
{
namespace
{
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

//==============================================================================
views::LiveSources QuorvaneAudioProcessorEditor::liveSourcesOf (quorvane::QuorvaneAudioProcessor& p)
{
    return { p.getPeakFeed(), p.getEngine().getLoudnessFeed(), p.getParameterReader(),
             { p.parameter (quorvane::Param::threshold), p.parameter (quorvane::Param::ceiling) },
             [&p] { return p.getEngine().getMatchGainDb(); } };
}

QuorvaneAudioProcessorEditor::QuorvaneAudioProcessorEditor (quorvane::QuorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      views (liveSourcesOf (p)),
      veil (&p.getParameterReader().value (quorvane::Param::bypass))
{
    showAlert = [] (const juce::String& title, const juce::String& message)
    { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message); };
    askToConfirm = [] (const juce::String& title, const juce::String& message, const juce::String& action, std::function<void()> onConfirm)
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, action, "CANCEL", nullptr,
                                            juce::ModalCallbackFunction::create ([onConfirm] (int result)
                                                                                 {
                                                                                     if (result != 0)
                                                                                         onConfirm();
                                                                                 }));
    };
    showFolderPath = [] (const juce::File& folder) { showCopyablePath (folder); };
    setLookAndFeel (&lookAndFeel);
    content.setLookAndFeel (&lookAndFeel);

    // The parameters' controls and the header's keys are on the canvas already; the rest
    // goes over them.
    content.addAndMakeVisible (latencyReadout);
    refreshLatency();
    views.scope.setTooltip ("Drag the THR line or its tag to set the threshold and the CEIL line or its tag to set the ceiling "
                            "(Shift = fine); double-click a line to reset it");
    for (auto* view : views.all())
        content.addAndMakeVisible (view);

    // The soft-mode handler goes after its own attachment, then runs once.
    controls.button (quorvane::Param::softMode).onClick = [this] { onSoftModeChanged(); };
    onSoftModeChanged();

    startKeyAnimation();
    placeControls();
    setupVeil();
    // The live views copy their own piece of the background, so that their frames skip the canvas.
    content.onBackground = [this] (const juce::Image& image, float scale) { views.useBackdrop (image, scale, content); };
    setupWindow();
    setupKeyboardAndAccessibility();
    constructed = true;
}

// Every key and switch eases its press and light on the frame clock, which starts here.
void QuorvaneAudioProcessorEditor::startKeyAnimation()
{
    for (auto* b : controls.buttons())
        clock.animate (*b);
    for (auto* b : header.keys())
        clock.animate (*b);
    clock.onFrame = [this] { frameUpkeep(); };
    clock.start();
    content.addMouseListener (this, true);
}

void QuorvaneAudioProcessorEditor::mouseEnter (const juce::MouseEvent&)
{
    clock.wakeUp();
    if (! tooltipWindow.has_value())
        tooltipWindow.emplace (this, 600);
}

void QuorvaneAudioProcessorEditor::frameUpkeep()
{
    if (tooltipWindow.has_value() && ! tooltipWindow->isVisible() && ! content.isMouseOverOrDragging (true))
        tooltipWindow.reset();
    // The mark follows the settings however they change (a knob, automation, a restore).
    header.refreshIfMarkChanged();
    // The processor reports a new latency from its own timer; the figure follows it.
    refreshLatency();
}

void QuorvaneAudioProcessorEditor::refreshLatency()
{
    latencyReadout.show (processorRef.getLatencySamples(), processorRef.getSampleRate());
}

void QuorvaneAudioProcessorEditor::placeControls()
{
    namespace L = layout;
    views.curve.setBounds (L::curveView.toInt());
    views.scope.setBounds (L::scope.toInt());
    views.reduction.setBounds (L::reductionColumn.toInt());
    views.meters.setBounds (L::meterBar.toInt());
    latencyReadout.setBounds (L::latencyReadout.toInt());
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

void QuorvaneAudioProcessorEditor::setupKeyboardAndAccessibility()
{
    // The controls and the header's keys were named for screen readers as they were built.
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

void QuorvaneAudioProcessorEditor::mouseDown (const juce::MouseEvent&)
{
    clock.wakeUp();
    focusKeyPressed = false;
    if (content.ringShown)
    {
        content.ringShown = false;
        content.repaint();
    }
}

// As a reader scans the panels: the header, then the controls in their rows' rank.
void QuorvaneAudioProcessorEditor::setupFocusOrder()
{
    auto& order = content.focusOrder;
    order.clear();
    for (auto* key : header.keys())
        order.push_back (key);
    for (auto* c : controls.focusOrder())
        order.push_back (c);
    content.modalPrompt = &header.namePrompt;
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
    if (header.namePrompt.isVisible())
        return false;
    const auto mods = key.getModifiers();
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    if (code == 'z' && ! mods.isShiftDown())
    {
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
    if (keyWindow != nullptr && keyWindow != this)
        keyWindow->removeKeyListener (this);
    header.namePrompt.close();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    content.removeMouseListener (this);
    clock.stop();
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

void QuorvaneAudioProcessorEditor::onSoftModeChanged()
{
    const bool soft = controls.button (quorvane::Param::softMode).getToggleState();
    auto& knee = controls.knob (quorvane::Param::knee);
    knee.setEnabled (! soft);
    knee.setAlpha (soft ? 0.35f : 1.0f);
}

juce::PopupMenu QuorvaneAudioProcessorEditor::sizeMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("SIZE");
    const int current = juce::roundToInt ((float) getWidth() / (float) canvasWidth * 100.0f);
    // Only the sizes that fit the screen the window is on.
    for (const int percent : sizePercents)
        if (percent == sizePercents[0] || canvasWidth * percent / 100 <= largestFittingWidth())
            menu.addItem (juce::String (percent) + " %", true, percent == current, [this, percent] { setSizePercent (percent); });
    return menu;
}

void QuorvaneAudioProcessorEditor::setSizePercent (int percent)
{
    fitToScreen();
    const int width = juce::jlimit (minWidth, largestFittingWidth(), canvasWidth * percent / 100);
    setSize (width, width * canvasHeight / canvasWidth);
    fitToScreen();
    // Remembered as a drag is: with the settings, for the next time the editor opens.
    processorRef.getValueTreeState().state.setProperty ("uiSize", width, nullptr);
}

void QuorvaneAudioProcessorEditor::refreshSizeKey()
{
    header.showSize (juce::roundToInt ((float) getWidth() / (float) canvasWidth * 100.0f));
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
    const float scale = (float) getWidth() / (float) canvasWidth;
    content.setBounds (0, 0, canvasWidth, canvasHeight);
    content.setTransform (juce::AffineTransform::scale (scale));
    lookAndFeel.tooltipScale = scale; // the tooltip window lives outside the scaled canvas
    refreshSizeKey();

    if (constructed && juce::ModifierKeys::currentModifiers.testFlags (juce::ModifierKeys::allMouseButtonModifiers))
        processorRef.getValueTreeState().state.setProperty ("uiSize", getWidth(), nullptr);
}
} // namespace editor

// The canvas's painting: the cached background (panels, logo, captions) and the bypass veil.
#include "PluginEditor/EditorCanvas.h"
#include "GlassLook/GlassLookAndFeel.h"
#include "PluginEditor/ControlTable.h"
#include "PluginEditor/EditorLayout.h"

namespace editor
{
EditorCanvas::EditorCanvas()
{
    // JUCE looks for the keyboard focus container around a control when Tab moves, so the canvas
    // has to be one for focusOrder to be the whole Tab cycle.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

namespace
{
// Walks a fixed list of controls; what is hidden or disabled is passed over.
class ListTraverser : public juce::ComponentTraverser
{
public:
    // Takes its own copy of the order but not the components: the pointers must stay valid for as
    // long as the traverser is used.
    explicit ListTraverser (std::vector<juce::Component*> order) : controls (std::move (order)) {}

    juce::Component* getDefaultComponent (juce::Component*) override { return step (nullptr, 1); }
    juce::Component* getNextComponent (juce::Component* current) override { return step (current, 1); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, -1); }
    // The parent argument is ignored, as the list alone decides. It is filtered again on each
    // call, so a control hidden or disabled since the last Tab drops out at once.
    std::vector<juce::Component*> getAllComponents (juce::Component*) override
    {
        std::vector<juce::Component*> reachable;
        for (auto* c : controls)
            if (takesFocus (*c))
                reachable.push_back (c);
        return reachable;
    }

private:
    // isVisible reads the control's own flag, while isEnabled also asks its parents.
    static bool takesFocus (juce::Component& c) { return c.isVisible() && c.isEnabled() && c.getWantsKeyboardFocus(); }

    // Moves one place within the reachable controls. With a, b, c listed and b hidden, the
    // reachable list is a, c: forward from a gives index 1, which is c, and backward from c gives
    // a.
    juce::Component* step (juce::Component* current, int direction)
    {
        const auto all = getAllComponents (nullptr);
        if (all.empty())
            return nullptr;
        // A null current (from getDefaultComponent) or one not reachable, such as a control just
        // disabled, is not found: forward then enters at the first control, backward at the last.
        const auto found = std::find (all.begin(), all.end(), current);
        if (found == all.end())
            return direction > 0 ? all.front() : all.back();
        const auto index = (int) (found - all.begin()) + direction;
        // Past either end the answer is null; there is no wrapping here.
        return index >= 0 && index < (int) all.size() ? all[(size_t) index] : nullptr;
    }

    std::vector<juce::Component*> controls;
};
} // namespace

// Each call copies focusOrder as it stands, so a later change to it shows in the next traverser,
// not in one already handed out.
std::unique_ptr<juce::ComponentTraverser> EditorCanvas::createKeyboardFocusTraverser()
{
    return std::make_unique<ListTraverser> (focusOrder);
}

void EditorCanvas::paintOverChildren (juce::Graphics& g)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Keyboard focus is shared by the whole process, so the focused component may belong to
    // another window; isParentOf accepts only descendants of this canvas, at any depth.
    if (! ringShown || focused == nullptr || focused == this || ! isParentOf (focused) || ! focused->isShowing())
        return;
    // isParentOf is false for the prompt itself, so a prompt that holds the focus as a whole gets
    // no ring either, only the controls inside it.
    if (modalPrompt != nullptr && modalPrompt->isVisible() && ! modalPrompt->isParentOf (focused))
        return;
    // A value being typed shows its own field; the ring belongs to the control itself.
    if (dynamic_cast<juce::TextEditor*> (focused) != nullptr)
        return;
    // getLocalArea also converts from nested children. The rectangle reaches 2 units beyond the
    // control, so repainting only the control's own bounds does not refresh the whole ring.
    glass::drawFocusRing (g, getLocalArea (focused, focused->getLocalBounds()).toFloat().expanded (2.0f));
}

void EditorCanvas::paint (juce::Graphics& g)
{
    // The tolerance is relative: an image made at 2.0 still serves at 2.005 but not at 2.02.
    // backgroundScale starts at 0, so the first paint always renders.
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (std::abs (s - backgroundScale) > 0.005f * s)
        renderBackground (s);

    // The image is in physical pixels, so the inverse scale brings it back to canvas units: one
    // made at 1.5 is drawn at 2/3, which the context's own 1.5 turns into one image pixel per
    // screen pixel.
    if (background.isValid())
        g.drawImageTransformed (background, juce::AffineTransform::scale (1.0f / backgroundScale), false);
}

void EditorCanvas::renderBackground (float scale)
{
    // Opaque, so copying it under a repainted area is a plain copy, not a blend.
    juce::Image image (juce::Image::RGB, juce::roundToInt ((float) layout::canvasWidth * scale),
                        juce::roundToInt ((float) layout::canvasHeight * scale), true);
    {
        juce::Graphics g (image);
        // From here on everything is drawn in canvas units, whatever the pixel scale.
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillAll (glass::chassis);

        namespace L = layout;
        for (const auto& bar : { L::headerBar, L::meterBar })
        {
            // Only y, w and h of a bar are used; both start at x = 0.
            const float top = (float) bar.y, height = (float) bar.h;
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff1c1e23), top, juce::Colour (0xff131418), top + height));
            g.fillRect (0.0f, top, (float) bar.w, height);
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            g.fillRect (0.0f, top, (float) bar.w, 1.0f);
        }

        glass::drawModulePanel (g, L::screenPanel.toFloat());
        for (const auto& panel : L::modulePanels)
            glass::drawModulePanel (g, panel.toFloat());

        glass::drawScreenWell (g, L::screenWell.toFloat());
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        // Only x follows the layout. The line runs from y 77 to 277 by its own numbers, so a
        // change to the screen's height has to be carried over here.
        g.fillRect ((float) L::scope.x, 77.0f, 1.0f, 200.0f);

        // A dark line with a light one directly below or to the right of it reads as a groove cut
        // into the panel.
        auto engrave = [&g] (juce::Rectangle<float> dark, juce::Rectangle<float> light)
        {
            g.setColour (juce::Colours::black.withAlpha (0.09f));
            g.fillRect (dark);
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            g.fillRect (light);
        };
        for (const auto& panel : L::modulePanels)
        {
            const float x = (float) (panel.x + L::panelInset), w = (float) (panel.w - 2 * L::panelInset);
            engrave ({ x, (float) L::ruleY, w, 1.0f }, { x, (float) L::ruleY + 1.0f, w, 1.0f });
        }
        engrave ({ 404.0f, 352.0f, 1.0f, 232.0f }, { 405.0f, 352.0f, 1.0f, 232.0f });
        // The logo, title and captions never change: drawn once here, not with every frame
        // of the meters beside them.
        paintOverlay (g);
    }
    // juce::Image shares its pixels between copies. As each render fills a new image, a view still
    // holding the previous one keeps it unchanged. Both members are set before the callback, which
    // runs inside paint.
    background = image;
    backgroundScale = scale;
    if (onBackground)
        onBackground (background, scale);
}

void EditorCanvas::paintOverlay (juce::Graphics& g)
{
    // Logo: a sine clipped flat at both peaks, under a dashed ceiling mark.
    juce::Path wave;
    wave.startNewSubPath (16.0f, 24.0f);
    for (int i = 1; i <= 32; ++i)
    {
        // 32 steps make one full turn across 20 units. The limits belong together: 9 x 0.75 =
        // 6.75, hence 24 - 6.75 = 17.25 and 24 + 6.75 = 30.75. At i = 8, t is 0.25 and u is 1.2,
        // so y is held at 17.25.
        const float t = (float) i * 0.03125f;
        const float u = 1.2f * std::sin (6.2831855f * t);
        const float y = u > 0.75f ? 17.25f : (u < -0.75f ? 30.75f : 24.0f - 9.0f * u);
        wave.lineTo (16.0f + 20.0f * t, y);
    }
    glass::strokeGlow (g, wave, glass::accent, 2.0f);

    const float dashes[] = { 2.0f, 2.0f };
    g.setColour (glass::accentLight.withAlpha (0.6f));
    g.drawDashedLine ({ 14.0f, 17.0f, 38.0f, 17.0f }, dashes, 2, 1.0f);

    // Title and version
    juce::SharedResourcePointer<glass::Brand> brand;
    const auto titleFont = glass::fontWithTypeface (brand->unboundedBold, 15.0f);
    // Both halves are measured so that the second starts where the first ends and the version
    // follows both, whatever widths the typeface gives.
    const float wQ = glass::stringBounds (titleFont, "QUOR").getWidth();
    const float wV = glass::stringBounds (titleFont, "VANE").getWidth();
    g.setFont (titleFont);
    g.setColour (glass::text);
    g.drawText ("QUOR", juce::Rectangle<float> (46.0f, 10.0f, wQ + 2.0f, 28.0f), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (0xffb3aaff));
    g.drawText ("VANE", juce::Rectangle<float> (46.0f + wQ, 10.0f, wV + 2.0f, 28.0f), juce::Justification::centredLeft, false);
    g.setColour (glass::textFaint);
    g.setFont (glass::makeFont (12.0f, true)); // 9.6 px at the smallest size
    // The version is joined to "v" by the compiler, so the macro must expand to a string literal.
    g.drawText ("v" QUORVANE_VERSION, juce::Rectangle<float> (46.0f + wQ + wV + 8.0f, 17.0f, 48.0f, 16.0f), juce::Justification::centredLeft, false);

    // Module captions, then the knobs' own
    auto engraveCaption = [&g] (const layout::Caption& caption)
    {
        g.setColour (caption.faint ? glass::panelFaint : glass::panelDim);
        g.setFont (glass::makeFont (caption.height, true).withExtraKerningFactor (0.12f));
        g.drawText (caption.text, caption.area.toInt(),
                    caption.centred ? juce::Justification::centred : juce::Justification::centredLeft, false);
    };
    for (const auto& caption : layout::captions)
        engraveCaption (caption);
    // A new row's label in the control table is engraved without a change here; a row with no
    // caption text, like Drive's, is passed over.
    for (const auto& control : control_table::controls)
        if (control.label.text != nullptr)
            engraveCaption (control.label);
}

//==============================================================================
BypassVeil::BypassVeil (const std::atomic<float>* value)
    : bypassValue (value), level (value != nullptr && value->load() > 0.5f ? 1.0f : 0.0f)
{
    setInterceptsMouseClicks (false, false);
    // useSharedTimer stops this timer; timerCallback must then be called from elsewhere or the
    // fade stands still. The fade moves a fixed share per call, so the call rate sets its speed.
    startTimerHz (60);
}

BypassVeil::~BypassVeil()
{
    // The Timer base is destroyed only after this class's members, so the timer is stopped while
    // they still exist.
    stopTimer();
}

void BypassVeil::timerCallback()
{
    // The value is read atomically, as another thread may be writing it. A null pointer or a NaN
    // counts as not bypassed.
    const float target = bypassValue != nullptr && bypassValue->load() > 0.5f ? 1.0f : 0.0f;
    if (level == target)
        return;

    // Each tick covers a fifth of what is left: 0, 0.2, 0.36, 0.488. Alone that would only creep
    // towards the target; the snap below 0.01, after 21 ticks of a full fade, lets the equality
    // test above end the work.
    level += (target - level) * 0.2f;
    if (std::abs (target - level) < 0.01f)
        level = target;
    if (onLevel)
        onLevel (level);
}

namespace
{
// The baseline lies at y = 0 and the outline may not start at x = 0, so callers must allow for the
// bounds' own offset.
juce::Path textPath (const juce::String& text, float height)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (glass::makeFont (height, false), text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}
} // namespace

void BypassVeil::paint (juce::Graphics& g)
{
    if (level <= 0.0f)
        return;

    const auto b = getLocalBounds().toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    // The top strip of topInset stays undimmed; a veil shorter than that gets height 0, not a
    // negative one.
    const float dimmedHeight = std::max (0.0f, h - topInset);
    // The title sits over the display panel, off the controls.
    const juce::Point<float> c (panelArea.getCentreX(), panelArea.getCentreY() - 16.0f);
    const juce::Colour A (0xff6a4cf0);

    g.setColour (juce::Colours::black.withAlpha (level * 0.74f));
    g.fillRect (x, y + topInset, w, dimmedHeight);

    g.setColour (glass::ink.withAlpha (level * 0.45f));
    g.fillRoundedRectangle (panelArea, 7.0f);

    {
        juce::Graphics::ScopedSaveState state (g);
        // Squashes the circle about c to 640 by 268.8 units. The gradient is squashed with it, so
        // it still reaches zero at the rim.
        g.addTransform (juce::AffineTransform::scale (1.0f, 0.42f, c.x, c.y));
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (level * 0.6f), c, juce::Colours::black.withAlpha (0.0f),
                                                 { c.x + 320.0f, c.y }, true));
        g.fillEllipse (c.x - 320.0f, c.y - 320.0f, 640.0f, 640.0f);
    }

    juce::GlyphArrangement titleGlyphs;
    titleGlyphs.addLineOfText (glass::makeFont (46.0f, true).withExtraKerningFactor (0.32f), "BYPASS", 0.0f, 0.0f);
    juce::Path title;
    titleGlyphs.createPath (title);
    const auto b1 = title.getBounds();

    const juce::String subtitleText ("Signal passes through unprocessed");
    // Measured once at 17, then scaled to the title's width: 200 wide under a title of 300 gives a
    // height of 25.5. No outline at all keeps 17 and avoids dividing by zero.
    const float measured = textPath (subtitleText, 17.0f).getBounds().getWidth();
    const auto subtitle = textPath (subtitleText, measured > 0.0f ? 17.0f * b1.getWidth() / measured : 17.0f);
    const auto b2 = subtitle.getBounds();

    g.setColour (A.brighter (0.15f).withAlpha (level));
    // Subtracting the bounds' left edge as well as half the width centres the visible outline on
    // c.x.
    g.fillPath (title, juce::AffineTransform::translation (c.x - (b1.getWidth() * 0.5f + b1.getX()), c.y + 2.0f));
    g.setColour (glass::text.withAlpha (level * 0.85f));
    g.fillPath (subtitle, juce::AffineTransform::translation (c.x - (b2.getWidth() * 0.5f + b2.getX()), c.y + 2.0f + 34.0f));

    auto edgeGlow = [&] (juce::Rectangle<float> area, juce::Point<float> from, juce::Point<float> to)
    {
        // The added stops make the glow fall faster than a straight fade: 15.4 units in, at 0.35,
        // it is down to 0.3 of its strength instead of 0.65.
        juce::ColourGradient glow (A.withMultipliedAlpha (level), from, A.withAlpha (0.0f), to, false);
        glow.addColour (0.12, A.withAlpha (level * 0.7f));
        glow.addColour (0.35, A.withAlpha (level * 0.3f));
        glow.addColour (0.65, A.withAlpha (level * 0.08f));
        g.setGradientFill (glow);
        g.fillRect (area);
    };
    edgeGlow ({ 0.0f, 0.0f, w, 44.0f }, { 0.0f, 0.0f }, { 0.0f, 44.0f });
    edgeGlow ({ 0.0f, h - 44.0f, w, 44.0f }, { 0.0f, h }, { 0.0f, h - 44.0f });
    edgeGlow ({ 0.0f, 0.0f, 44.0f, h }, { 0.0f, 0.0f }, { 44.0f, 0.0f });
    edgeGlow ({ w - 44.0f, 0.0f, 44.0f, h }, { w, 0.0f }, { w - 44.0f, 0.0f });
}
} // namespace editor

// quorvane-gallery OUTDIR: offscreen PNG sheets of every control family and view, at 1x
// and 2x, so the product can be looked at without a host or a display.
#include "GlassLook/GlassLookAndFeel.h"
#include "PluginEditor/PluginEditor.h"
#include "Views/CurveView.h"
#include "Views/MeterView.h"
#include "Views/ScopeView.h"
#include "common/SyntheticMouse.h"
#include "common/TestSignals.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace
{
// A component that paints with a function.
struct Painter : juce::Component
{
    // The function is moved into the member because each caller hands over a temporary lambda;
    // whatever that lambda captures by reference has to outlive the painter.
    explicit Painter (std::function<void (juce::Graphics&, juce::Rectangle<float>)> f) : paintFunction (std::move (f)) {}
    // Passes local bounds as floats, so the rectangle starts at 0, 0 whatever cell the painter
    // sits in, and the lambdas place everything relative to it.
    void paint (juce::Graphics& g) override { paintFunction (g, getLocalBounds().toFloat()); }
    std::function<void (juce::Graphics&, juce::Rectangle<float>)> paintFunction;
};

// A sheet: a background, captioned cells, and owned child components.
struct Sheet : juce::Component
{
    Sheet (int w, int h, bool lightPanel) : light (lightPanel) { setSize (w, h); }

    // The body runs before `owned` is destroyed, so the children still exist here. JUCE expects no
    // component to refer to a look-and-feel when that is destroyed, and some children were given
    // one of their own, so each is cleared as well as the sheet.
    ~Sheet() override
    {
        for (auto& c : owned)
            c->setLookAndFeel (nullptr);
        setLookAndFeel (nullptr);
    }

    // Takes ownership of the component and returns it under its own type, so a caller can still
    // disable it or change its look. The reference stays valid as more cells are added: a growing
    // vector moves the pointers, not the components.
    template <typename C>
    C& add (std::unique_ptr<C> c, juce::Rectangle<int> area, const juce::String& caption)
    {
        // Taken before the move into `owned` below, after which `c` is null.
        auto& ref = *c;
        c->setBounds (area);
        addAndMakeVisible (*c);
        captions.push_back ({ caption, area });
        owned.push_back (std::move (c));
        return ref;
    }

    // Runs before the children paint, so a caption that reaches into another cell is covered by
    // that cell's component.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (glass::chassis);
        if (light)
            glass::drawModulePanel (g, getLocalBounds().toFloat().reduced (8.0f));
        g.setFont (glass::makeFont (11.0f, false));
        g.setColour (light ? glass::panelFaint : glass::textFaint);
        // A caption starts 2 pixels under its cell and is 20 pixels wider, so long texts fit. A
        // cell at 24, 24 of 120 by 120 gets its caption at x 14, y 146, 140 wide and 14 high; rows
        // need at least 16 pixels between them.
        for (const auto& [text, area] : captions)
            g.drawText (text, area.getX() - 10, area.getBottom() + 2, area.getWidth() + 20, 14, juce::Justification::centredTop);
    }

    // Chooses both the module panel behind the cells and the caption colour that goes with it.
    bool light;
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> captions;
    // Destroyed before the Component base, so each child can still detach itself from a living
    // parent.
    std::vector<std::unique_ptr<juce::Component>> owned;
};

// Every failed write is remembered, so the gallery cannot report success with sheets missing.
bool everyImageWritten = true;

// Writes one image and reports failure through `everyImageWritten` instead of stopping, so the
// other sheets are still made.
void writePng (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream on an existing file appends to it, so without this a second run would put
    // the new PNG behind the old bytes.
    file.deleteFile();
    bool ok = false;
    {
        // The inner scope closes the file before the result is reported.
        juce::FileOutputStream out (file);
        // The short circuit keeps the encoder away from a stream that did not open.
        ok = out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
        // The stream buffers its writes, so an error such as a full disk may show up at the flush;
        // the status is therefore read after it.
        out.flush();
        ok = ok && out.getStatus().wasOk();
    }
    if (! ok)
    {
        std::fprintf (stderr, "quorvane-gallery: cannot write %s\n", file.getFullPathName().toRawUTF8());
        everyImageWritten = false;
    }
}

// Paints the component into images, which needs no window. The scale multiplies the pixels and
// leaves the layout alone: a 760 by 330 sheet gives one PNG of that size and one of 1520 by 660.
// The printed line names both files in one brace pattern, whether or not the writes succeeded.
void writeSheet (juce::Component& sheet, const juce::File& dir, const juce::String& name)
{
    for (int scale : { 1, 2 })
        writePng (sheet.createComponentSnapshot (sheet.getLocalBounds(), true, (float) scale),
                  dir.getChildFile (name + "@" + juce::String (scale) + "x.png"));
    std::printf ("%s\n", dir.getChildFile (name + "@{1,2}x.png").getFullPathName().toRawUTF8());
}

// Builds a knob already in its final state. All callers leave the range at 0 to 1, so there the
// value is also the proportion of the travel.
std::unique_ptr<glass::GlassKnob> knob (double value, int ticks, bool bipolar, float hover, double min = 0.0, double max = 1.0)
{
    auto k = std::make_unique<glass::GlassKnob>();
    // The range comes before the value because setValue constrains the value to the range in force
    // at that moment.
    k->setRange (min, max, 0.01);
    k->setValue (value, juce::dontSendNotification);
    // JUCE measures these angles clockwise from twelve o'clock: 225 degrees is the lower left and
    // 495 degrees the lower right, a sweep of 270 degrees. The middle, 360 degrees, points
    // straight up, which is where the bipolar centre cell at 0.5 stands. The last argument stops a
    // drag at the ends.
    k->setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    glass::style::ticks.set (*k, ticks);
    glass::style::bipolar.set (*k, bipolar);
    glass::style::valueFont.set (*k, 14.0);
    k->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
    k->setTextValueSuffix (" dB");
    // No message loop runs between here and the sheet's snapshot, so no timer could move the knob
    // to its value or fade the hover in; both are set directly.
    k->displayPos = (float) k->valueToProportionOfLength (value);
    k->hoverAmount = hover;
    return k;
}

// Builds a key whose `on` and `press` amounts can be pinned at values between 0 and 1, to show
// moments in the middle of an animation.
std::unique_ptr<juce::TextButton> key (const juce::String& text, juce::var on, juce::var press, bool toggled,
                                       const juce::String& tag = {}, bool centred = false)
{
    auto b = std::make_unique<juce::TextButton> (text);
    b->setClickingTogglesState (true);
    b->setToggleState (toggled, juce::dontSendNotification);
    // A void var leaves the property absent, which differs from storing zero: the "A > B" header
    // key passes a press of 0.0 and does get the property, while `none` sets nothing.
    if (! on.isVoid())
        b->getProperties().set (glass::style::on.id, on);
    if (! press.isVoid())
        b->getProperties().set (glass::style::press.id, press);
    if (tag.isNotEmpty())
        glass::style::tag.set (*b, tag);
    if (centred)
        glass::style::centred.set (*b, true);
    return b;
}

// Lays the table out in five columns, then adds two knobs by hand that use the second
// look-and-feel.
void knobSheets (const juce::File& dir, glass::GlassLookAndFeel& live, glass::GlassLookAndFeel& bypassed)
{
    Sheet sheet (760, 330, true);
    sheet.setLookAndFeel (&live);
    const struct
    {
        double value;
        int ticks;
        bool bipolar;
        float hover;
        const char* caption;
    } cells[] = {
        { 0.0, 0, false, 0, "min, no ticks" }, { 0.3, 11, false, 0, "0.3, 11 ticks" }, { 0.75, 25, false, 0, "0.75, 25 ticks" },
        { 1.0, 25, false, 0, "max, 25 ticks" }, { 0.5, 25, true, 0, "bipolar centre" }, { 0.2, 25, true, 0, "bipolar 0.2" },
        { 0.6, 11, false, 1, "hovered" },
    };
    int i = 0;
    for (const auto& c : cells)
    {
        // Columns are 146 pixels apart and rows 150. The seventh cell has i = 6, so column 1, row
        // 1, and lands at 170, 174.
        const int col = i % 5, row = i / 5;
        sheet.add (knob (c.value, c.ticks, c.bipolar, c.hover), { 24 + col * 146, 24 + row * 150, 120, 120 }, c.caption);
        ++i;
    }
    // These two stand in columns 2 and 3 of the second row, right behind the seven table cells. An
    // eighth entry in the table would land on this place, so move them if the table grows.
    auto& dim = sheet.add (knob (0.6, 25, false, 1), { 24 + 2 * 146, 174, 120, 120 }, "liveAmount 0, hovered");
    // A look-and-feel set on the child takes precedence over the one it would inherit from the
    // sheet.
    dim.setLookAndFeel (&bypassed);
    auto& dim2 = sheet.add (knob (0.4, 11, true, 0), { 24 + 3 * 146, 174, 120, 120 }, "liveAmount 0, bipolar");
    dim2.setLookAndFeel (&bypassed);
    writeSheet (sheet, dir, "knobs");
}

// Puts released, pressed, lit and half-way keys side by side; the fractional amounts are moments a
// live key would pass through too quickly to inspect.
void keySheets (const juce::File& dir, glass::GlassLookAndFeel& live)
{
    Sheet sheet (700, 250, true);
    sheet.setLookAndFeel (&live);
    // A default-constructed var is void, which `key` takes as "leave this property unset".
    juce::var none;
    const int w = 150, h = 34;
    sheet.add (key ("Velour", none, none, false, "soft"), { 24, 30, w, h }, "released, tag");
    sheet.add (key ("Silk", none, 0.5, false, "round"), { 190, 30, w, h }, "press 0.5");
    sheet.add (key ("Punch", none, 1.0, false, "firm"), { 356, 30, w, h }, "press 1");
    sheet.add (key ("Crisp", none, none, true, "hard"), { 522, 30, w, h }, "lit (toggled)");
    sheet.add (key ("Off", none, none, false, {}, true), { 24, 110, 100, h }, "centred");
    sheet.add (key ("4x", none, none, true, {}, true), { 140, 110, 100, h }, "centred, lit");
    sheet.add (key ("Warm", 0.5, 0.5, false, "tube"), { 256, 110, w, h }, "on 0.5, press 0.5");
    sheet.add (key ("2x", 0.5, 0.8, false, {}, true), { 422, 110, 100, h }, "centred, half lit");
    auto& disabled = sheet.add (key ("8x", none, none, false, {}, true), { 540, 110, 100, h }, "disabled");
    // Works through the reference returned by `add`, since the sheet owns the key by now.
    disabled.setEnabled (false);
    sheet.add (key ("Velour", none, 0.99, false, "soft"), { 24, 180, w, h }, "press 0.99");
    writeSheet (sheet, dir, "keys");
}

// Shows the header variant of the keys on the dark background, first with text and then with
// icons.
void headerSheets (const juce::File& dir, glass::GlassLookAndFeel& live)
{
    Sheet sheet (700, 170, false);
    sheet.setLookAndFeel (&live);
    juce::var none;
    auto header = [&] (const juce::String& text, const juce::String& icon, juce::var on, juce::var press, bool enabled,
                       juce::Rectangle<int> area, const juce::String& caption)
    {
        // The toggle state stays off for every header key; where a lit one is wanted, `on` carries
        // it.
        auto b = key (text, on, press, false);
        // The component ID gives the key its header role, so it is set before the sheet is
        // painted.
        b->setComponentID (glass::role::headerKey);
        if (icon.isNotEmpty())
            glass::style::icon.set (*b, icon);
        b->setEnabled (enabled);
        sheet.add (std::move (b), area, caption);
    };
    header ("SLOT A", {}, none, none, true, { 20, 24, 90, 30 }, "caption");
    header ("A > B", {}, 1.0, 0.0, true, { 126, 24, 90, 30 }, "on 1");
    header ("COPY", {}, none, 1.0, true, { 232, 24, 90, 30 }, "press 1");
    header ("Master Loud *", {}, none, none, true, { 338, 24, 200, 30 }, "preset name");
    header ("SLOT B", {}, none, none, false, { 554, 24, 90, 30 }, "disabled");
    const char* icons[] = { "prev", "next", "undo", "redo" };
    // The four icon keys start at x 20, 76, 132 and 188; the disabled undo and redo follow at 264
    // and 334.
    for (int i = 0; i < 4; ++i)
        header ({}, icons[i], none, none, true, { 20 + i * 56, 96, 40, 30 }, icons[i]);
    header ({}, "undo", none, none, false, { 264, 96, 40, 30 }, "undo off");
    header ({}, "redo", none, none, false, { 334, 96, 40, 30 }, "redo off");
    writeSheet (sheet, dir, "header-keys");
}

// Shows each kind of switch off and on, then the two special ones under the look-and-feel whose
// `liveAmount` is 0.
void toggleSheets (const juce::File& dir, glass::GlassLookAndFeel& live, glass::GlassLookAndFeel& bypassed)
{
    Sheet sheet (700, 200, true);
    sheet.setLookAndFeel (&live);
    auto toggle = [&] (const juce::String& text, const juce::String& id, bool on, juce::Rectangle<int> area, const juce::String& caption)
    {
        auto t = std::make_unique<juce::ToggleButton> (text);
        t->setComponentID (id);
        t->setToggleState (on, juce::dontSendNotification);
        // Returns a pointer so that the last two calls can go on to replace the look-and-feel; the
        // sheet keeps the button alive.
        return &sheet.add (std::move (t), area, caption);
    };
    toggle ("SOFT MODE", {}, false, { 24, 30, 140, 32 }, "off");
    toggle ("SOFT MODE", {}, true, { 180, 30, 140, 32 }, "on");
    toggle ("TRUE PEAK", glass::role::truePeakSwitch, false, { 336, 30, 140, 32 }, "tp off");
    toggle ("TRUE PEAK", glass::role::truePeakSwitch, true, { 492, 30, 140, 32 }, "tp on");
    toggle ("BYPASS", glass::role::bypassSwitch, false, { 24, 110, 120, 32 }, "bypass off");
    toggle ("BYPASS", glass::role::bypassSwitch, true, { 160, 110, 120, 32 }, "bypass on");
    toggle ("TRUE PEAK", glass::role::truePeakSwitch, true, { 336, 110, 140, 32 }, "tp on, liveAmount 0")->setLookAndFeel (&bypassed);
    toggle ("BYPASS", glass::role::bypassSwitch, true, { 492, 110, 120, 32 }, "bypass, liveAmount 0")->setLookAndFeel (&bypassed);
    writeSheet (sheet, dir, "toggles");
}

void primitiveSheets (const juce::File& dir, glass::GlassLookAndFeel& live)
{
    Sheet sheet (760, 300, false);
    sheet.setLookAndFeel (&live);
    sheet.add (std::make_unique<Painter> ([] (juce::Graphics& g, juce::Rectangle<float> r) { glass::drawModulePanel (g, r.reduced (2)); }),
               { 20, 20, 220, 110 }, "module panel");
    sheet.add (std::make_unique<Painter> ([] (juce::Graphics& g, juce::Rectangle<float> r)
                                          {
                                              // The well returns the area inside its frame, and
                                              // the text is centred in that instead of in the
                                              // whole cell.
                                              const auto inner = glass::drawScreenWell (g, r.reduced (2));
                                              g.setColour (glass::textFaint);
                                              g.setFont (glass::makeFont (12.0f, false));
                                              g.drawText ("screen", inner, juce::Justification::centred);
                                          }),
               { 260, 20, 220, 110 }, "screen well");
    sheet.add (std::make_unique<Painter> ([] (juce::Graphics& g, juce::Rectangle<float> r)
                                          {
                                              const juce::Colour colours[] = { glass::accent, glass::outColour, glass::warn, glass::hot };
                                              // Both rows use the same four x offsets, 24, 68, 112
                                              // and 156, so each lit LED stands 40 pixels above
                                              // its unlit twin.
                                              for (int i = 0; i < 4; ++i)
                                                  glass::drawLed (g, { r.getX() + 24.0f + (float) i * 44.0f, r.getCentreY() - 18.0f }, colours[i], true, 9.0f);
                                              for (int i = 0; i < 4; ++i)
                                                  glass::drawLed (g, { r.getX() + 24.0f + (float) i * 44.0f, r.getCentreY() + 22.0f }, colours[i], false, 9.0f);
                                          }),
               { 500, 20, 220, 110 }, "LEDs lit / unlit");
    sheet.add (std::make_unique<Painter> ([] (juce::Graphics& g, juce::Rectangle<float> r)
                                          {
                                              g.setColour (glass::ink);
                                              g.fillRoundedRectangle (r, 7.0f);
                                              juce::Path wave;
                                              // 201 points cover 16 radians, about two and a half
                                              // cycles of the sine.
                                              for (int i = 0; i <= 200; ++i)
                                              {
                                                  const float x = r.getX() + 10 + (r.getWidth() - 20) * (float) i / 200.0f;
                                                  // Clipping at 0.7 gives the curve flat tops with
                                                  // corners, so the glow is seen on straight runs and
                                                  // on bends. In a cell 110 high the tops lie 38.5
                                                  // pixels from the centre.
                                                  const float v = juce::jlimit (-0.7f, 0.7f, std::sin ((float) i * 0.08f));
                                                  const float y = r.getCentreY() - v * r.getHeight() * 0.5f;
                                                  // The first point has to open the sub-path; a lineTo
                                                  // on an empty path would draw a line from 0, 0.
                                                  i == 0 ? wave.startNewSubPath (x, y) : wave.lineTo (x, y);
                                              }
                                              glass::strokeGlow (g, wave, glass::outColour, 1.5f);
                                          }),
               { 20, 160, 340, 110 }, "glow stroke");
    writeSheet (sheet, dir, "primitives");
}

void tooltipAndBrandSheets (const juce::File& dir, glass::GlassLookAndFeel& live)
{
    Sheet sheet (760, 260, false);
    sheet.setLookAndFeel (&live);
    const juce::String tip = "Drive: how hard the signal hits the clip curve. Shift-drag for fine steps; double-click to reset.";
    // Asks the look-and-feel for the size it wants for this text, in an area large enough not to
    // restrict it. The position is ignored and the cell takes just the width and height. The brand
    // cells begin at y 110, which leaves 74 pixels for the tooltip if its caption is to stay clear
    // of them.
    const auto bounds = live.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 2000, 2000 });
    // `live` is captured by reference and outlives the sheet, which is painted and destroyed
    // within this function; the text is copied.
    sheet.add (std::make_unique<Painter> ([&live, tip] (juce::Graphics& g, juce::Rectangle<float> r)
                                          { live.drawTooltip (g, tip, (int) r.getWidth(), (int) r.getHeight()); }),
               { 20, 20, bounds.getWidth(), bounds.getHeight() }, "tooltip");
    sheet.add (std::make_unique<Painter> ([] (juce::Graphics& g, juce::Rectangle<float> r)
                                          {
                                              glass::drawBrand (g, r.getX() + 10, r.getY() + 10, 18.0f, glass::textDim);
                                              glass::drawBrand (g, r.getX() + 10, r.getY() + 44, 36.0f, glass::accentLight);
                                          }),
               { 20, 110, 340, 100 }, "brand on dark, heights 18 and 36");
    sheet.add (std::make_unique<Painter> ([] (juce::Graphics& g, juce::Rectangle<float> r)
                                          {
                                              glass::drawModulePanel (g, r);
                                              glass::drawBrand (g, r.getX() + 14, r.getY() + 14, 18.0f, glass::panelDim);
                                              glass::drawBrand (g, r.getX() + 14, r.getY() + 44, 36.0f, glass::accentDeep);
                                          }),
               { 390, 110, 340, 100 }, "brand on a panel");
    writeSheet (sheet, dir, "tooltip-brand");
}
//==============================================================================
// The live views at their editor sizes on screen wells, fed by a real processor.
struct ViewBench : juce::Component
{
    // The views read from the processor, so the bench is declared after it in `viewSheet` and is
    // destroyed first.
    explicit ViewBench (quorvane::QuorvaneAudioProcessor& p)
        : views (editor::QuorvaneAudioProcessorEditor::liveSourcesOf (p))
    {
        setSize (1000, 300);
        // The scope ends at x 600, exactly where the reduction view begins, so the two read as one
        // screen; the curve stands apart from x 774.
        views.scope.setBounds (16, 14, 584, 216);
        views.reduction.setBounds (600, 14, 160, 216);
        views.curve.setBounds (774, 14, 210, 216);
        views.meters.setBounds (0, 248, 1000, 38);
        for (auto* c : std::initializer_list<juce::Component*> { &views.scope, &views.reduction, &views.curve, &views.meters })
            addAndMakeVisible (c);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (glass::chassis);
        // One well goes around the union of scope and reduction, widened by 5 pixels to span x 11
        // to 765. The curve's well starts at 769, so moving either view by a few pixels can make
        // the frames touch. The meters get no well.
        glass::drawScreenWell (g, views.scope.getBounds().getUnion (views.reduction.getBounds()).toFloat().expanded (5.0f));
        glass::drawScreenWell (g, views.curve.getBounds().toFloat().expanded (5.0f));
    }

    // Advances the views by one frame. Calling it by hand ties the picture to the number of blocks
    // played instead of to the clock.
    void tick() { views.tick(); }

    views::LiveViews views;
};

// Plays program material, ticking the views by hand.
void playProgram (quorvane::QuorvaneAudioProcessor& p, ViewBench& bench, int blocks, float level)
{
    // Refilled before every block, because processBlock overwrites it with its output.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The fixed seed gives the same noise in each run.
    quorvane::signals::ProgramMaterial program (1);
    for (int b = 0; b < blocks; ++b)
    {
        program.fill (buffer, b, level);
        p.processBlock (buffer, midi);
        // Ticks after two blocks of every three, which makes 62.5 ticks per second of audio. 700
        // blocks are about 7.5 seconds and give 467 ticks, however fast the machine runs them.
        if (b % 3 != 2) // 60 Hz ticks against 94 blocks per second
            bench.tick();
    }
}

// The views alone in one state, set up as a user would.
void viewSheet (const juce::File& dir, glass::GlassLookAndFeel& live, const char* name,
                const std::function<void (quorvane::QuorvaneAudioProcessor&, ViewBench&)>& setUp)
{
    quorvane::QuorvaneAudioProcessor processor { [] (quorvane::QuorvaneAudioProcessor& p) { return new editor::QuorvaneAudioProcessorEditor (p); } };
    // Stores the rate and block size that the processor's own getters return; prepareToPlay
    // receives the same numbers but does not store them there.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    ViewBench bench (processor);
    bench.setLookAndFeel (&live);
    // The snapshot shows whatever the last tick or mouse event left behind, so all playing and
    // ticking has to happen in here.
    setUp (processor, bench);
    writeSheet (bench, dir, name);
    // ViewBench has no destructor that does this, unlike Sheet.
    bench.setLookAndFeel (nullptr);
}

void viewSheets (const juce::File& dir, glass::GlassLookAndFeel& live)
{
    struct State
    {
        const char* name;
        std::function<void (quorvane::QuorvaneAudioProcessor&, ViewBench&)> setUp;
    };
    // Each state gets a fresh processor from `viewSheet`, so it lists just what differs from the
    // defaults and the order of the entries does not matter. Parameter values are in their own
    // units, not normalised.
    const State states[] = {
        { "views-idle", [] (quorvane::QuorvaneAudioProcessor&, ViewBench& v) { for (int i = 0; i < 3; ++i) v.tick(); } },
        { "views-program",
          [] (quorvane::QuorvaneAudioProcessor& p, ViewBench& v)
          {
              p.setParameterValue (quorvane::param::drive, 9.0f);
              p.setParameterValue (quorvane::param::ceiling, -1.0f);
              playProgram (p, v, 700, 0.7f);
          } },
        { "views-soft-mode",
          [] (quorvane::QuorvaneAudioProcessor& p, ViewBench& v)
          {
              p.setParameterValue (quorvane::param::softMode, 1.0f);
              p.setParameterValue (quorvane::param::threshold, -9.0f);
              p.setParameterValue (quorvane::param::drive, 6.0f);
              playProgram (p, v, 700, 0.6f);
          } },
        { "views-hovered-line",
          [] (quorvane::QuorvaneAudioProcessor& p, ViewBench& v)
          {
              p.setParameterValue (quorvane::param::threshold, -6.0f);
              playProgram (p, v, 400, 0.6f);
              // Half a second of ticks without new audio, before the line's position is read.
              for (int i = 0; i < 30; ++i)
                  v.tick();
              // Asks the scope where it draws the line now, so the pointer meets it even if the
              // layout or the scale changes.
              const float y = v.views.scope.lineY (v.views.scope.getShownCeilingDb());
              v.views.scope.mouseMove (synthetic::mouseEvent (v.views.scope, { v.views.scope.getPlot().getRight() - 40.0f, y }));
          } },
        { "views-dragged-line",
          [] (quorvane::QuorvaneAudioProcessor& p, ViewBench& v)
          {
              playProgram (p, v, 400, 0.6f);
              const auto plot = v.views.scope.getPlot();
              const float y = v.views.scope.lineY (v.views.scope.getShownThresholdLineDb());
              // Hovers over the line before pressing, in the order a real pointer would do it.
              v.views.scope.mouseMove (synthetic::mouseEvent (v.views.scope, { plot.getX() + 40.0f, y }));
              // Moves 30 pixels down by way of the midpoint at 15. The last argument leaves out
              // the release, so the picture catches the line while it is still held.
              synthetic::drag (v.views.scope, { plot.getX() + 40.0f, y }, { plot.getX() + 40.0f, y + 30.0f }, {}, false);
              for (int i = 0; i < 30; ++i)
                  v.tick();
          } },
        { "views-bypassed",
          [] (quorvane::QuorvaneAudioProcessor& p, ViewBench& v)
          {
              p.setParameterValue (quorvane::param::drive, 12.0f);
              p.setParameterValue (quorvane::param::bypass, 1.0f);
              playProgram (p, v, 700, 0.7f);
          } },
    };

    for (const auto& state : states)
        viewSheet (dir, live, state.name, state.setUp);
}
//==============================================================================
// Lets every timer of the editor run (views, knob easing, key animation, veil fade).
void pump (int milliseconds)
{
    // Blocks for the given time while messages are dispatched, so it has to be called on the
    // message thread, here the one that runs main.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Plays program material in real time while the message loop runs.
void playLive (quorvane::QuorvaneAudioProcessor& p, float seconds, float level)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    quorvane::signals::ProgramMaterial program (3);
    // The fraction is cut off: 3 seconds are 281.25 blocks, so 281 are played.
    const int blocks = (int) (seconds * 48000.0f / 512.0f);
    for (int b = 0; b < blocks; ++b)
    {
        program.fill (buffer, b, level);
        p.processBlock (buffer, midi);
        // A block lasts about 10.7 ms, so waiting 10 ms keeps close to real time. Audio and
        // message loop take turns on one thread here, so they never overlap.
        pump (10);
    }
}

// The states the editor is shown in, each set up as a user would.
void atRest (quorvane::QuorvaneAudioProcessor&) { pump (600); }

void playingAProgram (quorvane::QuorvaneAudioProcessor& p)
{
    // The preset goes first, so that the drive set next is the value that stands whatever the
    // preset holds.
    p.getPresets().loadFactory (4);
    p.setParameterValue (quorvane::param::drive, 14.0f);
    playLive (p, 3.0f, 0.6f);
}

void inSoftMode (quorvane::QuorvaneAudioProcessor& p)
{
    p.getPresets().loadFactory (1);
    playLive (p, 2.0f, 0.5f);
}

void editedInSlotB (quorvane::QuorvaneAudioProcessor& p)
{
    p.getPresets().loadFactory (2);
    // Switching slots after loading means the drive change below is made in the slot switched to,
    // not in the one the preset was loaded into.
    p.getHistory().toggleAB();
    // As a user's drag: one gesture.
    auto* drive = p.getValueTreeState().getParameter (quorvane::param::drive);
    drive->beginChangeGesture();
    // This call takes a normalised value, unlike `setParameterValue`, hence the conversion. The
    // begin and end calls around it mark the change as one gesture.
    drive->setValueNotifyingHost (drive->convertTo0to1 (9.0f));
    drive->endChangeGesture();
    playLive (p, 1.5f, 0.5f);
}

// Plays a second with the processing on before bypassing, so the views hold active history when
// the bypass arrives. In main a local look-and-feel of the same name hides this function; the
// table in `editorSheets` means the function.
void bypassed (quorvane::QuorvaneAudioProcessor& p)
{
    p.setParameterValue (quorvane::param::drive, 10.0f);
    playLive (p, 1.0f, 0.6f);
    p.setParameterValue (quorvane::param::bypass, 1.0f);
    playLive (p, 1.0f, 0.6f);
}

void clippingLightly (quorvane::QuorvaneAudioProcessor& p)
{
    p.setParameterValue (quorvane::param::drive, 3.0f);
    playLive (p, 4.0f, 0.5f);
}

// The counterpart of `clippingLightly`, with a preset, six times the drive figure and a slightly
// higher level.
void clippingHard (quorvane::QuorvaneAudioProcessor& p)
{
    p.getPresets().loadFactory (4);
    p.setParameterValue (quorvane::param::drive, 18.0f);
    playLive (p, 4.0f, 0.6f);
}

void listeningToTheDelta (quorvane::QuorvaneAudioProcessor& p)
{
    p.setParameterValue (quorvane::param::drive, 12.0f);
    p.setParameterValue (quorvane::param::delta, 1.0f);
    playLive (p, 3.0f, 0.6f);
}

// The match runs for four seconds on playing audio before the bypass, so the bypassed second
// follows a stretch with matching already at work.
void matchedThenBypassed (quorvane::QuorvaneAudioProcessor& p)
{
    p.setParameterValue (quorvane::param::drive, 12.0f);
    p.setParameterValue (quorvane::param::match, 1.0f);
    playLive (p, 4.0f, 0.6f);
    p.setParameterValue (quorvane::param::bypass, 1.0f);
    playLive (p, 1.0f, 0.6f);
}

// One state at every width and scale.
void editorSheet (const juce::File& dir, const char* name, void (*setUp) (quorvane::QuorvaneAudioProcessor&))
{
    quorvane::QuorvaneAudioProcessor processor { [] (quorvane::QuorvaneAudioProcessor& p) { return new editor::QuorvaneAudioProcessorEditor (p); } };
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    // The caller owns what createEditor returns. Being declared after the processor, the editor is
    // also destroyed before it.
    std::unique_ptr<editor::QuorvaneAudioProcessorEditor> editor (dynamic_cast<editor::QuorvaneAudioProcessorEditor*> (processor.createEditor()));
    // The size is set before the state plays, so the views gather their history at the base
    // layout.
    editor->setSize (1000, 640);
    setUp (processor);
    // Gives the editor's timers time to finish what the last change started, with no more audio
    // coming in.
    pump (400);

    // The four pictures share one run of the state, and no messages are dispatched between them.
    // The last pair repeats the base width at double resolution, 2000 by 1280 pixels.
    for (const auto& [width, scale] : { std::pair { 800, 1 }, std::pair { 1000, 1 }, std::pair { 1250, 1 }, std::pair { 1000, 2 } })
    {
        // Multiplying first matters in integers, as 640 / 1000 alone would be 0. These widths
        // divide evenly: 800 gives 512 and 1250 gives 800.
        editor->setSize (width, width * 640 / 1000);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, (float) scale);
        writePng (image, dir.getChildFile (juce::String (name) + "-" + juce::String (width) + "@" + juce::String (scale) + "x.png"));
    }
    std::printf ("%s\n", dir.getChildFile (juce::String (name) + "-*.png").getFullPathName().toRawUTF8());
    // JUCE wants the processor told before its editor is destroyed, which happens when this
    // function returns.
    processor.editorBeingDeleted (editor.get());
}

void editorSheets (const juce::File& dir)
{
    // Plain function pointers suffice since no state captures anything. Each entry gets its own
    // processor and editor, so no setting carries over to the next.
    const std::pair<const char*, void (*) (quorvane::QuorvaneAudioProcessor&)> states[] = {
        { "editor-fresh", atRest },
        { "editor-program", playingAProgram },
        { "editor-soft-mode", inSoftMode },
        { "editor-slot-b", editedInSlotB },
        { "editor-bypassed", bypassed },
        // The reduction column and the reduction lane at work (idle is editor-fresh).
        { "editor-clipping-light", clippingLightly },
        { "editor-clipping-heavy", clippingHard },
        { "editor-delta", listeningToTheDelta },
        { "editor-matched-bypass", matchedThenBypassed },
    };
    for (const auto& [name, setUp] : states)
        editorSheet (dir, name, setUp);
}
} // namespace

int main (int argc, char* argv[])
{
    // Declared first so that it is destroyed last: components, timers and the message loop all
    // need JUCE to be initialised.
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: quorvane-gallery OUTDIR\n");
        return 1;
    }
    // A relative argument is resolved against the current directory; an absolute path is taken as
    // it is.
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    // Succeeds if the directory already exists, so a gallery can be written over an older one.
    if (! dir.createDirectory())
    {
        std::fprintf (stderr, "quorvane-gallery: cannot create %s\n", dir.getFullPathName().toRawUTF8());
        return 1;
    }

    glass::GlassLookAndFeel live, bypassed;
    // Makes this the look that the sheets caption as "liveAmount 0".
    bypassed.liveAmount = 0.0f;
    // Components with no look-and-feel of their own or from a parent use the default;
    // `editorSheets` is handed none, so its editors can find this one.
    juce::LookAndFeel::setDefaultLookAndFeel (&live);

    knobSheets (dir, live, bypassed);
    keySheets (dir, live);
    headerSheets (dir, live);
    toggleSheets (dir, live, bypassed);
    primitiveSheets (dir, live);
    tooltipAndBrandSheets (dir, live);
    viewSheets (dir, live);
    editorSheets (dir);

    // `live` is destroyed when main returns, so the default must stop pointing to it first.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return everyImageWritten ? 0 : 1;
}

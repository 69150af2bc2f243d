// Building the parameter controls from their rows.
#include "PluginEditor/ParameterControls.h"
#include "ParameterModel/ValueText.h"

#include <algorithm>

namespace editor
{
using control_table::Control;
using control_table::Widget;

namespace
{
// JUCE measures these angles clockwise from twelve o'clock. 1.25 pi is 225 degrees, at the lower
// left, and 2.75 pi is 495, which is 135 at the lower right: a sweep of 270 degrees. The end goes
// past a full turn so that it stays greater than the start.
constexpr float rotaryStart = 1.25f * juce::MathConstants<float>::pi;
constexpr float rotaryEnd = 2.75f * juce::MathConstants<float>::pi;

// A refusal as the knob shows it, under the text still in its field: without the text
// ("not a number", "outside 0 to 24 dB").
juce::String shortProblem (const juce::String& problem, const juce::String& typed)
{
    // For a typed "abc", the problem "abc" is not a number (with its quotes) loses the quoted
    // prefix and then "is", leaving "not a number". For 30, "30 is outside the range 0 to 24 dB"
    // loses the bare prefix and becomes "outside 0 to 24 dB".
    auto p = problem;
    for (const auto& prefix : { "\"" + typed.trim() + "\" ", typed.trim() + " " })
        if (p.startsWith (prefix))
            p = p.substring (prefix.length());
    return p.replace ("is outside the range", "outside").replace ("is not", "not");
}

// The name a tooltip opens with, before " - ".
juce::String nameIn (const char* tooltip)
{
    // A tooltip without " - " comes back whole.
    return juce::String (tooltip).upToFirstOccurrenceOf (" - ", false, false);
}

// Keys and switches take the focus from the keyboard only: a click leaves it where it was,
// so the ring follows the keyboard, not the mouse.
void describeKey (juce::Button& key, const juce::String& title, const juce::String& tooltip)
{
    key.setTooltip (tooltip);
    key.setTitle (title);
    key.setDescription (tooltip);
    key.setWantsKeyboardFocus (true);
    key.setMouseClickGrabsKeyboardFocus (false);
}
} // namespace

ParameterControls::ParameterControls (juce::Component& c, quorvane::QuorvaneAudioProcessor& p) : canvas (c), processor (p)
{
    // Taken by reference on purpose: the handlers built below keep the address of the row, and a
    // loop copy would be gone by the time they run.
    for (const auto& row : control_table::controls)
    {
        // The handlers keep a reference to this slot too, so the elements of built must not move
        // once the controls are made.
        auto& b = builtFor (row.parameter);
        switch (row.widget)
        {
            case Widget::knob: buildKnob (row, b); break;
            case Widget::switchKey:
            case Widget::toggleKey: buildButton (row, b); break;
            case Widget::keyRow: buildKeyRow (row, b); break;
            case Widget::menuKey: buildMenuKey (row, b); break;
        }
    }
}

ParameterControls::Built& ParameterControls::builtFor (quorvane::Param p)
{
    return built[quorvane::indexOf (p)];
}

glass::GlassKnob& ParameterControls::knob (quorvane::Param p)
{
    // Valid only for a parameter whose row is a knob; for others the pointer is null and must not
    // be dereferenced.
    return *builtFor (p).knob;
}

juce::Button& ParameterControls::button (quorvane::Param p)
{
    // Set for switches, toggle keys and menu keys. Knobs and key rows leave it null.
    return *builtFor (p).button;
}

juce::ComboBox& ParameterControls::choiceBox (quorvane::Param p)
{
    // The hidden box exists only for key rows and menu keys.
    return *builtFor (p).choices;
}

std::vector<std::unique_ptr<juce::TextButton>>& ParameterControls::keys (quorvane::Param p)
{
    // Empty for everything but a key row, where the position in the vector is the index of the
    // choice.
    return builtFor (p).keys;
}

// The value font is set before the text-box style, which creates the box and its font.
void ParameterControls::buildKnob (const Control& row, Built& b)
{
    auto& knob = *(b.knob = std::make_unique<glass::GlassKnob>());
    if (row.knob.ticks > 0)
        glass::style::ticks.set (knob, row.knob.ticks);
    if (row.knob.bipolar)
        glass::style::bipolar.set (knob, true);
    glass::style::valueFont.set (knob, (double) row.knob.valueFont);
    // The last argument makes the knob stop at its ends instead of jumping from one to the other
    // during a drag.
    knob.setRotaryParameters (rotaryStart, rotaryEnd, true);
    canvas.addAndMakeVisible (knob);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, row.knob.fieldWidth, row.knob.fieldHeight);
    knob.setBounds (row.box.toInt());
    knob.setTooltip (row.tooltip);
    knob.setTitle (nameIn (row.tooltip));
    knob.setDescription (row.tooltip);
    knob.setWantsKeyboardFocus (true);

    // The handlers below hold this reference, so the processor must outlive the controls.
    auto& ranged = processor.parameter (row.parameter);
    // The attachment gives the slider the parameter's range and current value and keeps the two in
    // step from then on.
    b.knobAttachment = std::make_unique<juce::SliderParameterAttachment> (ranged, knob);
    // Only words the refusal for the knob to show; nothing is written to the parameter here.
    knob.typedValueProblem = [&ranged] (const juce::String& text) { return shortProblem (quorvane::value_text::read (ranged, text).problem, text); };
    knob.valueFieldTooltip = "Click to type " + quorvane::value_text::accepted (ranged) + "; Return sets it, Escape leaves it";
    knob.displayStep = quorvane::infoOf (row.parameter).kind == quorvane::ParameterKind::decibels ? 0.1 : 0.01;
    // Begin and end must come in pairs: they tell the host that the changes between them are one
    // gesture of the user.
    knob.keyGesture = [&ranged] (bool begin)
    {
        if (begin)
            ranged.beginChangeGesture();
        else
            ranged.endChangeGesture();
    };
}

void ParameterControls::buildButton (const Control& row, Built& b)
{
    if (row.widget == Widget::switchKey)
        b.button = std::make_unique<juce::ToggleButton> (row.caption);
    else
    {
        b.button = std::make_unique<juce::TextButton> (row.caption);
        glass::style::centred.set (*b.button, true);
        // A ToggleButton flips its state on a click by itself, while a TextButton has to be told
        // to. Without this a click would never reach the parameter through the attachment.
        b.button->setClickingTogglesState (true);
    }
    auto& button = *b.button;
    if (row.role != nullptr)
        button.setComponentID (*row.role);
    button.setBounds (row.box.toInt());
    describeKey (button, row.caption, row.tooltip);
    canvas.addAndMakeVisible (button);
    // Made once the button is complete, as it sets the button to the parameter's current value
    // straight away.
    b.buttonAttachment = std::make_unique<juce::ButtonParameterAttachment> (processor.parameter (row.parameter), button);
}

juce::ComboBox& ParameterControls::buildChoices (const Control& row, Built& b)
{
    auto& box = *(b.choices = std::make_unique<juce::ComboBox>());
    // IDs start at 1 because JUCE keeps 0 for "nothing selected". The choice at index i therefore
    // has the ID i + 1 throughout.
    box.addItemList (quorvane::choicesOf (quorvane::infoOf (row.parameter)), 1);
    // Runs whether the change came from a key, the menu or the parameter, so the visible keys
    // follow automation as well. The box itself is never added to the canvas.
    box.onChange = [this, &row, &b] { showChoice (row, b); };
    return box;
}

// The hidden box carries the parameter; each key selects its choice there.
void ParameterControls::buildKeyRow (const Control& row, Built& b)
{
    auto& box = buildChoices (row, b);
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        // The vector may grow and move its pointers, but the keys themselves stay where they are,
        // so this reference remains good.
        auto& key = *b.keys.emplace_back (std::make_unique<juce::TextButton> (box.getItemText (i)));
        if (row.keyText != nullptr)
        {
            glass::style::tag.set (key, row.keyText (i).tag);
            describeKey (key, key.getButtonText(), row.keyText (i).tooltip);
        }
        else
        {
            glass::style::centred.set (key, true);
            describeKey (key, nameIn (row.tooltip) + " " + key.getButtonText(), row.tooltip);
        }
        // The third key has i = 2 and selects ID 3. The synchronous notification passes the choice
        // to the attachment and runs showChoice(), which lights the right key.
        key.onClick = [&box, i] { box.setSelectedId (i + 1, juce::sendNotificationSync); };
        key.setBounds (row.keyBox (i).toInt());
        canvas.addAndMakeVisible (key);
    }
    // The attachment selects an item by its index, so the box must have its items before this
    // line.
    b.choiceAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (processor.parameter (row.parameter), box);
    // Lights the key for the starting value without relying on the attachment to have caused a
    // change in the box.
    showChoice (row, b);
}

void ParameterControls::buildMenuKey (const Control& row, Built& b)
{
    buildChoices (row, b);
    auto& key = *(b.button = std::make_unique<juce::TextButton>());
    glass::style::centred.set (key, true);
    key.onClick = [this, &row, &b] { showMenu (row, b); };
    key.setBounds (row.box.toInt());
    describeKey (key, nameIn (row.tooltip), row.tooltip);
    canvas.addAndMakeVisible (key);
    // The key must exist by now: a change that the attachment brings to the box runs showChoice(),
    // which dereferences b.button for a menu key.
    b.choiceAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (processor.parameter (row.parameter), *b.choices);
    showChoice (row, b);
}

// A menu key reads "CAPTION choice", its first choice (the plain one) in capitals, and is lit
// while any other is chosen.
void ParameterControls::showChoice (const Control& row, Built& b)
{
    // Is -1 when nothing is selected, which matches no key and so leaves the whole row unlit.
    const int chosen = b.choices->getSelectedItemIndex();
    for (int i = 0; i < (int) b.keys.size(); ++i)
        b.keys[(size_t) i]->setToggleState (chosen == i, juce::dontSendNotification);
    if (row.widget != Widget::menuKey)
        return;
    // With nothing selected the key reads as its first choice, unlit. Index 0 gives capitals and
    // no light; index 2 gives the third choice as written, lit.
    const int shown = juce::jmax (0, chosen);
    const auto text = b.choices->getItemText (shown);
    b.button->setButtonText (juce::String (row.caption) + " " + (shown == 0 ? text.toUpperCase() : text));
    b.button->setToggleState (shown > 0, juce::dontSendNotification);
}

void ParameterControls::showMenu (const Control& row, Built& b)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (row.menuHeading);
    auto& box = *b.choices;
    // The menu's IDs are the box's own, so the result can be passed on unchanged. They cannot
    // start at 0, which is what a dismissed menu returns.
    for (int i = 0; i < box.getNumItems(); ++i)
        menu.addItem (i + 1, box.getItemText (i), true, box.getSelectedItemIndex() == i);
    // The menu is asynchronous and the editor may close while it is open, so the callback holds a
    // SafePointer that turns null when the box is deleted.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (b.button.get()),
                        juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<juce::ComboBox> (&box)] (int id)
                                                             {
                                                                 if (safe != nullptr && id > 0)
                                                                     safe->setSelectedId (id, juce::sendNotificationSync);
                                                             }));
}

std::vector<juce::Button*> ParameterControls::buttons() const
{
    std::vector<juce::Button*> all;
    for (const auto& b : built)
    {
        // Follows the order of built, by parameter index, not the order on screen. Knobs and the
        // hidden boxes are left out.
        if (b.button != nullptr)
            all.push_back (b.button.get());
        for (const auto& key : b.keys)
            all.push_back (key.get());
    }
    return all;
}

std::vector<juce::Component*> ParameterControls::focusOrder() const
{
    std::vector<const Control*> rows;
    for (const auto& row : control_table::controls)
        rows.push_back (&row);
    // A stable sort keeps rows of equal rank in table order, so the focus order does not vary.
    std::stable_sort (rows.begin(), rows.end(), [] (auto* a, auto* b) { return a->focusRank < b->focusRank; });

    std::vector<juce::Component*> order;
    for (const auto* row : rows)
    {
        // A parameter has a knob, a button or a row of keys, so just one of these steps adds to
        // the list. The hidden boxes stay out, as the focus could not be seen there.
        const auto& b = built[quorvane::indexOf (row->parameter)];
        if (b.knob != nullptr)
            order.push_back (b.knob.get());
        if (b.button != nullptr)
            order.push_back (b.button.get());
        for (const auto& key : b.keys)
            order.push_back (key.get());
    }
    return order;
}
} // namespace editor

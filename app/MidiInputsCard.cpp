/*
 * Keeps a list of MIDI inputs and one role box per input in step by index. setInputs replaces both
 * together, then lays out and repaints; a choice in a box is stored in its input first and then
 * told through onRoleChanged. paint draws the names and role texts while resized places the boxes
 * and the button, so both depend on the same margins and row height.
 */
#include "app/MidiInputsCard.h"

#include "ui/AppLookAndFeel.h"

#include <map>

namespace
{

// The 87 px that heightFor adds to the rows come from here and from resized: 36 above the first
// row, 10 + 28 for the button and its gap, 13 below.
constexpr int innerLeft = 16;
constexpr int innerTop = 13;
// The rows start below the card's label and its gap.
constexpr int firstRowTop = innerTop + 15 + 8;

// A role box lists the roles in their order, from item id 1.
int itemIdFor(MidiRole role)
{
    // ComboBox keeps item id 0 for "nothing selected", hence the shift by one.
    return static_cast<int>(role) + 1;
}

MidiRole roleForItemId(int itemId)
{
    // Any id but the sequencer's gives the keyboard role, 0 included, so callers rule out an empty
    // selection first.
    return itemId == itemIdFor(MidiRole::Sequencer) ? MidiRole::Sequencer : MidiRole::Keyboard;
}

} // namespace

MidiInputsCard::MidiInputsCard()
{
    refreshButton.setColour(juce::TextButton::textColourOffId, juce::Colour(AppPalette::textSecondary));
    refreshButton.onClick = [this]
    {
        if (onRefresh)
            onRefresh();
    };
    addAndMakeVisible(refreshButton);
}

void MidiInputsCard::setInputs(std::vector<Input> newInputs)
{
    // A box tells a tap's role only after the tap: rebuilt in between (a MIDI input come or gone),
    // it would be gone with the role. A role tapped and not told yet is chosen again in the new
    // box of that input, which tells it.
    std::map<juce::String, MidiRole> untold;
    // This has to run before the inputs and boxes are replaced. A box that differs from its
    // input's stored role has not run its onChange yet, since onChange makes the two equal.
    for (size_t i = 0; i < inputs.size() && i < static_cast<size_t>(boxes.size()); ++i)
        if (const int selected = boxes[static_cast<int>(i)]->getSelectedId();
            selected > 0 && selected != itemIdFor(inputs[i].role))
            untold[inputs[i].id] = roleForItemId(selected);
    inputs = std::move(newInputs);
    boxes.clear();
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto& input = inputs[i];
        auto* box = boxes.add(new juce::ComboBox());
        box->addItem("Keyboard", itemIdFor(MidiRole::Keyboard));
        box->addItem("Sequencer / 16-track", itemIdFor(MidiRole::Sequencer));
        // Set silently: filling a box is not a choice to report.
        box->setSelectedId(itemIdFor(input.role), juce::dontSendNotification);
        // The index stays right for the box's whole life because inputs and boxes are only
        // replaced together.
        box->onChange = [this, box, i, id = input.id.toStdString()]
        {
            const int selected = box->getSelectedId();
            if (selected <= 0)
                return;
            inputs[i].role = roleForItemId(selected);
            if (onRoleChanged)
                onRoleChanged(id, roleForItemId(selected));
        };
        // Tapped Sequencer while the new list still says Keyboard: this second selection notifies,
        // so onChange stores and tells it. If the list already says Sequencer, nothing is told
        // again.
        if (const auto found = untold.find(input.id); found != untold.end() && found->second != input.role)
            box->setSelectedId(itemIdFor(found->second));
        addAndMakeVisible(box);
    }
    // New boxes have no bounds yet, and an unchanged card size would bring no resized call.
    resized();
    repaint();
}

void MidiInputsCard::paintCardPlate(juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto plate = area.toFloat();
    g.setColour(juce::Colour(AppPalette::card));
    g.fillRoundedRectangle(plate, 12.0f);
    g.setColour(juce::Colour(AppPalette::outlineQuiet));
    // The half-pixel inset keeps the 1 px outline inside the plate.
    g.drawRoundedRectangle(plate.reduced(0.5f), 12.0f, 1.0f);
}

void MidiInputsCard::paint(juce::Graphics& g)
{
    paintCardPlate(g, getLocalBounds());

    auto inner =
        getLocalBounds().withTrimmedLeft(innerLeft).withTrimmedRight(innerLeft).withTrimmedTop(innerTop);
    g.setColour(juce::Colour(AppPalette::textSecondary));
    g.setFont(AppLookAndFeel::font(11.5f));
    g.drawText("MIDI INPUTS", inner.removeFromTop(15), juce::Justification::topLeft, true);
    inner.removeFromTop(8);

    if (inputs.empty())
    {
        g.setColour(juce::Colour(AppPalette::textQuiet));
        g.setFont(AppLookAndFeel::font(12.5f));
        g.drawText(juce::String(juce::CharPointer_UTF8(
                       "No MIDI inputs \xe2\x80\x94 connect a keyboard or sequencer, then Refresh.")),
                   inner.removeFromTop(rowHeight), juce::Justification::topLeft, true);
        return;
    }

    // Leaves 200 px for the 190 px box and a gap: an inner width of 368 gives names 168. Narrow
    // cards keep 60, but never more than the inner width.
    const int nameWidth = std::min(std::max(60, inner.getWidth() - 200), inner.getWidth());
    for (const auto& input : inputs)
    {
        auto row = inner.removeFromTop(rowHeight);
        g.setColour(juce::Colour(AppPalette::text));
        g.setFont(AppLookAndFeel::font(13.5f, true));
        g.drawText(input.name, row.removeFromTop(20).withWidth(nameWidth), juce::Justification::centredLeft,
                   true);
        g.setColour(juce::Colour(AppPalette::textQuiet));
        g.setFont(AppLookAndFeel::font(11.0f));
        g.drawText(input.role == MidiRole::Sequencer ? "MIDI ch 1-16 drive rack tracks 1-16."
                                                     : "Plays the selected track, or the MIDI-locked track.",
                   row.removeFromTop(15), juce::Justification::topLeft, true);
    }
}

void MidiInputsCard::resized()
{
    const int innerWidth = std::max(0, getWidth() - 2 * innerLeft);
    // A box wider than the inner width keeps its size and is centred, overhanging both sides
    // equally: 150 gives x = 16 - 20 = -4.
    const int boxX = innerWidth >= roleBoxWidth ? innerLeft + innerWidth - roleBoxWidth
                                                : innerLeft + (innerWidth - roleBoxWidth) / 2;
    int rowTop = firstRowTop;
    for (auto* box : boxes)
    {
        // Centred on the 20 px name line, so the box starts 2 px above its row.
        box->setBounds(boxX, rowTop + (20 - roleBoxHeight) / 2, roleBoxWidth, roleBoxHeight);
        rowTop += rowHeight;
    }
    // Leaves room for the line that paint shows when there are no inputs.
    if (boxes.isEmpty())
        rowTop += rowHeight;
    refreshButton.setBounds(innerLeft, rowTop + 10, std::min(168, innerWidth), 28);
}

/*
 * Shows a grid of cards over the window for choosing what feeds a track: a plug-in, one of the
 * device's input pairs, or the way to Setup when there are no pairs. setSources stores the inputs
 * and rebuilds the cards, and layoutCards gives them the bounds that both drawing and hit testing
 * read. A released tap is matched to a card and answered through a callback, if one is set; the
 * picker neither hides itself nor changes the track here.
 */
#include "app/SourcePicker.h"

#include "ui/AppLookAndFeel.h"
#include "ui/CardDrawing.h"

namespace
{

constexpr int panelMargin = 40;
constexpr int headerHeight = 48;
constexpr int columnStep = SourcePicker::cardWidth + SourcePicker::cardGap; // 238
constexpr int rowStep = SourcePicker::cardHeight + SourcePicker::cardGap;   // 150

} // namespace

SourcePicker::SourcePicker()
{
    setVisible(false);
}

void SourcePicker::setSources(const juce::String& name, std::vector<InputPair> inputPairs, int track)
{
    // These fields must be set before rebuildCards, which reads the name and the pairs;
    // roomChanged comes last because the needed height follows from the new cards.
    deviceName = name;
    pairs = std::move(inputPairs);
    trackNumber = track;
    rebuildCards();
    repaint();
    // Its rows of cards, and with them the height it needs, follow the device's inputs.
    roomChanged();
}

juce::String SourcePicker::title() const
{
    // Pads to two digits: track 3 reads "03", track 12 stays "12".
    return juce::String::fromUTF8("Add source  \xc2\xb7  track ") +
           juce::String(trackNumber).paddedLeft('0', 2);
}

void SourcePicker::rebuildCards()
{
    cards.clear();
    // The -1 marks a card with no input pair behind it; live input cards carry their index into
    // pairs instead, which mouseUp uses to find the channel.
    cards.push_back({"Plugin / Preset", "browse instruments", Card::plugin, -1, {}});
    if (pairs.empty())
        cards.push_back(
            {"Add an audio input", "Tap to pick your interface in Setup", Card::addInput, -1, {}});
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const auto& label = pairs[i].label;
        const auto subtitle =
            deviceName.isEmpty() ? label : deviceName + juce::String::fromUTF8("  \xc2\xb7  ") + label;
        cards.push_back({"Live input", subtitle, Card::liveInput, static_cast<int>(i), {}});
    }
    // New cards start with empty bounds, so without this they could be neither seen nor hit until
    // the next resize.
    layoutCards();
}

int SourcePicker::cardsHeight() const
{
    const int n = static_cast<int>(cards.size());
    // At least one column even with no cards yet, so the division below never divides by zero.
    const int columns = std::clamp(n, 1, maxColumns);
    // Rounds up: one card more than maxColumns gives two rows.
    const int rows = (n + columns - 1) / columns;
    return rowStep * rows - cardGap;
}

// Repeats the vertical arithmetic of layoutCards, so the two must change together. A result of 0
// means the cards just fit or run over.
int SourcePicker::spareHeightIn(juce::Rectangle<int> full) const
{
    const int ph = std::max(full.getHeight() - 2 * panelMargin, 0);
    const int hh = std::min(ph, headerHeight);
    const int gap = std::min(ph - hh, 10);
    return std::max(0, ph - hh - gap - cardsHeight());
}

int SourcePicker::neededHeight(int) const
{
    // The width is ignored because columns depend on the card count alone. At exactly this height
    // spareHeightIn gives 0.
    return 2 * panelMargin + headerHeight + 10 + cardsHeight();
}

void SourcePicker::resized()
{
    layoutCards();
}

void SourcePicker::layoutCards()
{
    // The picker draws in its own coordinates, so the panel starts at its top-left corner.
    const auto bounds = getLocalBounds();
    const int x = bounds.getX();
    const int y = bounds.getY();
    const int pw = std::max(bounds.getWidth() - 2 * panelMargin, 0);
    const int ph = std::max(bounds.getHeight() - 2 * panelMargin, 0);
    const int hh = std::min(ph, headerHeight);
    headerArea = {x + panelMargin, y + panelMargin, pw, hh};

    const int n = static_cast<int>(cards.size());
    const int columns = std::clamp(n, 1, maxColumns);
    // The space under the header shrinks from 10 to 0 before the cards lose their place on a short
    // panel.
    const int gap = std::min(ph - hh, 10);
    // Centres the block of cards in the panel; the margin is added with each card's bounds. A
    // panel narrower than the block is overrun equally on both sides.
    const int left = x + pw / 2 - (columnStep * columns - cardGap) / 2;
    // Half the spare height goes above the cards. When there is none they start right below the
    // header gap and run over the bottom, never up into the header.
    const int top = y + hh + gap + std::max((ph - hh - gap - cardsHeight()) / 2, 0);

    for (int k = 0; k < n; ++k)
        cards[static_cast<size_t>(k)].bounds = {left + panelMargin + columnStep * (k % columns),
                                                top + panelMargin + rowStep * (k / columns), cardWidth,
                                                cardHeight};
}

void SourcePicker::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(AppPalette::window).withAlpha(0.92f));

    g.setColour(juce::Colour(AppPalette::text));
    g.setFont(AppLookAndFeel::font(18.0f, true));
    g.drawText(title(), headerArea, juce::Justification::centredLeft, true);

    g.setColour(juce::Colour(AppPalette::textQuiet));
    g.setFont(AppLookAndFeel::font(11.5f));
    g.drawText(juce::String::fromUTF8("tap a card  \xc2\xb7  tap outside to cancel"), headerArea,
               juce::Justification::centredRight, true);

    for (size_t i = 0; i < cards.size(); ++i)
        drawCard(g, cards[i], static_cast<int>(i) == hoverIndex);
}

void SourcePicker::drawCard(juce::Graphics& g, const Card& card, bool hovered) const
{
    juce::Rectangle<int> art;
    juce::Rectangle<int> text;
    drawCardBackground(g, card.bounds, hovered, art, text);

    const auto plate = art.reduced(1);
    // Coloured by title, not subtitle, so the live input cards all pass the same name.
    g.setColour(colourForName(card.title.toStdString()));
    g.fillRect(plate);

    const char* glyph = card.kind == Card::liveInput ? "IN" : card.kind == Card::plugin ? "VST" : "+";
    g.setColour(juce::Colour(AppPalette::white).withAlpha(0.92f));
    g.setFont(AppLookAndFeel::font(15.0f, true));
    g.drawText(glyph, plate, juce::Justification::centred, false);

    // The title takes up to 18 pixels and the subtitle the rest: a text area 40 high leaves 28,
    // split 18 and 10.
    const int th = std::min(std::max(text.getHeight() - 12, 0), 18);
    const int width = std::max(text.getWidth() - 20, 0);
    g.setColour(juce::Colour(AppPalette::text));
    g.setFont(AppLookAndFeel::font(13.5f, true));
    g.drawText(card.title, text.getX() + 10, text.getY() + 6, width, th, juce::Justification::topLeft, true);

    g.setColour(juce::Colour(AppPalette::textQuiet));
    g.setFont(AppLookAndFeel::font(11.0f));
    g.drawText(card.subtitle, text.getX() + 10, text.getY() + 6 + th, width,
               std::max(text.getHeight() - 12, 0) - th, juce::Justification::topLeft, true);
}

// Gives -1 between cards, on the header and outside the grid; hovering then lights nothing and a
// tap there dismisses.
int SourcePicker::cardAt(juce::Point<int> position) const
{
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i].bounds.contains(position))
            return static_cast<int>(i);
    return -1;
}

void SourcePicker::setHover(int index)
{
    // Mouse moves within one card would otherwise repaint the whole picker each time.
    if (index == hoverIndex)
        return;
    hoverIndex = index;
    repaint();
}

void SourcePicker::mouseMove(const juce::MouseEvent& event)
{
    setHover(cardAt(event.getPosition()));
}

void SourcePicker::mouseExit(const juce::MouseEvent&)
{
    setHover(-1);
}

void SourcePicker::mouseUp(const juce::MouseEvent& event)
{
    const int index = cardAt(event.getPosition());
    if (index < 0)
    {
        if (onDismiss)
            onDismiss();
        return;
    }
    // Refers into cards, which setSources clears, so nothing may read it once a callback has run.
    const auto& card = cards[static_cast<size_t>(index)];
    switch (card.kind)
    {
        case Card::plugin:
            if (onPickPlugin)
                onPickPlugin();
            break;
        case Card::liveInput:
            if (onPickLiveInput && card.pairIndex >= 0 && card.pairIndex < static_cast<int>(pairs.size()))
            {
                // Copies: the callback may hand the picker new sources.
                const auto pair = pairs[static_cast<size_t>(card.pairIndex)];
                onPickLiveInput(pair.firstChannel, pair.label);
            }
            break;
        // Covers the add-input card, which exists only while there are no pairs.
        default:
            if (onOpenSetup)
                onOpenSetup();
            break;
    }
}

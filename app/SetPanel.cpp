/*
 * Draws a panel of action cards above a list of saved sets and turns each click into a callback,
 * so that it loads or saves nothing itself. The owner hands the set's name and the entries to
 * setSets, which rebuilds the cards and lays everything out; until then there are no cards. The
 * rectangles stored by that layout serve both painting and hit testing, so what is drawn is what
 * reacts. List rows come from the entries through the list model methods, with the row number as
 * the index.
 */
#include "app/SetPanel.h"

#include "ui/AppLookAndFeel.h"
#include "ui/CardDrawing.h"

#include <algorithm>

namespace
{

// Decodes the bytes as UTF-8, so that "\xe2\x80\xa6" becomes one ellipsis character; plain ASCII
// literals don't need it.
juce::String utf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}

} // namespace

SetPanel::SetPanel() : list("saved sets", this)
{
    list.setRowHeight(rowHeight);
    list.setColour(juce::ListBox::backgroundColourId, juce::Colour(AppPalette::transparent));
    list.setColour(juce::ListBox::outlineColourId, juce::Colour(AppPalette::transparent));
    list.getViewport()->setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::all);
    // Added without being shown: setSets makes the list visible once there are entries.
    addChildComponent(list);
    setVisible(false);
}

SetPanel::~SetPanel()
{
    // The list holds a plain pointer to this panel as its model, so it is cut before the panel's
    // parts are destroyed.
    list.setModel(nullptr);
}

// Looks at direct children only; a folder that does not exist gives an empty result.
std::vector<SetPanel::Entry> SetPanel::savedSetsIn(const juce::File& setsFolder)
{
    std::vector<Entry> found;
    if (!setsFolder.isDirectory())
        return found;
    // Matched ignoring case, as the save accepts "Gig.VESKRACK" as a set name too.
    for (const auto& child : setsFolder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        if (child.getFileName().endsWithIgnoreCase(".veskrack"))
            found.push_back({child.getFileNameWithoutExtension(), child});
    // The comparison is case-sensitive, so "Zed" comes before "alpha".
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.name.compare(b.name) < 0; });
    return found;
}

// The entries must be in place before updateContent, which asks getNumRows for the new count. With
// no entries the list is hidden and paint shows a notice in its area.
void SetPanel::setSets(const juce::String& name, std::vector<Entry> newEntries)
{
    currentName = name;
    entries = std::move(newEntries);
    rebuildCards();
    list.updateContent();
    list.setVisible(!entries.empty());
    resized();
    repaint();
}

void SetPanel::rebuildCards()
{
    // The number in each card is its index into the callback table in runAction, so the two orders
    // must agree. The bounds stay empty until resized fills them in. The title also decides the
    // card's colour.
    cards = {
        {"New set", "empty 16-track rack", "NEW", 0, {}},
        {utf8("Load set\xe2\x80\xa6"), "open a .veskrack", "LOAD", 1, {}},
        {"Save set", "write the current set", "SAVE", 2, {}},
        {utf8("Save set as\xe2\x80\xa6"), "write a new .veskrack", "SAVE AS", 3, {}},
    };
    resized();
}

namespace
{
// Both resized and spareHeightIn use these heights; a band added to one must be added to the
// other.
constexpr int inset = 40;
constexpr int headerHeight = 44;
constexpr int headerGap = 8;
constexpr int cardRowHeight = 118;
constexpr int cardGap = 16;
constexpr int labelHeight = 18;
constexpr int labelGap = 6;
} // namespace

int SetPanel::spareHeightIn(juce::Rectangle<int> full) const
{
    using harvo::rack::ui::NoticeRoom;
    // The list height that resized would leave at a given panel height. The fixed parts add up to
    // 290, so 690 leaves 400, and anything below 290 gives 0.
    const auto listHeight = [](int height)
    {
        return std::max(0, height - 2 * inset - headerHeight - headerGap - cardRowHeight - cardGap -
                               labelHeight - labelGap);
    };
    return NoticeRoom::spareKeepingThreeQuarters(full.getHeight(), listHeight);
}

void SetPanel::resized()
{
    auto inner = getLocalBounds().reduced(inset);
    headerBounds = inner.removeFromTop(headerHeight);
    inner.removeFromTop(headerGap);
    const auto cardRow = inner.removeFromTop(cardRowHeight);
    inner.removeFromTop(cardGap);
    labelBounds = inner.removeFromTop(labelHeight);
    dividerY = labelBounds.getBottom();
    inner.removeFromTop(labelGap);
    listBounds = inner;

    const int n = static_cast<int>(cards.size());
    // A resize can come before the first setSets, when there are no cards to divide the width by.
    if (n > 0)
    {
        // Four cards have three gaps of 12: a row 1000 wide gives (1000 - 36) / 4 = 241 each. A
        // remainder of the division stays free at the right.
        const int width = (cardRow.getWidth() - 12 * (n - 1)) / n;
        for (int i = 0; i < n; ++i)
            cards[static_cast<size_t>(i)].bounds = {cardRow.getX() + i * (width + 12), cardRow.getY(), width,
                                                    cardRow.getHeight()};
    }
    list.setBounds(listBounds);
}

void SetPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(AppPalette::window).withAlpha(0.94f));

    g.setColour(juce::Colour(AppPalette::text));
    g.setFont(AppLookAndFeel::font(18.0f, true));
    g.drawText(utf8("Set  \xc2\xb7  ") + (currentName.isEmpty() ? juce::String("Untitled set") : currentName),
               headerBounds, juce::Justification::centredLeft, true);
    g.setColour(juce::Colour(AppPalette::textQuiet));
    g.setFont(AppLookAndFeel::font(11.5f));
    g.drawText("tap outside to cancel", headerBounds, juce::Justification::centredRight, true);

    for (size_t i = 0; i < cards.size(); ++i)
        paintCard(g, cards[i], static_cast<int>(i) == hoverIndex);

    g.setColour(juce::Colour(AppPalette::outlineQuiet));
    g.fillRect(listBounds.getX(), dividerY, listBounds.getWidth(), 1);

    g.setColour(juce::Colour(AppPalette::textSecondary));
    g.setFont(AppLookAndFeel::font(11.0f));
    g.drawText("SAVED SETS", labelBounds, juce::Justification::centredLeft, true);

    if (entries.empty())
    {
        auto area = listBounds;
        area.removeFromTop(26);
        g.setColour(juce::Colour(AppPalette::textSecondary));
        g.setFont(AppLookAndFeel::font(15.0f, true));
        g.drawText("No saved sets yet", area.removeFromTop(26), juce::Justification::centredTop, true);
        area.removeFromTop(4);
        g.setColour(juce::Colour(AppPalette::textQuiet));
        g.setFont(AppLookAndFeel::font(12.5f));
        g.drawText(
            utf8("Build a rack, then tap \xe2\x80\x9cSave set as\xe2\x80\xa6\xe2\x80\x9d to keep it here."),
            area.removeFromTop(22), juce::Justification::centredTop, true);
    }
}

void SetPanel::paintCard(juce::Graphics& g, const ActionCard& card, bool highlighted) const
{
    juce::Rectangle<int> imageArea;
    juce::Rectangle<int> textArea;
    drawCardBackground(g, card.bounds, highlighted, imageArea, textArea);

    // The colour follows from the title, so rewording a title may change it.
    g.setColour(colourForName(card.title.toStdString()));
    g.fillRect(imageArea.reduced(1));

    g.setColour(juce::Colour(AppPalette::white).withAlpha(0.92f));
    g.setFont(AppLookAndFeel::font(15.0f, true));
    g.drawText(card.buttonText, imageArea, juce::Justification::centred, false);

    auto text = textArea.reduced(10, 6);
    g.setColour(juce::Colour(AppPalette::text));
    g.setFont(AppLookAndFeel::font(13.0f, true));
    g.drawText(card.title, text.removeFromTop(18), juce::Justification::topLeft, true);
    g.setColour(juce::Colour(AppPalette::textQuiet));
    g.setFont(AppLookAndFeel::font(10.5f));
    g.drawText(card.subtitle, text, juce::Justification::topLeft, true);
}

// Returns -1 for a point on no card, including the gaps between cards.
int SetPanel::cardIndexAt(juce::Point<int> point) const
{
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i].bounds.contains(point))
            return static_cast<int>(i);
    return -1;
}

void SetPanel::mouseMove(const juce::MouseEvent& e)
{
    const int index = cardIndexAt(e.getPosition());
    // Repaints only when the pointer enters or leaves a card, not on every move.
    if (index != hoverIndex)
    {
        hoverIndex = index;
        repaint();
    }
}

void SetPanel::mouseExit(const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void SetPanel::mouseUp(const juce::MouseEvent& e)
{
    // The event may carry a child component's coordinates, while the stored rectangles are in the
    // panel's own.
    const auto position = e.getEventRelativeTo(this).getPosition();
    if (const int index = cardIndexAt(position); index >= 0)
    {
        runAction(cards[static_cast<size_t>(index)].action);
        return;
    }
    // The list's area, even empty with its notice, is not outside.
    if (listBounds.contains(position))
        return;
    // The header, the label and the gaps between cards count as outside too, so a click there
    // dismisses the panel.
    if (onDismiss)
        onDismiss();
}

void SetPanel::runAction(int action) const
{
    // Indexed by a card's action number. Pointers avoid copying the callbacks, and one that was
    // never set is skipped.
    const std::function<void()>* callbacks[] = {&onNewSet, &onLoadSet, &onSaveSet, &onSaveSetAs};
    if (action >= 0 && action < 4 && *callbacks[action])
        (*callbacks[action])();
}

int SetPanel::getNumRows()
{
    return static_cast<int>(entries.size());
}

void SetPanel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool)
{
    // A ListBox may ask to paint rows past the last entry.
    if (row < 0 || row >= getNumRows())
        return;
    const int plateWidth = std::max(0, width - 4);
    const int plateHeight = std::max(0, height - 6);
    g.setColour(juce::Colour(AppPalette::card));
    g.fillRoundedRectangle(2.0f, 3.0f, static_cast<float>(plateWidth), static_cast<float>(plateHeight), 8.0f);
    g.setColour(juce::Colour(AppPalette::outlineQuiet));
    // The half-pixel offset puts the one-pixel stroke on whole pixels, just inside the plate's
    // edge.
    g.drawRoundedRectangle(2.5f, 3.5f, static_cast<float>(std::max(0, plateWidth - 1)),
                           static_cast<float>(std::max(0, plateHeight - 1)), 8.0f, 1.0f);

    // For a row 300 wide the plate is 296: the name runs from 16 to 220 and "LOAD" starts at 234,
    // so a long name never reaches it.
    const int loadWidth = std::min(plateWidth, 64);
    g.setColour(juce::Colour(AppPalette::text));
    g.setFont(AppLookAndFeel::font(14.0f, true));
    g.drawText(entries[static_cast<size_t>(row)].name, 16, 3, std::max(0, plateWidth - loadWidth - 28),
               plateHeight, juce::Justification::centredLeft, true);
    g.setColour(juce::Colour(AppPalette::accentLight));
    g.setFont(AppLookAndFeel::font(11.0f));
    g.drawText("LOAD", 2 + plateWidth - loadWidth, 3, loadWidth, plateHeight, juce::Justification::centred,
               true);
}

// "LOAD" is only painted text: a click anywhere on the row opens its set.
void SetPanel::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    if (row >= 0 && row < getNumRows() && onOpenSet)
        onOpenSet(entries[static_cast<size_t>(row)].folder);
}

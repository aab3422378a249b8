/*
 * Shows the preset cards of a library one to a row and turns clicks into a selection or a load
 * call. Reading an index fills cards, and the choices offered in the four boxes are then collected
 * from those cards. A change in a box ends in applyFilters, which has the cards that pass listed
 * in visible. Painting and clicking both use visibleCardAt to get from a row back to an index into
 * cards. The selection is such an index too, not a row number, and is dropped whenever the filters
 * are applied.
 */
#include "ui/PresetBrowserView.h"

#include "library/CardFilters.h"
#include "library/IndexFiles.h"
#include "ui/AppLookAndFeel.h"
#include "ui/CardDrawing.h"
#include "ui/Utf8.h"

namespace
{

constexpr juce::uint32 background = AppPalette::window;

// The dot lies outside ASCII, so its bytes go through CharPointer_UTF8; juce::String's plain char
// constructor expects ASCII.
const juce::String middleDot = juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "));

} // namespace

// Each tag arrives as a string_view, which owns no text, and is copied into a string of its own so
// that the result can outlive the argument.
std::vector<std::string> splitCharacterTags(const std::string& character)
{
    std::vector<std::string> tags;
    vesk::library::forEachCharacterTag(character, [&](std::string_view tag) { tags.emplace_back(tag); });
    return tags;
}

PresetBrowserView::PresetBrowserView()
    : BrowserFrame(0, 30,
                   {"preset", "presets", "No sounds yet", "No sounds match these filters",
                    "Adjust or clear your filters to see more sounds."})
{
    countLabel.setColour(juce::Label::textColourId, juce::Colour(AppPalette::textSecondary));
    addAndMakeVisible(countLabel);
    statusLabel.setColour(juce::Label::textColourId, juce::Colour(AppPalette::text));
    addAndMakeVisible(statusLabel);

    // The handler keeps references to the box and the filter string, so both must be members of
    // the view. The strings are declared before the boxes and therefore outlive the handlers
    // stored in them.
    const auto setUpBox = [this](juce::ComboBox& box, const char* allText, juce::String& filter)
    {
        box.setTextWhenNothingSelected(allText);
        box.onChange = [this, &box, &filter]
        {
            // Id 1 is the "All" entry and id 0 means nothing is selected; both give an empty
            // filter. A higher id is a real choice, and its text becomes the filter.
            filter = box.getSelectedId() > 1 ? box.getText() : juce::String();
            applyFilters();
        };
        addAndMakeVisible(box);
    };
    setUpBox(categoryBox, "All categories", categoryFilter);
    setUpBox(vendorBox, "All vendors", vendorFilter);
    setUpBox(productBox, "All products", productFilter);
    setUpBox(characterBox, "All character", characterFilter);

    addChildComponent(emptyState);

    list.setModel(this);
    list.setRowHeight(84);
    list.setColour(juce::ListBox::backgroundColourId, juce::Colour(background));
    list.setColour(juce::ListBox::outlineColourId, juce::Colour(AppPalette::transparent));
    addAndMakeVisible(list);

    // Comes last, when the labels, boxes and list are set up. Overrides reached from here are this
    // class's own, since its constructor body is already running.
    openDefaultLibrary("browser-index.json");
}

void PresetBrowserView::readIndex(const vesk::library::LibraryPaths& paths)
{
    cards = vesk::library::readBrowserIndex(paths);
}

// A newly read index starts without a kind filter. The kind is cleared first because the choices
// are collected for the current kind.
void PresetBrowserView::cardsRead()
{
    kindFilter.clear();
    rebuildFilterOptions();
}

void PresetBrowserView::showOtherPage()
{
    if (onShowPlugins)
        onShowPlugins();
}

// Any index other than 0, 1 or 2, negative ones included, gives the character box.
juce::ComboBox& PresetBrowserView::getFilterBox(int index)
{
    switch (index)
    {
        case 0:
            return categoryBox;
        case 1:
            return vendorBox;
        case 2:
            return productBox;
        default:
            return characterBox;
    }
}

// The options are rebuilt before the filters are applied, because the rebuild empties the user's
// four filters; the other way round, the list would still be narrowed by the old choices.
void PresetBrowserView::setFilter(const std::string& kind)
{
    kindFilter = kind;
    rebuildFilterOptions();
    applyFilters();
}

void PresetBrowserView::rebuildFilterOptions()
{
    const auto choices = vesk::library::collectPresetFilterChoices(cards, kindFilter);
    fillChoices(categoryBox, "All categories", choices.categories);
    fillChoices(vendorBox, "All vendors", choices.vendors);
    fillChoices(productBox, "All products", choices.products);
    fillChoices(characterBox, "All character", choices.characterTags);
    // The strings are reset along with the boxes: a text chosen earlier may not be among the new
    // choices.
    categoryFilter = {};
    vendorFilter = {};
    productFilter = {};
    characterFilter = {};
}

void PresetBrowserView::applyFilters()
{
    vesk::library::PresetCardFilter filter;
    filter.kind = kindFilter;
    filter.category = categoryFilter.toStdString();
    filter.vendor = vendorFilter.toStdString();
    filter.product = productFilter.toStdString();
    filter.character = characterFilter.toStdString();
    vesk::library::filterPresetCards(cards, filter, visible);

    // -1 matches no card, so no row is highlighted until the next click.
    selectedCard = -1;
    showVisible(cards.size());
}

void PresetBrowserView::clearFilters()
{
    // Without notifications the boxes do not run their handlers, which would filter the cards once
    // per box. The strings are therefore emptied by hand and the cards filtered once. The kind
    // filter stays.
    for (auto* box : {&categoryBox, &vendorBox, &productBox, &characterBox})
        box->setSelectedId(1, juce::dontSendNotification);
    categoryFilter = {};
    vendorFilter = {};
    productFilter = {};
    characterFilter = {};
    applyFilters();
}

void PresetBrowserView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(background));
}

void PresetBrowserView::layOutHeader(juce::Rectangle<int> header)
{
    countLabel.setBounds(header.removeFromRight(160));
}

void PresetBrowserView::layOutFilters(juce::Rectangle<int> filterRow, int width)
{
    // The 24 are the three gaps of 8 between four boxes. The last box takes what the division
    // leaves over: in a row 830 wide three boxes get 201 and the last 203.
    const int boxWidth = (width - 24) / 4;
    for (auto* box : {&categoryBox, &vendorBox, &productBox})
    {
        box->setBounds(filterRow.removeFromLeft(boxWidth));
        filterRow.removeFromLeft(8);
    }
    characterBox.setBounds(filterRow);
}

// One card a row.
int PresetBrowserView::getNumRows()
{
    return rowCount(1);
}

void PresetBrowserView::paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool)
{
    const int index = visibleCardAt(rowNumber, 0, 1);
    if (index < 0)
        return;
    // Kept for listBoxItemClicked, which needs the row's width to tell whether a click fell on
    // LOAD.
    rowWidth = width;
    const auto& card = cards[static_cast<std::size_t>(index)];
    const bool highlighted = index == selectedCard;

    const auto plate = juce::Rectangle<int>(0, 0, width, height).reduced(4, 3);
    g.setColour(juce::Colour(highlighted ? AppPalette::raised : AppPalette::card));
    g.fillRoundedRectangle(plate.toFloat(), 8.0f);
    if (highlighted)
    {
        g.setColour(juce::Colour(AppPalette::accent));
        g.drawRoundedRectangle(plate.toFloat(), 8.0f, 1.5f);
    }

    // From here on pieces are cut off content, so the order of the cuts sets the layout. A row of
    // 84 leaves 78 for the plate and 66 for the content, which makes the art a square of 66.
    auto content = plate.reduced(8, 6);
    const int side = std::min(content.getHeight(), content.getWidth());
    const auto art = content.removeFromLeft(side);
    drawCardArt(g, art, loadCardImage(libraryRoot, card.imageRef), {}, card.product);
    content.removeFromLeft(10);

    // The button ends 12 from the row's right edge (4 for the plate, 8 for the content) and is 64
    // wide, which adds up to loadHitWidth, 76. Change these together, or clicks will miss the
    // drawn button.
    const auto load = content.removeFromRight(64).reduced(0, 14);
    g.setColour(juce::Colour(AppPalette::accent));
    g.fillRoundedRectangle(load.toFloat(), 6.0f);
    g.setColour(juce::Colour(AppPalette::window));
    g.setFont(AppLookAndFeel::font(13.0f, true));
    g.drawText("LOAD", load, juce::Justification::centred, false);
    content.removeFromRight(8);

    // The star takes its width before the texts are drawn, so they cannot run under it; without a
    // star they get that room.
    if (card.favorite)
    {
        const auto star = content.removeFromRight(24);
        g.setColour(juce::Colour(AppPalette::accent));
        g.setFont(AppLookAndFeel::font(16.0f, true));
        g.drawText(juce::String(juce::CharPointer_UTF8("\xe2\x98\x85")), star,
                   juce::Justification::centredTop, false);
    }

    juce::String second = harvo::rack::ui::fromUtf8(card.category);
    if (!card.character.empty())
        second += (card.category.empty() ? juce::String() : juce::String("    ")) +
                  harvo::rack::ui::fromUtf8(card.character);
    juce::StringArray third;
    // Empty parts are left out, so the joined line never shows two separators in a row.
    for (const auto* part : {&card.vendor, &card.product, &card.bank, &card.pack, &card.author})
        if (!part->empty())
            third.add(harvo::rack::ui::fromUtf8(*part));

    // Each call cuts its height off the top of content, so the calls must run from top to bottom.
    // The three heights add up to 56 of the 66 available.
    const auto line = [&](int lineHeight, const juce::String& text, juce::uint32 colour, juce::Font font)
    {
        g.setColour(juce::Colour(colour));
        g.setFont(font);
        g.drawText(text, content.removeFromTop(lineHeight), juce::Justification::topLeft, true);
    };
    line(23, harvo::rack::ui::fromUtf8(card.title), AppPalette::text, AppLookAndFeel::font(16.0f, true));
    line(17, second, AppPalette::textSecondary, AppLookAndFeel::font(12.5f));
    line(16, third.joinIntoString(middleDot), AppPalette::textQuiet, AppLookAndFeel::font(11.5f));
}

// The card is selected before the click is sorted, so a click on LOAD highlights its row as well.
// Only a click elsewhere puts the card's details in the status line.
void PresetBrowserView::listBoxItemClicked(int row, const juce::MouseEvent& event)
{
    const int index = visibleCardAt(row, 0, 1);
    if (index < 0)
        return;
    const auto& card = cards[static_cast<std::size_t>(index)];
    selectedCard = index;
    list.repaint();

    // rowWidth is 0 until a row has been painted, and a click then only selects. In a row 600
    // wide, LOAD starts at x = 524.
    if (rowWidth > 0 && event.x >= rowWidth - loadHitWidth)
    {
        if (onLoadPreset)
            onLoadPreset(card, libraryRoot.getChildFile(harvo::rack::ui::fromUtf8(card.loadRef)), event.mods);
        return;
    }

    juce::String details = harvo::rack::ui::fromUtf8(card.title);
    for (const auto* part :
         {&card.category, &card.character, &card.vendor, &card.product, &card.bank, &card.pack, &card.author})
        if (!part->empty())
            details +=
                juce::String(juce::CharPointer_UTF8("  \xc2\xb7  ")) + harvo::rack::ui::fromUtf8(*part);
    showStatus(details);
}

/*
 * Shows the plug-in index as a grid of cards that can be narrowed by type, vendor and wrapper
 * status. Reading the index replaces `cards`; the wrapper flags and the vendor list are then
 * derived from them. Each filter control stores its choice in a member and calls `applyFilters`,
 * which rebuilds `visible` from scratch. The grid is a list box whose rows each hold `columns`
 * cards, so painting and clicks both turn a row and a column into an index into `cards`.
 */
#include "ui/PluginBrowser.h"

#include "library/CardFilters.h"
#include "library/IndexFiles.h"
#include "ui/AppLookAndFeel.h"
#include "ui/CardDrawing.h"
#include "ui/Utf8.h"

#include <cmath>

namespace
{

constexpr juce::uint32 background = AppPalette::editorWindow;
constexpr int radioGroup = 11;

} // namespace

PluginBrowser::PluginBrowser()
    : BrowserFrame(1, 28,
                   {"plug-in", "plugins", "No plugins yet", "No plugins match these filters",
                    "Adjust or clear your filters to see more plugins."})
{
    loadFileButton.setColour(juce::TextButton::buttonColourId, juce::Colour(AppPalette::teal));
    loadFileButton.onClick = [this]
    {
        if (onLoadFile)
            onLoadFile();
    };
    addAndMakeVisible(loadFileButton);

    // `type` is kept as a bare pointer in the click handler, so callers must pass a string that
    // outlives the button, as the literals below do.
    const auto setUpType = [this](juce::TextButton& button, bool on, const char* type)
    {
        button.setClickingTogglesState(true);
        button.setToggleState(on, juce::dontSendNotification);
        button.setRadioGroupId(radioGroup);
        button.onClick = [this, type]
        {
            typeFilter = type;
            applyFilters();
        };
        addAndMakeVisible(button);
    };
    setUpType(allButton, true, "");
    setUpType(instrumentButton, false, "instrument");
    setUpType(fxButton, false, "fx");

    wrappersButton.setClickingTogglesState(true);
    wrappersButton.setToggleState(false, juce::dontSendNotification);
    wrappersButton.onClick = [this]
    {
        showWrappers = wrappersButton.getToggleState();
        applyFilters();
    };
    addAndMakeVisible(wrappersButton);

    countLabel.setColour(juce::Label::textColourId, juce::Colour(AppPalette::textSecondary));
    addAndMakeVisible(countLabel);
    statusLabel.setColour(juce::Label::textColourId, juce::Colour(AppPalette::text));
    addAndMakeVisible(statusLabel);

    vendorBox.setTextWhenNothingSelected("All vendors");
    vendorBox.onChange = [this]
    {
        // Id 1 is the "All vendors" entry and 0 means nothing is selected; both give an empty
        // vendor filter.
        vendorFilter = vendorBox.getSelectedId() > 1 ? vendorBox.getText() : juce::String();
        applyFilters();
    };
    addAndMakeVisible(vendorBox);

    grid.setModel(this);
    grid.setColour(juce::ListBox::backgroundColourId, juce::Colour(background));
    grid.setColour(juce::ListBox::outlineColourId, juce::Colour(AppPalette::transparent));
    grid.setRowHeight(rowHeight);
    addAndMakeVisible(grid);

    // Added hidden, unlike the other children.
    addChildComponent(emptyState);

    // Comes last, so that the controls and the grid's model are in place before a library is
    // opened.
    openDefaultLibrary("plugin-index.json");
}

void PluginBrowser::readIndex(const vesk::library::LibraryPaths& paths)
{
    cards = vesk::library::readPluginIndex(paths);
}

void PluginBrowser::cardsRead()
{
    // The flags are worked out from `cards` and handed to the filter beside them, so they must be
    // renewed whenever `cards` is replaced.
    wrapper = vesk::library::wrapperFlags(cards);
    rebuildVendorList();
}

void PluginBrowser::showOtherPage()
{
    if (onShowPresets)
        onShowPresets();
}

// A non-empty type locks the browser to it and hides the three type buttons; an empty one unlocks
// it and brings them back. The buttons change without notification, so the filters run once, at
// the end.
void PluginBrowser::setFilter(const std::string& type)
{
    typeLocked = !type.empty();
    typeFilter = harvo::rack::ui::fromUtf8(type);
    allButton.setToggleState(type.empty(), juce::dontSendNotification);
    instrumentButton.setToggleState(type == "instrument", juce::dontSendNotification);
    fxButton.setToggleState(type == "fx", juce::dontSendNotification);
    for (auto* button : {&allButton, &instrumentButton, &fxButton})
        button->setVisible(!typeLocked);
    // `layOutFilters` skips the type buttons while the type is locked, so they need a new layout
    // when they reappear.
    resized();
    applyFilters();
}

bool PluginBrowser::isWrapperPlugin(const std::string& product)
{
    return vesk::library::isWrapperProduct(product);
}

void PluginBrowser::rebuildVendorList()
{
    fillChoices(vendorBox, "All vendors", vesk::library::collectPluginVendors(cards));
    // A vendor chosen earlier may be absent from the new list, so the choice is dropped with it.
    vendorFilter = {};
}

void PluginBrowser::applyFilters()
{
    vesk::library::PluginCardFilter filter;
    filter.showWrappers = showWrappers;
    filter.type = typeFilter.toStdString();
    filter.vendor = vendorFilter.toStdString();
    vesk::library::filterPluginCards(cards, wrapper, filter, visible);
    showVisible(cards.size());
}

void PluginBrowser::clearFilters()
{
    // Without a notification `onChange` does not run, so the vendor filter is cleared by hand
    // below.
    vendorBox.setSelectedId(1, juce::dontSendNotification);
    vendorFilter = {};
    // A locked type survives clearing, and so does the wrapper switch.
    if (!typeLocked)
    {
        typeFilter = {};
        allButton.setToggleState(true, juce::dontSendNotification);
    }
    applyFilters();
}

void PluginBrowser::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(background));
}

void PluginBrowser::layOutHeader(juce::Rectangle<int> header)
{
    header.removeFromLeft(8);
    loadFileButton.setBounds(header.removeFromLeft(150));
    countLabel.setBounds(header.removeFromRight(150));
    header.removeFromRight(8);
    vendorBox.setBounds(header.removeFromRight(180));
}

void PluginBrowser::layOutFilters(juce::Rectangle<int> filterRow, int)
{
    wrappersButton.setBounds(filterRow.removeFromRight(140));
    if (!typeLocked)
    {
        allButton.setBounds(filterRow.removeFromLeft(70));
        filterRow.removeFromLeft(6);
        instrumentButton.setBounds(filterRow.removeFromLeft(120));
        filterRow.removeFromLeft(6);
        fxButton.setBounds(filterRow.removeFromLeft(70));
    }
}

// Fits as many columns of at least 200 pixels as it can, but no fewer than one. A width of 850
// gives 4 columns of 212 pixels and a row height of 212 * 1.15 = 243.8, rounded to 244.
void PluginBrowser::listResized(int contentWidth)
{
    columns = std::max(1, contentWidth / 200);
    const int cellWidth = contentWidth / columns;
    rowHeight = static_cast<int>(std::nearbyint(static_cast<float>(cellWidth) * 1.15f));
    grid.setRowHeight(std::max(1, rowHeight));
    // The number of rows depends on `columns`, so the list has to ask for it again.
    grid.updateContent();
}

int PluginBrowser::getNumRows()
{
    return rowCount(columns);
}

void PluginBrowser::paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool)
{
    if (columns < 1)
        return;
    const int cellWidth = width / columns;
    for (int i = 0; i < columns; ++i)
    {
        const int card = visibleCardAt(rowNumber, i, columns);
        // Only the last row can be partly filled, and its cards start from the left, so the first
        // gap ends it.
        if (card < 0)
            break;
        drawCard(g, {i * cellWidth, 0, cellWidth, height}, cards[static_cast<std::size_t>(card)]);
    }
}

void PluginBrowser::listBoxItemClicked(int row, const juce::MouseEvent& event)
{
    // The painter divides the width of the row it is given, which leaves out a vertical
    // scroll bar; the click uses the same width so it lands on the card under the pointer.
    const int cellWidth = columns > 0 ? grid.getVisibleRowWidth() / columns : 0;
    // The list reports only the row; the column comes from the pointer. In a row 850 wide with 4
    // columns, x = 500 gives 500 / 212 = 2, the third card.
    const int column = cellWidth > 0 ? event.x / cellWidth : 0;
    const int card = visibleCardAt(row, column, columns);
    if (card < 0 || !onLoadPlugin)
        return;
    onLoadPlugin(cards[static_cast<std::size_t>(card)], event.mods);
}

void PluginBrowser::drawCard(juce::Graphics& g, juce::Rectangle<int> cell,
                             const vesk::library::PluginCard& card)
{
    juce::Rectangle<int> imageArea;
    juce::Rectangle<int> textArea;
    // Sets `imageArea` and `textArea`, which everything below draws into.
    drawCardBackground(g, cell, false, imageArea, textArea);
    drawCardArt(g, imageArea, loadCardImage(libraryRoot, card.imageRef), card.product, card.pluginId);

    if (isWrapperPlugin(card.product))
    {
        // Drawn after the art so that it lies on top, 6 pixels in from the top right corner: on an
        // image 200 wide it spans x 120 to 194.
        const auto badge = imageArea.reduced(6).removeFromTop(18).removeFromRight(74).toFloat();
        g.setColour(juce::Colour(AppPalette::artShade));
        g.fillRoundedRectangle(badge, 4.0f);
        g.setColour(juce::Colour(AppPalette::gold));
        g.setFont(AppLookAndFeel::font(10.5f, true));
        g.drawText("WRAPPER", badge, juce::Justification::centred, false);
    }

    // Each call cuts its strip off the top of `textArea`, so the order of the calls is the order
    // on the card; the three lines take 51 pixels.
    const auto line = [&](int height, const juce::String& text, juce::uint32 colour, juce::Font font)
    {
        g.setColour(juce::Colour(colour));
        g.setFont(font);
        g.drawText(text, textArea.removeFromTop(height), juce::Justification::topLeft, true);
    };
    line(20, harvo::rack::ui::fromUtf8(card.product), AppPalette::text, AppLookAndFeel::font(15.0f, true));
    line(16, harvo::rack::ui::fromUtf8(card.vendor), AppPalette::textSecondary, AppLookAndFeel::font(12.0f));
    line(15,
         juce::String(card.presetCount) + juce::String(juce::CharPointer_UTF8(" presets \xc2\xb7 ")) +
             harvo::rack::ui::fromUtf8(card.type),
         AppPalette::textQuiet, AppLookAndFeel::font(11.5f));
}

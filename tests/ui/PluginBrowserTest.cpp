/*
 * Drives a PluginBrowser against small libraries built on disk and checks which cards it shows, in
 * what order, how they are painted and which callbacks a click reaches. A library or index file is
 * written before the browser is constructed, because the browser is expected to have its cards
 * without any explicit load call. Products are looked up in two steps throughout: getVisible()
 * gives indices into getCards(), so a grid position is not itself a card index. Several tests
 * build up state step by step (wrappers shown, vendor picked, type picked), so the order of their
 * calls is part of what they check.
 */
#include "ui/PluginBrowser.h"

#include "BrowserTestSupport.h"
#include "app/AppTestSupport.h"
#include "ui/CardDrawing.h"

#include <algorithm>

namespace
{

using uitest::FixturePreset;

// Supplies one shared library and a way to name the visible cards; `home`, inherited from the base
// fixture, provides the folder that a new browser opens by default.
class PluginBrowserTest : public uitest::BrowserTest
{
protected:
    // Plug-ins of three vendors, one without a vendor, and two wrappers.
    void buildDefaultLibrary()
    {
        // The counts below depend on these eight rows: two wrappers leave six cards visible at
        // first, and "Hall" is the one effect. The products are all different because the tests
        // identify a card by its product. The lower-case vendor "beta" is there to tell byte order
        // from case-insensitive order.
        uitest::buildFixtureLibrary(home.defaultLibrary(),
                                    {{"Pad", "Acme", "Synth", false, "Pads", {}, false},
                                     {"Lead", "Acme", "Lead One", false, "Leads", {}, false},
                                     {"Verb", "Zeta", "Hall", true, "Reverb", {}, false},
                                     {"Keys", "beta", "Keys", false, "Keys", {}, false},
                                     {"Nobody", "", "Orphan", false, "", {}, false},
                                     {"Host", "NI", "Maschine 2", false, "", {}, false},
                                     {"Beats", "Akai", "mpc", false, "", {}, false},
                                     {"Not a wrapper", "Akai", "MPC 2", false, "", {}, false}});
    }

    // Returns the visible products sorted, so that filter tests compare sets and don't depend on
    // grid order. Use it where order is irrelevant; CardsKeepTheIndexOrder checks the order
    // itself.
    std::vector<std::string> shownProducts(const PluginBrowser& browser)
    {
        std::vector<std::string> products;
        for (const int index : browser.getVisible())
            products.push_back(browser.getCards()[static_cast<std::size_t>(index)].product);
        std::sort(products.begin(), products.end());
        return products;
    }
};

// The rows pin down two kinds of match, both ignoring case. Some names still count with more text
// after them, as "Maschine 2" does, while the mpc names count only as a whole: "MPC Beats" is a
// wrapper but "MPC Beats FX" and "MPC 2" are not. An empty product is no wrapper.
TEST_F(PluginBrowserTest, WrapperRule)
{
    const std::vector<std::pair<std::string, bool>> rows{{"Maschine 2", true},
                                                         {"MASCHINE", true},
                                                         {"Analog Lab V", true},
                                                         {"Komplete Kontrol", true},
                                                         {"Reason Rack Plugin", true},
                                                         {"mpc", true},
                                                         {"MPC Beats", true},
                                                         {"mpc plugin", true},
                                                         {"MPC 2", false},
                                                         {"MPC Beats FX", false},
                                                         {"Synth", false},
                                                         {"", false}};
    for (const auto& [product, wrapper] : rows)
    {
        // Adds the product to any failure message, since all rows share one EXPECT line.
        SCOPED_TRACE(product);
        EXPECT_EQ(PluginBrowser::isWrapperPlugin(product), wrapper);
    }
}

// The grid shows the cards in the index file's order, whatever that order is: an index written
// backwards is shown backwards, with or without the wrappers.
TEST_F(PluginBrowserTest, CardsKeepTheIndexOrder)
{
    buildDefaultLibrary();
    const vesk::library::LibraryPaths paths(home.defaultLibrary().getFullPathName().toStdString());
    auto written = vesk::library::readPluginIndex(paths);
    // Stops the test here if the count is wrong, because the swap below indexes elements 1 and 5
    // directly.
    ASSERT_EQ(written.size(), 8u);
    std::reverse(written.begin(), written.end());
    // Breaks up the plain reversal, so a browser that merely turned the builder's order around
    // would not match either.
    std::swap(written[1], written[5]);
    vesk::library::writePluginIndex(written, paths);

    PluginBrowser browser;
    browser.setSize(1080, 680);
    std::vector<std::string> all;
    std::vector<std::string> withoutWrappers;
    // The expected lists come from the same vector that was written, split with the browser's own
    // wrapper rule. WrapperRule checks that rule separately.
    for (const auto& card : written)
    {
        all.push_back(card.product);
        if (!PluginBrowser::isWrapperPlugin(card.product))
            withoutWrappers.push_back(card.product);
    }
    // Unlike shownProducts, this keeps the grid order. It reads the browser by reference, so one
    // lambda serves both before and after the wrappers are switched on.
    const auto shownInOrder = [&]
    {
        std::vector<std::string> products;
        for (const int index : browser.getVisible())
            products.push_back(browser.getCards()[static_cast<std::size_t>(index)].product);
        return products;
    };
    std::vector<std::string> cards;
    for (const auto& card : browser.getCards())
        cards.push_back(card.product);
    EXPECT_EQ(cards, all);
    EXPECT_EQ(shownInOrder(), withoutWrappers);
    uitest::press(browser.getWrappersButton());
    EXPECT_EQ(shownInOrder(), all);
}

// A card as the grid paints it: the "WRAPPER" badge in the artwork's top right corner for a
// wrapper only, and the presets line under the vendor.
TEST_F(PluginBrowserTest, ACardShowsItsWrapperBadgeAndItsPresetsLine)
{
    buildDefaultLibrary();
    PluginBrowser browser;
    browser.setSize(1080, 680);
    // Wrappers start hidden, and paintCard can only find a card that is in getVisible().
    uitest::press(browser.getWrappersButton());
    // The column count is a divisor below.
    ASSERT_GT(browser.getColumns(), 0);

    // Paints the card of `product` alone into a cell of the grid's size.
    const int cellWidth = 1080 / browser.getColumns();
    const int height = browser.getGrid().getRowHeight();
    // The browser paints whole rows, so this paints the row holding the card and cuts out its
    // column. With 5 columns, position 6 is row 1, column 1, and a 216 px cell is cut from x =
    // 216. The row width is an exact multiple of the cell width, which leaves no strip at the
    // right.
    const auto paintCard = [&](const std::string& product)
    {
        const auto& visible = browser.getVisible();
        const auto at =
            std::find_if(visible.begin(), visible.end(),
                         [&](int index)
                         { return browser.getCards()[static_cast<std::size_t>(index)].product == product; });
        // An ASSERT would not compile here: it returns without a value, and this lambda returns an
        // image.
        EXPECT_NE(at, visible.end()) << product;
        const int position = static_cast<int>(at - visible.begin());
        const int column = position % browser.getColumns();
        juce::Image row(juce::Image::ARGB, cellWidth * browser.getColumns(), height, true);
        {
            juce::Graphics g(row);
            // An opaque base makes anything drawn translucently blend with a known colour instead
            // of with empty pixels. The surrounding scope ends the Graphics object before the
            // image is read.
            g.fillAll(juce::Colour(0xff0e0f12));
            browser.paintListBoxItem(position / browser.getColumns(), g, cellWidth * browser.getColumns(),
                                     height, false);
        }
        // A clipped image still refers to the row's pixels; the copy gives the caller an image of
        // just the one cell.
        return row.getClippedImage({column * cellWidth, 0, cellWidth, height}).createCopy();
    };
    juce::Rectangle<int> imageArea;
    juce::Rectangle<int> textArea;
    {
        juce::Image scratch(juce::Image::ARGB, cellWidth, height, true);
        juce::Graphics g(scratch);
        // Called for the two rectangles it fills in, not for the picture. The areas tested below
        // thus follow the real card layout, and the origin at 0, 0 matches the cells that
        // paintCard returns.
        drawCardBackground(g, {0, 0, cellWidth, height}, false, imageArea, textArea);
    }
    // The badge area is 74 by 18 px, inset 6 px from the artwork's top right corner. The text
    // bands are measured from the top of the text area and don't overlap: vendor from 20 to 36,
    // presets from 36 to 51, and what remains starts at 51.
    const auto badge = imageArea.reduced(6).removeFromTop(18).removeFromRight(74);
    const auto presetsLine = textArea.withTrimmedTop(36).withHeight(15);
    const auto vendorLine = textArea.withTrimmedTop(20).withHeight(16);
    const juce::Colour gold(0xffd9a05b);
    const juce::Colour dim(0xff6b7280);
    const juce::Colour grey(0xff9aa0aa);

    const auto wrapper = paintCard("Maschine 2");
    const auto plain = paintCard("Synth");
    // Both cards are measured over the same rectangle, so the plain card shows that the gold comes
    // from the badge and not from the artwork.
    EXPECT_GT(apptest::countColour(wrapper.getClippedImage(badge), gold, 40), 10);
    EXPECT_EQ(apptest::countColour(plain.getClippedImage(badge), gold, 40), 0);
    // The badge's plate darkens the artwork behind it.
    const auto plate = wrapper.getPixelAt(badge.getX() + 2, badge.getCentreY());
    EXPECT_LT(plate.getBrightness(), plain.getPixelAt(badge.getX() + 2, badge.getCentreY()).getBrightness());

    // "1 presets · instrument" in dim grey on the third line; the vendor in grey above it.
    for (const auto* card : {&wrapper, &plain})
    {
        EXPECT_GT(apptest::countColour(card->getClippedImage(presetsLine), dim, 24), 8);
        // Finding no vendor grey here shows that the two lines really differ in colour and that
        // the vendor text doesn't run into this band.
        EXPECT_EQ(apptest::countColour(card->getClippedImage(presetsLine), grey, 6), 0);
        EXPECT_GT(apptest::countColour(card->getClippedImage(vendorLine), grey, 24), 8);
    }
    // A card without presets text below: the line is there for every card, and it is the
    // only text in its band (the band below it is empty plate).
    const auto below = textArea.withTrimmedTop(51).withHeight(std::max(0, textArea.getHeight() - 51));
    // A text area of 51 px or less has nothing below the presets line, so there is nothing to
    // count.
    if (!below.isEmpty())
    {
        EXPECT_EQ(apptest::countColour(plain.getClippedImage(below), dim, 24), 0);
    }
}

// Separates "not loaded" from "loaded but empty". Without an index the count text stays blank and
// the grid stays visible; the first setFilter call runs the filtering and brings up "0 / 0
// plugins" and the empty state.
TEST_F(PluginBrowserTest, WithoutADefaultIndexNothingIsShownUntilTheFirstFiltering)
{
    PluginBrowser browser;
    browser.setSize(1080, 680);
    EXPECT_TRUE(browser.getCards().empty());
    EXPECT_EQ(browser.getCountText(), "");
    EXPECT_FALSE(browser.getEmptyState().isVisible());
    EXPECT_TRUE(browser.getGrid().isVisible());

    browser.setFilter("instrument");
    EXPECT_EQ(browser.getCountText(), "0 / 0 plugins");
    EXPECT_TRUE(browser.getEmptyState().isVisible());
    // Having no cards at all decides the title, even though a filter is set. The action button
    // stays hidden because clearing filters could not bring up a card.
    EXPECT_EQ(browser.getEmptyState().getTitle(), "No plugins yet");
    EXPECT_FALSE(browser.getEmptyState().getActionButton().isVisible());
}

TEST_F(PluginBrowserTest, FiltersByWrapperTypeAndVendor)
{
    buildDefaultLibrary();
    PluginBrowser browser;
    browser.setSize(1080, 680);
    ASSERT_EQ(browser.getCards().size(), 8u);
    EXPECT_EQ(shownProducts(browser),
              (std::vector<std::string>{"Hall", "Keys", "Lead One", "MPC 2", "Orphan", "Synth"}));
    // Visible cards over all cards; the two hidden wrappers still count in the total.
    EXPECT_EQ(browser.getCountText(), "6 / 8 plugins");

    // Wrappers stay switched on for the rest of this test, which is why later counts return to 8
    // and not 6.
    uitest::press(browser.getWrappersButton());
    EXPECT_EQ(browser.getVisible().size(), 8u);

    // Vendors once each, byte order (upper case first), no empty vendor.
    auto& vendors = browser.getVendorBox();
    std::vector<juce::String> items;
    for (int i = 0; i < vendors.getNumItems(); ++i)
        items.push_back(vendors.getItemText(i));
    EXPECT_EQ(items, (std::vector<juce::String>{"All vendors", "Acme", "Akai", "NI", "Zeta", "beta"}));

    // Id 2 is the second entry, "Acme". The synchronous notification makes the browser filter
    // again before the next line reads the result.
    vendors.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(shownProducts(browser), (std::vector<std::string>{"Lead One", "Synth"}));

    // The vendor and type filters combine: both Acme plug-ins are instruments, so adding FX leaves
    // nothing.
    uitest::press(browser.getTypeButton(2)); // FX
    EXPECT_EQ(browser.getCountText(), "0 / 8 plugins");
    EXPECT_EQ(browser.getEmptyState().getTitle(), "No plugins match these filters");
    EXPECT_TRUE(browser.getEmptyState().getActionButton().isVisible());
    EXPECT_FALSE(browser.getGrid().isVisible());

    browser.clickEmptyStateAction();
    EXPECT_EQ(browser.getVisible().size(), 8u); // wrappers stay shown
    EXPECT_TRUE(browser.getTypeButton(0).getToggleState());

    // Another library: the vendor filter is gone.
    vendors.setSelectedId(3, juce::sendNotificationSync);
    const auto other = home.path().getChildFile("other");
    uitest::buildFixtureLibrary(other, {{"X", "Acme", "Synth", false, "", {}, false}});
    browser.openLibrary(other);
    // The one card here belongs to Acme, so it would be hidden if the earlier vendor choice were
    // still applied. An id of 0 is how a ComboBox reports that nothing is selected.
    EXPECT_EQ(browser.getVisible().size(), 1u);
    EXPECT_EQ(vendors.getSelectedId(), 0);
    EXPECT_EQ(vendors.getText(), "");
}

// The only card is a wrapper, so the empty state appears without any filter being chosen. Clearing
// the filters doesn't touch the wrappers switch, so the card stays hidden and the empty state
// remains.
TEST_F(PluginBrowserTest, OnlyWrappersStayHiddenAfterClearFilters)
{
    uitest::buildFixtureLibrary(home.defaultLibrary(), {{"Host", "NI", "Maschine 2", false, "", {}, false}});
    PluginBrowser browser;
    browser.setSize(800, 600);
    EXPECT_EQ(browser.getEmptyState().getTitle(), "No plugins match these filters");
    browser.clickEmptyStateAction();
    EXPECT_TRUE(browser.getEmptyState().isVisible());
    EXPECT_FALSE(browser.getWrappersButton().getToggleState());
}

// A type set through setFilter is fixed by the caller, not chosen by the user: the type buttons
// disappear, and the empty state's action resets the vendor but keeps the type.
TEST_F(PluginBrowserTest, FixedTypeHidesTheTypeButtonsAndSurvivesClearFilters)
{
    buildDefaultLibrary();
    PluginBrowser browser;
    browser.setSize(1080, 680);
    browser.setFilter("fx");
    EXPECT_FALSE(browser.getTypeButton(0).isVisible());
    EXPECT_FALSE(browser.getTypeButton(2).isVisible());
    EXPECT_EQ(shownProducts(browser), (std::vector<std::string>{"Hall"}));
    browser.getVendorBox().setSelectedId(2, juce::sendNotificationSync); // Acme: no effects
    browser.clickEmptyStateAction();
    // Had the action cleared the type as well, six cards would show here instead of one.
    EXPECT_EQ(shownProducts(browser), (std::vector<std::string>{"Hall"}));

    browser.setFilter("");
    EXPECT_TRUE(browser.getTypeButton(0).isVisible());
    EXPECT_TRUE(browser.getTypeButton(0).getToggleState());
    // "Hall" plus the five instruments that are not wrappers.
    EXPECT_EQ(browser.getVisible().size(), 6u);
}

TEST_F(PluginBrowserTest, ColumnsAndRowHeightFollowTheWidth)
{
    PluginBrowser browser;
    // The expected columns are one per full 200 px of content, hence the step between 399 and 400.
    // The expected heights are 1.15 times the column width, rounded with ties going to the even
    // number: 420 px gives columns of 210, and 241.5 becomes 242, while 460 px gives 230, and
    // 264.5 becomes 264.
    const std::vector<std::tuple<int, int, int>> rows{// content width, columns, row height
                                                      {1060, 5, 244},
                                                      {399, 1, 459},
                                                      {400, 2, 230},
                                                      {420, 2, 242},
                                                      {460, 2, 264}};
    for (const auto& [content, columns, rowHeight] : rows)
    {
        SCOPED_TRACE(content);
        // The content is 20 px narrower than the browser. One browser is resized both down and up,
        // so a layout left over from the previous row would show.
        browser.setSize(content + 20, 600);
        EXPECT_EQ(browser.getColumns(), columns);
        EXPECT_EQ(browser.getRowHeight(), rowHeight);
    }
}

TEST_F(PluginBrowserTest, ClickMapsToTheCardUnderThePointer)
{
    // Twelve plain plug-ins: with 5 columns three rows, the last with two cards.
    std::vector<FixturePreset> presets;
    // Gives "Synth 00" to "Synth 11". The padding with zero keeps text order and creation order
    // the same, and distinct names let a click be traced to one card.
    for (int i = 0; i < 12; ++i)
        presets.push_back({"P",
                           "Acme",
                           "Synth " + std::to_string(i < 10 ? 0 : 1) + std::to_string(i % 10),
                           false,
                           "",
                           {},
                           false});
    uitest::buildFixtureLibrary(home.defaultLibrary(), presets);
    PluginBrowser browser;
    std::vector<std::string> clicked;
    juce::ModifierKeys lastMods;
    browser.onLoadPlugin = [&](const vesk::library::PluginCard& card, juce::ModifierKeys mods)
    {
        clicked.push_back(card.product);
        lastMods = mods;
    };

    // Content 1063 px wide: 5 columns of 212 px and a 3 px strip on the right. Tall enough
    // that no scroll bar shows.
    browser.setSize(1083, 2000);
    auto& grid = browser.getGrid();
    // The x values in the table hold only for this width, so the test stops if the layout differs.
    ASSERT_EQ(grid.getVisibleRowWidth(), 1063);
    // A reference, so `product` follows whatever the browser currently shows, also after the later
    // resize.
    const auto& order = browser.getVisible();
    const auto product = [&](int position) {
        return browser.getCards()[static_cast<std::size_t>(order[static_cast<std::size_t>(position)])]
            .product;
    };

    // The position is row * 5 + x / 212. In row 2, x = 423 gives column 1 and position 11, the
    // last card; x = 424 gives column 2 and position 12, which has no card. From x = 1060 on the
    // click is in the strip beyond the fifth column, and row 5 lies past the last row.
    const std::vector<std::tuple<int, int, int>> rows{// row, x, position or -1 for nothing
                                                      {0, 0, 0},    {0, 211, 0},   {0, 212, 1},
                                                      {0, 1059, 4}, {0, 1060, -1}, {0, 1062, -1},
                                                      {2, 423, 11}, {2, 424, -1},  {5, 10, -1}};
    for (const auto& [row, x, position] : rows)
    {
        SCOPED_TRACE(std::to_string(row) + " " + std::to_string(x));
        clicked.clear();
        // Alt is held so that the callback can be seen to receive the modifiers of the click.
        browser.listBoxItemClicked(row, uitest::rowClick(grid, x, juce::ModifierKeys::altModifier));
        if (position < 0)
            EXPECT_TRUE(clicked.empty());
        else
        {
            ASSERT_EQ(clicked.size(), 1u);
            EXPECT_EQ(clicked[0], product(position));
            EXPECT_TRUE(lastMods.isAltDown());
        }
    }

    // With a vertical scroll bar the rows are narrower; a click near the right edge of the
    // last card still lands on it, as painted.
    browser.setSize(1083, 400);
    const int rowWidth = grid.getVisibleRowWidth();
    // Confirms that the scroll bar really took width; otherwise the clicks below would repeat the
    // case above.
    ASSERT_LT(rowWidth, 1063);
    const int cell = rowWidth / 5;
    clicked.clear();
    // The last pixel of the fifth cell; the later click at cell - 1 is the last pixel of the
    // first. Both edges depend on cells being computed from the narrowed row width.
    browser.listBoxItemClicked(0, uitest::rowClick(grid, cell * 5 - 1));
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], product(4));
    clicked.clear();
    browser.listBoxItemClicked(0, uitest::rowClick(grid, cell - 1));
    EXPECT_EQ(clicked, (std::vector<std::string>{product(0)}));
}

// Covers three kinds of damage: JSON that is cut off, data that is not JSON, and well-formed JSON
// whose vendor has the wrong type. Unlike a missing index, a damaged one shows the empty state at
// once, together with a status message.
TEST_F(PluginBrowserTest, DamagedIndexShowsTheEmptyStateAndSaysSo)
{
    const auto index = home.defaultLibrary().getChildFile("index").getChildFile("plugin-index.json");
    // No library is built in this test, so the folder has to be created before the file can be
    // written.
    index.getParentDirectory().createDirectory();
    for (const char* text : {"{\"plugins\": [{\"vendor\": ", "\x89PNG", "{\"plugins\": [{\"vendor\": 5}]}"})
    {
        SCOPED_TRACE(text);
        index.replaceWithData(text, std::strlen(text));
        // A fresh browser for each text, created after the file is written, so that it reads this
        // damage and carries nothing over from the previous one.
        PluginBrowser browser;
        browser.setSize(800, 600);
        EXPECT_TRUE(browser.getEmptyState().isVisible());
        EXPECT_EQ(browser.getEmptyState().getTitle(), "No plugins yet");
        EXPECT_EQ(browser.getStatusText(), "Couldn't read the library index.");
        EXPECT_EQ(browser.getCountText(), "0 / 0 plugins");
    }
}

TEST_F(PluginBrowserTest, TabsAndButtonsReachTheirCallbacks)
{
    PluginBrowser browser;
    browser.setSize(1080, 680);
    int presets = 0;
    int back = 0;
    int file = 0;
    browser.onShowPresets = [&] { ++presets; };
    browser.onBack = [&] { ++back; };
    browser.onLoadFile = [&] { ++file; };
    auto& tabs = browser.getTabs();
    // The right edge falls on the tab that is already current, so no callback is expected; x = 1
    // falls on the presets tab.
    tabs.mouseDown(uitest::rowClick(tabs, tabs.getWidth() - 1)); // "Plugins": nothing
    EXPECT_EQ(presets, 0);
    tabs.mouseDown(uitest::rowClick(tabs, 1));
    EXPECT_EQ(presets, 1);
    uitest::press(browser.getBackButton());
    uitest::press(browser.getLoadFileButton());
    EXPECT_EQ(back, 1);
    EXPECT_EQ(file, 1);
    // The selection is still on "Plugins" after the click on the other tab: the browser reports
    // the request through onShowPresets and doesn't switch its own tab.
    EXPECT_EQ(tabs.getSelected(), 1);
}

} // namespace

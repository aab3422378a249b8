/*
 * Drives a PresetBrowserView through its public calls and checks what it lists, counts, paints and
 * reports. The index file has to be on disk before the view is constructed, because most tests
 * read the cards straight after construction without asking for a load. Filters go in through
 * setFilter and combo box ids, clicks through listBoxItemClicked, and the outcome is read from
 * getVisible, whose entries are indices into getCards and not cards. Painting is part of the
 * control path as well: the view learns the row width from paintListBoxItem and needs it to tell a
 * load click from a row click.
 */
#include "ui/PresetBrowserView.h"

#include "BrowserTestSupport.h"
#include "app/AppTestSupport.h"

#include <algorithm>

namespace
{

// The middle dot as its two UTF-8 bytes with a space on both sides. A hex escape swallows any hex
// digits that follow it, so text starting with a to f or a digit can't come directly after \xB7 in
// one literal; a space or the w of "wide" ends it.
const std::string dot = " \xC2\xB7 ";

class PresetBrowserTest : public uitest::BrowserTest
{
protected:
    // The five cards differ where the filters could go wrong: "Pads" and "pads" differ in case
    // alone, "airy\xC2\xB7wide" has a dot without spaces and so is one tag, and Plain has neither
    // category nor tags. Glue and Hall are the two effects, both from Zeta; Warm Pad is the one
    // favourite.
    void buildDefaultLibrary()
    {
        uitest::buildFixtureLibrary(home.defaultLibrary(),
                                    {{"Warm Pad", "Acme", "Synth", false, "Pads", {"warm", "dark"}, true},
                                     {"Cold Pad", "Acme", "Synth", false, "pads", {"cold"}, false},
                                     {"Glue", "Zeta", "Comp", true, "Dynamics", {"warm"}, false},
                                     {"Hall", "Zeta", "Verb", true, "Reverb", {"airy\xC2\xB7wide"}, false},
                                     {"Plain", "Acme", "Keys", false, "", {}, false}});
    }

    // Sorted, so a comparison with it tells which cards pass the filters and says nothing about
    // their order; CardsKeepTheIndexOrder checks that with its own unsorted list.
    std::vector<std::string> shownTitles(const PresetBrowserView& view)
    {
        std::vector<std::string> titles;
        for (const int index : view.getVisible())
            titles.push_back(view.getCards()[static_cast<std::size_t>(index)].title);
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    // Positions here count from 0 while the selection ids in the tests count from 1, so the entry
    // at position 4 is chosen with id 5 and the "All" entry has id 1.
    std::vector<juce::String> items(juce::ComboBox& box)
    {
        std::vector<juce::String> result;
        for (int i = 0; i < box.getNumItems(); ++i)
            result.push_back(box.getItemText(i));
        return result;
    }

    // Paints every visible row once at the given width, as the list would.
    void paintRows(PresetBrowserView& view, int width)
    {
        // All rows land on the same spot of one image. The pixels are thrown away; what the
        // callers need is that the view has seen this row width.
        juce::Image image(juce::Image::ARGB, width, 84, true);
        juce::Graphics g(image);
        for (int row = 0; row < view.getNumRows(); ++row)
            view.paintListBoxItem(row, g, width, 84, false);
    }
};

TEST_F(PresetBrowserTest, CharacterTagsSplitOnTheSpacedMiddleDotOnly)
{
    // A separator needs both of its spaces, so "warm\xC2\xB7 dark" stays one tag. Leading, doubled
    // and trailing separators add no empty tags, and spaces around a lone tag are kept, not
    // trimmed.
    const std::vector<std::pair<std::string, std::vector<std::string>>> rows{
        {"warm" + dot + "dark", {"warm", "dark"}},
        {"warm\xC2\xB7 dark", {"warm\xC2\xB7 dark"}},
        {dot + "warm" + dot + dot + "dark" + dot, {"warm", "dark"}},
        {" warm ", {" warm "}},
        {"", {}},
        {dot, {}}};
    for (const auto& [text, tags] : rows)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(splitCharacterTags(text), tags);
    }
}

TEST_F(PresetBrowserTest, FilterChoicesAndFilters)
{
    buildDefaultLibrary();
    PresetBrowserView view;
    view.setSize(1000, 700);
    ASSERT_EQ(view.getCards().size(), 5u);
    EXPECT_EQ(view.getCountText(), "5 / 5 presets");
    // Capitals sort before small letters, which puts "pads" after "Reverb", and Plain's empty
    // category gets no entry.
    EXPECT_EQ(items(view.getFilterBox(0)),
              (std::vector<juce::String>{"All categories", "Dynamics", "Pads", "Reverb", "pads"}));
    // Two cards carry "warm" but it is listed once. fromUTF8 is needed because a juce::String
    // built from a plain char pointer expects ASCII.
    EXPECT_EQ(items(view.getFilterBox(3)),
              (std::vector<juce::String>{"All character", juce::String::fromUTF8("airy\xC2\xB7wide"), "cold",
                                         "dark", "warm"}));

    auto& character = view.getFilterBox(3);
    // The synchronous notification makes the filter pass run inside this call, so the next line
    // already sees its result.
    character.setSelectedId(5, juce::sendNotificationSync); // warm
    EXPECT_EQ(shownTitles(view), (std::vector<std::string>{"Glue", "Warm Pad"}));
    // The boxes combine: Glue is warm too, but its category is Dynamics, so it drops out.
    view.getFilterBox(0).setSelectedId(3, juce::sendNotificationSync); // Pads, not pads
    EXPECT_EQ(shownTitles(view), (std::vector<std::string>{"Warm Pad"}));
    // Hall is the one Reverb card and isn't tagged warm, so the two filters together leave
    // nothing.
    view.getFilterBox(0).setSelectedId(4, juce::sendNotificationSync); // Reverb
    EXPECT_TRUE(view.getEmptyState().isVisible());
    EXPECT_EQ(view.getEmptyState().getTitle(), "No sounds match these filters");
    view.clickEmptyStateAction();
    EXPECT_EQ(view.getVisible().size(), 5u);
    EXPECT_EQ(character.getSelectedId(), 1);

    // The kind filter narrows the choices; the count still counts every card.
    view.setFilter("fx");
    EXPECT_EQ(view.getCountText(), "2 / 5 presets");
    // Acme made no effects, so it disappears from the vendor choices under this kind.
    EXPECT_EQ(items(view.getFilterBox(1)), (std::vector<juce::String>{"All vendors", "Zeta"}));
    view.getFilterBox(2).setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(view.getVisible().size(), 1u);
    view.setFilter("fx"); // the same kind again still resets the user's filters
    EXPECT_EQ(view.getVisible().size(), 2u);

    // No card is of the kind "none". The action of the empty state clears the user's box choices
    // but not the kind, so the list is still empty after the click.
    view.setFilter("none");
    EXPECT_EQ(view.getEmptyState().getTitle(), "No sounds match these filters");
    view.clickEmptyStateAction();
    EXPECT_EQ(view.getKindFilter(), "none");
    EXPECT_TRUE(view.getEmptyState().isVisible());

    // Opening a library resets the kind filter.
    view.openLibrary(home.defaultLibrary());
    EXPECT_EQ(view.getKindFilter(), "");
    EXPECT_EQ(view.getVisible().size(), 5u);
}

TEST_F(PresetBrowserTest, LoadAreaIsTheRightMost76PixelsOfAPaintedRow)
{
    buildDefaultLibrary();
    PresetBrowserView view;
    view.setSize(1000, 700);
    struct Load
    {
        std::string title;
        juce::File sidecar;
        bool alt;
    };
    std::vector<Load> loads;
    view.onLoadPreset = [&](const vesk::library::BrowserCard& card, const juce::File& sidecar,
                            juce::ModifierKeys mods) {
        loads.push_back({card.title, sidecar, mods.isAltDown()});
    };
    auto& list = view.getList();
    // Row 0 is a position in the visible list, which gives the index of the card.
    const auto& first = view.getCards()[static_cast<std::size_t>(view.getVisible()[0])];

    // Before any row is painted every click is a row click.
    view.listBoxItemClicked(0, uitest::rowClick(list, 790));
    EXPECT_TRUE(loads.empty());

    paintRows(view, 800);
    // 800 - 77 = 723 is the last pixel left of the load area, so this click selects the row and
    // loads nothing.
    view.listBoxItemClicked(0, uitest::rowClick(list, 800 - 77));
    EXPECT_TRUE(loads.empty());
    // The selection is held as a card index, not as a row number, hence the comparison with the
    // entry of getVisible.
    EXPECT_EQ(view.getSelectedCard(), view.getVisible()[0]);
    EXPECT_TRUE(view.getStatusText().startsWith(juce::String::fromUTF8(first.title.c_str()) +
                                                juce::String::fromUTF8("  \xC2\xB7  ")));

    // 800 - 76 = 724 is the first pixel of the load area. The Alt key has to come through to the
    // callback.
    view.listBoxItemClicked(0, uitest::rowClick(list, 800 - 76, juce::ModifierKeys::altModifier));
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].title, first.title);
    EXPECT_TRUE(loads[0].alt);
    EXPECT_EQ(loads[0].sidecar, home.defaultLibrary().getChildFile(first.loadRef));

    // The next filter pass clears the highlight and the status line.
    view.getFilterBox(1).setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(view.getSelectedCard(), -1);
    EXPECT_EQ(view.getStatusText(), "");

    // A row outside the list does nothing.
    view.listBoxItemClicked(99, uitest::rowClick(list, 790));
    EXPECT_EQ(loads.size(), 1u);
}

// The list shows the cards in the index file's order, whatever that order is.
TEST_F(PresetBrowserTest, CardsKeepTheIndexOrder)
{
    buildDefaultLibrary();
    const vesk::library::LibraryPaths paths(home.defaultLibrary().getFullPathName().toStdString());
    auto written = vesk::library::readBrowserIndex(paths);
    ASSERT_EQ(written.size(), 5u);
    std::reverse(written.begin(), written.end());
    // With the file's order as a b c d e, the reversal gives e d c b a and the swap c d e b a,
    // which is neither the original order nor its mirror image.
    std::swap(written[0], written[2]);
    vesk::library::writeBrowserIndex(written, paths);

    PresetBrowserView view;
    view.setSize(1000, 700);
    const auto shownInOrder = [&]
    {
        std::vector<std::string> titles;
        for (const int index : view.getVisible())
            titles.push_back(view.getCards()[static_cast<std::size_t>(index)].title);
        return titles;
    };
    std::vector<std::string> all;
    for (const auto& card : written)
        all.push_back(card.title);
    EXPECT_EQ(shownInOrder(), all);

    // A filter keeps the order of what it lets through.
    std::vector<std::string> effects;
    for (const auto& card : written)
        if (card.kind == "fx")
            effects.push_back(card.title);
    // Two effects are the fewest that can show an order at all.
    ASSERT_EQ(effects.size(), 2u);
    view.setFilter("fx");
    EXPECT_EQ(shownInOrder(), effects);
}

// A row as the list paints it: the LOAD plate at the right, with its dark text, and the star
// of a favourite just left of it.
TEST_F(PresetBrowserTest, ARowShowsItsLoadPlateAndTheStarOfAFavourite)
{
    buildDefaultLibrary();
    PresetBrowserView view;
    view.setSize(1000, 700);
    const int width = 800;
    const int height = 84;
    // Looks the row up by title, so the test doesn't depend on where the index puts the card.
    const auto paintRow = [&](const std::string& title)
    {
        const auto& visible = view.getVisible();
        const auto at = std::find_if(
            visible.begin(), visible.end(),
            [&](int index) { return view.getCards()[static_cast<std::size_t>(index)].title == title; });
        // Not an ASSERT, since that returns without a value and this lambda has to return an
        // image.
        EXPECT_NE(at, visible.end()) << title;
        juce::Image image(juce::Image::ARGB, width, height, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff0e0f12));
        view.paintListBoxItem(static_cast<int>(at - visible.begin()), g, width, height, false);
        return image;
    };
    const juce::Colour accent(0xfff08a6e);
    const juce::Colour ink(0xff17181c);
    // The plate's content ends 12 px from each side; the plate is its right-most 64 px, 14 px
    // shorter at the top and the bottom; the star's 24 px lie 8 px left of it.
    const juce::Rectangle<int> load(width - 12 - 64, 9 + 14, 64, height - 18 - 28);
    const juce::Rectangle<int> star(load.getX() - 8 - 24, 9, 24, height - 18);

    const auto favourite = paintRow("Warm Pad");
    const auto plain = paintRow("Cold Pad");
    for (const auto* row : {&favourite, &plain})
    {
        EXPECT_TRUE(apptest::near(row->getPixelAt(load.getX() + 4, load.getCentreY()), accent, 4));
        EXPECT_TRUE(apptest::near(row->getPixelAt(load.getRight() - 4, load.getCentreY()), accent, 4));
        EXPECT_GT(apptest::countColour(row->getClippedImage(load), ink, 40), 10); // "LOAD"
        // Nothing of the plate outside it.
        EXPECT_EQ(apptest::countColour(row->getClippedImage({load.getRight() + 2, 0, 8, height}), accent, 40),
                  0);
    }
    EXPECT_GT(apptest::countColour(favourite.getClippedImage(star), accent, 40), 10);
    EXPECT_EQ(apptest::countColour(plain.getClippedImage(star), accent, 40), 0);
}

TEST_F(PresetBrowserTest, RowClickOnATitleOnlyCardShowsTheTitleAndEmptyLoadRefGivesTheLibrary)
{
    const auto root = home.defaultLibrary();
    vesk::library::LibraryPaths paths(root.getFullPathName().toStdString());
    vesk::library::ensureLibraryFolders(paths.root);
    // Everything but the title keeps its default, so the status line has nothing to append after a
    // separator.
    vesk::library::BrowserCard card;
    card.title = "Bare";
    vesk::library::writeBrowserIndex({card}, paths);

    PresetBrowserView view;
    view.setSize(1000, 700);
    juce::File sidecar;
    view.onLoadPreset = [&](const vesk::library::BrowserCard&, const juce::File& file, juce::ModifierKeys)
    { sidecar = file; };
    view.listBoxItemClicked(0, uitest::rowClick(view.getList(), 5));
    EXPECT_EQ(view.getStatusText(), "Bare");
    // The new width moves the load area to 524 and beyond, so 590 now loads. An empty loadRef
    // names no child and the callback gets the library folder itself.
    paintRows(view, 600);
    view.listBoxItemClicked(0, uitest::rowClick(view.getList(), 590));
    EXPECT_EQ(sidecar, root);
}

TEST_F(PresetBrowserTest, NoIndexAndDamagedIndex)
{
    {
        PresetBrowserView view;
        view.setSize(800, 600);
        EXPECT_EQ(view.getCountText(), "");
        EXPECT_FALSE(view.getEmptyState().isVisible());
        // With no index file the view stays blank until a filter pass runs; this call starts one,
        // and then the empty state and the zero count appear.
        view.setFilter("");
        EXPECT_EQ(view.getEmptyState().getTitle(), "No sounds yet");
        EXPECT_FALSE(view.getEmptyState().getActionButton().isVisible());
        EXPECT_EQ(view.getCountText(), "0 / 0 presets");
    }
    const auto index = home.defaultLibrary().getChildFile("index").getChildFile("browser-index.json");
    index.getParentDirectory().createDirectory();
    // Three kinds of damage: JSON that breaks off, a file with nothing but a space, and valid JSON
    // whose "cards" is a number instead of a list. Unlike a missing index, they bring up the empty
    // state and a status message at once.
    for (const char* text : {"{\"cards\": [{\"title\": \"x", " ", "{\"cards\": 7}"})
    {
        SCOPED_TRACE(text);
        index.replaceWithData(text, std::strlen(text));
        PresetBrowserView view;
        view.setSize(800, 600);
        EXPECT_TRUE(view.getEmptyState().isVisible());
        EXPECT_EQ(view.getEmptyState().getTitle(), "No sounds yet");
        EXPECT_EQ(view.getStatusText(), "Couldn't read the library index.");
    }
}

TEST_F(PresetBrowserTest, TabsReachThePluginsCallbackOnly)
{
    PresetBrowserView view;
    view.setSize(1000, 700);
    int plugins = 0;
    view.onShowPlugins = [&] { ++plugins; };
    auto& tabs = view.getTabs();
    tabs.mouseDown(uitest::rowClick(tabs, 1));
    EXPECT_EQ(plugins, 0);
    // The last pixel column of the tabs, which exists only after setSize has laid the view out.
    tabs.mouseDown(uitest::rowClick(tabs, tabs.getWidth() - 1));
    EXPECT_EQ(plugins, 1);
}

} // namespace

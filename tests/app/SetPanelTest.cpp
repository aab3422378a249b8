// The set overlay as a component: the saved-sets list, the cards, taps and their layout.
#include "AppTestSupport.h"

#include "app/SetPanel.h"

namespace
{

// Checks a set panel without a window system's input: each test hands it sets, sends it made-up
// pointer events or paints it to an image, then reads back its state. Every callback appends a
// word to one shared list, so a joined string proves both which callbacks ran and in what order.
// The fixed panel size is what the layout numbers below are worked out from.
class SetPanelTest : public apptest::GuiTest
{
protected:
    SetPanelTest()
    {
        // createTempFile only picks an unused name; the directory has to be made before tests can
        // put sets in it.
        folder = juce::File::createTempFile("harvo-sets");
        folder.createDirectory();
        panel.setBounds(0, 0, 1022, 680);
        panel.onNewSet = [this] { taps.add("new"); };
        panel.onLoadSet = [this] { taps.add("load"); };
        panel.onSaveSet = [this] { taps.add("save"); };
        panel.onSaveSetAs = [this] { taps.add("save as"); };
        panel.onDismiss = [this] { taps.add("dismiss"); };
        // Only the file name is recorded, as the temporary folder's path differs from run to run.
        panel.onOpenSet = [this](juce::File f) { taps.add("open " + f.getFileName()); };
    }
    ~SetPanelTest() override { folder.deleteRecursively(); }

    void tapAt(int x, int y)
    {
        // Sends a release with no press before it, so the panel has to act on mouseUp alone.
        panel.mouseUp(apptest::pressAt(panel, static_cast<float>(x), static_cast<float>(y)));
    }

    juce::File folder;
    SetPanel panel;
    juce::StringArray taps;
};

TEST_F(SetPanelTest, SavedSetsAreListedInCodePointOrder)
{
    for (const char* name : {"c.veskrack", "a.veskrack", "B.veskrack", ".hidden.veskrack", "Loud.VESKRACK"})
        ASSERT_TRUE(folder.getChildFile(name).createDirectory());
    ASSERT_TRUE(folder.getChildFile("x.veskrack").create()); // a plain file counts too
    ASSERT_TRUE(folder.getChildFile("notes.txt").create());
    // The listing must not descend: "deep" lacks the extension, so neither it nor the set inside
    // it appears.
    ASSERT_TRUE(folder.getChildFile("deep").getChildFile("d.veskrack").createDirectory());

    const auto entries = SetPanel::savedSetsIn(folder);
    juce::StringArray names;
    for (const auto& e : entries)
        names.add(e.name);
    // Code points put "." first, then capitals, then small letters. The extension matches in
    // either case and is cut from the name.
    EXPECT_EQ(names.joinIntoString(","), ".hidden,B,Loud,a,c,x");
    EXPECT_EQ(entries[1].folder, folder.getChildFile("B.veskrack"));

    EXPECT_TRUE(SetPanel::savedSetsIn(folder.getChildFile("missing")).empty());
}

TEST_F(SetPanelTest, CardsHeaderAndListLayout)
{
    panel.setSets("Gig", {});
    ASSERT_EQ(panel.getCards().size(), 4u);
    const juce::StringArray titles{"New set", juce::String(juce::CharPointer_UTF8("Load set\xe2\x80\xa6")),
                                   "Save set",
                                   juce::String(juce::CharPointer_UTF8("Save set as\xe2\x80\xa6"))};
    const juce::StringArray buttons{"NEW", "LOAD", "SAVE", "SAVE AS"};
    // Two margins of 40 and three gaps of 12 leave 906, and integer division gives 226. Cards
    // start at 40, 278, 516 and 754; the last ends at 980, two pixels short of the header's right
    // edge.
    const int width = (1022 - 80 - 36) / 4;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const auto& card = panel.getCards()[static_cast<size_t>(i)];
        EXPECT_EQ(card.title, titles[i]);
        EXPECT_EQ(card.buttonText, buttons[i]);
        EXPECT_EQ(card.action, i);
        EXPECT_EQ(card.bounds, juce::Rectangle<int>(40 + i * (width + 12), 40 + 44 + 8, width, 118));
    }
    EXPECT_EQ(panel.getHeaderBounds(), juce::Rectangle<int>(40, 40, 942, 44));
    // Top 250 and height 390, ending 40 above the panel's bottom. These bounds hold even while the
    // list itself is hidden for want of sets.
    EXPECT_EQ(panel.getListBounds(), juce::Rectangle<int>(40, 40 + 44 + 8 + 118 + 16 + 18 + 6, 942,
                                                          680 - 80 - (44 + 8 + 118 + 16 + 18 + 6)));
    EXPECT_FALSE(panel.getList().isVisible());

    panel.setSets("Gig", {{"Gig", folder.getChildFile("Gig.veskrack")}});
    EXPECT_TRUE(panel.getList().isVisible());
    EXPECT_EQ(panel.getList().getBounds(), panel.getListBounds());
    EXPECT_EQ(panel.getList().getRowHeight(), 48);
}

TEST_F(SetPanelTest, TapsRunTheCardsOpenARowOrDismiss)
{
    panel.setSets("", {});
    for (const auto& card : panel.getCards())
        tapAt(card.bounds.getX(), card.bounds.getY()); // top-left edge is inside
    const auto first = panel.getCards()[0].bounds;
    // The first card covers x 40 to 265, so 266 falls in the gap before the next card at 278.
    tapAt(first.getRight(), first.getY() + 10); // right edge is outside: the gap
    tapAt(panel.getListBounds().getCentreX(), panel.getListBounds().getY() + 40); // the empty notice
    tapAt(60, 50);                                                                // the header
    // The last three taps miss the cards, yet only two dismissals are expected: one of them must
    // report nothing.
    EXPECT_EQ(taps.joinIntoString("|"), "new|load|save|save as|dismiss|dismiss");

    taps.clear();
    panel.setSets("Gig",
                  {{"A", folder.getChildFile("A.veskrack")}, {"B", folder.getChildFile("B.veskrack")}});
    panel.listBoxItemClicked(1, apptest::pressAt(panel, 0, 0));
    // Rows count from 0, so row 2 lies past the two sets and must open nothing.
    panel.listBoxItemClicked(2, apptest::pressAt(panel, 0, 0));
    EXPECT_EQ(taps.joinIntoString("|"), "open B.veskrack");
}

TEST_F(SetPanelTest, HoverFollowsThePointer)
{
    panel.setSets("Gig", {});
    const auto third = panel.getCards()[2].bounds;
    panel.mouseMove(
        apptest::pressAt(panel, static_cast<float>(third.getCentreX()), static_cast<float>(third.getY())));
    EXPECT_EQ(panel.getHoverIndex(), 2);
    panel.mouseExit(apptest::pressAt(panel, 0, 0));
    // -1 stands for no card under the pointer.
    EXPECT_EQ(panel.getHoverIndex(), -1);
}

TEST_F(SetPanelTest, PaintsTheHeaderAndTheEmptyNotice)
{
    panel.setSets("", {});
    panel.setVisible(true);
    const auto empty = apptest::paintOver(panel);
    // The header text and the notice are light text on the dark overlay.
    int headerText = 0;
    for (int x = 40; x < 300; ++x)
        for (int y = 40; y < 84; ++y)
            headerText += apptest::near(empty.getPixelAt(x, y), juce::Colour(AppPalette::text), 60) ? 1 : 0;
    EXPECT_GT(headerText, 30);
    const auto list = panel.getListBounds();
    int notice = 0;
    // Scans 26 pixel rows, y 276 to 301, where the notice is drawn in place of the hidden list.
    for (int x = list.getX(); x < list.getRight(); ++x)
        for (int y = list.getY() + 26; y < list.getY() + 52; ++y)
            notice +=
                apptest::near(empty.getPixelAt(x, y), juce::Colour(AppPalette::textSecondary), 30) ? 1 : 0;
    EXPECT_GT(notice, 30);
}

} // namespace

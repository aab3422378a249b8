// The notice of the last set action: whatever text comes is shown whole, line by line, in the
// bottom right corner of the content area, and only a tap takes it away.
#include "AppTestSupport.h"

#include "app/NoticeBanner.h"

namespace
{

class NoticeBannerTest : public apptest::GuiTest
{
protected:
    // The main window's content area beside the rail.
    const juce::Rectangle<int> area{78, 0, 1022, 680};
    NoticeBanner banner;
};

// Rows of the painted banner that hold the text's colour.
int rowsWithText(const juce::Image& image)
{
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool found = false;
        for (int x = 0; x < image.getWidth() && !found; ++x)
            found = apptest::near(image.getPixelAt(x, y), juce::Colour(AppPalette::text), 40);
        rows += found ? 1 : 0;
    }
    return rows;
}

TEST_F(NoticeBannerTest, ALongNoticeWrapsAndTheBannerGrowsToHoldAllOfIt)
{
    EXPECT_FALSE(banner.isVisible());
    banner.show("Save failed: cannot create the set folder");
    EXPECT_TRUE(banner.isVisible());
    const auto one = banner.boundsIn(area);
    EXPECT_EQ(one.getRight(), area.getRight() - NoticeBanner::margin);
    EXPECT_EQ(one.getBottom(), area.getBottom() - NoticeBanner::margin);
    EXPECT_EQ(one.getWidth(), NoticeBanner::maxWidth);
    banner.setBounds(one);
    const int oneLine = rowsWithText(apptest::paintOver(banner));
    EXPECT_GT(oneLine, 8);

    // Two notices, each long enough for two lines at the banner's width: four lines of text in a
    // window no wider than that.
    banner.show("Not loaded: a plug-in of Other failed; the previous set could not come back either: a new "
                "set is open\n3 plug-ins could not take their saved states: track 2 voice, track 3 FX 1, "
                "track 16 voice, and their stored values are set");
    const auto narrow = area.withWidth(NoticeBanner::maxWidth + 2 * NoticeBanner::margin);
    const auto four = banner.boundsIn(narrow);
    EXPECT_EQ(four.getWidth(), NoticeBanner::maxWidth);
    EXPECT_GT(four.getHeight(), one.getHeight() + 3 * 15);
    EXPECT_TRUE(narrow.contains(four));
    banner.setBounds(four);
    EXPECT_GT(rowsWithText(apptest::paintOver(banner)), 3 * oneLine);

    // Where the window has room, a text that wraps takes the content area's whole width, so the
    // strip the views give up is as low as it can be: each notice on a line of its own.
    const auto wide = banner.boundsIn(area);
    EXPECT_EQ(wide.getWidth(), area.getWidth() - 2 * NoticeBanner::margin);
    EXPECT_LT(wide.getHeight(), four.getHeight() - 15);
    EXPECT_TRUE(area.contains(wide));
    banner.setBounds(wide);
    const int twoLines = rowsWithText(apptest::paintOver(banner));
    EXPECT_GT(twoLines, oneLine);
    EXPECT_LT(twoLines, 3 * oneLine);

    // A window squeezed small: the banner stays inside the content area.
    const juce::Rectangle<int> small{78, 0, 200, 120};
    EXPECT_TRUE(small.contains(banner.boundsIn(small)));

    banner.show({});
    EXPECT_FALSE(banner.isVisible());
}

// The owner hears of every change, a tap's dismissal included, as the views give the banner room
// while it shows and take it back when it goes.
TEST_F(NoticeBannerTest, ATapDismissesItAndAPressThatSlidOffDoesNot)
{
    int changes = 0;
    banner.onChange = [&] { ++changes; };
    banner.show("Not loaded: Broken's project.json is damaged");
    EXPECT_EQ(changes, 1);
    banner.setBounds(banner.boundsIn(area));
    const auto slidOff = apptest::pressAt(banner, -20.0f, 10.0f);
    banner.mouseUp(slidOff);
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(changes, 1);
    banner.mouseUp(apptest::pressAt(banner, 100.0f, 20.0f));
    EXPECT_FALSE(banner.isVisible());
    EXPECT_EQ(banner.getText(), juce::String());
    EXPECT_EQ(changes, 2);
}

// A notice too long for the room the views give shows the lines that fit, ending in "…", and "More"
// beside them; a tap on "More" opens the whole text over the content area, a tap on it closes it
// back to the plate its room holds, and a tap on its dismiss mark, or anywhere on the closed plate
// but "More", takes the notice away.
TEST_F(NoticeBannerTest, ANoticeTooLongForItsRoomShowsItsFirstLinesAndMoreOpensTheRest)
{
    int changes = 0;
    banner.onChange = [&] { ++changes; };
    banner.show(
        "Saved, but track 16 FX 12, track 16 FX 11, track 16 FX 10 and 13 more kept their last states: "
        "the plug-ins gave none, so their latest edits may be missing; track 15 FX 12, track 15 FX 11, "
        "track 15 FX 10 and 13 more gave no states: only their parameter values were saved");
    const auto whole = banner.boundsIn(area);
    const int room = 2 * NoticeBanner::margin + 50;

    // Room for one line.
    banner.place(area, room);
    EXPECT_TRUE(banner.isCut());
    EXPECT_FALSE(banner.isOpen());
    EXPECT_LE(banner.getHeight() + 2 * NoticeBanner::margin, room);
    EXPECT_EQ(banner.getBottom(), area.getBottom() - NoticeBanner::margin);
    EXPECT_EQ(banner.getWidth(), area.getWidth() - 2 * NoticeBanner::margin);
    EXPECT_EQ(banner.stripIn(area, room).getHeight(), banner.getHeight() + 2 * NoticeBanner::margin);
    const int cutRows = rowsWithText(apptest::paintOver(banner));
    EXPECT_GT(cutRows, 8);
    const auto more = banner.moreArea();
    ASSERT_FALSE(more.isEmpty());
    EXPECT_TRUE(banner.getLocalBounds().contains(more));

    banner.mouseUp(apptest::pressAt(banner, more.getCentreX(), more.getCentreY()));
    EXPECT_TRUE(banner.isOpen());
    EXPECT_EQ(changes, 2);
    banner.place(area, room);
    EXPECT_EQ(banner.getBounds(), whole);
    EXPECT_FALSE(banner.isCut());
    EXPECT_TRUE(banner.moreArea().isEmpty());
    EXPECT_GT(rowsWithText(apptest::paintOver(banner)), 2 * cutRows);

    // A tap on the open text closes it; the notice stays.
    banner.mouseUp(apptest::pressAt(banner, 40.0f, 20.0f));
    EXPECT_FALSE(banner.isOpen());
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(changes, 3);
    banner.place(area, room);
    EXPECT_TRUE(banner.isCut());

    // Open, a tap on the dismiss mark takes it away.
    banner.mouseUp(apptest::pressAt(banner, more.getCentreX(), more.getCentreY()));
    banner.place(area, room);
    ASSERT_TRUE(banner.isOpen());
    banner.mouseUp(apptest::pressAt(banner, static_cast<float>(banner.getWidth() - 12), 20.0f));
    EXPECT_FALSE(banner.isVisible());

    // Closed and cut, a tap beside "More" takes it away as on any notice.
    banner.show(
        "Save failed: cannot create the set folder \"Gig\" in the sets folder, as a file of that name "
        "is in its place; the set is still only in memory and unsaved");
    banner.place(area, room);
    ASSERT_TRUE(banner.isCut());
    banner.mouseUp(apptest::pressAt(banner, 40.0f, 20.0f));
    EXPECT_FALSE(banner.isVisible());

    // Where the room holds the whole text there is nothing more to open.
    banner.show("Not loaded: Broken's project.json is damaged");
    banner.place(area, room);
    EXPECT_FALSE(banner.isCut());
    EXPECT_TRUE(banner.moreArea().isEmpty());
    EXPECT_EQ(banner.getBounds(), banner.boundsIn(area));
}

// The strip the views give up: the content area's whole width, from a margin above the banner to
// the bottom; nothing while no notice shows.
TEST_F(NoticeBannerTest, TheStripItTakesSpansTheAreaFromAboveTheBannerDown)
{
    EXPECT_TRUE(banner.stripIn(area).isEmpty());
    banner.show("Save failed: cannot create the set folder");
    const auto plate = banner.boundsIn(area);
    EXPECT_EQ(banner.stripIn(area), area.withTop(plate.getY() - NoticeBanner::margin));
    // A window squeezed to nothing: the strip stays within the area.
    const juce::Rectangle<int> tiny{78, 0, 40, 20};
    EXPECT_TRUE(tiny.contains(banner.stripIn(tiny)));
    banner.dismiss();
    EXPECT_TRUE(banner.stripIn(area).isEmpty());
}

} // namespace

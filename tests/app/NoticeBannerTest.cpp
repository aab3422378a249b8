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

    // Two notices, each long enough for two lines: four lines of text.
    banner.show("Not loaded: a plug-in of Other failed; the previous set could not come back either: a new "
                "set is open\n3 plug-ins could not take their saved states: track 2 voice, track 3 FX 1, "
                "track 16 voice, and their stored values are set");
    const auto four = banner.boundsIn(area);
    EXPECT_GT(four.getHeight(), one.getHeight() + 3 * 15);
    EXPECT_TRUE(area.contains(four));
    banner.setBounds(four);
    EXPECT_GT(rowsWithText(apptest::paintOver(banner)), 3 * oneLine);

    // A window squeezed small: the banner stays inside the content area.
    const juce::Rectangle<int> small{78, 0, 200, 120};
    EXPECT_TRUE(small.contains(banner.boundsIn(small)));

    banner.show({});
    EXPECT_FALSE(banner.isVisible());
}

TEST_F(NoticeBannerTest, ATapDismissesItAndAPressThatSlidOffDoesNot)
{
    banner.show("Not loaded: Broken's project.json is damaged");
    banner.setBounds(banner.boundsIn(area));
    const auto slidOff = apptest::pressAt(banner, -20.0f, 10.0f);
    banner.mouseUp(slidOff);
    EXPECT_TRUE(banner.isVisible());
    banner.mouseUp(apptest::pressAt(banner, 100.0f, 20.0f));
    EXPECT_FALSE(banner.isVisible());
    EXPECT_EQ(banner.getText(), juce::String());
}

} // namespace

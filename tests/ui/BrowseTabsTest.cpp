/*
 * Checks the tab strip and the empty state by calling them directly, with no window or message
 * loop. A press on the strip only reports an index through onSelect; the selection moves when the
 * owner calls setSelected. The empty state works out its centred box from its bounds and from
 * whether setContent was given an action caption.
 */
#include "ui/BrowseTabs.h"
#include "ui/EmptyState.h"

#include "BrowserTestSupport.h"

namespace
{

using BrowseTabsTest = uitest::BrowserTest;

TEST_F(BrowseTabsTest, PressReportsTheHalfOfTheStripAndNeverChangesTheCurrentTab)
{
    BrowseTabs tabs;
    tabs.setBounds(0, 0, 185, 30);
    tabs.mouseDown(uitest::rowClick(tabs, 92)); // unassigned: nothing happens

    std::vector<int> pressed;
    tabs.onSelect = [&](int index) { pressed.push_back(index); };
    // The strip is 185 px wide and 185 / 2 = 92 in whole pixels, so 91 is the last x of the first
    // tab and 92 the first of the second.
    for (const int x : {0, 91, 92, 184})
        tabs.mouseDown(uitest::rowClick(tabs, x));
    EXPECT_EQ(pressed, (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(tabs.getSelected(), 0);
    tabs.setSelected(1);
    EXPECT_EQ(tabs.getSelected(), 1);
}

TEST_F(BrowseTabsTest, EmptyStateShowsTheButtonOnlyWithAnActionAndCentresItsBox)
{
    EmptyState empty;
    empty.setBounds(0, 0, 600, 400);
    int actions = 0;
    empty.onAction = [&] { ++actions; };

    empty.setContent("No plugins match these filters", "Adjust.", "Clear filters");
    EXPECT_TRUE(empty.getActionButton().isVisible());
    // The box is centred: (600 - 460) / 2 = 70 and (400 - 136) / 2 = 132. The button ends at 228 +
    // 40 = 268, the box's bottom edge.
    EXPECT_EQ(empty.contentBox(), juce::Rectangle<int>(70, 132, 460, 136));
    EXPECT_EQ(empty.getActionButton().getBounds(), juce::Rectangle<int>(220, 228, 160, 40));
    uitest::press(const_cast<juce::TextButton&>(empty.getActionButton()));
    EXPECT_EQ(actions, 1);

    // Without an action the box shrinks to 82 px and its texts move 27 px down.
    empty.setContent("No plugins yet", "Run Refresh Library in Setup.", {});
    EXPECT_FALSE(empty.getActionButton().isVisible());
    EXPECT_EQ(empty.contentBox(), juce::Rectangle<int>(70, 159, 460, 82));
    EXPECT_EQ(empty.getTitle(), "No plugins yet");

    empty.setBounds(0, 0, 600, 40);
    EXPECT_TRUE(empty.contentBox().isEmpty());
}

} // namespace

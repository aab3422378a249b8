// The tooltip window is there while the pointer is in use over the window, and gone once it
// rests.
#include "app/AppTestSupport.h"

#include "app/TooltipsOnDemand.h"
#include "support/PostedMessages.h"

#include <chrono>

namespace
{

class TooltipsOnDemandTest : public apptest::GuiTest
{
protected:
    juce::Component area;
    juce::TextButton button{"Panic"};
};

} // namespace

TEST_F(TooltipsOnDemandTest, MadeByThePointerAndLetGoWhenItRests)
{
    area.setSize(200, 100);
    button.setBounds(10, 10, 80, 30);
    area.addAndMakeVisible(button);
    TooltipsOnDemand tips(area, 550, 40);
    EXPECT_EQ(tips.window(), nullptr);

    // The pointer moving over a control inside the area makes the window.
    tips.mouseMove(apptest::pressAt(button, 5, 5, {}));
    ASSERT_NE(tips.window(), nullptr);
    auto* first = tips.window();
    tips.mouseMove(apptest::pressAt(button, 6, 5, {}));
    EXPECT_EQ(tips.window(), first);

    vesk::test::runPostedMessagesUntil([&] { return tips.window() == nullptr; });
    EXPECT_EQ(tips.window(), nullptr);

    tips.mouseEnter(apptest::pressAt(area, 150, 50, {}));
    EXPECT_NE(tips.window(), nullptr);
}

TEST_F(TooltipsOnDemandTest, ATipOnShowStaysWhileThePointerRests)
{
    area.setSize(200, 100);
    TooltipsOnDemand tips(area, 550, 20);
    tips.mouseDrag(apptest::pressAt(area, 5, 5));
    ASSERT_NE(tips.window(), nullptr);
    // As the framework shows a tip: a visible window. (Checked before the framework's own first
    // look at the pointer, a tenth of a second after the window was made.)
    tips.window()->setVisible(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(45);
    vesk::test::runPostedMessagesUntil([&] { return std::chrono::steady_clock::now() > until; });
    ASSERT_NE(tips.window(), nullptr);

    tips.window()->setVisible(false);
    vesk::test::runPostedMessagesUntil([&] { return tips.window() == nullptr; });
    EXPECT_EQ(tips.window(), nullptr);
}

// The edit view: the slot it shows, its badge, its button and its layout.
#include "UiTestSupport.h"

#include "ui/EditView.h"

namespace
{

class EditViewTest : public apptest::GuiTest
{
protected:
    EditViewTest() { view.setSize(1022, 680); }

    static std::vector<vesk::core::ParameterDescriptor> parameters(int count)
    {
        std::vector<vesk::core::ParameterDescriptor> list(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            list[static_cast<size_t>(i)].id = "p" + std::to_string(i);
        return list;
    }

    int badgeInk()
    {
        const auto image = apptest::paintOver(view);
        return apptest::countColour(image.getClippedImage(view.badgeBounds), juce::Colour(0xff2b2440u), 2);
    }

    EditView view;
};

TEST_F(EditViewTest, StartsEmptyWithTheButtonEnabled)
{
    EXPECT_TRUE(view.titleLabel.getText().isEmpty());
    EXPECT_TRUE(view.editorButton.isEnabled());
    EXPECT_EQ(view.editorButton.getButtonText(), "Open plugin editor");
    EXPECT_EQ(view.page.knobs.size(), 0);
    EXPECT_EQ(view.titleLabel.getFont().getHeight(), 18.0f);
}

TEST_F(EditViewTest, LayoutOfHeaderAndPage)
{
    EXPECT_EQ(view.editorButton.getBounds(), juce::Rectangle<int>(1022 - 18 - 168, 16 + 8, 168, 30));
    EXPECT_EQ(view.badgeBounds, juce::Rectangle<int>(18 + 3, 16 + 3, 40, 40));
    EXPECT_EQ(view.titleLabel.getBounds(), juce::Rectangle<int>(18 + 46 + 12, 16, 1022 - 36 - 168 - 58, 46));
    EXPECT_EQ(view.page.getBounds(), juce::Rectangle<int>(18, 16 + 46 + 8, 1022 - 36, 680 - 32 - 54));

    // A tiny view keeps the badge's and the button's sizes and never goes negative.
    view.setSize(20, 10);
    EXPECT_EQ(view.badgeBounds.getWidth(), 40);
    EXPECT_EQ(view.editorButton.getWidth(), 168);
    // Nothing is left for the page: it sits empty at the content's corner, not beyond the view.
    EXPECT_EQ(view.page.getBounds(), juce::Rectangle<int>(18, 16, 0, 0));
    EXPECT_EQ(view.titleLabel.getWidth(), 0);
}

TEST_F(EditViewTest, ShowSlotSetsTitleBadgeButtonAndKnobs)
{
    struct Row
    {
        juce::String title;
        bool hasInstance;
        juce::String badge;
    };
    const Row rows[] = {
        {juce::String::fromUTF8("surge     ·     track 01"), true, "S"},
        {"3 Band EQ", true, "3"},
        {juce::String::fromUTF8("Voice — empty"), false, ""},
        {"", true, ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.title);
        view.setState({row.title, row.hasInstance, parameters(3), {{"p1", 0.4f}}});
        EXPECT_EQ(view.titleLabel.getText(), row.title);
        EXPECT_EQ(view.badgeText, row.badge);
        EXPECT_EQ(view.editorButton.isEnabled(), row.hasInstance);
        ASSERT_EQ(view.page.knobs.size(), 3);
        EXPECT_FLOAT_EQ(static_cast<float>(view.page.knobs[1]->slider.getValue()), 0.4f);
        EXPECT_EQ(badgeInk() > 100, row.badge.isNotEmpty());
    }
}

TEST_F(EditViewTest, NoBadgeBeforeTheFirstLayout)
{
    EditView unlaid;
    unlaid.setState({"Synth", true, {}, {}});
    EXPECT_EQ(unlaid.badgeText, "S");
    EXPECT_TRUE(unlaid.badgeBounds.isEmpty());
    unlaid.setBounds(0, 0, 0, 0);
    EXPECT_NO_FATAL_FAILURE(apptest::paintOver(unlaid));
}

TEST_F(EditViewTest, CallbacksFireOnlyWhenAssigned)
{
    view.setState({"Synth", true, parameters(2), {}});
    view.editorButton.onClick();
    view.page.knobs[0]->slider.setValue(0.5, juce::sendNotificationSync);

    int opened = 0;
    std::vector<std::string> moved;
    view.actions.openEditor = [&] { ++opened; };
    view.actions.parameter = [&](const std::string& id, float) { moved.push_back(id); };
    view.editorButton.onClick();
    view.page.knobs[1]->slider.setValue(0.5, juce::sendNotificationSync);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(moved, std::vector<std::string>{"p1"});
}

} // namespace

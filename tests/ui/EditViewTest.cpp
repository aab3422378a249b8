// The edit view: the slot it shows, its badge, its button, its layout, and what its controls act on.
#include "UiTestSupport.h"

#include "ui/EditView.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// Like the perform view's panel: the knobs and the button act on what the view showed when they
// were used. The view catches up with the rack first (a controller or the studio may have chosen
// another track or slot since it was last shown), and acts only if it still shows the same track,
// slot and plug-in instance; a knob also only while the page still shows the knobs it showed.
TEST_F(EditViewTest, ControlsActOnlyOnWhatTheyShowedOnceTheViewCaughtUp)
{
    using vesk::core::SlotKind;
    std::vector<std::string> heard;
    view.actions.openEditor = [&] { heard.push_back("editor"); };
    view.actions.parameter = [&](const std::string& id, float) { heard.push_back("knob " + id); };

    // What the shell knows beside the rack.
    struct Facts
    {
        std::shared_ptr<int> plugin = std::make_shared<int>();
        int parameters = 4;
    };
    vesk::core::Rack rack;
    Facts facts;
    const auto show = [&]
    {
        view.setState(makeEditViewState(rack, "Delay", facts.plugin != nullptr, parameters(facts.parameters),
                                        harvo::rack::ui::PluginIdentity(facts.plugin)));
    };
    double knobValue = 0.0;
    const std::map<std::string, std::function<void()>> controls{
        {"editor", [&] { view.editorButton.onClick(); }},
        {"knob",
         [&] { view.page.knobs[0]->slider.setValue(knobValue += 0.01, juce::sendNotificationSync); }}};

    struct Row
    {
        const char* control;
        const char* change;
        std::function<void()> apply; // what the rack and the shell became meanwhile
        std::vector<std::string> heard;
    };
    const auto same = [] {};
    const auto anotherTrack = [&] { rack.selectedTrack = 3; };
    const auto anotherSlot = [&] { rack.track(rack.selectedTrack).selectedSlot = {SlotKind::Fx, 1}; };
    // The first of two instances of one plug-in removed: the second takes its place.
    const auto anotherInstance = [&] { facts.plugin = std::make_shared<int>(); };
    const auto noInstance = [&] { facts.plugin = nullptr; };
    const auto otherParameters = [&] { facts.parameters = 2; };
    const std::vector<Row> rows{{"editor", "nothing", same, {"editor"}},
                                {"editor", "another track", anotherTrack, {}},
                                {"editor", "another slot", anotherSlot, {}},
                                {"editor", "another instance", anotherInstance, {}},
                                {"editor", "no instance", noInstance, {}},
                                {"editor", "other parameters", otherParameters, {"editor"}},
                                {"knob", "nothing", same, {"knob p0"}},
                                {"knob", "another track", anotherTrack, {}},
                                {"knob", "another slot", anotherSlot, {}},
                                {"knob", "another instance", anotherInstance, {}},
                                {"knob", "no instance", noInstance, {}},
                                {"knob", "other parameters", otherParameters, {}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.control) + ", " + row.change + " changed");
        // Tracks 0 and 3 alike, track 0 shown with its first effect selected.
        rack = {};
        for (int t : {0, 3})
        {
            rack.track(t).fx = {uitest::effect("Delay"), uitest::effect("Delay")};
            rack.track(t).selectedSlot = {SlotKind::Fx, 0};
        }
        facts = {};
        show();
        row.apply();
        int caughtUp = 0;
        view.actions.catchUp = [&]
        {
            ++caughtUp;
            show();
        };
        heard.clear();
        controls.at(row.control)();
        EXPECT_EQ(caughtUp, 1);
        EXPECT_EQ(heard, row.heard);
        // A knob retired by the catch-up is deleted in a posted call, after its move returned.
        uitest::deliverPostedCalls();
    }
}

} // namespace

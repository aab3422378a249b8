// The parameter page's knobs: building, values, the dragged knob the poll leaves alone,
// and the grid.
#include "UiTestSupport.h"

#include "ui/AppLookAndFeel.h"
#include "ui/ParameterPage.h"

namespace
{

using vesk::core::ParameterDescriptor;

ParameterDescriptor descriptor(const std::string& id, const std::string& name,
                               const std::string& shortName = {}, float defaultValue = 0.0f)
{
    ParameterDescriptor d;
    d.id = id;
    d.name = name;
    d.shortName = shortName;
    d.defaultValue = defaultValue;
    return d;
}

std::vector<ParameterDescriptor> descriptors(int count)
{
    std::vector<ParameterDescriptor> list;
    for (int i = 0; i < count; ++i)
        list.push_back(descriptor("p" + std::to_string(i), "Param " + std::to_string(i), "", 0.1f * i));
    return list;
}

class ParameterPageTest : public apptest::GuiTest
{
protected:
    ParameterPageTest() { page.setSize(800, 400); }

    double valueOf(int i) { return page.knobs[i]->slider.getValue(); }

    ParameterPage page;
};

TEST_F(ParameterPageTest, KnobsStartAtTheMapValueElseTheDefault)
{
    page.setParameters({},
                       {descriptor("cut", "Cutoff", "Cut", 0.2f), descriptor("res", "Resonance", "", 0.7f)},
                       {{"cut", 0.9f}});
    ASSERT_EQ(page.knobs.size(), 2);
    EXPECT_EQ(page.knobs[0]->id, "cut");
    EXPECT_FLOAT_EQ(static_cast<float>(valueOf(0)), 0.9f);
    EXPECT_FLOAT_EQ(static_cast<float>(valueOf(1)), 0.7f);
    EXPECT_EQ(page.knobs[0]->label.getText(), "Cut");
    EXPECT_EQ(page.knobs[1]->label.getText(), "Resonance");
    auto& slider = page.knobs[0]->slider;
    EXPECT_EQ(slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ(slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE(slider.isTextBoxEditable());
    EXPECT_EQ(slider.getNumDecimalPlacesToDisplay(), 2);
    EXPECT_EQ(slider.getParentComponent(), &page);
    EXPECT_TRUE(slider.isVisible());

    // A rebuild with an empty map starts every knob at its default again.
    page.setParameters({}, {descriptor("cut", "Cutoff", "Cut", 0.2f)}, {});
    ASSERT_EQ(page.knobs.size(), 1);
    EXPECT_FLOAT_EQ(static_cast<float>(valueOf(0)), 0.2f);
    EXPECT_EQ(page.getNumChildComponents(), 2);
}

TEST_F(ParameterPageTest, UserMovesReportTheirIdentifierAndValue)
{
    std::vector<std::pair<std::string, float>> changes;
    page.setParameters({}, descriptors(3), {});
    page.knobs[1]->slider.setValue(0.5, juce::sendNotificationSync);
    page.onChange = [&](const std::string& id, float v) { changes.emplace_back(id, v); };
    page.knobs[2]->slider.setValue(0.75, juce::sendNotificationSync);
    // Values pushed by the owner never report.
    page.setValues({{"p2", 0.1f}, {"p0", 0.3f}});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, "p2");
    EXPECT_FLOAT_EQ(changes[0].second, 0.75f);
}

TEST_F(ParameterPageTest, TheDraggedKnobIsLeftWhereTheHandHoldsIt)
{
    page.setParameters({}, descriptors(3), {});
    auto& held = page.knobs[1]->slider;
    held.onDragStart();
    held.setValue(0.6, juce::dontSendNotification);
    page.setValues({{"p0", 0.9f}, {"p1", 0.2f}, {"p2", 0.3f}, {"unknown", 0.5f}});
    EXPECT_DOUBLE_EQ(held.getValue(), 0.6);
    EXPECT_FLOAT_EQ(static_cast<float>(valueOf(0)), 0.9f);
    EXPECT_FLOAT_EQ(static_cast<float>(valueOf(2)), 0.3f);

    // The end of another knob's drag does not release this one.
    page.knobs[0]->slider.onDragEnd();
    page.setValues({{"p1", 0.2f}});
    EXPECT_DOUBLE_EQ(held.getValue(), 0.6);

    held.onDragEnd();
    page.setValues({{"p1", 0.2f}});
    EXPECT_FLOAT_EQ(static_cast<float>(held.getValue()), 0.2f);

    // A knob missing from the map keeps its value.
    page.setValues({{"p0", 0.1f}});
    EXPECT_FLOAT_EQ(static_cast<float>(valueOf(2)), 0.3f);

    // A rebuild in the middle of a drag ends it.
    page.knobs[0]->slider.onDragStart();
    page.setParameters({}, descriptors(3), {});
    EXPECT_TRUE(page.draggingId.empty());
}

TEST_F(ParameterPageTest, EightColumnsAndRowsOfAtMost128)
{
    struct Row
    {
        int knobs;
        int height;
        juce::Rectangle<int> lastLabel;
        juce::Rectangle<int> lastSlider;
    };
    const Row rows[] = {
        // One knob still takes one of eight columns; a 400 px page caps the row at 128.
        {1, 400, {0, 0, 100, 18}, {5, 23, 90, 100}},
        // Nine: the ninth in the first column of the second row.
        {9, 400, {0, 128, 100, 18}, {5, 151, 90, 100}},
        {9, 100, {0, 50, 100, 18}, {5, 73, 90, 22}},
        {8, 10, {700, 0, 100, 10}, {705, 15, 90, 0}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.knobs);
        page.setSize(800, row.height);
        page.setParameters({}, descriptors(row.knobs), {});
        auto* last = page.knobs.getLast();
        EXPECT_EQ(last->label.getBounds(), row.lastLabel);
        EXPECT_EQ(last->slider.getBounds(), row.lastSlider);
    }
}

TEST_F(ParameterPageTest, TitleTakesTheTopAndEmptyListsLeaveAnEmptyPage)
{
    page.setParameters("Voice", descriptors(1), {});
    EXPECT_EQ(page.knobs[0]->label.getY(), 30);
    const auto image = apptest::paintOver(page);
    EXPECT_GT(apptest::countColour(image.getClippedImage({0, 0, 100, 28}), juce::Colour(0xff9298a2u), 40), 5);

    page.setParameters({}, {}, {});
    EXPECT_EQ(page.knobs.size(), 0);
    EXPECT_EQ(page.getNumChildComponents(), 0);
    EXPECT_EQ(apptest::countColour(apptest::paintOver(page), juce::Colour(0xff17181cu), 0), 800 * 400);
}

// A knob is what the look draws of it: its dial, in the slider's bounds less the value box the
// framework lays out below it. The page gives a notice the height that leaves every dial three
// quarters of its width and height (its pixels, as drawn) and not a pixel more, however many rows
// and whatever the room.
TEST_F(ParameterPageTest, ThePageGivesWhatLeavesEveryDialThreeQuartersOfItsSize)
{
    const auto drawn = [](juce::Slider& slider)
    {
        const auto layout = slider.getLookAndFeel().getSliderLayout(slider);
        return AppLookAndFeel::dialIn(layout.sliderBounds).getSmallestIntegerContainer();
    };
    struct Page
    {
        int width;
        int height;
        int knobs;
    };
    for (const Page room : {Page{970, 128, 8}, Page{870, 110, 8}, Page{894, 300, 16}, Page{400, 128, 3}})
    {
        SCOPED_TRACE(juce::String(room.width) + " x " + juce::String(room.height) + ", " +
                     juce::String(room.knobs) + " knobs");
        page.setParameters({}, descriptors(room.knobs), {});
        page.setSize(room.width, room.height);
        const auto whole = drawn(page.knobs[0]->slider);
        for (auto* knob : page.knobs)
            EXPECT_EQ(ParameterPage::dialIn(knob->slider.getLocalBounds()).getSmallestIntegerContainer(),
                      drawn(knob->slider));

        const int spare = page.spareHeightIn({room.width, room.height});
        EXPECT_GT(spare, 0);
        const auto keeps = [&](int height)
        {
            page.setSize(room.width, height);
            for (auto* knob : page.knobs)
            {
                const auto dial = drawn(knob->slider);
                if (4 * dial.getWidth() < 3 * whole.getWidth() ||
                    4 * dial.getHeight() < 3 * whole.getHeight())
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(keeps(room.height - spare));
        EXPECT_FALSE(keeps(room.height - spare - 1));
    }
}

} // namespace

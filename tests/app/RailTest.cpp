// The mode rail: the program's entries, the layout and hit test of the rail, and what
// it paints.
#include "AppTestSupport.h"

#include "app/HarvoRailModel.h"
#include "app/ModeRail.h"

using apptest::countColour;
using apptest::paintOver;
using apptest::pressAt;
using harvo::rack::ui::RailGlyph;

namespace
{

class RailTest : public apptest::GuiTest
{
protected:
    RailTest()
    {
        rail.entries = model.modes();
        rail.setBounds(0, 0, ModeRail::width, 680);
        rail.onSelect = [this](const juce::String& id) { selected.add(id); };
    }

    // The ids selected by clicks at the given heights, one click each.
    juce::String clicksAt(std::initializer_list<float> ys)
    {
        selected.clear();
        for (float y : ys)
            rail.mouseDown(pressAt(rail, 40.0f, y));
        return selected.joinIntoString(" ");
    }

    harvo::studio::HarvoRailModel model{nullptr};
    ModeRail rail;
    juce::StringArray selected;
};

} // namespace

TEST_F(RailTest, ProgramRailHoldsSevenModesAndThreeActions)
{
    struct Expected
    {
        const char* id;
        const char* label;
        RailGlyph icon;
        bool isAction, alert, highlight;
    };
    const Expected expected[] = {
        {"perform", "Perform", RailGlyph::Squares, false, false, true},
        {"sequence", "Sequence", RailGlyph::Steps, false, false, true},
        {"session", "Session", RailGlyph::Squares, false, false, true},
        {"browse", "Browse", RailGlyph::Magnifier, false, false, false},
        {"edit", "Edit", RailGlyph::Sliders, false, false, false},
        {"set", "Set", RailGlyph::Folder, false, false, false},
        {"setup", "Setup", RailGlyph::Cog, false, false, true},
        {"full", "Full", RailGlyph::Corners, true, false, false},
        {"test", "Test", RailGlyph::Play, true, false, false},
        {"panic", "Panic", RailGlyph::Stop, true, true, false},
    };
    const auto& entries = model.modes();
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(entries[i].id, expected[i].id);
        EXPECT_EQ(entries[i].label, expected[i].label);
        EXPECT_EQ(entries[i].icon, expected[i].icon);
        EXPECT_EQ(entries[i].isAction, expected[i].isAction);
        EXPECT_EQ(entries[i].alert, expected[i].alert);
        EXPECT_EQ(entries[i].highlight, expected[i].highlight);
    }
}

TEST_F(RailTest, ModesStackFromTheTopAndActionsFromTheBottom)
{
    const int tops[] = {16, 78, 140, 202, 264, 326, 388, 482, 544, 606};
    for (size_t i = 0; i < std::size(tops); ++i)
    {
        const auto band = rail.bandOf(i);
        EXPECT_EQ(band, juce::Rectangle<int>(0, tops[i], ModeRail::width, 60)) << rail.entries[i].id;
    }
    EXPECT_TRUE(rail.bandOf(10).isEmpty());
}

TEST_F(RailTest, ClickSelectsTheEntryUnderItAndGapsDoNothing)
{
    EXPECT_EQ(clicksAt({16.0f, 75.9f, 100.0f, 447.0f, 610.0f, 665.9f}),
              "perform perform sequence setup panic panic");
    // Above the first band, between bands, the empty middle and below the last band.
    EXPECT_EQ(clicksAt({5.0f, 76.5f, 460.0f, 670.0f}), "");

    // Any button selects; the horizontal position is not tested.
    selected.clear();
    rail.mouseDown(pressAt(rail, 500.0f, 20.0f, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ(selected.joinIntoString(" "), "perform");

    // Without a handler or entries a click is harmless.
    rail.onSelect = nullptr;
    rail.mouseDown(pressAt(rail, 40.0f, 20.0f));
    rail.entries.clear();
    rail.mouseDown(pressAt(rail, 40.0f, 20.0f));
}

// A rail too short for its entries at their pitch (a small screen's) draws them closer, their bands
// lower, down to three quarters of their height: each tap still reaches its own entry. Shorter
// still (its owner scrolls it then), the overlap belongs to the mode entry.
TEST_F(RailTest, AShortRailDrawsItsBandsCloserAndTheOverlapBelongsToTheModeEntry)
{
    EXPECT_EQ(rail.smallestHeight(), 16 + 14 + 10 * (45 + 2) - 2 * 2);
    rail.setSize(ModeRail::width, 646); // the full pitch: "setup" ends where "full" starts
    EXPECT_EQ(rail.bandOf(6), juce::Rectangle<int>(0, 16 + 6 * 62, ModeRail::width, 60));
    EXPECT_EQ(rail.bandOf(7).getY(), 16 + 6 * 62 + 60);
    rail.setSize(ModeRail::width, 600); // a pitch of 57: bands of 55
    EXPECT_EQ(rail.bandOf(6), juce::Rectangle<int>(0, 16 + 6 * 57, ModeRail::width, 55));
    EXPECT_EQ(rail.bandOf(9), juce::Rectangle<int>(0, 600 - 14 - 55, ModeRail::width, 55));
    EXPECT_EQ(clicksAt({16.0f + 6 * 57 + 50, 600.0f - 14 - 55 - 2 * 57 + 2, 600.0f - 20}),
              "setup full panic");
    rail.setSize(ModeRail::width, 400); // "full" starts at 247, over "edit"; "panic" at 341, over "setup"
    EXPECT_EQ(rail.bandOf(7).getY(), 247);
    EXPECT_EQ(clicksAt({248.0f, 342.0f, 360.0f}), "edit setup panic");
}

TEST_F(RailTest, HighlightPlateFollowsTheCurrentHighlightableEntry)
{
    const juce::Colour plate =
        juce::Colour(AppPalette::rail).overlaidWith(juce::Colour(AppPalette::accentPlate));
    // A point inside the perform band's plate that no glyph or label covers.
    const int px = 12;
    const int py = 16 + 8;

    rail.current = "perform";
    auto image = paintOver(rail);
    EXPECT_TRUE(apptest::near(image.getPixelAt(px, py), plate));
    EXPECT_EQ(image.getPixelAt(px, 78 + 8).getARGB(), AppPalette::rail); // sequence: no plate
    EXPECT_GT(countColour(image, juce::Colour(AppPalette::accentLight), 8), 20);
    EXPECT_TRUE(
        apptest::near(image.getPixelAt(ModeRail::width - 1, 300),
                      juce::Colour(AppPalette::rail).overlaidWith(juce::Colour(AppPalette::outlineQuiet))));

    // "edit" may be current, but it never looks selected.
    rail.current = "edit";
    image = paintOver(rail);
    EXPECT_EQ(image.getPixelAt(px, py).getARGB(), AppPalette::rail);
    EXPECT_EQ(image.getPixelAt(px, 264 + 8).getARGB(), AppPalette::rail);
    EXPECT_EQ(countColour(image, juce::Colour(AppPalette::accentLight), 8), 0);

    rail.current = "sequence";
    image = paintOver(rail);
    EXPECT_TRUE(apptest::near(image.getPixelAt(px, 78 + 8), plate));
}

TEST_F(RailTest, PanicIsDrawnInTheAlertColourAndOthersInSecondaryText)
{
    auto image = paintOver(rail);
    const auto panicBand = image.getClippedImage(rail.bandOf(9));
    EXPECT_GT(countColour(panicBand, juce::Colour(AppPalette::alert), 8), 8);
    const auto testBand = image.getClippedImage(rail.bandOf(8));
    EXPECT_EQ(countColour(testBand, juce::Colour(AppPalette::alert), 8), 0);
    EXPECT_GT(countColour(testBand, juce::Colour(AppPalette::textSecondary), 8), 20);
}

TEST_F(RailTest, EveryGlyphDrawsInItsBoxAndUnknownGlyphsDrawNothing)
{
    for (int icon = -1; icon <= 9; ++icon)
    {
        auto image = apptest::drawInto(40, 40,
                                       [&](juce::Graphics& g)
                                       {
                                           g.setColour(juce::Colours::white);
                                           ModeRail::drawIcon(g, static_cast<RailGlyph>(icon), 8.0f, 8.0f);
                                       });
        const int inked = 1600 - countColour(image, juce::Colours::transparentBlack, 0);
        if (icon < 0 || icon > 8)
        {
            EXPECT_EQ(inked, 0) << icon;
            continue;
        }
        EXPECT_GT(inked, 15) << icon;
        // Nothing spills more than a stroke's width outside the 24 x 24 box.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
            {
                if (x < 5 || x > 34 || y < 5 || y > 34)
                {
                    ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << icon << " at " << x << "," << y;
                }
            }
    }
}

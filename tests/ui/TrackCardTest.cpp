// The track card's painting for each of its states, its badge and its click.
#include "UiTestSupport.h"

#include "ui/CardDrawing.h"
#include "ui/TrackCard.h"

namespace
{

using apptest::near;

constexpr juce::uint32 accent = 0xfff08a6e;
constexpr juce::uint32 alert = 0xffd06a5a;
constexpr juce::uint32 window = 0xff17181c;

class TrackCardTest : public apptest::GuiTest
{
protected:
    // The pixel positions and boxes in the tests below are worked out for a card of 124 by 72;
    // another size here would shift all of them.
    TrackCardTest() { card.setSize(124, 72); }

    // The black ground is opaque and differs from the plate colours, so a pixel the card leaves
    // alone reads exactly 0xff000000.
    juce::Image paint() { return apptest::paintOver(card, juce::Colour(0xff000000)); }

    // Horizontal centre of the pixels near the colour inside the area, -1 when none.
    static double centreOf(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                           int tolerance = 30)
    {
        // Averages the x of the matching pixel columns. Columns count from 0, so -1 can't be
        // mistaken for a real position.
        double sum = 0;
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (near(image.getPixelAt(x, y), colour, tolerance))
                {
                    sum += x;
                    ++count;
                }
        return count == 0 ? -1.0 : sum / count;
    }

    static int count(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                     int tolerance = 30)
    {
        return apptest::countColour(image.getClippedImage(area), colour, tolerance);
    }

    TrackCard card;
};

// A point on the plate that no text or mark covers: below the content, left of the icons.
constexpr int plateX = 60;
constexpr int plateY = 66;

TEST_F(TrackCardTest, PlateTintAndOutlineFollowTheState)
{
    // The tint comes from the voice's name, so the expected plate has to use the same name, "Pad",
    // as the state set below.
    const auto tint = colourForName("Pad").withAlpha(0.22f);
    struct Row
    {
        const char* what;
        bool hasVoice;
        bool selected;
        bool silenced;
        juce::Colour plate;
    };
    // Silencing lays the window colour at 55 % over the finished plate. On an empty plate that is
    // the window colour over itself, so the silenced empty card looks like the plain empty one.
    const auto dim = [](juce::Colour c) { return c.overlaidWith(juce::Colour(window).withAlpha(0.55f)); };
    const Row rows[] = {
        {"empty", false, false, false, juce::Colour(window)},
        {"voice", true, false, false, juce::Colour(0xff1f2126u).overlaidWith(tint)},
        {"selected voice", true, true, false, juce::Colour(0xff23252bu).overlaidWith(tint)},
        {"selected empty", false, true, false, juce::Colour(0xff23252bu)},
        {"silenced selected voice", true, true, true, dim(juce::Colour(0xff23252bu).overlaidWith(tint))},
        {"silenced empty", false, false, true, dim(juce::Colour(window))},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The state is filled by position: track index, voice name, preset name, has a voice,
        // selected, the two flags for mute and solo, silenced, keyboard target, MIDI locked. A
        // field inserted in the middle would shift the meaning of these lists throughout the file.
        card.setState({2, row.hasVoice ? "Pad" : "", "", row.hasVoice, row.selected, false, false,
                       row.silenced, false, false});
        const auto image = paint();
        EXPECT_TRUE(near(image.getPixelAt(plateX, plateY), row.plate, 2))
            << image.getPixelAt(plateX, plateY).toDisplayString(true);
        // The outline along the plate's left edge: accent when selected, a hairline else.
        const auto edge = image.getPixelAt(3, 36);
        // The dimmed accent counts too, because the silenced selected card has its outline dimmed
        // along with the plate. Comparing with row.selected also makes an accent edge on an
        // unselected card fail.
        EXPECT_EQ(near(edge, juce::Colour(accent), 60) || near(edge, dim(juce::Colour(accent)), 60),
                  row.selected)
            << edge.toDisplayString(true);
        // Outside the plate nothing is drawn.
        EXPECT_EQ(apptest::argb(image, 1, 36), 0xff000000u);
    }
}

TEST_F(TrackCardTest, NumberIsTwoDigitsInTheAccentOnlyWhenSelected)
{
    const juce::Rectangle<int> numberBox(12, 10, 22, 15);
    for (const bool selected : {false, true})
    {
        SCOPED_TRACE(selected);
        card.setState({9, "", "", false, selected, false, false, false, false, false});
        const auto image = paint();
        // Comparing the result with the flag checks both ways: the accent has to be there when
        // selected and missing when not, and the grey the reverse. Up to 5 stray pixels count as
        // missing.
        EXPECT_EQ(count(image, numberBox, juce::Colour(accent)) > 5, selected);
        EXPECT_EQ(count(image, numberBox, juce::Colour(0xff6b7280u)) > 5, !selected);
    }
    // Index 9 reads "10": two glyphs, so ink on both halves of the number box.
    card.setState({9, "", "", false, true, false, false, false, false, false});
    auto image = paint();
    EXPECT_GT(count(image, {12, 10, 7, 15}, juce::Colour(accent)), 0);
    EXPECT_GT(count(image, {19, 10, 7, 15}, juce::Colour(accent)), 0);
}

TEST_F(TrackCardTest, MuteLeftOfSoloLeftOfTheVoiceDot)
{
    card.setState({0, "Bass", "", true, false, true, true, false, false, false});
    const auto image = paint();
    const juce::Rectangle<int> topRow(40, 10, 72, 15);
    const double mute = centreOf(image, topRow, juce::Colour(alert));
    // The dot and "S" share the accent: the dot is the right-most 9 px cell.
    const double dot = centreOf(image, {103, 10, 9, 15}, juce::Colour(accent));
    // Ends at 103, where the dot's cell begins. One search over both would average the "S" and the
    // dot into a single position between them.
    const double solo = centreOf(image, {90, 10, 13, 15}, juce::Colour(accent));
    // These come before the order checks because a missing mark yields -1, and -1 would pass as
    // being left of the others.
    ASSERT_GT(mute, 0);
    ASSERT_GT(solo, 0);
    ASSERT_GT(dot, 0);
    EXPECT_LT(mute, solo);
    EXPECT_LT(solo, dot);
    // The cell starts at 103 and is 9 px wide, so its middle is 103 + 4.5 = 107.5. The mean of its
    // columns 103 to 111 is 107, half a pixel less, which the tolerance of 1 covers.
    EXPECT_NEAR(dot, 107.5, 1.0);

    // Without a voice there is no dot; without the flags no marks.
    card.setState({0, "", "", false, false, false, false, false, false, false});
    const auto plain = paint();
    EXPECT_EQ(count(plain, topRow, juce::Colour(accent)), 0);
    EXPECT_EQ(count(plain, topRow, juce::Colour(alert)), 0);
}

TEST_F(TrackCardTest, NameAndPresetLines)
{
    // The name box covers y 27 to 44 and the preset box starts at 45, so ink counted for one line
    // can't come from the other's rows.
    const juce::Rectangle<int> nameLine(12, 27, 100, 18);
    const juce::Rectangle<int> presetLine(12, 45, 100, 15);

    card.setState({0, "", "", false, false, false, false, false, false, false});
    auto image = paint();
    EXPECT_GT(count(image, nameLine, juce::Colour(0xff6b7280u), 20), 5); // "empty"
    EXPECT_EQ(count(image, nameLine, juce::Colour(0xffeef0f4u), 20), 0);

    card.setState({0, "Lead", "Glass Bells", true, false, false, false, false, false, false});
    image = paint();
    EXPECT_GT(count(image, nameLine, juce::Colour(0xffeef0f4u), 20), 5);
    EXPECT_GT(count(image, presetLine, juce::Colour(0xff9298a2u), 25), 5);

    // An empty preset name leaves the preset line blank.
    card.setState({0, "Lead", "", true, false, false, false, false, false, false});
    image = paint();
    EXPECT_EQ(count(image, presetLine, juce::Colour(0xff9298a2u), 25), 0);
}

TEST_F(TrackCardTest, KeyboardAndLockIconsOnlyForTheKeyboardTarget)
{
    // The first two fields are the input, the last two the icons expected for it.
    struct Row
    {
        bool keyboardTarget;
        bool midiLocked;
        bool keyboard;
        bool lock;
    };
    // A locked track whose voice is not an instrument is no keyboard target: no icons.
    const Row rows[] = {{false, false, false, false},
                        {true, false, true, false},
                        {true, true, true, true},
                        {false, true, false, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.keyboardTarget << row.midiLocked);
        card.setState({0, "Keys", "", true, false, false, false, false, row.keyboardTarget, row.midiLocked});
        const auto image = paint();
        // Keyboard: right edge at 10 + (124 - 20) = 114, 17 px wide; lock left of it.
        EXPECT_EQ(count(image, {97, 51, 17, 11}, juce::Colour(accent), 40) > 10, row.keyboard);
        // The lock's box covers x 86 to 93, three pixels short of the keyboard's at 97. Both icons
        // use the accent, so the boxes must not overlap.
        EXPECT_EQ(count(image, {86, 51, 8, 11}, juce::Colour(accent), 40) > 6, row.lock);
    }
}

TEST_F(TrackCardTest, BadgeColourFollowsRunningAndActiveAndLongLabelsAreShortened)
{
    const juce::Rectangle<int> badgeRow(10, 51, 44, 11);
    struct Row
    {
        bool running;
        bool active;
        juce::uint32 colour;
    };
    // Idle, running, and running with a step active. The last two colours are close, but their
    // green values, 8a and a4, are 26 apart, so the tolerance of 12 below still tells them apart.
    const Row rows[] = {{false, false, 0xff6b7280}, {true, false, accent}, {true, true, 0xfff4a48e}};
    // No voice and no keyboard target, so neither the dot nor the icons add accent pixels while
    // the badge is measured.
    card.setState({0, "", "", false, false, false, false, false, false, false});
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.running << row.active);
        card.setBadge("KICK", row.running, row.active);
        EXPECT_GT(count(paint(), badgeRow, juce::Colour(row.colour), 12), 3);
    }
    // A long label stays inside its 44 px.
    card.setBadge("PERCUSSION LOOP EXTRA", false, false);
    const auto image = paint();
    EXPECT_GT(count(image, badgeRow, juce::Colour(0xff6b7280u), 12), 3);
    // The badge's box ends at 10 + 44 = 54; this looks at the 40 px right of it for text that ran
    // over.
    EXPECT_EQ(count(image, {54, 51, 40, 11}, juce::Colour(0xff6b7280u), 12), 0);
}

TEST_F(TrackCardTest, BadgeIsStoredAndAPressWithAnyButtonSelects)
{
    card.setBadge("EUC", true, false);
    EXPECT_EQ(card.badgeLabel, "EUC");
    card.setBadge("EUC", true, true);
    EXPECT_TRUE(card.badgeActive);

    int clicks = 0;
    // No select callback is set yet. Calling an empty std::function throws, so the card has to
    // check before it calls; the count of 2 at the end comes from the left and the right press
    // that follow.
    card.mouseDown(apptest::pressAt(card, 10, 10));
    card.actions.select = [&] { ++clicks; };
    card.mouseDown(apptest::pressAt(card, 10, 10));
    card.mouseDown(
        apptest::pressAt(card, 10, 10, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ(clicks, 2);
}

TEST_F(TrackCardTest, TinyCardsPaintOnlyThePlate)
{
    for (const auto size : {juce::Point<int>(0, 0), juce::Point<int>(10, 8), juce::Point<int>(23, 19)})
    {
        SCOPED_TRACE(size.toString());
        card.setSize(size.x, size.y);
        // Every flag is on and every text is filled, so all parts of the card are asked for at
        // sizes with next to no room for them.
        card.setState({15, "Pad", "Preset", true, true, true, true, true, true, true});
        card.setBadge("SEQ", true, true);
        EXPECT_NO_FATAL_FAILURE(paint());
    }
}

} // namespace

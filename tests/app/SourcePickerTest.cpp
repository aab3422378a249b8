// The source picker: its cards for each kind of device, their layout in rows of at most
// three, its title and what a tap on each card or beside them reports.
#include "AppTestSupport.h"

#include "app/SourcePicker.h"
#include "ui/CardDrawing.h"

namespace
{

// Drives a source picker directly, with no parent window. Tests give it a device name, input pairs
// and a track number through setSources, then read back its title, its cards and their bounds, or
// send it mouse events and paint it. Card positions are read from the picker after setSources, so
// each tap or hover is aimed at the layout just built. The fixture's fixed size is what the
// literal coordinates in the layout and painting tests are worked out from.
class SourcePickerTest : public apptest::GuiTest
{
protected:
    // The layout test's numbers depend on this size: 40 pixels of margin on each side leave 942 of
    // the 1022 across, and the lower margin starts at 640.
    SourcePickerTest() { picker.setBounds(0, 0, 1022, 680); }

    // Labels count channels from one, while the stored channel is the zero-based first of the
    // pair: i = 2 gives "In 5+6" with channel 4.
    std::vector<SourcePicker::InputPair> stereoPairs(int count)
    {
        std::vector<SourcePicker::InputPair> pairs;
        for (int i = 0; i < count; ++i)
            pairs.push_back({"In " + juce::String(2 * i + 1) + "+" + juce::String(2 * i + 2), 2 * i});
        return pairs;
    }

    void tap(const juce::Rectangle<int>& bounds) { tapAt(bounds.getCentre()); }
    void tapAt(juce::Point<int> point)
    {
        // Only the release is sent, in the picker's own coordinates, because the picker acts on
        // the release and not on the press.
        picker.mouseUp(apptest::pressAt(picker, static_cast<float>(point.x), static_cast<float>(point.y)));
    }

    SourcePicker picker;
};

TEST_F(SourcePickerTest, StartsHiddenAndTitlesTheTrackWithTwoDigits)
{
    EXPECT_FALSE(picker.isVisible());
    for (const auto& [track, title] :
         std::vector<std::pair<int, juce::String>>{{1, "01"}, {7, "07"}, {12, "12"}, {16, "16"}})
    {
        picker.setSources({}, {}, track);
        // The track number is shown as given, counted from one and padded to two digits. The
        // separator is not ASCII, so the literal has to go through fromUTF8.
        EXPECT_EQ(picker.title(), juce::String::fromUTF8("Add source  \xc2\xb7  track ") + title);
    }
}

TEST_F(SourcePickerTest, CardsForEachKindOfDevice)
{
    // With no input pairs, the second card leads to Setup instead of offering a live input.
    picker.setSources({}, {}, 3);
    ASSERT_EQ(picker.getCards().size(), 2u);
    EXPECT_EQ(picker.getCards()[0].title, "Plugin / Preset");
    EXPECT_EQ(picker.getCards()[0].subtitle, "browse instruments");
    EXPECT_EQ(picker.getCards()[0].kind, SourcePicker::Card::plugin);
    EXPECT_EQ(picker.getCards()[1].title, "Add an audio input");
    EXPECT_EQ(picker.getCards()[1].subtitle, "Tap to pick your interface in Setup");
    EXPECT_EQ(picker.getCards()[1].kind, SourcePicker::Card::addInput);

    picker.setSources("Scarlett 4i4", stereoPairs(2), 3);
    ASSERT_EQ(picker.getCards().size(), 3u);
    for (int i = 0; i < 2; ++i)
    {
        // Card 0 remains the plug-in card, so pair i is on card i + 1; pairIndex is the position
        // in the list passed in, not a channel number.
        const auto& card = picker.getCards()[static_cast<size_t>(i + 1)];
        EXPECT_EQ(card.title, "Live input");
        EXPECT_EQ(card.kind, SourcePicker::Card::liveInput);
        EXPECT_EQ(card.pairIndex, i);
    }
    EXPECT_EQ(picker.getCards()[1].subtitle, juce::String::fromUTF8("Scarlett 4i4  \xc2\xb7  In 1+2"));

    // Without a device name the pair's label stands alone.
    picker.setSources({}, stereoPairs(1), 3);
    EXPECT_EQ(picker.getCards()[1].subtitle, "In 1+2");
}

TEST_F(SourcePickerTest, CardsAreCentredInRowsOfAtMostThree)
{
    struct Case
    {
        int pairs;
        int columns;
        int rows;
    };
    // The plug-in card counts too: 3 pairs make 4 cards in two rows, 7 pairs make 8 cards in
    // three. No pairs still gives two cards, because of the Setup card.
    for (const auto& c : {Case{0, 2, 1}, Case{2, 3, 1}, Case{3, 3, 2}, Case{7, 3, 3}})
    {
        SCOPED_TRACE(c.pairs);
        picker.setSources("Device", stereoPairs(c.pairs), 1);
        const auto& cards = picker.getCards();
        const auto header = picker.getHeaderArea();
        EXPECT_EQ(header, juce::Rectangle<int>(40, 40, 942, 48));

        // The extremes start beyond any expected coordinate, so the first card replaces them.
        int minX = 1 << 20, maxRight = 0, minY = 1 << 20, maxBottom = 0;
        for (size_t k = 0; k < cards.size(); ++k)
        {
            const auto& b = cards[k].bounds;
            EXPECT_EQ(b.getWidth(), 220);
            EXPECT_EQ(b.getHeight(), 132);
            // Steps are the card size plus an 18 pixel gap, 220 + 18 across and 132 + 18 down.
            // With three columns, card 4 lies one step right and one step down from card 0.
            EXPECT_EQ(b.getX(),
                      cards[0].bounds.getX() + 238 * static_cast<int>(k % static_cast<size_t>(c.columns)));
            EXPECT_EQ(b.getY(),
                      cards[0].bounds.getY() + 150 * static_cast<int>(k / static_cast<size_t>(c.columns)));
            minX = std::min(minX, b.getX());
            maxRight = std::max(maxRight, b.getRight());
            minY = std::min(minY, b.getY());
            maxBottom = std::max(maxBottom, b.getBottom());
        }
        // The last row has no gap below it, hence the 18 taken off: three rows span 450 - 18 =
        // 432.
        EXPECT_EQ(maxBottom - minY, 150 * c.rows - 18);
        // Centred across the panel (40 .. 982) to within the integer halves...
        EXPECT_NEAR((minX + maxRight) / 2.0, 40 + 942 / 2.0, 1.0);
        // ...and in the space under the header, never above it.
        EXPECT_GE(minY, header.getBottom());
        // The free space runs from 10 pixels below the header, at 98, to the lower margin at 640,
        // so the block's middle is expected near 369 whatever the number of rows.
        EXPECT_NEAR((minY + maxBottom) / 2.0, (header.getBottom() + 10 + 640) / 2.0, 1.0);
    }

    // A picker too low for the cards keeps them under the header.
    picker.setBounds(0, 0, 600, 200);
    // Seven cards need three rows, 432 pixels in a picker 200 high, so plain centring would put
    // the first row above the picker's top edge.
    picker.setSources({}, stereoPairs(6), 1);
    for (const auto& card : picker.getCards())
        EXPECT_GE(card.bounds.getY(), picker.getHeaderArea().getBottom());
}

TEST_F(SourcePickerTest, TapsReportTheCardAndATapBesideThemDismisses)
{
    std::vector<juce::String> calls;
    picker.onPickPlugin = [&] { calls.push_back("plugin"); };
    picker.onPickLiveInput = [&](int channel, juce::String label)
    { calls.push_back("live " + juce::String(channel) + " " + label); };
    picker.onDismiss = [&] { calls.push_back("dismiss"); };
    picker.onOpenSetup = [&] { calls.push_back("setup"); };

    picker.setSources("Device", stereoPairs(3), 1);
    tap(picker.getCards()[0].bounds);
    // Card 3 is the third pair, so the callback gets channel 4 and the bare label "In 5+6",
    // without the device name that the card's subtitle carries.
    tap(picker.getCards()[3].bounds);
    tap(picker.getCards()[1].bounds);
    tapAt({5, 5});
    // A press alone does nothing.
    picker.mouseDown(apptest::pressAt(picker, 5.0f, 5.0f));

    // Emptying the pairs turns card 1 from a live input into the Setup card, so the same index now
    // reports "setup".
    picker.setSources({}, {}, 1);
    tap(picker.getCards()[1].bounds);

    const std::vector<juce::String> expected{"plugin", "live 4 In 5+6", "live 0 In 1+2", "dismiss", "setup"};
    // Comparing the whole list also checks the order and that nothing extra was reported; a press
    // that dismissed would add a second "dismiss" before "setup".
    EXPECT_EQ(calls, expected);

    // Unset callbacks are skipped.
    SourcePicker bare;
    bare.setBounds(0, 0, 1022, 680);
    bare.setSources("Device", stereoPairs(1), 1);
    for (const auto& card : bare.getCards())
        bare.mouseUp(apptest::pressAt(bare, static_cast<float>(card.bounds.getCentreX()),
                                      static_cast<float>(card.bounds.getCentreY())));
    // Nothing is asserted for the bare picker: getting through the card taps and this one beside
    // them is the check.
    bare.mouseUp(apptest::pressAt(bare, 1.0f, 1.0f));
}

TEST_F(SourcePickerTest, HoverFollowsTheMouseAndOutlinesTheCard)
{
    picker.setSources("Device", stereoPairs(2), 1);
    const auto second = picker.getCards()[1].bounds;
    picker.mouseMove(apptest::pressAt(picker, static_cast<float>(second.getCentreX()),
                                      static_cast<float>(second.getCentreY()), {}));
    EXPECT_EQ(picker.getHoverIndex(), 1);

    // The accent outline runs round the hovered card's plate only.
    const auto image = apptest::paintOver(picker);
    const juce::Colour accent(AppPalette::accent);
    const auto first = picker.getCards()[0].bounds;
    // Both samples are taken 6 pixels in from the card's left edge at mid-height, where the
    // plate's outline runs, so the two cards differ only in being hovered.
    EXPECT_TRUE(apptest::near(image.getPixelAt(second.getX() + 6, second.getCentreY()), accent, 40));
    EXPECT_FALSE(apptest::near(image.getPixelAt(first.getX() + 6, first.getCentreY()), accent, 40));

    picker.mouseMove(apptest::pressAt(picker, 2.0f, 2.0f, {}));
    EXPECT_EQ(picker.getHoverIndex(), -1);
    // The card is hovered again first; otherwise the index would already be -1 and the exit check
    // would prove nothing.
    picker.mouseMove(apptest::pressAt(picker, static_cast<float>(second.getCentreX()),
                                      static_cast<float>(second.getCentreY()), {}));
    picker.mouseExit(apptest::pressAt(picker, 0.0f, 0.0f, {}));
    EXPECT_EQ(picker.getHoverIndex(), -1);
}

TEST_F(SourcePickerTest, PaintsTheDimmedBackdropAndTheCardArt)
{
    picker.setSources({}, {}, 1);
    const auto image = apptest::paintOver(picker, juce::Colours::white);
    // The backdrop lets 8 % of what lies beneath show through.
    const auto backdrop = juce::Colour(AppPalette::window).withAlpha(0.92f);
    // The point lies left of the 40 pixel margin, clear of header and cards, so only the backdrop
    // over the white underlay is measured.
    EXPECT_TRUE(apptest::near(image.getPixelAt(3, 600), juce::Colours::white.overlaidWith(backdrop), 2));

    // The art area of a card is filled with the colour of its title.
    const auto card = picker.getCards()[0].bounds;
    const auto art = colourForName("Plugin / Preset");
    // Twelve pixels in from the corner is past the plate's edge and inside the art.
    EXPECT_TRUE(apptest::near(image.getPixelAt(card.getX() + 12, card.getY() + 12), art, 2));
}

} // namespace

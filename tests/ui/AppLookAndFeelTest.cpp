// The look and feel, painted headless and checked by its pixels.
#include "app/AppTestSupport.h"

using apptest::argb;
using apptest::countColour;
using apptest::drawInto;
using apptest::near;
using apptest::paintOver;

namespace
{
class LookAndFeelTest : public apptest::GuiTest
{
};
} // namespace

// Only the background is drawn, so no caption can cover the sampled centre pixel (40, 15).
TEST_F(LookAndFeelTest, TextButtonFillsFollowToggleMouseAndPress)
{
    juce::TextButton button("OK");
    button.setBounds(0, 0, 80, 30);

    const juce::Colour card(AppPalette::card);
    const juce::Colour accent(AppPalette::accent);
    struct Case
    {
        bool on, over, down;
        juce::Colour expected;
    };
    // A hover brightens an untoggled button by 0.1 and a press darkens by 0.18. The rows with both
    // over and down expect the darker colour, so a press has to win over a hover, toggled or not.
    const Case cases[] = {
        {false, false, false, card},
        {false, true, false, card.brighter(0.1f)},
        {false, true, true, card.darker(0.18f)},
        {true, false, false, accent},
        {true, true, true, accent.darker(0.18f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "on " << c.on << " over " << c.over << " down " << c.down);
        auto image =
            drawInto(80, 30,
                     [&](juce::Graphics& g)
                     {
                         button.setToggleState(c.on, juce::dontSendNotification);
                         // The colour passed in is the untoggled one in every row, so the accent
                         // expected for the toggled rows has to come from the toggle state set on
                         // the button above.
                         lookAndFeel.drawButtonBackground(
                             g, button, button.findColour(juce::TextButton::buttonColourId), c.over, c.down);
                     });
        EXPECT_EQ(argb(image, 40, 15), c.expected.getARGB());
        // The rounded corner stays clear.
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
    }

    // A toggled-on button writes its caption in the window colour on the accent.
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(button.findColour(juce::TextButton::textColourOnId).getARGB(), AppPalette::window);
    EXPECT_GT(countColour(paintOver(button), juce::Colour(AppPalette::window), 40), 0);
}

TEST_F(LookAndFeelTest, TextButtonFontGrowsWithTheButtonFromThirteenPixels)
{
    juce::TextButton button;
    // The height passed in decides the font; the button itself has no bounds. At 20 px the font
    // stands at 13, at 50 px it has grown to 17.
    EXPECT_FLOAT_EQ(lookAndFeel.getTextButtonFont(button, 20).getHeight(), 13.0f);
    EXPECT_FLOAT_EQ(lookAndFeel.getTextButtonFont(button, 50).getHeight(), 17.0f);
    juce::ComboBox box;
    EXPECT_FLOAT_EQ(lookAndFeel.getComboBoxFont(box).getHeight(), 14.0f);
}

TEST_F(LookAndFeelTest, FontIsAnInstalledSansFace)
{
    const auto family = AppLookAndFeel::fontFamily();
    const auto plain = AppLookAndFeel::font(14.0f);
    const auto emphasis = AppLookAndFeel::font(19.0f, true);
    EXPECT_EQ(plain.getTypefaceName(), family);
    // JUCE quietly substitutes another face for an unknown family, so the matching name above
    // proves little until the family is found among the installed ones.
    EXPECT_TRUE(juce::Font::findAllTypefaceNames().contains(family)) << family;
    // The face draws glyphs: a word has a width.
    EXPECT_GT(plain.getStringWidth("Perform"), 20);
    // Emphasis is a heavier style than plain text where the family has one.
    if (juce::Font::findAllTypefaceStyles(family).size() > 1)
    {
        EXPECT_NE(plain.getTypefaceStyle(), emphasis.getTypefaceStyle());
    }
}

TEST_F(LookAndFeelTest, ComboBoxIsACardWithAQuietChevron)
{
    juce::ComboBox box;
    box.setBounds(0, 0, 120, 28);
    // For 120 x 28 the chevron's point falls at x = 120 - 15 = 105 and y = 28 / 2 + 2.5 = 16.5, in
    // pixel row 16. Its stroke blends at the edges, so that check allows a tolerance.
    auto image = drawInto(
        120, 28, [&](juce::Graphics& g) { lookAndFeel.drawComboBox(g, 120, 28, false, 0, 0, 120, 28, box); });
    EXPECT_EQ(argb(image, 30, 14), AppPalette::card);
    // The chevron's point sits at (width - 15, height / 2 + 2.5).
    EXPECT_TRUE(near(image.getPixelAt(105, 16), juce::Colour(AppPalette::textSecondary), 40));
    // The corners stay clear of the rounded card.
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
}

TEST_F(LookAndFeelTest, TextEditorIsACardWithAQuietOutline)
{
    juce::TextEditor editor;
    editor.setBounds(0, 0, 100, 24);
    auto image = paintOver(editor);
    EXPECT_EQ(argb(image, 50, 12), AppPalette::card);
    EXPECT_EQ(editor.findColour(juce::TextEditor::highlightColourId).getARGB(), AppPalette::accentPlate);
}

TEST_F(LookAndFeelTest, ScrollBarDrawsOnlyAThinThumb)
{
    juce::ScrollBar bar(true);
    // A thumb size of 0 has to leave all 1200 pixels untouched even with the mouse over the bar,
    // so no track may be drawn either.
    auto none = drawInto(12, 100,
                         [&](juce::Graphics& g)
                         { lookAndFeel.drawScrollbar(g, bar, 0, 0, 12, 100, true, 10, 0, true, false); });
    EXPECT_EQ(countColour(none, juce::Colours::transparentBlack, 0), 12 * 100);

    // Start 20 and size 40 put the thumb on rows 20 to 59, so row 40 lies within it and row 10
    // before it. Its first column is (12 - 6) / 2 = 3.
    auto thumb = drawInto(12, 100,
                          [&](juce::Graphics& g)
                          { lookAndFeel.drawScrollbar(g, bar, 0, 0, 12, 100, true, 20, 40, false, false); });
    // Six pixels wide, centred: columns 3-8 hold the thumb, the rest stays clear.
    EXPECT_EQ(argb(thumb, 5, 40), AppPalette::outlineQuiet);
    EXPECT_EQ(thumb.getPixelAt(1, 40).getAlpha(), 0);
    EXPECT_EQ(thumb.getPixelAt(10, 40).getAlpha(), 0);
    EXPECT_EQ(thumb.getPixelAt(5, 10).getAlpha(), 0);

    // The bar object is still the vertical one; the orientation argument alone asks for a
    // horizontal drawing. The thumb then spans x 20 to 59, which holds (40, 5).
    auto hover = drawInto(100, 12,
                          [&](juce::Graphics& g)
                          { lookAndFeel.drawScrollbar(g, bar, 0, 0, 100, 12, false, 20, 40, true, false); });
    EXPECT_EQ(argb(hover, 40, 5), AppPalette::outlineHover);
}

TEST_F(LookAndFeelTest, RotarySliderShowsValueArcAndThumb)
{
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // JUCE counts rotary angles clockwise from twelve o'clock: 1.2 pi is 216 degrees and 2.8 pi is
    // 504, or 144 after a full turn. The sweep of 288 degrees leaves a gap of 72 at the bottom.
    const float start = juce::MathConstants<float>::pi * 1.2f;
    const float end = juce::MathConstants<float>::pi * 2.8f;
    // At the top of the range the thumb sits at the end angle, on the arc of radius
    // min(w, h) / 2 - 2 around the centre of the inset box.
    auto image = drawInto(72, 72,
                          [&](juce::Graphics& g)
                          { lookAndFeel.drawRotarySlider(g, 0, 0, 72, 72, 1.0f, start, end, knob); });
    const float r = 30.0f * 0.5f * 2.0f - 2.0f; // (72 - 12) / 2 - 2
    // With angles measured from the top and y pointing down, x adds the sine and y subtracts the
    // cosine. For r = 28 and 144 degrees the thumb's centre is about (52.46, 58.65), rounded to
    // (52, 59).
    const int tx = juce::roundToInt(36.0f + r * std::sin(end));
    const int ty = juce::roundToInt(36.0f - r * std::cos(end));
    EXPECT_EQ(argb(image, tx, ty), AppPalette::accentLight);
    EXPECT_GT(countColour(image, juce::Colour(AppPalette::accent), 10), 50);

    // At the bottom of the range no value arc is drawn.
    auto low = drawInto(72, 72,
                        [&](juce::Graphics& g)
                        { lookAndFeel.drawRotarySlider(g, 0, 0, 72, 72, 0.0f, start, end, knob); });
    EXPECT_LT(countColour(low, juce::Colour(AppPalette::accent), 10), 10);
}

TEST_F(LookAndFeelTest, ComponentsWithoutSizeDrawNothingNegative)
{
    juce::TextButton button;
    juce::ComboBox box;
    juce::TextEditor editor;
    juce::Slider knob;
    auto image =
        drawInto(4, 4,
                 [&](juce::Graphics& g)
                 {
                     lookAndFeel.drawButtonBackground(g, button, juce::Colour(AppPalette::card), true, false);
                     lookAndFeel.drawComboBox(g, 0, 0, false, 0, 0, 0, 0, box);
                     lookAndFeel.drawTextEditorOutline(g, 0, 0, editor);
                     lookAndFeel.fillTextEditorBackground(g, 0, 0, editor);
                     // By the radius formula of the rotary test a 0 x 0 box gives (0 - 12) / 2 - 2
                     // = -8, so the drawing has to cope with a radius below zero.
                     lookAndFeel.drawRotarySlider(g, 0, 0, 0, 0, 0.5f, 0.0f, 1.0f, knob);
                 });
    EXPECT_EQ(image.getWidth(), 4);
}

TEST_F(LookAndFeelTest, PopupMenusAndWindowsUseThePalette)
{
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::backgroundColourId).getARGB(), AppPalette::menu);
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::highlightedBackgroundColourId).getARGB(),
              AppPalette::accent);
    EXPECT_EQ(lookAndFeel.findColour(juce::ResizableWindow::backgroundColourId).getARGB(),
              AppPalette::window);

    // A pop-up menu's item, as the framework draws it with these colours.
    auto image = drawInto(160, 24,
                          [&](juce::Graphics& g)
                          {
                              // The menu colour goes down first, so the accent read at (150, 12),
                              // well to the right of the short caption, can only come from the
                              // item's highlight.
                              g.fillAll(lookAndFeel.findColour(juce::PopupMenu::backgroundColourId));
                              lookAndFeel.drawPopupMenuItem(g, {0, 0, 160, 24}, false, true, true, false,
                                                            false, "Item", {}, nullptr, nullptr);
                          });
    EXPECT_EQ(argb(image, 150, 12), AppPalette::accent);
}

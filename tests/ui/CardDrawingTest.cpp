// The card plate's areas, the name colours and the artwork placeholder.
#include "UiTestSupport.h"

#include "ui/CardDrawing.h"

namespace
{

class CardDrawingTest : public apptest::GuiTest
{
};

struct Areas
{
    juce::Rectangle<int> image;
    juce::Rectangle<int> text;
};

// Paints only to get the two rectangles back through the reference parameters. The image reaches
// to the right and bottom edges of the bounds, so an offset plate still lies inside it, and it is
// at least 1 x 1 even for empty bounds.
Areas areasFor(juce::Rectangle<int> bounds, bool selected = false)
{
    Areas areas;
    auto image = apptest::drawInto(std::max(1, bounds.getRight()), std::max(1, bounds.getBottom()),
                                   [&](juce::Graphics& g)
                                   { drawCardBackground(g, bounds, selected, areas.image, areas.text); });
    juce::ignoreUnused(image);
    return areas;
}

TEST_F(CardDrawingTest, AreasFollowTheBoundsAndNeverGoNegative)
{
    struct Row
    {
        juce::Rectangle<int> bounds;
        juce::Rectangle<int> image;
        juce::Rectangle<int> text;
    };
    // The inner box is the bounds less 8 px a side. The image takes 0.6 of its height in whole
    // pixels; the text gets the rest, less 8 px left and right and 5 px above and below. For 100 x
    // 100 the inner height is 84, the image 50, the text's top 8 + 50 + 5 = 63 and its height 34 -
    // 10 = 24. In the 200 x 36 row only 8 px remain for the text, so its height stops at 0.
    const Row rows[] = {
        {{0, 0, 100, 100}, {8, 8, 84, 50}, {16, 63, 68, 24}},
        {{20, 30, 100, 100}, {28, 38, 84, 50}, {36, 93, 68, 24}},
        {{0, 0, 10, 10}, {8, 8, 0, 0}, {16, 13, 0, 0}},
        {{0, 0, 200, 36}, {8, 8, 184, 12}, {16, 25, 168, 0}},
        // 0.6 x 45 = 27 exactly; 0.6 x 25 = 15 exactly; 0.6 x 52 = 31.2.
        {{0, 0, 61, 61}, {8, 8, 45, 27}, {16, 40, 29, 8}},
        {{0, 0, 68, 68}, {8, 8, 52, 31}, {16, 44, 36, 11}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.bounds.toString());
        const auto areas = areasFor(row.bounds);
        EXPECT_EQ(areas.image, row.image);
        EXPECT_EQ(areas.text, row.text);
    }
}

TEST_F(CardDrawingTest, PlateIsFilledAndOutlinedOnlyWhenSelected)
{
    juce::Rectangle<int> imageArea;
    juce::Rectangle<int> textArea;
    for (const bool selected : {false, true})
    {
        SCOPED_TRACE(selected);
        const auto image =
            apptest::drawInto(100, 100,
                              [&](juce::Graphics& g) {
                                  drawCardBackground(g, {0, 0, 100, 100}, selected, imageArea, textArea);
                              });
        EXPECT_EQ(apptest::argb(image, 50, 50), 0xff1f2126u);
        EXPECT_EQ(apptest::argb(image, 2, 50), 0u); // outside the plate
        const auto edge = image.getPixelAt(6, 50);  // on the plate's left edge
        // Comparing with selected checks both ways: the outline has to be there when selected and
        // missing when not.
        EXPECT_EQ(apptest::near(edge, juce::Colour(0xfff08a6eu), 40), selected);
    }
}

TEST_F(CardDrawingTest, ColourForNameIsTheFnvHueOfTheBytes)
{
    // The empty name hashes to the offset basis: 0x811c9dc5 mod 360 = 61.
    EXPECT_EQ(colourForName(""), juce::Colour(61.0f / 360.0f, 0.45f, 0.34f, 1.0f));
    // "a": (0x811c9dc5 ^ 0x61) * 16777619 mod 2^32 = 0xe40c292c; mod 360 = 340.
    EXPECT_EQ(colourForName("a"), juce::Colour(340.0f / 360.0f, 0.45f, 0.34f, 1.0f));
    EXPECT_EQ(colourForName("Pad"), colourForName("Pad"));
    // The hash runs over the bytes, so upper and lower case count as different names. With only
    // 360 hues, though, two names can still share a colour.
    EXPECT_NE(colourForName("Pad"), colourForName("pad"));
    EXPECT_TRUE(colourForName("Bass").isOpaque());
}

TEST_F(CardDrawingTest, ArtPlaceholderShowsTheKeyColourAndADashForNoTitle)
{
    const auto image =
        apptest::drawInto(120, 60,
                          [](juce::Graphics& g) {
                              drawCardArt(g, {0, 0, 120, 60}, juce::Image(), "", "vendor__synth");
                          });
    const auto fill = colourForName("vendor__synth");
    EXPECT_EQ(image.getPixelAt(2, 2), fill);
    // The dash is drawn in near-white across the centre.
    int light = 0;
    // Row 30 is the middle of the 60 px height, and the scan covers the central 40 columns. The
    // fill has a brightness of 0.34, so only pixels of the dash can pass 0.8.
    for (int x = 40; x < 80; ++x)
        light += image.getPixelAt(x, 30).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT(light, 3);
}

TEST_F(CardDrawingTest, ArtIsDrawnCentredWithinTheArea)
{
    juce::Image art(juce::Image::ARGB, 10, 10, true);
    art.clear(art.getBounds(), juce::Colours::red);
    const auto image = apptest::drawInto(100, 50,
                                         [&](juce::Graphics& g) {
                                             drawCardArt(g, {0, 0, 100, 50}, art, "title", "key");
                                         });
    EXPECT_EQ(image.getPixelAt(50, 25), juce::Colours::red);
    // The zero alpha also shows that no placeholder colour is laid behind a picture that exists.
    EXPECT_EQ(image.getPixelAt(10, 25).getAlpha(), 0); // left of the centred square
}

TEST_F(CardDrawingTest, CardImagesLoadFromTheLibraryOrGiveNull)
{
    // createTempFile only picks an unused name and creates nothing, so the name is free to become
    // a folder.
    auto root = juce::File::createTempFile("harvo-library");
    ASSERT_TRUE(root.createDirectory());
    EXPECT_FALSE(loadCardImage(root, "").isValid());
    EXPECT_FALSE(loadCardImage(root, "assets/missing.png").isValid());
    EXPECT_FALSE(loadCardImage(juce::File("/nonexistent-harvo-root"), "").isValid());

    auto broken = root.getChildFile("assets").getChildFile("broken.png");
    // create also makes the missing assets folder, which the stream for the good picture needs
    // later.
    ASSERT_TRUE(broken.create());
    ASSERT_TRUE(broken.replaceWithText("not a picture"));
    EXPECT_FALSE(loadCardImage(root, "assets/broken.png").isValid());

    juce::Image picture(juce::Image::RGB, 4, 3, true);
    auto good = root.getChildFile("assets").getChildFile("good.png");
    {
        // The inner block destroys the stream, which writes out its buffer, before the picture is
        // read back.
        juce::FileOutputStream stream(good);
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));
    }
    const auto loaded = loadCardImage(root, "assets/good.png");
    ASSERT_TRUE(loaded.isValid());
    EXPECT_EQ(loaded.getWidth(), 4);
    // An absolute reference is used as it is.
    EXPECT_TRUE(loadCardImage(juce::File("/"), good.getFullPathName().toStdString()).isValid());
    root.deleteRecursively();
}

} // namespace

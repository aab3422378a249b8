// Starts the built program for real on an X display (the test runs under xvfb-run), finds
// its window, starts it a second time, switches a mode with the mouse and closes it the way
// a window manager's close button does. The single-instance lock is machine-wide, so these
// tests never run in parallel with each other.
#include "RealWindow.h"

#include "library/IndexFiles.h"

namespace
{
using namespace harvo::test::realuse;

class RealUseTest : public RealWindowTest
{
};
} // namespace

TEST_F(RealUseTest, OpensTheMainWindowRefusesASecondStartAndQuitsOnClose)
{
    auto started = startAlone(home, "first.log");
    ASSERT_TRUE(started != nullptr && started->started());
    Program& first = *started;
    // The main window: title "Harvo", 1100 x 680.
    const auto window = waitForWindow("Harvo", 1100, 680, startLimit, first);
    ASSERT_TRUE(window.has_value()) << "no 1100 x 680 window named Harvo; the program said:\n"
                                    << first.output();

    // The rail on the left and the window's background below the setup cards. With no library
    // built yet the program opens in the setup mode: "setup" carries the highlight plate.
    EXPECT_TRUE(waitForPixel(*window, 4, 300, juce::Colour(railColour), 20s));
    EXPECT_TRUE(waitForPixel(*window, 600, 620, juce::Colour(windowColour), 5s));
    const auto plate = juce::Colour(railColour).overlaidWith(juce::Colour(0x33f08a6eu));
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 62 * 6 + 8, plate, 5s));
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 8, juce::Colour(railColour), 1s));

    // The settings stores were read at start; the routing file was written empty.
    EXPECT_TRUE(userDataFolder().getChildFile("midi-routing.json").existsAsFile());

    // A second start quits on its own, without a window, and the first goes on.
    Program second(home, "second.log");
    ASSERT_TRUE(second.started());
    const auto secondExit = second.waitForExit(startLimit);
    EXPECT_TRUE(exitedCleanly(secondExit)) << second.output();
    EXPECT_EQ(windowsNamed("Harvo").size(), 1u);
    EXPECT_TRUE(first.isRunning());

    // Clicking "perform" on the rail switches the mode: the plate moves.
    click(*window, 39, 16 + 30);
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 8, plate, 10s));
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 62 * 6 + 8, juce::Colour(railColour), 5s));

    // F11 fills the screen and gives the window its place back; so does "full" on the
    // rail (its band ends 14 px above the bottom, two bands above "panic").
    // Each change of size is done once the window has painted at its new size (the rail
    // reaches its bottom edge); only then does the next key or click come, as a person's would.
    const auto settledAt = [&](int width, int height)
    {
        return waitForSize(*window, width, height, 10s) &&
               waitForPixel(*window, 4, height - 4, juce::Colour(railColour), 10s);
    };
    pressKey(*window, XK_F11);
    EXPECT_TRUE(settledAt(1280, 800)) << attributesOf(*window).width;
    pressKey(*window, XK_F11);
    EXPECT_TRUE(settledAt(1100, 680)) << attributesOf(*window).width;
    click(*window, 39, 680 - 74 - 2 * 62 + 30);
    EXPECT_TRUE(settledAt(1280, 800)) << attributesOf(*window).width;
    click(*window, 39, 800 - 74 - 2 * 62 + 30);
    EXPECT_TRUE(settledAt(1100, 680)) << attributesOf(*window).width;

    // The close button quits at once, asks nothing and leaves no leak behind (the test
    // build runs with AddressSanitizer, which fails the exit on a leak).
    const auto firstExit = closeAndWait(*window, first);
    EXPECT_TRUE(exitedCleanly(firstExit)) << first.output();
    EXPECT_TRUE(windowsNamed("Harvo").empty());
}

TEST_F(RealUseTest, OpensInThePerformModeOnceTheLibraryIsBuilt)
{
    const auto index = userDataFolder().getChildFile("Library").getChildFile("index");
    ASSERT_TRUE(index.createDirectory());
    ASSERT_TRUE(index.getChildFile("browser-index.json").replaceWithText("{\"cards\": []}\n"));

    auto started = startAlone(home, "program.log");
    ASSERT_TRUE(started != nullptr && started->started());
    Program& program = *started;
    const auto window = waitForWindow("Harvo", 1100, 680, startLimit, program);
    ASSERT_TRUE(window.has_value()) << "no 1100 x 680 window named Harvo; the program said:\n"
                                    << program.output();
    const auto plate = juce::Colour(railColour).overlaidWith(juce::Colour(0x33f08a6eu));
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 8, plate, 20s));

    EXPECT_TRUE(exitedCleanly(closeAndWait(*window, program))) << program.output();
}

#ifdef HARVO_TEST_SYNTH_BINARY
// A library with the project's test instrument: the browse mode shows its preset and its
// plug-in card, and a click on the plug-in card loads it into track 1 and returns to the rack.
TEST_F(RealUseTest, BrowsesALibraryAndLoadsTheTestInstrumentFromItsCard)
{
    using namespace vesk::library;
    const auto synth = juce::File(juce::String(HARVO_TEST_SYNTH_BINARY))
                           .getParentDirectory()
                           .getParentDirectory()
                           .getParentDirectory();
    const LibraryPaths paths(userDataFolder().getChildFile("Library").getFullPathName().toStdString());
    ensureLibraryFolders(paths.root);
    PluginCard plugin;
    plugin.pluginId = "harvo__harvo-test-synth";
    plugin.vendor = "Harvo";
    plugin.product = "Harvo Test Synth";
    plugin.type = "instrument";
    plugin.path = synth.getFullPathName().toStdString();
    PluginCard wrapper;
    wrapper.vendor = "NI";
    wrapper.product = "Maschine 2";
    writePluginIndex({plugin, wrapper}, paths);
    BrowserCard card;
    card.title = "Bright Keys";
    card.vendor = "Harvo";
    card.product = "Harvo Test Synth";
    card.kind = "instrument";
    writeBrowserIndex({card}, paths);

    auto started = startAlone(home, "program.log");
    ASSERT_TRUE(started != nullptr && started->started());
    Program& program = *started;
    const auto window = waitForWindow("Harvo", 1100, 680, startLimit, program);
    ASSERT_TRUE(window.has_value()) << program.output();
    const auto plate = juce::Colour(railColour).overlaidWith(juce::Colour(0x33f08a6eu));
    ASSERT_TRUE(waitForPixel(*window, 12, 16 + 8, plate, 20s));

    // "browse" on the rail: the preset browser with the card's LOAD button (right end of the
    // first row) over the list's background.
    click(*window, 39, 16 + 3 * 62 + 30);
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 8, juce::Colour(railColour), 10s));
    EXPECT_TRUE(waitForPixel(*window, 1040, 140, juce::Colour(0xfff08a6eu), 10s));
    EXPECT_TRUE(waitForPixel(*window, 800, 400, juce::Colour(windowColour), 5s));

    // The "Plugins" tab: the card grid's background; the wrapper stays hidden, so the second
    // cell is empty.
    click(*window, 340, 30);
    EXPECT_TRUE(waitForPixel(*window, 800, 400, juce::Colour(cardGridColour), 10s));
    EXPECT_TRUE(waitForPixel(*window, 388, 200, juce::Colour(cardGridColour), 5s));

    // A click on the instrument's card loads it, once the card is there to click; only a
    // successful load returns to the rack.
    EXPECT_TRUE(waitForCard(*window, 188, 213, 10s));
    click(*window, 188, 213);
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 8, plate, 60s)) << program.output();
    EXPECT_TRUE(program.output().contains("multi-track graph rebuilt")) << program.output();

    EXPECT_TRUE(exitedCleanly(closeAndWait(*window, program))) << program.output();
}
#endif

// The X server goes away while the program runs (the session ends, the server crashes, a test
// run's virtual display is killed). Harvo must then end by itself, soon, with an exit of its own
// rather than a crash or a hang, say why on its standard error, and leave every file it wrote
// whole. Each test starts an X server of its own (so the binary runs without xvfb-run) and
// kills it under the running program: with nothing loaded and no audio device, and with the
// test instrument loaded (its own message loop reads the display too), on a JACK server or with
// its editor open.
#include "RealWindow.h"
#include "support/JackServer.h"
#include "support/TestTools.h"
#include "support/XServer.h"

#include "library/IndexFiles.h"

#include <poll.h>
#include <random>
#include <sys/prctl.h>

namespace
{

using namespace harvo::test::realuse;
using vesk::test::OwnXServer;

struct Case
{
    const char* name;
    bool jack;       // a JACK server of the test's own is the audio device; else there is none
    bool instrument; // the test instrument is loaded into track 1
    bool editor;     // and its editor window is open
};

// Names the case in the test's output.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class DisplayLossTest : public RealWindowTest, public ::testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        if (const auto missing = vesk::test::missingTool({"Xvfb"}); !missing.empty())
            FAIL() << missing;
        if (GetParam().jack && !vesk::test::JackServer::installed())
            FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
        server = std::make_unique<OwnXServer>();
        ASSERT_FALSE(server->display.empty()) << "Xvfb did not come up";
        const char* before = std::getenv("DISPLAY");
        previousDisplay = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
        ::setenv("DISPLAY", server->display.c_str(), 1);
        RealWindowTest::SetUp();
    }

    void TearDown() override
    {
        RealWindowTest::TearDown();
        if (previousDisplay)
            ::setenv("DISPLAY", previousDisplay->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }

    // A library that holds the test instrument's plug-in card, as a refresh would leave it.
    void writeLibraryWithTheTestInstrument()
    {
        using namespace vesk::library;
        const LibraryPaths paths(userDataFolder().getChildFile("Library").getFullPathName().toStdString());
        ensureLibraryFolders(paths.root);
        PluginCard plugin;
        plugin.pluginId = "harvo__harvo-test-synth";
        plugin.vendor = "Harvo";
        plugin.product = "Harvo Test Synth";
        plugin.type = "instrument";
        plugin.path = juce::File(juce::String(HARVO_TEST_SYNTH_BINARY))
                          .getParentDirectory()
                          .getParentDirectory()
                          .getParentDirectory()
                          .getFullPathName()
                          .toStdString();
        writePluginIndex({plugin}, paths);
        writeBrowserIndex({}, paths);
    }

    // Loads the instrument from its card in the plug-in browser, as a person would.
    void loadTheTestInstrument(Window window, Program& program)
    {
        const auto plate = juce::Colour(railColour).overlaidWith(juce::Colour(0x33f08a6eu));
        ASSERT_TRUE(waitForPixel(window, 12, 16 + 8, plate, 20s)) << program.output();
        click(window, 39, 16 + 3 * 62 + 30); // "browse"
        ASSERT_TRUE(waitForPixel(window, 12, 16 + 8, juce::Colour(railColour), 10s));
        click(window, 340, 30); // its "Plugins" tab
        ASSERT_TRUE(waitForPixel(window, 800, 400, juce::Colour(cardGridColour), 10s));
        ASSERT_TRUE(waitForCard(window, 188, 213, 10s));
        click(window, 188, 213); // the instrument's card; a load returns to the rack
        ASSERT_TRUE(waitForPixel(window, 12, 16 + 8, plate, 30s)) << program.output();
        ASSERT_TRUE(program.output().contains("multi-track graph rebuilt")) << program.output();
    }

    std::unique_ptr<OwnXServer> server;

private:
    std::optional<std::string> previousDisplay;
};

TEST_P(DisplayLossTest, TheProgramEndsSoonWithItsFilesWhole)
{
    const Case& c = GetParam();
    std::unique_ptr<vesk::test::JackServer> jack;
    // Without a server of the test's own, the program must find none, whatever runs elsewhere.
    std::vector<std::string> environment = {
        "JACK_DEFAULT_SERVER=harvo-no-server-" + std::to_string(::getpid()), "JACK_NO_START_SERVER=1"};
    if (c.jack)
    {
        jack = std::make_unique<vesk::test::JackServer>("harvo-displayloss");
        ASSERT_TRUE(jack->started());
        ASSERT_TRUE(jack->waitUntilReady(15s)) << "jackd did not come up:\n" << jack->log();
        environment = {};
    }
    if (c.instrument)
        writeLibraryWithTheTestInstrument();

    auto started = startAlone(home, "program.log", environment);
    ASSERT_TRUE(started != nullptr && started->started());
    Program& program = *started;
    const auto window = waitForWindow("Harvo", 1100, 680, startLimit, program);
    ASSERT_TRUE(window.has_value()) << program.output();
    if (c.instrument)
        loadTheTestInstrument(*window, program);
    if (c.editor)
    {
        // "Open editor"; the button takes a click only with the pointer over it.
        XWarpPointer(display, None, *window, 0, 0, 0, 0, 707, 281);
        XFlush(display);
        std::this_thread::sleep_for(200ms);
        click(*window, 707, 281);
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (windowsNamed("Harvo Test Synth").empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
        const auto editors = windowsNamed("Harvo Test Synth");
        ASSERT_FALSE(editors.empty()) << program.output();
        // The window shows before the plug-in's view is attached to it; the view paints its
        // background once it is.
        ASSERT_TRUE(waitForPixel(editors.front(), 10, 80, juce::Colour(0xff2a4d69u), 10s))
            << program.output();
    }
    ASSERT_TRUE(program.isRunning());

    // The test's own connection goes first: it would end the test with the server.
    closeDisplay();
    server->kill();

    const auto status = program.waitForExit(15s);
    ASSERT_TRUE(status.has_value()) << "still running 15 s after its display went away:\n"
                                    << program.output();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << program.output();
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const auto output = program.output();
    EXPECT_TRUE(output.contains("Harvo lost its graphical display")) << output;
    EXPECT_FALSE(output.contains("did not end in time")) << output;
    EXPECT_FALSE(output.contains("AddressSanitizer") || output.contains("runtime error:")) << output;
    expectFilesWhole();
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayLossTest,
                         ::testing::Values(Case{"NothingLoadedNoAudioDevice", false, false, false},
                                           Case{"InstrumentOnJack", true, true, false},
                                           Case{"InstrumentWithItsEditorOpen", false, true, true}),
                         [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

} // namespace

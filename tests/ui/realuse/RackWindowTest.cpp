// The rack views in a real window on an X display (the test runs under xvfb-run): the
// main component with the test synth and effect in place is driven with xdotool like a
// person would (a track card, a chain block, a knob, mute, solo, the MIDI lock, both
// captures and the morph slider), and screenshots of the perform and edit modes are
// kept beside the test binary in "artefacts".
#include "support/TestTools.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After the framework's headers, which Xlib's macros would change.
#include "support/DesktopTheme.h"

extern char** environ;

namespace
{

using namespace std::chrono_literals;

// The output of a shell command, trimmed.
juce::String run(const juce::String& command)
{
    juce::String output;
    if (FILE* pipe = popen(command.toRawUTF8(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
            output << buffer;
        pclose(pipe);
    }
    return output.trim();
}

class RackWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X display: run this test under xvfb-run";
        if (const auto missing = vesk::test::missingTool({"xdotool", "import"}); !missing.empty())
            FAIL() << missing;
        // As on a desktop, the theme is published on the display: the program and its plug-ins'
        // own copies of the framework ask no helper command for it, which can hold up the quit.
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        theme = std::make_unique<vesk::test::DesktopTheme>(display);
        ASSERT_TRUE(theme->published());
        home = juce::File::createTempFile("harvo-home");
        ASSERT_TRUE(home.createDirectory());
        stateFile = home.getChildFile("state.txt");
        artefacts = juce::File(HARVO_UI_ARTEFACTS);
        ASSERT_TRUE(artefacts.createDirectory());

        const std::string binary = HARVO_RACK_WINDOW_BINARY;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry(*e);
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
                entry.rfind("ASAN_OPTIONS=", 0) != 0)
                env.push_back(entry);
        }
        // The test plug-ins' own copies of the framework keep X11 state that is only
        // reachable through their modules, which are unloaded at exit: leak checking of
        // the window program would report that, not this program's memory.
        env.push_back("ASAN_OPTIONS=" +
                      std::string(std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "") +
                      ":detect_leaks=0");
        env.push_back("HOME=" + home.getFullPathName().toStdString());
        env.push_back("XDG_CONFIG_HOME=" + home.getChildFile(".config").getFullPathName().toStdString());
        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string statePath = stateFile.getFullPathName().toStdString();
        std::vector<char*> argv{const_cast<char*>(binary.c_str()), const_cast<char*>(statePath.c_str()),
                                nullptr};

        log = home.getChildFile("program.log");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const auto logPath = log.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    void TearDown() override
    {
        if (pid > 0 && !exited)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        theme.reset();
        if (display != nullptr)
            XCloseDisplay(display);
        home.deleteRecursively();
    }

    std::map<juce::String, juce::String> state() const
    {
        std::map<juce::String, juce::String> values;
        for (const auto& line : juce::StringArray::fromLines(stateFile.loadFileAsString()))
            if (line.contains("="))
                values[line.upToFirstOccurrenceOf("=", false, false)] =
                    line.fromFirstOccurrenceOf("=", false, false);
        return values;
    }

    // Waits until the program's state satisfies the condition. The framework can leave
    // input it has already read from the X connection waiting until the next X event
    // arrives, so while waiting the pointer is nudged by a pixel and back now and then.
    template <typename Condition>
    bool waitFor(Condition&& condition, std::chrono::milliseconds limit = 15s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (int round = 1;; ++round)
        {
            auto values = state();
            if (values.count("ready") != 0 && condition(values))
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(100ms);
            if (round % 4 == 0)
                run("xdotool mousemove_relative -- 1 0 sleep 0.02 mousemove_relative -- -1 0");
        }
    }

    bool stateIs(const char* key, const juce::String& value, std::chrono::milliseconds limit = 15s)
    {
        return waitFor([&](auto& values) { return values[key] == value; }, limit);
    }

    juce::Rectangle<int> bounds(const char* key)
    {
        const auto parts = juce::StringArray::fromTokens(state()[key], " ", "");
        if (parts.size() != 4)
            return {};
        return {parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue(),
                parts[3].getIntValue()};
    }

    float number(const char* key) { return state()[key].getFloatValue(); }

    void xdotool(const juce::String& arguments)
    {
        ASSERT_EQ(std::system(("xdotool " + arguments).toRawUTF8()), 0) << arguments;
        std::this_thread::sleep_for(150ms);
    }

    void click(juce::Point<int> at)
    {
        xdotool("mousemove --window " + window + " " + juce::String(at.x) + " " + juce::String(at.y) +
                " sleep 0.1 click 1");
    }

    // A press, a move in steps and a release, as a hand drags.
    void drag(juce::Point<int> from, juce::Point<int> to)
    {
        juce::String steps;
        for (int i = 1; i <= 6; ++i)
        {
            const auto p = from + (to - from) * i / 6;
            steps << " mousemove --window " << window << " " << p.x << " " << p.y << " sleep 0.05";
        }
        xdotool("mousemove --window " + window + " " + juce::String(from.x) + " " + juce::String(from.y) +
                " sleep 0.1 mousedown 1 sleep 0.1" + steps + " sleep 0.1 mouseup 1");
    }

    juce::Image screenshot(const juce::String& name)
    {
        const auto file = artefacts.getChildFile(name);
        file.deleteFile();
        run("import -window " + window + " " + file.getFullPathName().quoted());
        return juce::ImageFileFormat::loadFrom(file);
    }

    // The window's screenshot once it shows what `shows` looks for: the window paints in its
    // own time after the state has changed. The last one taken when the limit passes.
    template <typename Shows>
    juce::Image screenshotShowing(const juce::String& name, Shows&& shows,
                                  std::chrono::milliseconds limit = 15s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        auto image = screenshot(name);
        while (!(image.isValid() && shows(image)) && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(100ms);
            image = screenshot(name);
        }
        return image;
    }

    bool waitForExit(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                exited = true;
                exitStatus = status;
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    Display* display = nullptr;
    std::unique_ptr<vesk::test::DesktopTheme> theme;
    juce::File home;
    juce::File stateFile;
    juce::File artefacts;
    juce::File log;
    pid_t pid = -1;
    bool exited = false;
    int exitStatus = 0;
    juce::String window;
};

TEST_F(RackWindowTest, APersonPlaysTheRackWithTheMouse)
{
    // The window: the one visible 1100 x 680 window named "Harvo".
    const auto end = std::chrono::steady_clock::now() + 90s;
    while (window.isEmpty() && std::chrono::steady_clock::now() < end)
    {
        for (const auto& id :
             juce::StringArray::fromLines(run("xdotool search --onlyvisible --name '^Harvo$'")))
            if (run("xdotool getwindowgeometry " + id).contains("1100x680"))
                window = id;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(window.isNotEmpty()) << log.loadFileAsString();
    ASSERT_TRUE(waitFor([](auto& v) { return v["failures"].isEmpty() && v["mode"] == "0"; }))
        << stateFile.loadFileAsString();
    EXPECT_EQ(state()["keyboardTrack"], "0");
    // On a screen the views' ticks come from its frames, not from timers of their own.
    EXPECT_EQ(state()["pollOnFrames"], "1");
    EXPECT_EQ(state()["pollRunning"], "1");

    // A track card selects its track; the keyboard follows the selection.
    click(bounds("card1").getCentre());
    EXPECT_TRUE(stateIs("selectedTrack", "1"));
    EXPECT_TRUE(stateIs("keyboardTrack", "1"));
    click(bounds("card0").getCentre());
    ASSERT_TRUE(stateIs("selectedTrack", "0")) << stateFile.loadFileAsString();

    // Chain blocks: each click changes the selection, which the blocks show in place; the
    // effect is selected, then the voice again.
    click(bounds("block1").getCentre());
    EXPECT_TRUE(waitFor([](auto& v) { return v["slotKind"] == "1" && v["fxIndex"] == "0"; }));
    click(bounds("block0").getCentre());
    EXPECT_TRUE(stateIs("slotKind", "0"));

    // A knob dragged upwards raises the parameter in the instance that sounds.
    const auto knob = bounds("knob0");
    ASSERT_FALSE(knob.isEmpty());
    const float before = number("voiceP0");
    drag(knob.getCentre(), knob.getCentre() - juce::Point<int>(0, 60));
    EXPECT_TRUE(waitFor([&](auto& v) { return v["voiceP0"].getFloatValue() > before + 0.05f; }))
        << before << " -> " << state()["voiceP0"];
    EXPECT_NEAR(number("storedP0"), number("voiceP0"), 1e-4);

    // Mute, solo and the MIDI lock of the selected track.
    click(bounds("mute").getCentre());
    EXPECT_TRUE(stateIs("muteSolo", "100000000"));
    click(bounds("mute").getCentre());
    click(bounds("solo").getCentre());
    EXPECT_TRUE(stateIs("muteSolo", "1"));
    click(bounds("lock").getCentre());
    EXPECT_TRUE(stateIs("lockedTrack", "0"));
    click(bounds("card1").getCentre());
    EXPECT_TRUE(stateIs("selectedTrack", "1"));
    EXPECT_EQ(state()["keyboardTrack"], "0");
    click(bounds("card0").getCentre());
    ASSERT_TRUE(stateIs("selectedTrack", "0")) << stateFile.loadFileAsString();

    // Capture A, turn the knob down, capture B, then drag the morph half way.
    click(bounds("morphA").getCentre());
    EXPECT_TRUE(stateIs("hasA", "1"));
    const float valueA = number("voiceP0");
    drag(knob.getCentre(), knob.getCentre() + juce::Point<int>(0, 80));
    EXPECT_TRUE(waitFor([&](auto& v) { return v["voiceP0"].getFloatValue() < valueA - 0.1f; }));
    click(bounds("morphB").getCentre());
    EXPECT_TRUE(stateIs("hasB", "1"));
    EXPECT_TRUE(stateIs("morph", "1"));
    // Read once B is captured: the drag's last moves reach the program before the click, while
    // the value seen above may be one on the way down.
    const float valueB = number("voiceP0");
    const auto thumb = bounds("thumb");
    const auto track = bounds("morphTrack");
    drag(thumb.getCentre(), {track.getCentreX(), thumb.getCentreY()});
    EXPECT_TRUE(waitFor([](auto& v) { return std::abs(v["morph"].getFloatValue() - 0.5f) < 0.05f; }))
        << state()["morph"];
    EXPECT_TRUE(waitFor(
        [&](auto& v)
        {
            const float p = v["voiceP0"].getFloatValue();
            return p > std::min(valueA, valueB) + 0.02f && p < std::max(valueA, valueB) - 0.02f;
        }))
        << valueA << " " << valueB << " " << state()["voiceP0"];

    // The perform mode as it looks now: track 1 selected (accent outline), soloed, so the
    // other cards are dimmed; both snapshots captured.
    const auto card0 = bounds("card0");
    const auto card1 = bounds("card1");
    const auto outlineOf = [&](const juce::Image& image)
    { return image.getPixelAt(card0.getX() + 3, card0.getCentreY()); };
    // The dimmed card 2 is darker than the selected card 1.
    const auto dimmed = [&](const juce::Image& image)
    {
        return image.getPixelAt(card1.getX() + 8, card1.getBottom() - 8).getBrightness() <
               image.getPixelAt(card0.getX() + 8, card0.getBottom() - 8).getBrightness();
    };
    const auto perform = screenshotShowing("perform.png", [&](const juce::Image& image)
                                           { return outlineOf(image).getRed() > 180 && dimmed(image); });
    ASSERT_TRUE(perform.isValid());
    EXPECT_GT(outlineOf(perform).getRed(), 180) << outlineOf(perform).toDisplayString(true);
    EXPECT_TRUE(dimmed(perform));

    // The edit mode from the rail's "Edit" entry (the fifth band of 62 px below 16).
    click({39, 16 + 62 * 4 + 30});
    EXPECT_TRUE(stateIs("mode", "2"));
    // The badge of the edit view: 0xff2b2440 at the left of its header.
    const auto badgeOf = [](const juce::Image& image)
    { return image.getPixelAt(78 + 18 + 3 + 4, 16 + 3 + 20); };
    const auto edit = screenshotShowing("edit.png", [&](const juce::Image& image)
                                        { return (badgeOf(image).getARGB() | 0xff000000u) == 0xff2b2440u; });
    ASSERT_TRUE(edit.isValid());
    const auto badge = badgeOf(edit);
    EXPECT_EQ(badge.getARGB() | 0xff000000u, 0xff2b2440u) << badge.toDisplayString(true);

    // An interrupt quits the program the framework's way (the close button's path is the
    // shell's own test); the sanitizers fail the exit on a bad access.
    kill(pid, SIGINT);
    ASSERT_TRUE(waitForExit(60s)) << log.loadFileAsString();
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0) << log.loadFileAsString();
}

} // namespace

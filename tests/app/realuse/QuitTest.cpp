// The program always quits, and always the same way, whatever asks it to and whatever hangs
// meanwhile: an interrupt, the window manager's close, SIGTERM and SIGHUP, and its window
// destroyed by another X client, with an audio server that stopped answering (a JACK server of
// the test's own, frozen with SIGSTOP), a save under way, or a message loop held up for good. A quit
// ends the process within a bound, frees the single-instance lock, ends the library refresh tool
// and an open file chooser, and leaves every file whole, and a save under way whole too (a second
// signal's end, which comes at once, only the file being written); a second start never opens an audio
// client. A start on a frozen server shows its window and takes a quit at once, and opens its
// audio device by itself once the server answers, but not once its quit has begun. Each test
// starts an X server of its own with a window manager (openbox), so the binary runs without
// xvfb-run. What holds the program up is a
// library the test preloads into it (HoldUp.cpp), in the program's own calls: its wait for events,
// its syncs of written files and its reading of the requests to quit.
#include "RealWindow.h"
#include "support/JackListener.h"
#include "support/JackServer.h"
#include "support/TestTools.h"
#include "support/XServer.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace
{

using namespace harvo::test::realuse;
using vesk::test::JackServer;

// The longest a quit may take here, from the request to the end of the process: the program
// gives the rest of its quit a few seconds once its window has gone; the rest is room for a
// loaded machine.
constexpr auto quitBound = 30s;

// Where things are in the main window: the rail's bands, the setup view's first refresh button
// and the set panel's "Load set…" card, whose picture is painted in this colour.
const juce::Point<int> setRail{39, 16 + 5 * 62 + 30};
const juce::Point<int> setupRail{39, 16 + 6 * 62 + 30};
const juce::Point<int> runFirstRefresh{78 + 117, 150};
const juce::Point<int> loadSetCard{78 + 40 + 113 + 238, 151};
const juce::Point<int> loadSetPicture{loadSetCard.x - 60, 110};
const juce::Colour loadSetColour{0xff573430u};

// How the quit is asked for.
enum class Ask
{
    interrupt,          // SIGINT, as a terminal's Ctrl+C
    windowManagerClose, // the close button of the window's frame
    terminate,          // SIGTERM, as a session's end or a `kill`
    hangUp,             // SIGHUP, as the terminal that started the program closes
    altF4,              // Alt+F4 through the X server, which the window manager takes as a close
};

void PrintTo(Ask ask, std::ostream* out)
{
    constexpr const char* names[] = {"Interrupt", "WindowManagerClose", "Terminate", "HangUp", "AltF4"};
    *out << names[static_cast<int>(ask)];
}

std::string nameOf(const ::testing::TestParamInfo<Ask>& info)
{
    std::ostringstream out;
    PrintTo(info.param, &out);
    return out.str();
}

// What the program says when it ends without the rest of its quit: the quit's own watchdog, and
// the watch of a signal that the message loop did not come to in time.
constexpr const char* quitNotFinished = "did not finish quitting in time";
constexpr const char* signalNotAnswered = "could not come to the request to quit in time";
constexpr const char* askedAgain = "asked again to quit";
// What the program says once it has taken out a device whose server ended.
constexpr const char* deviceStoppedLine = "the audio device system stopped";

// Whether the process has ended (a process ended but not yet reaped by its parent counts).
bool processEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    if (!std::getline(stat, fields))
        return true;
    const auto end = fields.rfind(") ");
    return end != std::string::npos && end + 2 < fields.size() &&
           (fields[end + 2] == 'Z' || fields[end + 2] == 'X');
}

// Lets a frozen server go on when the test ends early, before the clients of the test close.
struct ThawAtEnd
{
    JackServer& server;
    ~ThawAtEnd() { server.thaw(); }
};

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(100ms);
    return condition();
}

// Whether a thread of the process bears this name.
bool hasThread(pid_t pid, const std::string& name)
{
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return true;
    }
    return false;
}

// The thread on which the program scans its audio devices.
constexpr const char* scanThread = "harvo-audioscan";

// Whether a signal sent to the process still waits to be taken (a second one sent now would merge
// with it).
bool signalPending(pid_t pid, int number)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("ShdPnd:", 0) == 0)
            return ((std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1u) != 0;
    return false;
}

class QuitTest : public RealWindowTest
{
protected:
    void SetUp() override
    {
        if (const auto missing = vesk::test::missingTool({"Xvfb", "openbox", "jackd"}); !missing.empty())
            FAIL() << missing;
        server = std::make_unique<vesk::test::OwnXServer>();
        ASSERT_FALSE(server->display.empty()) << "Xvfb did not come up";
        const char* before = std::getenv("DISPLAY");
        previousDisplay = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
        ::setenv("DISPLAY", server->display.c_str(), 1);
        windowManager = std::make_unique<vesk::test::WindowManager>(server->display);
        ASSERT_TRUE(windowManager->running) << "openbox did not come up";
        RealWindowTest::SetUp();
    }

    void TearDown() override
    {
        program.reset();
        RealWindowTest::TearDown();
        windowManager.reset();
        if (server != nullptr)
        {
            if (previousDisplay)
                ::setenv("DISPLAY", previousDisplay->c_str(), 1);
            else
                ::unsetenv("DISPLAY");
        }
        server.reset();
    }

    // Starts the program and waits for its window.
    void start(const std::vector<std::string>& environment = {}, const std::string& binary = HARVO_APP_BINARY)
    {
        program = startAlone(home, "program.log", environment, binary);
        ASSERT_TRUE(program != nullptr && program->started());
        const auto found = waitForWindow("Harvo", 1100, 680, startLimit, *program);
        ASSERT_TRUE(found.has_value()) << program->output();
        window = *found;
    }

    // The environment that lets the test hold the program up (see HoldUp.cpp), with `more`.
    // The sanitizer's runtime, which wants to be the first library loaded, is told that the
    // preloaded one comes before it.
    std::vector<std::string> holdUpEnvironment(std::vector<std::string> more = {}) const
    {
        const char* options = std::getenv("ASAN_OPTIONS");
        more.push_back("LD_PRELOAD=" HARVO_HOLD_UP_LIBRARY);
        more.push_back("HARVO_HOLD_UP=" + holdUp().getFullPathName().toStdString());
        more.push_back("HARVO_SLOW_SYNC=" + slowSync().getFullPathName().toStdString());
        more.push_back("HARVO_HOLD_PIPE_READ=" + holdPipeRead().getFullPathName().toStdString());
        more.push_back(std::string("ASAN_OPTIONS=") +
                       (options != nullptr && *options != '\0' ? options + std::string(":") : "") +
                       "intercept_tls_get_addr=0:verify_asan_link_order=0");
        return more;
    }
    // While it exists, the program's message loop is held up; a syncing file write is.
    juce::File holdUp() const { return home.getChildFile("hold-up"); }
    juce::File slowSync() const { return home.getChildFile("slow-sync"); }
    // While it exists, the program's message thread is held where it reads its pipe of requests to
    // quit, before it takes one.
    juce::File holdPipeRead() const { return home.getChildFile("hold-pipe-read"); }
    // Whether the program's message thread is held where `file` holds it.
    static bool heldBy(const juce::File& file)
    {
        return file.getSiblingFile(file.getFileName() + ".held").existsAsFile();
    }

    // Asks the running program to quit, without waiting.
    void ask(Ask how)
    {
        switch (how)
        {
            case Ask::interrupt:
                ::kill(program->id(), SIGINT);
                break;
            case Ask::terminate:
                ::kill(program->id(), SIGTERM);
                break;
            case Ask::hangUp:
                ::kill(program->id(), SIGHUP);
                break;
            case Ask::windowManagerClose:
                requestClose(window);
                break;
            case Ask::altF4:
                pressWithAlt(XK_F4);
                break;
        }
    }

    // Asks the running program to quit and waits, within the bound, for it to end.
    std::optional<int> quit(Ask how)
    {
        if (how == Ask::windowManagerClose)
            return closeAndWait(window, *program, quitBound);
        if (how == Ask::altF4)
        {
            // As a musician does whose window did not go at once, the keys are pressed again.
            const auto end = std::chrono::steady_clock::now() + quitBound;
            std::optional<int> status;
            do
            {
                ask(how);
                status = program->waitForExit(2s);
            } while (!status && std::chrono::steady_clock::now() < end);
            return status;
        }
        ask(how);
        return program->waitForExit(quitBound);
    }

    // Ctrl+S through the X server, as the keyboard makes it, with the keyboard focus on the window.
    void pressSave() { pressWithControl(XK_s); }

    // Control and `key` through the X server, with the keyboard focus on the window.
    void pressWithControl(KeySym key) { pressWith(XK_Control_L, key); }
    void pressWithAlt(KeySym key) { pressWith(XK_Alt_L, key); }

    void pressWith(KeySym modifier, KeySym key)
    {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        for (const auto& [symbol, down] : {std::pair{modifier, true}, std::pair{key, true},
                                           std::pair{key, false}, std::pair{modifier, false}})
        {
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, static_cast<KeySym>(symbol)),
                              down ? True : False, CurrentTime);
            XFlush(display);
            std::this_thread::sleep_for(30ms);
        }
    }

    // The program ended on its own: by an exit, not a signal, and without a sanitizer's report.
    void expectEndedOnItsOwn(const std::optional<int>& status)
    {
        ASSERT_TRUE(status.has_value()) << "still running after " << quitBound.count() << " s:\n"
                                        << program->output();
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n"
                                        << program->output();
        const auto output = program->output();
        EXPECT_FALSE(output.contains("AddressSanitizer") || output.contains("LeakSanitizer") ||
                     output.contains("runtime error:"))
            << output;
        EXPECT_FALSE(instanceLockIsHeld());
    }

    // Whether the program has its client with its outputs on the server: asked by a client of the
    // test's own that leaves again at once (the server must answer).
    static bool programIsOnServer(const JackServer& jack)
    {
        jack_client_t* probe =
            jack_client_open("quit-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                             nullptr, jack.name().c_str());
        if (probe == nullptr)
            return false;
        bool found = false;
        const char** ports = jack_get_ports(probe, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        for (int i = 0; ports != nullptr && ports[i] != nullptr; ++i)
            found = found || std::string(ports[i]).rfind("system:", 0) != 0;
        if (ports != nullptr)
            jack_free(ports);
        jack_client_close(probe);
        return found;
    }

    std::unique_ptr<JackServer> startJack()
    {
        auto jack = std::make_unique<JackServer>("harvo-quit");
        EXPECT_TRUE(jack->started());
        EXPECT_TRUE(jack->waitUntilReady(15s)) << jack->log();
        return jack;
    }

    std::unique_ptr<vesk::test::OwnXServer> server;
    std::unique_ptr<vesk::test::WindowManager> windowManager;
    std::unique_ptr<Program> program;
    Window window = 0;

private:
    std::optional<std::string> previousDisplay;
};

// The audio server stops answering while the program plays through it, and the quit is asked for
// while a save is being written, one that takes its time (its file's sync is held until the test lets
// it go on). Closing the device waits on the server, so the quit must not wait for it past its
// bound. A signal's quit cannot wait for the message loop, which is busy with the save: the program
// ends without it, but not before the save's file is whole.
class FrozenServerQuitTest : public QuitTest, public ::testing::WithParamInterface<Ask>
{
};

TEST_P(FrozenServerQuitTest, EndsWithinItsBoundFreesTheLockAndLeavesTheFilesWhole)
{
    auto jack = startJack();
    if (HasFailure())
        return;
    // The chooser answers the save with a set folder of its own (a stand-in "zenity" first on the
    // PATH).
    const auto tools = home.getChildFile("tools");
    const auto set = home.getChildFile("Quit.veskrack");
    ASSERT_TRUE(tools.createDirectory());
    ASSERT_TRUE(tools.getChildFile("zenity").replaceWithText(
        "#!/bin/sh\nprintf '%s\\n' " + set.getFullPathName().quoted('\'') + "\n", false, false, "\n"));
    ASSERT_TRUE(tools.getChildFile("zenity").setExecutePermission(true));
    start(holdUpEnvironment({"PATH=" + tools.getFullPathName().toStdString() + ":" + std::getenv("PATH")}));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return programIsOnServer(*jack); }, 20s)) << program->output();

    // Ctrl+S; a key can wait in the framework until the next X event comes, so it is given again
    // until the save is under way.
    ASSERT_TRUE(slowSync().create());
    bool saving = false;
    for (int attempt = 0; attempt < 5 && !saving; ++attempt)
    {
        pressSave();
        saving = waitUntil([&] { return heldBy(slowSync()); }, 5s);
    }
    ASSERT_TRUE(saving) << program->output();

    ASSERT_TRUE(jack->freeze());
    ask(GetParam());
    if (GetParam() != Ask::windowManagerClose)
    {
        EXPECT_TRUE(waitUntil([&] { return program->output().contains(signalNotAnswered); }, quitBound))
            << "the quit waits for the message loop:\n"
            << program->output();
    }
    ASSERT_TRUE(slowSync().deleteFile());
    const auto status = program->waitForExit(quitBound);
    jack->thaw();

    expectEndedOnItsOwn(status);
    if (!status)
        return;
    // Either the rest of the quit was done, or the program said why it stopped without it.
    const auto output = program->output();
    const int code = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    EXPECT_TRUE(code == 0 ||
                (code == 1 && (output.contains(quitNotFinished) || output.contains(signalNotAnswered))))
        << code << "\n"
        << output;
    EXPECT_TRUE(windowsNamed("Harvo").empty());
    EXPECT_TRUE(set.getChildFile("project.json").existsAsFile()) << "the save was cut";
    expectFilesWhole();
}

INSTANTIATE_TEST_SUITE_P(Asks, FrozenServerQuitTest,
                         ::testing::Values(Ask::interrupt, Ask::windowManagerClose, Ask::terminate), nameOf);

// A second start is refused before it opens anything: no audio client joins the server, not even
// for a moment, and with a frozen server it does not wait on it; the first start keeps its window.
TEST_F(QuitTest, ASecondStartOpensNoAudioClientAndLeavesTheFirstAlone)
{
    auto jack = startJack();
    if (HasFailure())
        return;
    auto listener = std::make_unique<vesk::test::Listener>("quit-listener");
    ASSERT_TRUE(listener->isOpen());
    start();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return programIsOnServer(*jack); }, 20s)) << program->output();
    // The program's own client and the probes have joined by now.
    std::this_thread::sleep_for(500ms);
    listener->takeClientsJoined();

    {
        Program second(home, "second.log");
        ASSERT_TRUE(second.started());
        EXPECT_TRUE(exitedCleanly(second.waitForExit(quitBound))) << second.output();
    }
    // Notifications of the server come on their own thread: a joined client shows within this.
    std::this_thread::sleep_for(1s);
    const auto joined = listener->takeClientsJoined();
    EXPECT_TRUE(joined.empty()) << joined.size() << " joined, the first: " << joined.front();

    // With the server frozen (no client of the test's own is opened or closed meanwhile).
    listener.reset();
    ASSERT_TRUE(jack->freeze());
    {
        Program third(home, "third.log");
        ASSERT_TRUE(third.started());
        const auto status = third.waitForExit(quitBound);
        jack->thaw();
        EXPECT_TRUE(exitedCleanly(status)) << third.output();
    }
    jack->thaw();
    EXPECT_TRUE(program->isRunning());
    EXPECT_EQ(windowsNamed("Harvo").size(), 1u);

    const auto status = closeAndWait(window, *program, quitBound);
    EXPECT_TRUE(exitedCleanly(status)) << program->output();
}

// Another client destroys the program's window (a desktop tool, a session manager): the program
// quits as its close button makes it, and leaves the audio server.
TEST_F(QuitTest, TheWindowDestroyedFromOutsideQuitsTheProgram)
{
    auto jack = startJack();
    if (HasFailure())
        return;
    start();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return programIsOnServer(*jack); }, 20s)) << program->output();

    XDestroyWindow(display, window);
    XSync(display, False);

    const auto status = program->waitForExit(quitBound);
    expectEndedOnItsOwn(status);
    EXPECT_TRUE(exitedCleanly(status)) << program->output();
    EXPECT_FALSE(programIsOnServer(*jack));
}

// A termination or hang-up signal while the library refresh tool runs and a file chooser is open:
// the program quits as an interrupt makes it, so both are ended and the program ends cleanly.
// The tool and the chooser are stand-ins that wait (the tool beside a second name of the program,
// the chooser as "zenity" first on the PATH).
class SignalQuitTest : public QuitTest, public ::testing::WithParamInterface<Ask>
{
protected:
    void TearDown() override
    {
        // A stand-in left running by a failed quit is the test's own: it is ended here.
        for (const auto& file : {refreshPidFile, chooserPidFile})
            if (const pid_t pid = file.loadFileAsString().getIntValue(); pid > 0 && !processEnded(pid))
                ::kill(pid, SIGTERM);
        QuitTest::TearDown();
    }

    // A script that notes its process number in `pidFile` and waits, as the same process.
    static void writeWaitingScript(const juce::File& script, const juce::File& pidFile)
    {
        ASSERT_TRUE(script.replaceWithText("#!/bin/sh\necho $$ > " + pidFile.getFullPathName().quoted('\'') +
                                               "\nexec sleep 300\n",
                                           false, false, "\n"));
        ASSERT_TRUE(script.setExecutePermission(true));
    }

    static pid_t waitForPid(const juce::File& pidFile)
    {
        waitUntil([&] { return pidFile.loadFileAsString().getIntValue() > 0; }, 20s);
        return pidFile.loadFileAsString().getIntValue();
    }

    juce::File refreshPidFile;
    juce::File chooserPidFile;
};

TEST_P(SignalQuitTest, EndsTheRefreshToolAndTheChooserAndQuitsCleanly)
{
    refreshPidFile = home.getChildFile("refresh.pid");
    chooserPidFile = home.getChildFile("chooser.pid");
    const auto folder = home.getChildFile("program");
    const auto tools = home.getChildFile("tools");
    ASSERT_TRUE(folder.createDirectory() && tools.createDirectory());
    // The program finds its tool in its own folder, through links followed to their end: a second
    // name of the same file (or, on another file system, a copy) gives it a folder of the test's.
    const auto binary = folder.getChildFile("Harvo");
    if (::link(HARVO_APP_BINARY, binary.getFullPathName().toRawUTF8()) != 0)
    {
        ASSERT_TRUE(juce::File(HARVO_APP_BINARY).copyFileTo(binary) && binary.setExecutePermission(true));
    }
    writeWaitingScript(folder.getChildFile("vesk-refresh.exe"), refreshPidFile);
    writeWaitingScript(tools.getChildFile("zenity"), chooserPidFile);
    if (HasFatalFailure())
        return;

    // No audio server: the program must find none, whatever runs elsewhere on this machine.
    start({"JACK_DEFAULT_SERVER=harvo-no-server-" + std::to_string(::getpid()), "JACK_NO_START_SERVER=1",
           "PATH=" + tools.getFullPathName().toStdString() + ":" + std::getenv("PATH")},
          binary.getFullPathName().toStdString());
    if (HasFatalFailure())
        return;

    // With no library yet the program opens in Setup. A click can wait in the framework until the
    // next X event comes, so each is given again until it shows.
    const auto clickUntil = [this](juce::Point<int> at, const std::function<bool()>& shown)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            click(window, at.x, at.y);
            if (waitUntil(shown, 5s))
                return true;
        }
        return false;
    };
    const auto plate = juce::Colour(railColour).overlaidWith(juce::Colour(0x33f08a6eu));
    ASSERT_TRUE(waitForPixel(window, 12, setupRail.y - 22, plate, 20s)) << program->output();
    // "Run First Refresh" starts the tool.
    ASSERT_TRUE(clickUntil(runFirstRefresh, [&] { return refreshPidFile.existsAsFile(); }))
        << program->output();
    const pid_t refresh = waitForPid(refreshPidFile);
    ASSERT_GT(refresh, 0) << program->output();
    // The set panel's "Load set…" opens the chooser.
    ASSERT_TRUE(
        clickUntil(setRail, [&]
                   { return waitForPixel(window, loadSetPicture.x, loadSetPicture.y, loadSetColour, 0ms); }))
        << program->output();
    ASSERT_TRUE(clickUntil(loadSetCard, [&] { return chooserPidFile.existsAsFile(); })) << program->output();
    const pid_t chooser = waitForPid(chooserPidFile);
    ASSERT_GT(chooser, 0) << program->output();
    ASSERT_FALSE(processEnded(refresh));
    ASSERT_FALSE(processEnded(chooser));

    const auto status = quit(GetParam());
    expectEndedOnItsOwn(status);
    EXPECT_TRUE(exitedCleanly(status)) << program->output();
    EXPECT_TRUE(waitUntil([&] { return processEnded(refresh); }, 5s)) << "the refresh tool still runs";
    EXPECT_TRUE(waitUntil([&] { return processEnded(chooser); }, 5s)) << "the chooser still runs";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalQuitTest, ::testing::Values(Ask::terminate, Ask::hangUp), nameOf);

// Started while the audio server does not answer (frozen before the start, as a server that hung
// earlier in the evening is), the program shows its window and takes a quit request at once: its
// audio device waits for the server beside the message thread, not on it. Nothing is open yet, so
// the quit has nothing to close on the server.
class FrozenServerStartTest : public QuitTest, public ::testing::WithParamInterface<Ask>
{
};

TEST_P(FrozenServerStartTest, ShowsTheWindowAndEndsWithinTheQuitBound)
{
    auto jack = startJack();
    if (HasFailure())
        return;
    ASSERT_TRUE(jack->freeze());
    start();
    if (HasFatalFailure())
        return;

    const auto status = quit(GetParam());
    jack->thaw();
    expectEndedOnItsOwn(status);
    EXPECT_TRUE(windowsNamed("Harvo").empty());
}

INSTANTIATE_TEST_SUITE_P(Asks, FrozenServerStartTest, ::testing::Values(Ask::interrupt, Ask::terminate),
                         nameOf);

// A musician who started the program before the audio server recovered gets sound without doing
// anything: once the server answers again, the program's device client joins it with its outputs.
TEST_F(QuitTest, StartedOnAFrozenServerItsDeviceOpensOnceTheServerAnswers)
{
    auto jack = startJack();
    if (HasFailure())
        return;
    auto listener = std::make_unique<vesk::test::Listener>("start-listener");
    ASSERT_TRUE(listener->isOpen());
    ASSERT_TRUE(jack->freeze());
    // The listener's client closes only on a server that runs, also when the test ends early.
    const ThawAtEnd thaw{*jack};
    start();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(program->isRunning());
    // Meanwhile the Setup page, where a start without a library opens, says that the audio devices
    // do not answer.
    EXPECT_TRUE(waitUntil([&] { return audioNoteAlertPixels(window) > 20; }, 20s))
        << "Setup does not say that the audio devices do not answer";

    ASSERT_TRUE(jack->thaw());
    // The program's JACK device joins under this name; its scans join and leave under another.
    bool joined = false;
    const auto deviceJoined = [&]
    {
        const auto names = listener->takeClientsJoined();
        joined = joined || std::find(names.begin(), names.end(), "Harvo") != names.end();
        return joined;
    };
    EXPECT_TRUE(waitUntil(deviceJoined, 30s)) << program->output();
    EXPECT_TRUE(waitUntil([&] { return programIsOnServer(*jack); }, 20s)) << program->output();
    EXPECT_TRUE(waitUntil([&] { return audioNoteAlertPixels(window) == 0; }, 20s)) << "the audio note stays";

    listener.reset();
    const auto status = closeAndWait(window, *program, quitBound);
    expectEndedOnItsOwn(status);
    EXPECT_TRUE(exitedCleanly(status)) << program->output();
}

// A scan of the audio devices that answers as the quit begins: its answer comes before the quit's
// own message, so the quitting message loop still delivers it, and it must open nothing (an
// opening waits on a server that may have frozen again, and the device would only be closed at
// once). The program starts on a frozen server, and the test holds its message thread where it
// has found the request of a SIGTERM but not yet taken it, lets the server answer and the scan
// post its answer, and only then lets the quit go on.
TEST_F(QuitTest, AScanAnsweringAsTheQuitBeginsOpensNoDevice)
{
    auto jack = startJack();
    if (HasFailure())
        return;
    auto listener = std::make_unique<vesk::test::Listener>("quit-listener");
    ASSERT_TRUE(listener->isOpen());
    ASSERT_TRUE(jack->freeze());
    // The listener's client closes only on a server that runs, also when the test ends early.
    const ThawAtEnd thaw{*jack};
    start(holdUpEnvironment());
    if (HasFatalFailure())
        return;
    // The program's first scan waits on the server: Setup says that the audio devices do not answer.
    ASSERT_TRUE(waitUntil([&] { return audioNoteAlertPixels(window) > 20; }, 20s)) << program->output();
    ASSERT_TRUE(hasThread(program->id(), scanThread)) << "no scan waits on the server";

    ASSERT_TRUE(holdPipeRead().create());
    ask(Ask::terminate);
    ASSERT_TRUE(waitUntil([&] { return heldBy(holdPipeRead()); }, 20s)) << program->output();
    ASSERT_TRUE(jack->thaw());
    // The scan posts its answer before its thread ends.
    ASSERT_TRUE(waitUntil([&] { return !hasThread(program->id(), scanThread); }, 20s)) << program->output();
    ASSERT_TRUE(holdPipeRead().deleteFile());

    const auto status = program->waitForExit(quitBound);
    expectEndedOnItsOwn(status);
    EXPECT_TRUE(exitedCleanly(status)) << program->output();
    // Notifications of the server come on their own thread: a joined client shows within this.
    std::this_thread::sleep_for(1s);
    const auto joined = listener->takeClientsJoined();
    EXPECT_TRUE(std::find(joined.begin(), joined.end(), "Harvo") == joined.end())
        << "the audio device opened as the program quit";
    EXPECT_FALSE(program->output().contains("multi-track graph rebuilt")) << program->output();
}

// The audio server ends (asked by SIGTERM, or killed) and the quit is asked for as it ends (Alt+F4,
// or SIGTERM): the moment the signal has reached the server, or the moment the program says that
// its device stopped, while it takes the device out and scans for what the server left. The
// program quits as at any other time, ends with status 0 and says nothing untrue on its way out.
enum class Moment
{
    serverSignalled, // the signal has just been sent to the server
    deviceStopped,   // the program has just said that its device stopped
};

struct ServerEnd
{
    const char* name;
    Ask ask;
    int serverSignal;
    Moment moment;
};

void PrintTo(const ServerEnd& row, std::ostream* out)
{
    *out << row.name;
}

class ServerEndQuitTest : public QuitTest, public ::testing::WithParamInterface<ServerEnd>
{
};

TEST_P(ServerEndQuitTest, QuitsCleanly)
{
    const auto& row = GetParam();
    auto jack = startJack();
    if (HasFailure())
        return;
    start();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return programIsOnServer(*jack); }, 20s)) << program->output();
    // The keys reach the window once it has the focus.
    if (row.ask == Ask::altF4)
        XSetInputFocus(display, window, RevertToParent, CurrentTime);

    ASSERT_EQ(::kill(jack->processId(), row.serverSignal), 0);
    if (row.moment == Moment::deviceStopped)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!program->output().contains(deviceStoppedLine) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_TRUE(program->output().contains(deviceStoppedLine)) << program->output();
    }
    const auto status = quit(row.ask);
    // The server is reaped, whatever it does.
    jack->stop();

    expectEndedOnItsOwn(status);
    EXPECT_TRUE(exitedCleanly(status)) << program->output();
    EXPECT_FALSE(program->output().contains("lost its graphical display")) << program->output();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ServerEndQuitTest,
    ::testing::Values(
        ServerEnd{"AltF4AsTheServerIsAskedToEnd", Ask::altF4, SIGTERM, Moment::serverSignalled},
        ServerEnd{"AltF4AsTheServerIsKilled", Ask::altF4, SIGKILL, Moment::serverSignalled},
        ServerEnd{"AltF4AsTheDeviceStopsOnAServerAskedToEnd", Ask::altF4, SIGTERM, Moment::deviceStopped},
        ServerEnd{"AltF4AsTheDeviceStopsOnAKilledServer", Ask::altF4, SIGKILL, Moment::deviceStopped},
        ServerEnd{"TerminateAsTheServerIsAskedToEnd", Ask::terminate, SIGTERM, Moment::serverSignalled},
        ServerEnd{"TerminateAsTheServerIsKilled", Ask::terminate, SIGKILL, Moment::serverSignalled},
        ServerEnd{"TerminateAsTheDeviceStopsOnAServerAskedToEnd", Ask::terminate, SIGTERM,
                  Moment::deviceStopped},
        ServerEnd{"TerminateAsTheDeviceStopsOnAKilledServer", Ask::terminate, SIGKILL,
                  Moment::deviceStopped}),
    [](const ::testing::TestParamInfo<ServerEnd>& row) { return std::string(row.param.name); });

} // namespace

namespace
{

// The message loop held up for good while the program plays through the audio server, as by a
// plug-in call that never returns: no request to quit reaches the message thread. A signal's quit
// still ends the program, leaving the server and freeing the lock: the first signal's once the
// loop has not come to it in time, a second signal at once.
struct Stuck
{
    const char* name;
    int first;
    int second; // 0: none
    const char* said;
};

void PrintTo(const Stuck& stuck, std::ostream* out)
{
    *out << stuck.name;
}

std::string stuckName(const ::testing::TestParamInfo<Stuck>& info)
{
    return info.param.name;
}

class StuckQuitTest : public QuitTest, public ::testing::WithParamInterface<Stuck>
{
};

TEST_P(StuckQuitTest, ASignalEndsTheProgramWithinItsBound)
{
    const auto& stuck = GetParam();
    auto jack = startJack();
    if (HasFailure())
        return;
    start(holdUpEnvironment());
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return programIsOnServer(*jack); }, 20s)) << program->output();
    ASSERT_TRUE(holdUp().create());
    ASSERT_TRUE(waitUntil([&] { return heldBy(holdUp()); }, 20s)) << program->output();

    ::kill(program->id(), stuck.first);
    if (stuck.second != 0)
    {
        // Once the first has been taken: two sent at once would merge into one.
        ASSERT_TRUE(waitUntil([&] { return !signalPending(program->id(), stuck.first); }, 20s));
        ::kill(program->id(), stuck.second);
    }
    const auto status = program->waitForExit(quitBound);
    expectEndedOnItsOwn(status);
    if (!status)
        return;
    EXPECT_EQ(WEXITSTATUS(*status), 1) << program->output();
    EXPECT_TRUE(program->output().contains(stuck.said)) << program->output();
    EXPECT_TRUE(waitUntil([&] { return !programIsOnServer(*jack); }, 20s)) << "its audio client stays";
}

INSTANTIATE_TEST_SUITE_P(Signals, StuckQuitTest,
                         ::testing::Values(Stuck{"Terminate", SIGTERM, 0, signalNotAnswered},
                                           Stuck{"HangUp", SIGHUP, 0, signalNotAnswered},
                                           Stuck{"TerminateTwice", SIGTERM, SIGTERM, askedAgain}),
                         stuckName);

} // namespace

namespace
{

// The bundle folder of a test plug-in, from the path of its module inside it.
juce::File bundleOf(const char* module)
{
    return juce::File(juce::String(module)).getParentDirectory().getParentDirectory().getParentDirectory();
}

// A set folder whose tracks 1 and 2 each play the test instrument into the test effect: a save
// writes four state files, the instrument's and the effect's of track 1 first.
void writeSetOfTestPlugins(const juce::File& set)
{
    ASSERT_TRUE(set.createDirectory());
    const auto slot = [](const char* name, const char* type, const char* module)
    {
        auto* object = new juce::DynamicObject();
        auto* identity = new juce::DynamicObject();
        identity->setProperty("format", "VST3");
        identity->setProperty("path", bundleOf(module).getFullPathName());
        object->setProperty("identity", juce::var(identity));
        object->setProperty("name", name);
        object->setProperty("target_type", type);
        return juce::var(object);
    };
    juce::Array<juce::var> tracks;
    for (int index : {0, 1})
    {
        auto* track = new juce::DynamicObject();
        track->setProperty("index", index);
        track->setProperty("voice", slot("Harvo Test Synth", "VstInstrument", HARVO_TEST_SYNTH_BINARY));
        track->setProperty(
            "fx", juce::Array<juce::var>{slot("Harvo Test Effect", "VstFx", HARVO_TEST_EFFECT_BINARY)});
        tracks.add(juce::var(track));
    }
    auto* project = new juce::DynamicObject();
    project->setProperty("schema_version", 1);
    project->setProperty("name", set.getFileNameWithoutExtension());
    project->setProperty("tracks", tracks);
    ASSERT_TRUE(set.getChildFile("project.json").replaceWithText(juce::JSON::toString(juce::var(project))));
}

// The state files a set's project.json names, sorted.
juce::StringArray statesNamedBy(const juce::File& set)
{
    juce::StringArray names;
    const auto project = juce::JSON::parse(set.getChildFile("project.json").loadFileAsString());
    if (const auto* tracks = project["tracks"].getArray())
        for (const auto& track : *tracks)
        {
            juce::Array<juce::var> slots{track["voice"]};
            if (const auto* fx = track["fx"].getArray())
                slots.addArray(*fx);
            for (const auto& slot : slots)
                if (const auto name = slot["state_ref"].toString(); name.isNotEmpty())
                    names.add(name);
        }
    names.sort(false);
    return names;
}

// Every file in a set's plug-in state folder, hidden ones (a write's temporary file) among them,
// sorted.
juce::StringArray stateFilesIn(const juce::File& set)
{
    juce::StringArray names;
    for (const auto& entry :
         juce::RangedDirectoryIterator(set.getChildFile("plugin-states"), false, "*", juce::File::findFiles))
        names.add(entry.getFile().getFileName());
    names.sort(false);
    return names;
}

// Whether the program has the module `module` mapped (a plug-in of it is being loaded or is loaded).
bool moduleLoaded(pid_t pid, const char* module)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const std::string path = juce::File(juce::String(module)).getFullPathName().toStdString();
    for (std::string line; std::getline(maps, line);)
        if (line.find(path) != std::string::npos)
            return true;
    return false;
}

// The program with no audio server to find, the chooser a stand-in that answers with `set`.
class SaveQuitTest : public QuitTest
{
protected:
    void startAnswering(const juce::File& set, std::vector<std::string> more = {})
    {
        const auto tools = home.getChildFile("tools");
        ASSERT_TRUE(tools.createDirectory());
        ASSERT_TRUE(tools.getChildFile("zenity").replaceWithText(
            "#!/bin/sh\nprintf '%s\\n' " + set.getFullPathName().quoted('\'') + "\n", false, false, "\n"));
        ASSERT_TRUE(tools.getChildFile("zenity").setExecutePermission(true));
        more.push_back("PATH=" + tools.getFullPathName().toStdString() + ":" + std::getenv("PATH"));
        more.push_back("JACK_DEFAULT_SERVER=harvo-no-server-" + std::to_string(::getpid()));
        more.push_back("JACK_NO_START_SERVER=1");
        start(holdUpEnvironment(more));
    }

    // Ctrl+S until the save is held in the sync of a file (a key can wait in the framework until
    // the next X event comes).
    bool saveUntilHeld()
    {
        bool saving = false;
        for (int attempt = 0; attempt < 5 && !saving; ++attempt)
        {
            pressSave();
            saving = waitUntil([&] { return heldBy(slowSync()); }, 5s);
        }
        return saving;
    }
};

// A signal while a long save is under way (large plug-in states on a slow stick), with the message
// loop held by the save: the save is held in its middle, after track 1's instrument state and in
// the effect's, until the program has given up waiting for the message loop. The program still
// ends within its bound, but only once the whole save is on disk: project.json names the new
// states, each of them is there, and neither the states it replaced nor a temporary file is left.
TEST_F(SaveQuitTest, ASignalDuringASaveLetsTheWholeSaveFinish)
{
    const auto set = home.getChildFile("Long.veskrack");
    writeSetOfTestPlugins(set);
    if (HasFatalFailure())
        return;
    startAnswering(set, {"HARVO_SLOW_SYNC_NAME=/plugin-states/.fx-"});
    if (HasFatalFailure())
        return;

    // Ctrl+O loads the set. Its plug-ins' modules are in the program once the load is under way on
    // the message thread, and a key pressed after that is taken after the load.
    bool loading = false;
    for (int attempt = 0; attempt < 5 && !loading; ++attempt)
    {
        pressWithControl(XK_o);
        loading = waitUntil([&] { return moduleLoaded(program->id(), HARVO_TEST_EFFECT_BINARY); }, 10s);
    }
    ASSERT_TRUE(loading) << program->output();
    // A first save, in place, gives the set its four state files.
    for (int attempt = 0; attempt < 5 && statesNamedBy(set).size() < 4; ++attempt)
    {
        pressSave();
        waitUntil([&] { return statesNamedBy(set).size() == 4; }, 10s);
    }
    const auto before = statesNamedBy(set);
    ASSERT_EQ(before.size(), 4) << program->output();
    ASSERT_TRUE(waitUntil([&] { return stateFilesIn(set) == before; }, 10s)) << program->output();

    // The next save is held in its middle: the instrument's new state of track 1 is written, the
    // effect's is being written.
    ASSERT_TRUE(slowSync().create());
    ASSERT_TRUE(saveUntilHeld()) << program->output();
    EXPECT_EQ(stateFilesIn(set).size(), 6) << stateFilesIn(set).joinIntoString(" ");
    EXPECT_EQ(statesNamedBy(set).joinIntoString(" "), before.joinIntoString(" "));

    ::kill(program->id(), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return program->output().contains(signalNotAnswered); }, quitBound))
        << "the quit waits for the message loop:\n"
        << program->output();
    ASSERT_TRUE(slowSync().deleteFile());
    const auto status = program->waitForExit(quitBound);
    expectEndedOnItsOwn(status);
    if (!status)
        return;
    const int code = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    EXPECT_TRUE(code == 0 || code == 1) << code << "\n" << program->output();

    const auto after = statesNamedBy(set);
    ASSERT_EQ(after.size(), 4) << "the save was cut:\n" << program->output();
    for (const auto& name : after)
        EXPECT_FALSE(before.contains(name)) << name << " is a state of the save before";
    EXPECT_EQ(stateFilesIn(set).joinIntoString(" "), after.joinIntoString(" "))
        << "the state folder holds other files than project.json names";
    expectFilesWhole();
}

// A second signal ends the program at once, but not in the middle of a file write: the write
// under way (a new set's project.json, its sync held here) is let finish first, so neither a
// temporary file nor a set without its project.json is left.
TEST_F(SaveQuitTest, ASecondSignalLetsTheFileBeingWrittenFinish)
{
    const auto set = home.getChildFile("Quick.veskrack");
    startAnswering(set);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(slowSync().create());
    ASSERT_TRUE(saveUntilHeld()) << program->output();

    ::kill(program->id(), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return !signalPending(program->id(), SIGTERM); }, 20s));
    ::kill(program->id(), SIGTERM);
    // Let go as soon as the program says it stops: it waits only a moment for the write.
    const auto said = std::chrono::steady_clock::now() + quitBound;
    while (!program->output().contains(askedAgain) && std::chrono::steady_clock::now() < said)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(program->output().contains(askedAgain)) << program->output();
    ASSERT_TRUE(slowSync().deleteFile());
    const auto status = program->waitForExit(quitBound);
    expectEndedOnItsOwn(status);
    if (!status)
        return;
    EXPECT_EQ(WEXITSTATUS(*status), 1) << program->output();
    EXPECT_TRUE(set.getChildFile("project.json").existsAsFile()) << "the write was cut";
    expectFilesWhole();
}

} // namespace

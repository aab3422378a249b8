// The library refresher against scripted stand-ins for the refresh tool, written as shell
// scripts into folders beside the test binary and run for real.
#include "AppTestSupport.h"

#include "app/LibraryRefresher.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

struct Progress
{
    double fraction = 0.0;
    juce::String text;
    Clock::time_point at;
};

class LibraryRefresherTest : public ::testing::Test
{
protected:
    LibraryRefresherTest()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                     .getParentDirectory()
                     .getChildFile("refresher stand-ins")
                     .getChildFile(juce::String(info->test_suite_name()) + "." + info->name())
                     .getChildFile("program folder");
        folder.deleteRecursively();
        // The suite's tests run in processes of their own, side by side, and make the folder they
        // share at the same moment: the framework's making of a folder fails when another process
        // made one of its parents meanwhile, the standard library's does not.
        std::error_code error;
        std::filesystem::create_directories(folder.getFullPathName().toStdString(), error);
        library = folder.getParentDirectory().getChildFile("My Library");
    }

    ~LibraryRefresherTest() override { folder.getParentDirectory().deleteRecursively(); }

    // Writes the stand-in tool: a shell script with `body`, executable unless told otherwise.
    void writeTool(const juce::String& body, bool executable = true) const
    {
        const auto tool = folder.getChildFile(LibraryRefresher::toolFileName);
        ASSERT_TRUE(tool.replaceWithText("#!/bin/sh\n" + body + "\n", false, false, "\n"));
        ASSERT_TRUE(tool.setExecutePermission(executable));
    }

    // A refresher that looks for the tool in this test's folder, recording every report.
    std::unique_ptr<LibraryRefresher> makeRefresher()
    {
        auto refresher = std::make_unique<LibraryRefresher>(folder);
        refresher->onProgress = [this](double fraction, juce::String text) {
            progress.push_back({fraction, text, Clock::now()});
        };
        refresher->onFinished = [this](juce::String message, bool ok)
        {
            ++finishedCount;
            finishedMessage = message;
            finishedOk = ok;
        };
        return refresher;
    }

    void pump() const { apptest::runPostedMessages(); }

    // Runs the message thread's queue until the result arrived (or the time is up).
    bool waitForResult(int timeoutMs = 10000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (finishedCount == 0 && Clock::now() < end)
        {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return finishedCount > 0;
    }

    // Runs a tool to its end and returns the arguments it was given.
    juce::StringArray runToEnd(LibraryRefresher& refresher, bool assetsOnly)
    {
        refresher.start(assetsOnly, library);
        EXPECT_TRUE(waitForResult());
        refresher.stopThread(5000);
        pump();
        juce::StringArray args;
        args.addLines(folder.getChildFile("args.txt").loadFileAsString());
        args.removeEmptyStrings(false);
        return args;
    }

    static bool processExists(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder;
    juce::File library;
    std::vector<Progress> progress;
    int finishedCount = 0;
    juce::String finishedMessage;
    bool finishedOk = false;
};

TEST_F(LibraryRefresherTest, ProgressArrivesWhileTheToolIsStillWorking)
{
    // The tool goes on only once the test has seen its first report (the file "seen"): a report
    // held back until the tool ended would leave it waiting, and its result would say so.
    writeTool("dir=\"$(dirname \"$0\")\"\necho '@PROGRESS 10 Scanning plug-ins'\n"
              "i=0\nwhile [ ! -f \"$dir/seen\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done\n"
              "[ -f \"$dir/seen\" ] || { echo '@RESULT the report came late'; exit 0; }\n"
              "echo '@PROGRESS 90 Writing index'\necho '@RESULT Indexed 3 plug-ins'");
    auto refresher = makeRefresher();
    refresher->onProgress = [this](double fraction, juce::String text)
    {
        progress.push_back({fraction, text, Clock::now()});
        EXPECT_TRUE(folder.getChildFile("seen").create());
    };
    refresher->start(false, library);
    ASSERT_TRUE(waitForResult(120000));
    EXPECT_TRUE(refresher->waitForThreadToExit(10000));
    pump();

    ASSERT_EQ(progress.size(), 2u);
    EXPECT_DOUBLE_EQ(progress[0].fraction, 0.10);
    EXPECT_EQ(progress[0].text, "Scanning plug-ins");
    EXPECT_DOUBLE_EQ(progress[1].fraction, 0.90);
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(finishedMessage, "Indexed 3 plug-ins");
    EXPECT_TRUE(finishedOk);
}

TEST_F(LibraryRefresherTest, ToolOutputShapesAndExitCodes)
{
    struct Case
    {
        const char* name;
        const char* body;
        const char* message;
        bool ok;
    };
    const juce::String failed = LibraryRefresher::failedMessage;
    const Case cases[] = {
        {"CR LF line ends", "printf '@PROGRESS 42 Scanning\\r\\n@RESULT   Indexed 120 presets  \\r\\n'",
         "Indexed 120 presets", true},
        {"lines on standard error", "echo '@PROGRESS 42 Scanning' >&2\necho '@RESULT From stderr' >&2",
         "From stderr", true},
        {"no final line feed", "printf '@PROGRESS 42 Scanning\\n@RESULT last bytes'", "last bytes", true},
        {"exit 0 without a result", "echo hello", LibraryRefresher::completeMessage, true},
        {"exit 3 without a result", "echo hello\nexit 3", failed.toRawUTF8(), false},
        {"exit 3 after a result", "echo '@RESULT Registry unreadable'\nexit 3", "Registry unreadable", false},
        {"the last result wins", "echo '@RESULT first'\necho '@RESULT second'", "second", true},
        {"a blank result is no result", "echo '@RESULT kept'\necho '@RESULT    '", "kept", true},
        {"killed by a signal", "echo '@PROGRESS 42 Scanning'\nkill -SEGV $$\nsleep 5", failed.toRawUTF8(),
         false},
        {"killed after a result", "echo '@RESULT Indexed'\nkill -KILL $$", "Indexed", false},
        {"split UTF-8 character", "printf '@RESULT caf\\303'\nsleep 0.2\nprintf '\\251 ok\\n'",
         "caf\xc3\xa9 ok", true},
        {"bytes that are not UTF-8", "printf '@RESULT a\\377b\\n'",
         "a\xef\xbf\xbd"
         "b",
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        progress.clear();
        finishedCount = 0;
        writeTool(c.body);
        auto refresher = makeRefresher();
        runToEnd(*refresher, false);
        EXPECT_EQ(finishedCount, 1);
        EXPECT_EQ(finishedMessage, juce::String::fromUTF8(c.message));
        EXPECT_EQ(finishedOk, c.ok);
        for (const auto& p : progress)
        {
            EXPECT_DOUBLE_EQ(p.fraction, 0.42);
            EXPECT_EQ(p.text, "Scanning");
        }
    }
}

TEST_F(LibraryRefresherTest, LibraryPathWithSpacesIsOneArgumentAndAssetsOnlyIsTheThird)
{
    writeTool("for a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args.txt\"");
    auto refresher = makeRefresher();

    const auto full = runToEnd(*refresher, false);
    ASSERT_EQ(full.size(), 1);
    EXPECT_EQ(full[0], library.getFullPathName());
    EXPECT_TRUE(library.getFullPathName().containsChar(' '));
    EXPECT_TRUE(folder.getFullPathName().containsChar(' '));
    EXPECT_TRUE(finishedOk);

    finishedCount = 0;
    const auto assets = runToEnd(*refresher, true);
    ASSERT_EQ(assets.size(), 2);
    EXPECT_EQ(assets[0], library.getFullPathName());
    EXPECT_EQ(assets[1], "--assets-only");
}

TEST_F(LibraryRefresherTest, NoToolFailsAtOnceWithoutProgress)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        juce::String message;
    };
    const Case cases[] = {
        {"no tool at all", [] {}, LibraryRefresher::noToolMessage},
        {"a folder named like the tool",
         [this] { folder.getChildFile(LibraryRefresher::toolFileName).createDirectory(); },
         LibraryRefresher::noToolMessage},
        {"a tool that cannot be executed", [this] { writeTool("echo '@RESULT never'", false); },
         LibraryRefresher::launchFailedMessage},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        folder.deleteRecursively();
        folder.createDirectory();
        c.prepare();
        progress.clear();
        finishedCount = 0;
        auto refresher = makeRefresher();
        runToEnd(*refresher, false);
        EXPECT_EQ(finishedCount, 1);
        EXPECT_EQ(finishedMessage, c.message);
        EXPECT_FALSE(finishedOk);
        EXPECT_TRUE(progress.empty());
    }
}

TEST_F(LibraryRefresherTest, CancelEndsASilentToolLongBeforeItsOwnEnd)
{
    // The tool stays silent for an hour after its first lines: only the cancel can end the run
    // within the test's generous waits, and a cancel that waited for the tool would time out.
    writeTool("echo $$ > \"$(dirname \"$0\")/pid.txt\"\necho '@PROGRESS 5 Starting'\n"
              "echo '@RESULT not this'\nsleep 3600");
    auto refresher = makeRefresher();
    refresher->start(false, library);

    vesk::test::runPostedMessagesUntil([&] { return !progress.empty(); }, std::chrono::seconds(60));
    ASSERT_FALSE(progress.empty());
    const int pid = folder.getChildFile("pid.txt").loadFileAsString().getIntValue();
    ASSERT_TRUE(processExists(pid));

    // As the setup view's Cancel does it: the stop request alone, without waking the thread.
    refresher->signalThreadShouldExit();
    ASSERT_TRUE(waitForResult(60000));
    EXPECT_EQ(finishedMessage, LibraryRefresher::cancelledMessage);
    EXPECT_FALSE(finishedOk);
    // The run ends by itself once its result is posted, and the tool has been ended and reaped.
    EXPECT_TRUE(refresher->waitForThreadToExit(60000));
    EXPECT_FALSE(processExists(pid));

    // A later run starts afresh: the stop request is gone.
    finishedCount = 0;
    writeTool("echo '@RESULT again'");
    runToEnd(*refresher, false);
    EXPECT_EQ(finishedMessage, "again");
    EXPECT_TRUE(finishedOk);
}

TEST_F(LibraryRefresherTest, DestroyingTheRefresherEndsTheToolAndDropsNothingUnsafe)
{
    // The number is written under another name and then renamed, so a file that is there holds
    // all of it.
    writeTool(
        "dir=\"$(dirname \"$0\")\"\necho $$ > \"$dir/pid.part\"\nmv \"$dir/pid.part\" \"$dir/pid.txt\"\n"
        "sleep 3600");
    auto refresher = makeRefresher();
    refresher->start(false, library);
    const auto pidFile = folder.getChildFile("pid.txt");
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!pidFile.existsAsFile() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int pid = pidFile.loadFileAsString().getIntValue();
    ASSERT_TRUE(processExists(pid));

    // The destructor ends the tool and joins the run, which posts its result on the way out: a
    // join that had given up on the run at the stop's time-out would leave no result behind.
    const auto before = Clock::now();
    refresher.reset();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(LibraryRefresher::stopTimeoutMs));
    EXPECT_FALSE(processExists(pid));
    // The posted result carries its own callback and still arrives safely.
    pump();
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(finishedMessage, LibraryRefresher::cancelledMessage);
}

TEST_F(LibraryRefresherTest, StartWhileRunningIsIgnored)
{
    writeTool("echo \"$2\" > \"$(dirname \"$0\")/second.txt\"\nsleep 0.3\necho '@RESULT first run'");
    auto refresher = makeRefresher();
    refresher->start(false, library);
    refresher->start(true, folder);
    EXPECT_FALSE(refresher->assetsOnly);
    EXPECT_EQ(refresher->libraryRoot, library.getFullPathName());
    ASSERT_TRUE(waitForResult());
    refresher->stopThread(5000);
    pump();
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(finishedMessage, "first run");
    EXPECT_EQ(folder.getChildFile("second.txt").loadFileAsString().trim(), "");
}

// A refresher without hooks runs the tool to its end and leaves nothing behind on the message
// thread: a posted report would call an empty hook (std::bad_function_call) when delivered.
TEST_F(LibraryRefresherTest, EmptyHooksPostNothing)
{
    writeTool("echo '@PROGRESS 50 Half'\necho '@RESULT done'\ntouch \"$(dirname \"$0\")/ended\"");
    LibraryRefresher refresher(folder);
    refresher.start(false, library);
    EXPECT_TRUE(refresher.waitForThreadToExit(5000));
    EXPECT_TRUE(folder.getChildFile("ended").existsAsFile()); // the tool ran to its end
    EXPECT_NO_THROW(pump());

    // With one hook set, only that one hears of the run.
    auto onlyFinished = std::make_unique<LibraryRefresher>(folder);
    onlyFinished->onFinished = [this](juce::String message, bool ok)
    {
        ++finishedCount;
        finishedMessage = message;
        finishedOk = ok;
    };
    onlyFinished->start(false, library);
    ASSERT_TRUE(waitForResult());
    EXPECT_TRUE(onlyFinished->waitForThreadToExit(5000));
    EXPECT_NO_THROW(pump());
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(finishedMessage, "done");
    EXPECT_TRUE(finishedOk);
}

// With SIGCHLD ignored (a hosted plug-in may set it so) the system reaps the tool itself and its
// exit status cannot be read: that is no success, whatever the tool wrote.
TEST_F(LibraryRefresherTest, AnUnreadableExitStatusIsAFailure)
{
    struct IgnoredChildSignal
    {
        IgnoredChildSignal() { previous = std::signal(SIGCHLD, SIG_IGN); }
        ~IgnoredChildSignal() { std::signal(SIGCHLD, previous); }
        void (*previous)(int) = SIG_DFL;
    };
    struct sigaction before
    {
    };
    ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &before), 0);
    const juce::String failed = LibraryRefresher::failedMessage;
    const std::pair<const char*, const char*> cases[] = {{"no result", "echo hello"},
                                                         {"a result", "echo '@RESULT Indexed 3 plug-ins'"}};
    for (const auto& [name, body] : cases)
    {
        SCOPED_TRACE(name);
        finishedCount = 0;
        writeTool(body);
        auto refresher = makeRefresher();
        {
            IgnoredChildSignal ignored;
            refresher->start(false, library);
            ASSERT_TRUE(waitForResult());
            refresher->stopThread(5000);
        }
        pump();
        EXPECT_EQ(finishedCount, 1);
        EXPECT_FALSE(finishedOk);
        if (juce::String(name) == "no result")
        {
            EXPECT_EQ(finishedMessage, failed);
        }
    }
    struct sigaction after
    {
    };
    ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler); // restored
}

TEST_F(LibraryRefresherTest, ProtocolLines)
{
    struct Case
    {
        const char* line;
        bool reports;
        double fraction;
        const char* text;
    };
    const Case cases[] = {
        {"@PROGRESS 42 Scanning plug-ins", true, 0.42, "Scanning plug-ins"},
        {"@PROGRESS 150 Writing index", true, 1.0, "Writing index"},
        {"@PROGRESS -5 Starting", true, 0.0, "Starting"},
        {"@PROGRESS abc Reading presets", true, 0.0, "Reading presets"},
        {"@PROGRESS 12.9 Artwork", true, 0.12, "Artwork"},
        {"@PROGRESS 55", true, 0.55, ""},
        {"@PROGRESS  7   Presets", true, 0.07, "  Presets"},
        {"@PROGRESS 99999999999999999999 Big", true, 1.0, "Big"},
        {"@PROGRESS -99999999999999999999 Small", true, 0.0, "Small"},
        {" @PROGRESS 42 Scanning", false, 0, ""},
        {"@progress 42 Scanning", false, 0, ""},
        {"@PROGRESS", false, 0, ""},
    };
    LibraryRefresher refresher(folder);
    refresher.onProgress = [this](double fraction, juce::String text) {
        progress.push_back({fraction, text, Clock::now()});
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        progress.clear();
        juce::String result = "before";
        refresher.emitLine(c.line, result);
        pump();
        EXPECT_EQ(result, "before");
        ASSERT_EQ(progress.size(), c.reports ? 1u : 0u);
        if (c.reports)
        {
            EXPECT_DOUBLE_EQ(progress[0].fraction, c.fraction);
            EXPECT_EQ(progress[0].text, c.text);
        }
    }

    juce::String result;
    refresher.emitLine("@RESULT   Indexed 120 presets  ", result);
    EXPECT_EQ(result, "Indexed 120 presets");
    refresher.emitLine("@RESULTS nothing", result);
    EXPECT_EQ(result, "Indexed 120 presets");
    EXPECT_EQ(LibraryRefresher::parsePercent("2147483648"), INT_MAX);
    EXPECT_EQ(LibraryRefresher::parsePercent("-2147483649"), INT_MIN);
    EXPECT_EQ(LibraryRefresher::parsePercent("+17x"), 17);
}

TEST_F(LibraryRefresherTest, TheDefaultToolIsTheOneBesideTheProgram)
{
    const LibraryRefresher refresher;
    EXPECT_EQ(refresher.getThreadName(), "vesk-library-refresh");
    const auto programFolder =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
    const auto expected = programFolder.getChildFile(LibraryRefresher::toolFileName);
    EXPECT_EQ(refresher.findTool(), expected.existsAsFile() ? expected : juce::File());
}

} // namespace

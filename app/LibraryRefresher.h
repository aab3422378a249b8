// Runs the library refresh tool ("vesk-refresh.exe" beside the program) on a thread of its own
// and turns the lines it prints into progress reports and one final result, both posted to the
// message thread.
//
// It lives with the shell rather than with the library records: it is a framework thread that
// posts to the message thread, and the library layer stays free of the framework.
//
// The tool is started and read here directly (a spawned process with one pipe for its standard
// output and error) so that a read never blocks: the stop request is looked at every 40 ms at
// the latest, a cancel ends the tool before the thread is joined, and a tool killed by a signal
// counts as a failure.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <string>

class LibraryRefresher : public juce::Thread
{
public:
    static constexpr const char* toolFileName = "vesk-refresh.exe";
    static constexpr const char* assetsOnlyArgument = "--assets-only";
    static constexpr const char* progressPrefix = "@PROGRESS ";
    static constexpr const char* resultPrefix = "@RESULT ";
    static constexpr int readSize = 4096;
    static constexpr int silentWaitMs = 40;
    static constexpr int stopTimeoutMs = 5000;
    // A line longer than this without a line feed is no protocol line: it is dropped up to its
    // end, so a tool that never prints a line feed cannot make the refresher's memory grow.
    static constexpr size_t maxLineBytes = 64 * 1024;

    // Outcome texts.
    static constexpr const char* noToolMessage = "Could not find the library refresh tool next to the app.";
    static constexpr const char* launchFailedMessage = "Failed to launch the library refresh tool.";
    static constexpr const char* cancelledMessage = "Refresh cancelled.";
    static constexpr const char* completeMessage = "Refresh complete.";
    static const juce::String failedMessage; // "Refresh failed — see the terminal for details."

    // Looks for the tool in the folder of the running program.
    LibraryRefresher();
    // Looks for the tool in `toolFolder` instead (an empty file: the program's folder).
    explicit LibraryRefresher(juce::File toolFolder);
    // Asks the run to stop; the run ends the tool, and then the thread is joined.
    ~LibraryRefresher() override;
    // The same, for an owner that ends the program without deleting the refresher.
    void stop();

    LibraryRefresher(const LibraryRefresher&) = delete;
    LibraryRefresher& operator=(const LibraryRefresher&) = delete;

    // Assigned once by the owner before the first start; called on the message thread.
    std::function<void(double fraction, juce::String text)> onProgress;
    std::function<void(juce::String message, bool ok)> onFinished;
    bool assetsOnly = false;
    juce::String libraryRoot;

    // Does nothing while a run is in progress; otherwise stores the flag and the folder's full
    // path and starts the thread.
    void start(bool assetsOnlyRun, const juce::File& libraryFolder);

    // The tool this refresher would run: the folder's "vesk-refresh.exe" when that is a file,
    // else the empty file.
    juce::File findTool() const;

    // One line of the tool's output, already without its line end: a progress line posts a
    // report, a result line replaces `result`. Public so the protocol can be checked line by line.
    void emitLine(const juce::String& line, juce::String& result);

    // The percentage of a progress line's number field, read like the C library's atoi with
    // saturation at the ends of the 32-bit range.
    static int parsePercent(const juce::String& field);

private:
    void run() override;
    void finish(juce::String message, bool ok);

    juce::File folder;
};

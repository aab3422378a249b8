// vesk-refresh: refreshes a content library folder for the program.
//
//   vesk-refresh.exe <library folder> [--assets-only]
//
// Output (standard output, one line each, read by the program):
//   @PROGRESS <percent> <text>   as each step begins
//   @RESULT <text>               once at the end: a summary, or what went wrong
// Exit code 0 on success, 1 when the refresh failed, 2 for a wrong command line.

#include "tools/vesk-refresh/Refresh.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace
{

const char* const usage =
    "Usage: vesk-refresh.exe <library folder> [--assets-only]\n"
    "\n"
    "Refreshes a content library folder: creates its folders, scans the installed VST3\n"
    "plug-ins into registry/plugins.json (of a bundle that holds several plug-ins, the first,\n"
    "which is the one a slot loads), imports the vendors' plug-in images into assets/,\n"
    "and writes index/plugin-index.json and index/browser-index.json from the library's\n"
    "records. With --assets-only the plug-in scan is left out.\n"
    "\n"
    "Output: \"@PROGRESS <percent> <text>\" lines while it runs, one \"@RESULT <text>\" line at\n"
    "the end. Exit code 0 on success, 1 when the refresh failed, 2 for a wrong command line.\n"
    "\n"
    "Environment:\n"
    "  VESK_VST3_PATH   folders to scan for VST3 plug-ins instead of the system's default\n"
    "                   VST3 folders, separated by ':' (';' on Windows); empty scans none.\n"
    "  PUBLIC, USERPROFILE (HOME where USERPROFILE is not set)\n"
    "                   where the vendors' plug-in image folders are looked for.\n";

// Protocol lines are one line each: line breaks inside a text become spaces.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

void printLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string plural(int count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> folders;
    bool assetsOnly = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == "--assets-only")
            assetsOnly = true;
        else if (argument.size() > 1 && argument[0] == '-' && argument[1] == '-')
        {
            printLine("@RESULT Unknown option " + oneLine(argument) +
                      ". Usage: vesk-refresh.exe <library folder> "
                      "[--assets-only]");
            return 2;
        }
        else
            folders.push_back(argument);
    }
    if (folders.size() != 1 || folders.front().empty())
    {
        printLine("@RESULT Usage: vesk-refresh.exe <library folder> [--assets-only]");
        return 2;
    }

    try
    {
        // The plug-in scan loads plug-ins, which expect the framework's message thread.
        const juce::ScopedJuceInitialiser_GUI framework;
        const auto summary = vesk::refresh::runRefresh(
            folders.front(), assetsOnly,
            [](int percent, const std::string& text)
            { printLine("@PROGRESS " + std::to_string(percent) + " " + oneLine(text)); });
        printLine("@PROGRESS 100 Done");
        std::string result = std::string(assetsOnly ? "Assets refreshed: " : "Library refreshed: ") +
                             plural(summary.presets, "preset", "presets") + ", " +
                             plural(summary.plugins, "plug-in", "plug-ins") + ", " +
                             plural(summary.imagesImported, "image", "images") + ".";
        printLine("@RESULT " + result);
        return 0;
    }
    catch (const std::exception& error)
    {
        printLine("@RESULT Refresh failed: " + oneLine(error.what()));
    }
    catch (...)
    {
        printLine("@RESULT Refresh failed: unknown error");
    }
    return 1;
}

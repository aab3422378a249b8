// The framework's X11 layer is reached through its own headers, with Xlib's beside them: they
// stay in this file, whose interface names nothing of X.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/DisplayLoss.h"

#include "app/EndWatchdog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace
{

// The longest the end may take once the display is gone: it waits up to 5 s for the refresh tool
// to stop and up to 2 s for a scan of the audio devices under way. Past this something hangs (the message
// thread waits for a plug-in's message loop that waits in the handler, as when the display goes while a
// plug-in's editor is being opened), and the process ends without the rest.
constexpr auto endLimit = std::chrono::seconds(10);

std::atomic<bool> lost{false};
// The framework's own connection: the one whose loss the usual quit can answer.
std::atomic<::Display*> ownDisplay{nullptr};
std::function<void()> endNowFunction;

void say(const char* text)
{
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, std::strlen(text));
}

// Xlib's exit handler for the framework's connection: returning lets Xlib hand the failed call
// back to the framework, which carries on with a connection that does nothing any more until
// the quit message ends the message loop.
void stayAfterOwnConnectionBroke(::Display*, void*) {}

// Xlib calls this on the thread that found the connection broken, and exits the process when
// it returns, except for the framework's own connection.
int connectionBroke(::Display* display)
{
    if (!lost.exchange(true))
    {
        say(DisplayLoss::message);
        EndWatchdog::start(endLimit, "Harvo did not end in time after losing its display; it stops now.\n",
                           1);
    }

    if (display == ownDisplay.load())
    {
        juce::JUCEApplicationBase::quit();
        return 0;
    }
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // A plug-in's connection read on the message thread (its editor's events): returning
        // would exit the process here, and the message loop cannot go on from inside Xlib.
        endNowFunction();
    }
    // A plug-in's own message loop: it must neither exit the process nor go on. It waits here
    // for the message thread to end the program.
    juce::JUCEApplicationBase::quit();
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace

void DisplayLoss::watch(std::function<void()> endNow)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr || system->getDisplay() == nullptr)
        return;
    endNowFunction = std::move(endNow);
    ownDisplay = system->getDisplay();
    XSetIOErrorExitHandler(ownDisplay.load(), &stayAfterOwnConnectionBroke, nullptr);
    // The handler is process-wide: it also answers for the connections that plug-ins open with
    // their own copy of the framework.
    XSetIOErrorHandler(&connectionBroke);
}

bool DisplayLoss::happened()
{
    return lost.load();
}

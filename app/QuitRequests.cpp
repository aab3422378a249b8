// The framework's X11 layer is reached through its own headers, with Xlib's beside them: they
// stay in this file, whose interface names nothing of X.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/QuitRequests.h"

#include "app/EndWatchdog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlibint.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{

// What reaches the message thread: one write of a whole message each, which a pipe never splits
// or mixes with another.
struct Request
{
    enum Kind : unsigned char
    {
        quitSignal, // SIGTERM or SIGHUP
        windowDestroyed,
    };
    Kind kind;
    ::Window window; // the X window that was destroyed
};

// How long a signal's quit may wait for the message loop to come to it. The loop can be held up
// for good (a plug-in call that never returns, a device opened on an audio server that froze after
// it answered), and a program that no signal can end keeps its audio client and the
// single-instance lock until it is killed.
constexpr auto unansweredLimit = std::chrono::seconds(5);

int readEnd = -1;
int writeEnd = -1;
bool listening = false;
// Touched by the signal handlers: lock-free atomics and semaphores, whose post is safe there.
std::atomic<int> signalsReceived{0};
std::atomic<bool> quitUnderWay{false};
sem_t signalArrived;
sem_t signalRepeated;
// Whether a thread waits on signalRepeated to end the process.
std::atomic<bool> repeatWatched{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
// Xlib's own conversion of a DestroyNotify event from the wire, which the watch below extends.
Bool (*convertDestroyNotify)(::Display*, XEvent*, xEvent*) = nullptr;

void send(const Request& request)
{
    // Never waits: with the pipe full, a request of the same kind is already on its way.
    [[maybe_unused]] const auto written = ::write(writeEnd, &request, sizeof request);
}

void say(const char* text)
{
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, std::strlen(text));
}

constexpr const char* askedAgain = "Harvo was asked again to quit; it stops now.\n";

void terminationRequested(int)
{
    const int savedError = errno;
    // Asked again: whoever asks (a second Ctrl+C, the session's end after its own wait) wants the
    // program gone now, whatever holds it up. Only a file write under way is let finish first, and
    // not here: the kernel gives a signal sent to the process to its main thread when it can, the
    // message thread, which writes the files, so this handler has most likely interrupted the very
    // write it would wait for. A thread of its own ends the process; the handler only posts its
    // semaphore.
    if (signalsReceived.fetch_add(1) > 0)
    {
        if (!repeatWatched.load())
        {
            say(askedAgain);
            ::_exit(1);
        }
        sem_post(&signalRepeated);
        errno = savedError;
        return;
    }
    send({Request::quitSignal, 0});
    sem_post(&signalArrived);
    errno = savedError;
}

// A thread of its own, waiting for the first signal: if the quit has not begun within its limit
// the message loop is held up, and the process ends without the rest. A long save holds the loop
// too: the end lets it finish first.
void watchUnansweredSignal()
{
    while (sem_wait(&signalArrived) != 0)
    {
    }
    const auto deadline = std::chrono::steady_clock::now() + unansweredLimit;
    while (!quitUnderWay.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!quitUnderWay.load())
        EndWatchdog::endNow("Harvo could not come to the request to quit in time; it stops now.\n", 1);
}

// A thread of its own, waiting for a second signal: the process ends at once, once a file write
// under way has finished.
void watchRepeatedSignal()
{
    while (sem_wait(&signalRepeated) != 0)
    {
    }
    EndWatchdog::endAtOnce(askedAgain, 1);
}

// Runs inside Xlib, on the thread that reads the framework's connection, for every window of the
// program that is destroyed, by the program itself or by another client. Whether it was the main
// window is decided on the message thread, which knows the window's current X window.
Bool destroyNotifyArrived(::Display* display, XEvent* event, xEvent* wire)
{
    const Bool converted = convertDestroyNotify(display, event, wire);
    if (converted != False && event->type == DestroyNotify)
        send({Request::windowDestroyed, event->xdestroywindow.window});
    return converted;
}

} // namespace

void QuitRequests::listen(juce::Component& mainWindow)
{
    if (readEnd < 0)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        readEnd = ends[0];
        writeEnd = ends[1];

        if (sem_init(&signalArrived, 0, 0) != 0 || sem_init(&signalRepeated, 0, 0) != 0)
            return;
        try
        {
            std::thread(&watchUnansweredSignal).detach();
        }
        catch (const std::system_error&)
        {
            // Without the thread a first signal still quits through the message loop.
        }
        try
        {
            std::thread(&watchRepeatedSignal).detach();
            repeatWatched = true;
        }
        catch (const std::system_error&)
        {
            // Without the thread a second signal ends the process in its handler.
        }

        struct sigaction action
        {
        };
        action.sa_handler = &terminationRequested;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // An interrupt too: the framework's own answer to it is a flag that the message loop
        // looks at, which a held-up loop never does.
        for (const int number : {SIGTERM, SIGHUP, SIGINT})
            ::sigaction(number, &action, nullptr);

        if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating())
            if (auto* display = system->getDisplay())
            {
                XLockDisplay(display);
                convertDestroyNotify = XESetWireToEvent(display, DestroyNotify, &destroyNotifyArrived);
                XUnlockDisplay(display);
            }
    }

    listening = true;
    juce::Component::SafePointer<juce::Component> window(&mainWindow);
    juce::LinuxEventLoop::registerFdCallback(
        readEnd,
        [window](int fd)
        {
            Request requests[16];
            for (;;)
            {
                const auto got = ::read(fd, requests, sizeof requests);
                if (got < static_cast<ssize_t>(sizeof(Request)))
                    break;
                for (size_t i = 0; i < static_cast<size_t>(got) / sizeof(Request); ++i)
                {
                    if (!listening)
                        return;
                    if (requests[i].kind == Request::quitSignal)
                    {
                        juce::JUCEApplicationBase::quit();
                    }
                    else if (window != nullptr &&
                             reinterpret_cast<::Window>(window->getWindowHandle()) == requests[i].window)
                    {
                        if (auto* app = juce::JUCEApplicationBase::getInstance())
                            app->systemRequestedQuit();
                    }
                }
            }
        });
}

void QuitRequests::stopListening()
{
    quitUnderWay = true;
    if (!listening)
        return;
    listening = false;
    juce::LinuxEventLoop::unregisterFdCallback(readEnd);
}

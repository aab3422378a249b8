// The framework's X11 layer is reached through its own headers, with Xlib's beside them: they
// stay in this file, whose interface names nothing of X.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/QuitRequests.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlibint.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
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

int readEnd = -1;
int writeEnd = -1;
bool listening = false;
// Xlib's own conversion of a DestroyNotify event from the wire, which the watch below extends.
Bool (*convertDestroyNotify)(::Display*, XEvent*, xEvent*) = nullptr;

void send(const Request& request)
{
    // Never waits: with the pipe full, a request of the same kind is already on its way.
    [[maybe_unused]] const auto written = ::write(writeEnd, &request, sizeof request);
}

void terminationRequested(int)
{
    const int savedError = errno;
    send({Request::quitSignal, 0});
    errno = savedError;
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

        struct sigaction action
        {
        };
        action.sa_handler = &terminationRequested;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);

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
    if (!listening)
        return;
    listening = false;
    juce::LinuxEventLoop::unregisterFdCallback(readEnd);
}

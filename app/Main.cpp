// The program's entry point: the framework's main routine with Harvo's application object, after a
// check that there is a display to show it on.
#include "app/HarvoApplication.h"

#include <cstdio>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>

#include <cstdlib>
#endif

#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
#include <csignal>
#include <pthread.h>
#include <sys/prctl.h>
#endif

namespace
{

// Whether a window can be opened at all. The framework's X11 layer does not survive a display it
// cannot open (no DISPLAY, or a server that refuses the connection): it crashes as soon as anything
// of the window system is used, so the program checks before the framework starts.
bool hasUsableDisplay()
{
#if JUCE_LINUX || JUCE_BSD
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return false;
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
#endif
    return true;
}

#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
// The framework forks for helper commands (the desktop theme query, also from a plug-in's own copy
// of it) and allocates in the child before the command starts. Under AddressSanitizer that child
// can wait forever on an allocator lock that another thread held at the fork, spinning a core
// and keeping the program's open files (a lock a test runs under) long after the program ended.
// Such a child dies with the thread that forked it.
void childDiesWithItsParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}
#endif

} // namespace

JUCE_CREATE_APPLICATION_DEFINE(HarvoApplication)

extern "C" int main(int argc, char* argv[])
{
    if (!hasUsableDisplay())
    {
        std::fputs("Harvo needs a graphical display: no X display could be opened (is DISPLAY set?).\n",
                   stderr);
        return 1;
    }
#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
    ::pthread_atfork(nullptr, nullptr, &childDiesWithItsParent);
#endif
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}

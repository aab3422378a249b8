// The program's entry point: the framework's main routine with Harvo's application object, after a
// check that there is a display to show it on.
#include "app/ForkedChildren.h"
#include "app/HarvoApplication.h"

#include <cstdio>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>

#include <cstdlib>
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
    letForkedChildrenDieWithTheirParent();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}

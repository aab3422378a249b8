// The framework's X11 layer is reached through its own headers, with Xlib's beside them: they
// stay in this file, whose interface names nothing of X.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/PendingWindowEvents.h"

#include "app/DisplayLoss.h"

namespace juce
{
// The framework's message window, which never shows: its loop drops every event sent there but
// a clipboard request (declared in none of the framework's headers).
extern ::Window juce_messageWindowHandle;
} // namespace juce

PendingWindowEvents::PendingWindowEvents(juce::Component& shownBy) : frames(&shownBy, [] { wakeIfAnyWait(); })
{
}

void PendingWindowEvents::wakeIfAnyWait()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr || juce::juce_messageWindowHandle == 0 || DisplayLoss::happened())
        return;
    // Only what Xlib holds already: this reads nothing from the connection.
    if (XEventsQueued(display, QueuedAlready) == 0)
        return;
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.display = display;
    wake.xclient.window = juce::juce_messageWindowHandle;
    wake.xclient.format = 32;
    XSendEvent(display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
    XFlush(display);
}

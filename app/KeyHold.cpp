// The framework's X11 layer is reached through its own headers, with Xlib's XKB beside them: they
// stay in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/KeyHold.h"

#include "app/DisplayLoss.h"

#include <X11/XKBlib.h>

void KeyHold::askForRepeatsWithoutReleases()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr || DisplayLoss::happened())
        return;
    if (auto* display = system->getDisplay())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XkbSetDetectableAutoRepeat(display, True, nullptr);
    }
}

bool KeyHold::keyIsDown(int keyCode)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr || system->getDisplay() == nullptr || DisplayLoss::happened())
        return false;
    return juce::KeyPress::isKeyCurrentlyDown(keyCode);
}

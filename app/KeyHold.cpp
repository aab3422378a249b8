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

bool KeyHold::keyIsDownOnTheServer(int keyCode)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr || DisplayLoss::happened())
        return false;
    auto* display = system->getDisplay();
    if (display == nullptr)
        return false;
    // The framework's key codes as it maps them from X's key symbols: those of X's function-key
    // range (0xff..) carry its extended mark over their low byte; the others are the symbols
    // themselves, but for the four it gives their character's code. The mark is read off F1.
    const int extendedMark = juce::KeyPress::F1Key & ~0xff;
    KeySym symbol = 0;
    if ((keyCode & extendedMark) != 0)
        symbol = static_cast<KeySym>(0xff00 | (keyCode & 0xff));
    else if (keyCode == (XK_Tab & 0xff) || keyCode == (XK_Return & 0xff) || keyCode == (XK_Escape & 0xff) ||
             keyCode == (XK_BackSpace & 0xff))
        symbol = static_cast<KeySym>(0xff00 | keyCode);
    else
        symbol = static_cast<KeySym>(keyCode);
    char keys[32]{};
    ::KeyCode code = 0;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        code = XKeysymToKeycode(display, symbol);
        if (code == 0)
            return false;
        XQueryKeymap(display, keys);
    }
    return (keys[code >> 3] & (1 << (code & 7))) != 0;
}

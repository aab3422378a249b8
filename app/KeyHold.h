#pragma once
// A key held down repeats its press (the desktop's auto-repeat, after about two thirds of a
// second) until it is let go, and the window sees each repeat as a press. A key that toggles
// something (F11's full screen, the space bar's transport) acts once per press: held a moment too
// long, it would flip its state back and forth, and leave it wherever the last repeat did.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

class KeyHold : private juce::Timer
{
public:
    ~KeyHold() override { stopTimer(); }

    // True for a press of a key not held since its last press; false for its repeats. A press
    // that comes while the key is not down is no repeat (one handed over by the program itself).
    bool pressStarts(int keyCode)
    {
        if (isHeld(keyCode) && keyIsDown(keyCode))
            return false;
        if (!isHeld(keyCode))
            held.push_back(keyCode);
        startTimer(serverLookInterval);
        return true;
    }

    // A key was let go: the keys no longer down are pressed afresh next time. (A repeat lets go of
    // no key: the framework leaves out the release the desktop sends with each repeat.)
    void keysChanged()
    {
        held.erase(std::remove_if(held.begin(), held.end(), [](int code) { return !keyIsDown(code); }),
                   held.end());
        if (held.empty())
            stopTimer();
    }

    // The window lost the keyboard: a key let go meanwhile tells it nothing.
    void forget()
    {
        held.clear();
        stopTimer();
    }

    // The X server sends a release before each repeated press unless asked not to, and the
    // framework takes one for a key let go whenever the press that follows has not arrived yet:
    // asked once, it sends the repeated presses alone, and a release only as the key is let go.
    static void askForRepeatsWithoutReleases();

private:
    // A key's release may reach another client and never the window, with no loss of the focus
    // the window hears of: the window manager holds the keyboard a moment as it fills the screen,
    // or gives the focus elsewhere and back before the window has read either. The key would seem
    // held for good, and its next press be taken for a repeat (F11 left the window at full screen,
    // the space bar left the transport running). So while a key is held, the X server itself is
    // asked whether it still is, a few times a second: a second press sooner than that after a
    // lost release is no musician's.
    static constexpr int serverLookInterval = 50;

    void timerCallback() override
    {
        held.erase(
            std::remove_if(held.begin(), held.end(), [](int code) { return !keyIsDownOnTheServer(code); }),
            held.end());
        if (held.empty())
            stopTimer();
    }

    bool isHeld(int keyCode) const { return std::find(held.begin(), held.end(), keyCode) != held.end(); }

    // Whether the key is down now, as the framework last heard from the X server; never down
    // without a display.
    static bool keyIsDown(int keyCode);
    // Whether the X server has the key down now; never down without a display.
    static bool keyIsDownOnTheServer(int keyCode);

    std::vector<int> held;
};

// Requests to quit that come from outside the main window's close button: a termination or
// hang-up signal (the session ends, a `kill`, the terminal that started the program closes) and
// the main window destroyed by another X client. Left to themselves, either signal ends the
// process on the spot, leaving the library refresh tool and an open file chooser running, and a
// destroyed window leaves the program running with nothing to show, holding its audio client and
// the single-instance lock. The signals, an interrupt among them, are answered with the usual quit
// at the message loop's next turn, the destroyed window as its close button is. A signal's quit
// always ends the program: when the message loop has not come to it within a few seconds (held up
// by a plug-in call that does not return, or by an audio server that froze), the process ends
// without the rest of the quit, once a save of a set under way is whole; a second signal ends it
// at once, once the file being written is whole.
#pragma once

namespace juce
{
class Component;
}

class QuitRequests
{
public:
    // Called once on the message thread, when the main window is on the screen and the framework
    // has its connection to the X server: from now on SIGTERM, SIGHUP and SIGINT quit the program,
    // and so does the end of this window's X window (not of one that the framework replaces
    // itself).
    static void listen(juce::Component& mainWindow);

    // Called as the shut-down begins, before the main window is deleted: its end is no request any
    // more, and the quit's own watchdog answers for the rest of it. A first signal that comes later
    // finds the message loop ended and changes nothing; a second still ends the process at once.
    static void stopListening();
};

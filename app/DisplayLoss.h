// What the program does when its X server goes away while it runs (the session ends, the server
// crashes, a virtual display is killed). Xlib's own answer is exit() from whichever thread reads
// the dead connection first: the main thread and every plug-in with a message loop of its own
// then run the process's exit handlers at the same time, under the audio thread's feet, and the
// program crashes, hangs or spins. Instead the message thread ends the program: through the
// usual quit message where it can, else at once; either way with the refresh tool ended and the
// audio device closed. A watchdog ends the process if that does not happen in time.
#pragma once

#include <functional>

class DisplayLoss
{
public:
    // Takes over Xlib's handling of a broken connection. Called once on the message thread, when
    // the framework's display is open (the main window exists). endNow ends the program on the
    // message thread without returning; it is called where the usual quit cannot run.
    static void watch(std::function<void()> endNow);

    // Whether the display was lost: the shut-down then ends the program with endNow instead of
    // deleting windows and plug-ins, since a plug-in's thread may be held in the handler with its
    // own connection, which deleting the plug-in's editor would wait for.
    static bool happened();

    // What the program says on its standard error when it ends this way.
    static constexpr const char* message =
        "Harvo lost its graphical display (the X server went away) and ends.\n";
};

// Window events the framework has read from its X connection but not handled yet.
//
// The framework's message loop reads its X connection when the connection's socket has news, and
// then handles every event Xlib holds. But many of its own calls on the message thread read the
// socket too (a round trip while painting, a window made or destroyed, a position asked): an event
// that arrives during one of them goes into Xlib's queue, the socket is empty again, and the loop
// sleeps on with the event unhandled until the next one arrives. A click or a key that comes last
// (a tap that is not followed by a move of the pointer) then does nothing until the hand moves
// again. On every frame of the window this is shown in, it looks at that queue and, when it holds
// events, has the X server send the framework's own message window an empty event: the socket has
// news again, and the loop handles all that waits. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PendingWindowEvents
{
public:
    // Looks on the frames of the screen `shownBy` is on, while it is on one. `shownBy` must
    // outlive this object.
    explicit PendingWindowEvents(juce::Component& shownBy);

private:
    // Wakes the loop when events wait.
    static void wakeIfAnyWait();

    juce::VBlankAttachment frames;
};

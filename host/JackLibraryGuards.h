#pragma once

// Guards on the calls the framework's JACK device makes into the JACK library, which it looks up
// with dlsym (our __wrap_dlsym hands out these in their place).
//
// Once its server has ended, the library lets go of everything it knew of that server at the next
// JACK client the program opens (every scan of the audio devices opens one, on a thread of its
// own). It closes the clients of the ended server then, by cancelling their threads wherever they
// are: one still handing the framework the server's end, or a connection the ending server took
// away, may be cancelled inside the framework's code (posting a message, writing to the log), which
// leaves a lock held for good or ends the program. And from then on it aborts the program at a
// question about a port of the old server, which the device may still ask (a look at its ports
// queued on the message thread before it heard of the end).
//
// So: the device's question whether a port has a connection first asks the library for the port's
// name, which it answers with none for a port it no longer knows, and then says the port has none.
// The shutdown callback the device registers is called through a hook that notes when a server's
// end is handed over. And a client opened on any thread but the message thread waits while a
// server's end is being handed over and for endGrace after, by when the ended server has closed
// the connections the old client's threads wait on and those threads have ended. The library's
// error and info messages are written without the C library's stream lock, which a thread
// cancelled inside a write would leave held.

#include <chrono>

namespace vesk::host
{

// For dlsym's answer `found` to a lookup of `symbol` in `module`: a guard for the calls named
// above, `found` for every other symbol.
void* guardJackLookup(void* module, const char* symbol, void* found);

inline constexpr std::chrono::milliseconds endGrace{1000};
// The longest a client's opening waits for a server's end to be handed over and its grace.
inline constexpr std::chrono::milliseconds endWaitLimit{10000};

} // namespace vesk::host

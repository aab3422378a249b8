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
// Every client opened is watched from its opening on: the library tells the watch of its server's
// end, which passes the end on to the shutdown callback the device registers as it opens, and
// notes when the end is handed over. A server that ends before the device has registered its
// callback, or that refuses its activation, is noted for the engine to hand the device (see
// takeJackClientEnd). A scan's client (opened on any thread but the message thread) waits while a
// server's end is being handed over, for endGrace after, by when the ended server has closed the
// connections the old clients' threads wait on and those threads have ended, and while a device
// has not been handed the end of its client's server; the message thread's waits only while an
// end is being handed over (the engine opens nothing there within the grace). The library's error
// and info messages are written without the C library's stream lock, which a thread cancelled
// inside a write would leave held.

#include <chrono>

namespace vesk::host
{

// For dlsym's answer `found` to a lookup of `symbol` in `module`: a guard for the calls named
// above, `found` for every other symbol.
void* guardJackLookup(void* module, const char* symbol, void* found);

// Whether the server of this client (one the framework opened) has ended, or the library has let
// go of the client, while whoever holds it was not told: the framework's device registers its
// shutdown callback only as it opens and goes on as if it played when the library refuses its
// activation, so a server that ends as the device opens is never told to it. True once per
// client: the caller takes the end over (the device lets go of its client as when told) and makes
// no further call with it, which the library may have freed.
bool takeJackClientEnd(const void* client);
// Whether a server's end was handed over or noted within endGrace, or is being handed over: a
// client opened now has the library cancel the ended server's threads wherever they are.
bool jackEndIsRecent();
// How many server ends are being handed to devices on the library's threads now (one the library
// cancels in its middle no longer counts).
int jackEndsUnderWay();

// The steps of a JACK client's opening as the framework's device takes them, for tests that end
// the server at each: before the library opens the client, right after it has, as the device
// registers its shutdown callback, and right after the library has activated the client.
enum class JackStep
{
    clientOpening,
    clientOpened,
    shutdownRegistering,
    activated,
};
// Called on the thread taking the step, with the client's name for the first two (else empty); a
// null function for none. Set while no client is being opened.
using JackStepHook = void (*)(JackStep step, const char* clientName, void* context);
void setJackStepHook(JackStepHook hook, void* context);

inline constexpr std::chrono::milliseconds endGrace{1000};
// The longest a client's opening waits for a server's end to be handed over and its grace.
inline constexpr std::chrono::milliseconds endWaitLimit{10000};

} // namespace vesk::host

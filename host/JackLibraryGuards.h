#pragma once

// Guards on the calls the framework's JACK device makes into the JACK library, which it looks up
// with dlsym (our __wrap_dlsym hands out these in their place).
//
// The library ends a client's threads by cancelling them, asynchronously, wherever they are: when
// the client is closed (a device closed or replaced, the quit), and, once its server has ended, at
// the next JACK client the program opens (every scan of the audio devices opens one, on a thread
// of its own), where it closes and frees every client of the ended server. A thread cancelled
// inside the framework's code (a callback posting a message, logging an assertion, holding a lock)
// ends the program or leaves a lock held for good. So every callback the device registers is
// reached through a call of ours that holds cancellation off while it runs: the library's closing
// of a client waits for a callback under way to return, and its cancellation acts as the call
// leaves, where nothing is held. Those calls are counted, and can be revoked: a device is deleted
// only once no call of the library's is inside it or can enter it (endJackCallsInto).
//
// Once its server has ended, the library also aborts the program at a question about a port of the
// old server, which the device may still ask (a look at its ports queued on the message thread
// before it heard of the end): the device's question whether a port has a connection first asks
// the library for the port's name, which it answers with none for a port it no longer knows, and
// then says the port has none.
//
// Every client opened is watched from its opening on: the library tells the watch of its server's
// end, which passes the end on to the shutdown callback the device registers as it opens. A server
// that ends before the device has registered its callback, or that refuses its activation, is
// noted for the engine to hand the device (see takeJackClientEnd), and so is a client the library
// freed with its ended server's others before its own thread heard of the end. A scan's client
// (opened on any thread but the message thread) waits while a server's end is being handed over,
// for endGrace after, by when every client of the ended server has heard of the end, and while a
// device has not been handed the end of its client's server: the library frees the ended server's
// clients at that opening, and no device may still hold one. The message thread's openings wait
// for no end: the engine hands its device any end noted before it opens a client there. The
// library's error and info messages are written without the C library's stream lock. A client
// whose holder was handed its end and let go of it is closed here before the next client opens
// (openings and those closings never overlap): the library frees it there itself only where it
// took note of the end, and otherwise keeps the old server's picture of its ports for good. A client's
// close, where its server has ended for another client of the program's, waits (a little, on the
// message thread) until the client has heard of the end too: the library cuts the client's
// notification thread as it closes it, and one cut while it takes in the ending server's last
// notifications leaves a lock of the library's held for good. That thread takes in the news of
// every other client opening or closing under the same lock: the openings and closings through
// here are serialised, a close first waits (as long) until the client's notification thread is
// between notifications, and an opening until every client's is (the library may free them all
// there).

#include <jack/types.h>

#include <chrono>

namespace vesk::host
{

// For dlsym's answer `found` to a lookup of `symbol` in `module`: a guard for the calls named
// above, `found` for every other symbol.
void* guardJackLookup(void* module, const char* symbol, void* found);

// A JACK client the program opens or closes by calling the library itself, not through the
// framework (a tool's or a test's look at the server), is opened and closed through these, in turn
// with the framework's: the library frees an ended server's clients at any opening, and a client
// let go of that is closed here at that moment would be closed twice (clients let go of are closed
// before the opening); and a close cuts the client's notification thread wherever it is, so it
// waits (up to endHeardLimit) until that thread is between notifications, as the closes of the
// framework's clients do. The client is opened with JackNoStartServer, on the server named
// `serverName` (null: the default one). Not watched for its server's end: its holder asks the
// library itself.
jack_client_t* openJackClientHere(const char* name, const char* serverName);
int closeJackClientHere(jack_client_t* client);

// Whether the server of this client (one the framework opened) has ended, or the library has let
// go of the client, while whoever holds it was not told: the framework's device registers its
// shutdown callback only as it opens and goes on as if it played when the library refuses its
// activation, so a server that ends as the device opens is never told to it. True once per
// client: the caller takes the end over (the device lets go of its client as when told) and makes
// no further call with it, which the library may have freed.
bool takeJackClientEnd(const void* client);
// Whether a server's end was handed over or noted within endGrace, or is being handed over: a
// client opened now has the library free the ended server's clients.
bool jackEndIsRecent();
// How many server ends are being handed to devices on the library's threads now.
int jackEndsUnderWay();

// A JACK device's close is under way off the message thread (see host/JackDeviceClosing.h): its
// close waits on its server's answer, and so would every client opened meanwhile, which the library
// opens only after it. A scan's client waits for it (up to endWaitLimit), and the engine opens no
// device meanwhile.
void jackDeviceCloseBegins();
void jackDeviceCloseEnds();
int jackDeviceClosesUnderWay();

// Stops the library's news of port connections from reaching `argument` (a device): its look at its
// ports, which the news queues on the message thread, is queued no more. Then waits, up to `limit`,
// until no call of the library's that may still carry that news is inside any of its clients. True
// once none is. The device's other callbacks go on reaching it.
bool endJackPortNewsInto(const void* argument, std::chrono::milliseconds limit);

// A JACK device's opening is under way off the message thread (see host/JackDeviceOpening.h),
// counted from before its thread starts until it is done. A client opened on any other thread than
// that one and the message thread (a scan's) waits for it (up to endWaitLimit): should the server end
// meanwhile, that opening would have the library free the opening device's client, open and not told
// of the end yet, while its thread still uses it.
void jackDeviceOpenBegins();
void jackDeviceOpenEnds();
int jackDeviceOpensUnderWay();
// Set on the thread that opens the device, for the opening. Its own openings do not wait for it,
// and the news of port connections the device registers as it opens, which would queue its look at
// its ports on the message thread while it still opens elsewhere, is noted and reaches the device
// only once let in (on the message thread, as the engine takes the device); the engine reads its
// ports then. endJackPortNewsInto drops news held for its device too.
void jackDeviceOpensOnThisThread(bool opens);
void letJackPortNewsInto(const void* argument);

// Revokes every callback registered with `argument` (a device): no call of the library's enters it
// from now on, until it registers its callbacks again (a device opened anew). Then waits, up to
// `limit`, for a call still inside it to return. True once none is: the device may be deleted.
bool endJackCallsInto(const void* argument, std::chrono::milliseconds limit);

// The steps of a JACK client's life as the framework's device takes them, for tests that end the
// server at each: before the library opens the client, right after it has, as the device registers
// its shutdown callback, right after the library has activated the client, on the library's thread
// as it hands the client's holder its server's end, and before the library closes a client. And
// where the server is verbose (jackd -v), as the library then says what it does: on a client's
// notification thread as a notification arrives, and as it takes in the news of another client
// added or removed, inside the library's lock for that news; on the thread a client hears of its
// server's end on; and on the thread opening a client, as the library begins to free an ended
// server's clients there.
enum class JackStep
{
    clientOpening,
    clientOpened,
    shutdownRegistering,
    activated,
    endHandingOver,
    clientClosing,
    newsArriving,
    newsTaking,
    endHeard,
    clientsFreeing,
};
// Called on the thread taking the step, with the client's name for the opening, the opened, the
// closing and the news steps (else empty); a null function for none. Set while no client is being
// opened.
using JackStepHook = void (*)(JackStep step, const char* clientName, void* context);
void setJackStepHook(JackStepHook hook, void* context);

inline constexpr std::chrono::milliseconds endGrace{1000};
// The longest a client's close waits, where its server has ended for another client of the
// program's, for the client to hear of the end too: off the message thread, and on it.
inline constexpr std::chrono::milliseconds endHeardLimit{2000};
inline constexpr std::chrono::milliseconds endHeardLimitOnTheMessageThread{250};
// The longest a scan's client opening waits for a server's end to be handed over and its grace.
inline constexpr std::chrono::milliseconds endWaitLimit{10000};

} // namespace vesk::host

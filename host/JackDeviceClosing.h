#pragma once

// A JACK device's close runs on a thread of its own. The library's close of a client asks the
// server and waits for its answer, and a server asked to end may answer only many seconds later:
// jackd stops its audio driver first, and a client's deactivation then waits ten client timeouts
// for a cycle that never comes (50 s where the server runs with a 5 s timeout), as does every
// request behind it. On the message thread that froze the window. It waits a little for the close
// now, and otherwise goes on without it. The library opens a client only after the close under way
// has had its answer, so nothing is opened on the message thread meanwhile: the engine's choices
// wait for the answer of a scan, whose client waits for the close (see host/JackLibraryGuards.h).

#include <juce_audio_devices/juce_audio_devices.h>

#include <chrono>
#include <memory>

namespace vesk::host
{

// Closes `device` (taken out of its manager, see takeJackDeviceToClose) and deletes it, on a thread
// of its own, and waits up to `wait` for that. True when it is done. Once its callbacks are handed
// back, a call of the library's still inside the device is waited for up to `callsLimit`; a device
// one stays inside is kept to the program's end, not deleted. Counted in jackDeviceClosesUnderWay
// from the call until it is done.
bool closeJackDeviceElsewhere(std::unique_ptr<juce::AudioIODevice> device, std::chrono::milliseconds wait,
                              std::chrono::milliseconds callsLimit);

// The same close, on the calling thread (never the message thread).
void closeJackDeviceHere(std::unique_ptr<juce::AudioIODevice> device, std::chrono::milliseconds callsLimit);

// Keeps `device`, which a call of the JACK library may still be inside, to the program's end: the
// one home of every device nothing can safely delete any more.
void keepJackDeviceToTheEnd(std::unique_ptr<juce::AudioIODevice> device);

// Waits until every close begun by closeJackDeviceElsewhere is done (the quit: the library's state
// must not be left to the process's end with a close inside it).
void awaitJackDeviceCloses();

} // namespace vesk::host

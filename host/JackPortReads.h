#pragma once

// The framework's JACK device asks the JACK library which of its ports have a connection, through
// a function it looks up with dlsym. Once its server has ended, the library lets go of everything
// it knew of that server at the next JACK client the program opens (a scan of the audio devices
// opens one, on a thread of its own), and from then on it aborts the program at that question
// about a port of the old server. The device may still ask it: a look at its ports that it queued
// on the message thread before it heard of the end. So the lookup is answered with a function that
// first asks the library for the port's name, which it answers with none for a port it no longer
// knows, and then says the port has no connection.

namespace vesk::host
{

// For dlsym's answer `found` to a lookup of `symbol` in `module`: the guarded question for
// "jack_port_connected", `found` for every other symbol.
void* guardJackLookup(void* module, const char* symbol, void* found);

} // namespace vesk::host

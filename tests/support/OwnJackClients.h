// A JACK client of the test's own (a probe, a listener, a patchbay) is opened and closed as the
// program opens and closes its own, in turn with them (host/jack/Clients.h): jackd's library frees
// every client of an ended server at the next opening, and a close after that would free it twice.
// A test program without the program's JACK layer (one that runs the program as a process of its
// own) calls the library directly.
#pragma once

#include <jack/jack.h>

namespace vesk::host::jack
{
[[gnu::weak]] jack_client_t* openUnownedClient(const char* name, const char* serverName);
[[gnu::weak]] int closeUnownedClient(jack_client_t* client);
} // namespace vesk::host::jack

namespace vesk::test
{

// Opens a client on the server named `serverName` (null: the default one); null when it cannot.
inline jack_client_t* openOwnJackClient(const char* name, const char* serverName = nullptr)
{
    if (&vesk::host::jack::openUnownedClient != nullptr)
        return vesk::host::jack::openUnownedClient(name, serverName);
    if (serverName != nullptr)
        return jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                nullptr, serverName);
    return jack_client_open(name, JackNoStartServer, nullptr);
}

inline int closeOwnJackClient(jack_client_t* client)
{
    if (&vesk::host::jack::closeUnownedClient != nullptr)
        return vesk::host::jack::closeUnownedClient(client);
    return jack_client_close(client);
}

} // namespace vesk::test

// A JACK client of the test's own (a probe, a listener, a patchbay) is opened and closed as the
// program opens and closes the clients it opens itself, where the test program holds the program's
// JACK guards: in turn with the framework's, and its close waits until its notification thread is
// between notifications, as the library's close cuts that thread wherever it is and one cut as it
// takes in a notification leaves a lock of the library's held for good (see
// host/JackLibraryGuards.h). A test program without the guards (one that runs the program as a
// process of its own) calls the library directly.
#pragma once

#include <jack/jack.h>

namespace vesk::host
{
[[gnu::weak]] jack_client_t* openJackClientHere(const char* name, const char* serverName);
[[gnu::weak]] int closeJackClientHere(jack_client_t* client);
} // namespace vesk::host

namespace vesk::test
{

// Opens a client on the server named `serverName` (null: the default one); null when it cannot.
inline jack_client_t* openOwnJackClient(const char* name, const char* serverName = nullptr)
{
    if (&vesk::host::openJackClientHere != nullptr)
        return vesk::host::openJackClientHere(name, serverName);
    if (serverName != nullptr)
        return jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                nullptr, serverName);
    return jack_client_open(name, JackNoStartServer, nullptr);
}

inline int closeOwnJackClient(jack_client_t* client)
{
    if (&vesk::host::closeJackClientHere != nullptr)
        return vesk::host::closeJackClientHere(client);
    return jack_client_close(client);
}

} // namespace vesk::test

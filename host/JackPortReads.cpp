/*
 * Answers the lookup of one symbol with a local function, after storing the library's own two
 * functions in atomics that the local one reads at each call.
 */
#include "host/JackPortReads.h"

#include <jack/types.h>

#include <atomic>
#include <cstring>

extern "C" void* __real_dlsym(void* module, const char* symbol);

namespace vesk::host
{
namespace
{

using PortConnected = int (*)(const jack_port_t*);
using PortName = const char* (*)(const jack_port_t*);

std::atomic<PortConnected> libraryPortConnected{nullptr};
std::atomic<PortName> libraryPortName{nullptr};

int portConnected(const jack_port_t* port)
{
    const auto name = libraryPortName.load(std::memory_order_acquire);
    const auto connected = libraryPortConnected.load(std::memory_order_acquire);
    // The order matters: a null name ends the test here, so the library's connection question is
    // never reached for that port.
    if (name == nullptr || connected == nullptr || name(port) == nullptr)
        return 0;
    return connected(port);
}

} // namespace

void* guardJackLookup(void* module, const char* symbol, void* found)
{
    if (found == nullptr || symbol == nullptr || std::strcmp(symbol, "jack_port_connected") != 0)
        return found;
    // Looked up in the same module, so both pointers come from one library.
    void* name = __real_dlsym(module, "jack_port_name");
    if (name == nullptr)
        return found;
    // Both stores precede the return, so whoever receives the guard finds them set.
    libraryPortName.store(reinterpret_cast<PortName>(name), std::memory_order_release);
    libraryPortConnected.store(reinterpret_cast<PortConnected>(found), std::memory_order_release);
    return reinterpret_cast<void*>(&portConnected);
}

} // namespace vesk::host

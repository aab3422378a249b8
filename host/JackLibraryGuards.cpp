#include "host/JackLibraryGuards.h"

#include <juce_events/juce_events.h>

#include <jack/jack.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

extern "C" void* __real_dlsym(void* module, const char* symbol);

namespace vesk::host
{
namespace
{

using PortConnected = int (*)(const jack_port_t*);
using PortName = const char* (*)(const jack_port_t*);
using ClientOpen = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
using OnInfoShutdown = void (*)(jack_client_t*, JackInfoShutdownCallback, void*);
using SetMessageFunction = void (*)(void (*)(const char*));

std::atomic<PortConnected> libraryPortConnected{nullptr};
std::atomic<PortName> libraryPortName{nullptr};
std::atomic<ClientOpen> libraryClientOpen{nullptr};
std::atomic<OnInfoShutdown> libraryOnInfoShutdown{nullptr};

// Ends being handed over now, and when the last one was handed over (steady clock, ns; 0: none).
std::atomic<int> endsUnderWay{0};
std::atomic<std::chrono::steady_clock::rep> lastEndHandedOver{0};

int portConnected(const jack_port_t* port)
{
    const auto name = libraryPortName.load(std::memory_order_acquire);
    const auto connected = libraryPortConnected.load(std::memory_order_acquire);
    if (name == nullptr || connected == nullptr || name(port) == nullptr)
        return 0;
    return connected(port);
}

// What the device registered; the library may call it for as long as the program runs, so the
// hooks are never freed (a few bytes a device opening).
struct ShutdownHook
{
    JackInfoShutdownCallback callback;
    void* argument;
};

void shutdownHandedOver(jack_status_t code, const char* reason, void* hookArgument)
{
    endsUnderWay.fetch_add(1);
    const auto* hook = static_cast<const ShutdownHook*>(hookArgument);
    if (hook != nullptr && hook->callback != nullptr)
        hook->callback(code, reason, hook->argument);
    lastEndHandedOver.store(std::chrono::steady_clock::now().time_since_epoch().count());
    endsUnderWay.fetch_sub(1);
}

void onInfoShutdown(jack_client_t* client, JackInfoShutdownCallback callback, void* argument)
{
    static std::mutex guard;
    static auto* hooks = new std::deque<ShutdownHook>();
    const auto library = libraryOnInfoShutdown.load(std::memory_order_acquire);
    if (library == nullptr)
        return;
    const ShutdownHook* hook = nullptr;
    {
        const std::lock_guard<std::mutex> lock(guard);
        hooks->push_back({callback, argument});
        hook = &hooks->back();
    }
    library(client, &shutdownHandedOver, const_cast<ShutdownHook*>(hook));
}

bool endIsRecent()
{
    if (endsUnderWay.load() > 0)
        return true;
    const auto last = lastEndHandedOver.load();
    if (last == 0)
        return false;
    const auto since =
        std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(last);
    return since < endGrace;
}

// The library's error and info messages, written without the C library's stream lock: the library
// cancels its threads wherever they are, and one cancelled inside a stream's write would leave that
// lock held, so that every later write to the stream waited for good. Only a build for debugging
// shows them, as the framework's own message function did.
void jackMessage(const char* message)
{
#if JUCE_DEBUG
    if (message == nullptr)
        return;
    constexpr char prefix[] = "JACK: ";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, prefix, sizeof(prefix) - 1);
    written = ::write(STDERR_FILENO, message, std::strlen(message));
    written = ::write(STDERR_FILENO, "\n", 1);
#else
    (void)message;
#endif
}

std::atomic<SetMessageFunction> librarySetInfoFunction{nullptr};
std::atomic<SetMessageFunction> librarySetErrorFunction{nullptr};

void setErrorFunction(void (*)(const char*))
{
    if (const auto setError = librarySetErrorFunction.load(std::memory_order_acquire))
        setError(&jackMessage);
    if (const auto setInfo = librarySetInfoFunction.load(std::memory_order_acquire))
        setInfo(&jackMessage);
}

jack_client_t* clientOpen(const char* name, jack_options_t options, jack_status_t* status, ...)
{
    // The message thread never waits here: a musician's choice that opens a client in the moment
    // a server ends meets the library's own closing of that server's clients.
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        const auto deadline = std::chrono::steady_clock::now() + endWaitLimit;
        while (endIsRecent() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto library = libraryClientOpen.load(std::memory_order_acquire);
    return library != nullptr ? library(name, options, status) : nullptr;
}

} // namespace

void* guardJackLookup(void* module, const char* symbol, void* found)
{
    if (found == nullptr || symbol == nullptr)
        return found;
    if (std::strcmp(symbol, "jack_port_connected") == 0)
    {
        void* name = __real_dlsym(module, "jack_port_name");
        if (name == nullptr)
            return found;
        libraryPortName.store(reinterpret_cast<PortName>(name), std::memory_order_release);
        libraryPortConnected.store(reinterpret_cast<PortConnected>(found), std::memory_order_release);
        return reinterpret_cast<void*>(&portConnected);
    }
    if (std::strcmp(symbol, "jack_client_open") == 0)
    {
        libraryClientOpen.store(reinterpret_cast<ClientOpen>(found), std::memory_order_release);
        return reinterpret_cast<void*>(&clientOpen);
    }
    if (std::strcmp(symbol, "jack_set_error_function") == 0)
    {
        librarySetInfoFunction.store(
            reinterpret_cast<SetMessageFunction>(__real_dlsym(module, "jack_set_info_function")),
            std::memory_order_release);
        librarySetErrorFunction.store(reinterpret_cast<SetMessageFunction>(found), std::memory_order_release);
        return reinterpret_cast<void*>(&setErrorFunction);
    }
    if (std::strcmp(symbol, "jack_on_info_shutdown") == 0)
    {
        libraryOnInfoShutdown.store(reinterpret_cast<OnInfoShutdown>(found), std::memory_order_release);
        return reinterpret_cast<void*>(&onInfoShutdown);
    }
    return found;
}

} // namespace vesk::host

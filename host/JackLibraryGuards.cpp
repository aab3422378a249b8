#include "host/JackLibraryGuards.h"

#include <juce_events/juce_events.h>

#include <jack/jack.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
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
using ClientClose = int (*)(jack_client_t*);
using OnInfoShutdown = void (*)(jack_client_t*, JackInfoShutdownCallback, void*);
using SetMessageFunction = void (*)(void (*)(const char*));
using Activate = int (*)(jack_client_t*);

std::atomic<PortConnected> libraryPortConnected{nullptr};
std::atomic<PortName> libraryPortName{nullptr};
std::atomic<ClientOpen> libraryClientOpen{nullptr};
std::atomic<ClientClose> libraryClientClose{nullptr};
std::atomic<OnInfoShutdown> libraryOnInfoShutdown{nullptr};
std::atomic<Activate> libraryActivate{nullptr};

std::atomic<JackStepHook> stepHook{nullptr};
std::atomic<void*> stepContext{nullptr};

void step(JackStep taken, const char* clientName = "")
{
    if (const auto hook = stepHook.load(std::memory_order_acquire))
        hook(taken, clientName != nullptr ? clientName : "", stepContext.load(std::memory_order_acquire));
}

using Clock = std::chrono::steady_clock;

Clock::rep now()
{
    return Clock::now().time_since_epoch().count();
}

// The threads handing a server's end over now (their kernel thread ids; 0: a free place), when the
// last hand-over began, and when an end was last noted: handed over, or learned from a refused
// activation (steady clock, ns; 0: none).
std::array<std::atomic<pid_t>, 16> handOverThreads{};
std::atomic<Clock::rep> lastEndBegan{0};
std::atomic<Clock::rep> lastEndNoted{0};

// Held across the library's opening of a client, which frees an ended server's clients and cancels
// their threads; a hand-over takes it as it begins. So a hand-over either began before an opening
// looked (which then waits for it), or begins after that opening, its thread cancelled (if at all)
// before it has run anything of the framework's.
std::mutex openingLock;

// Notes this thread as handing an end over, for as long as it does. The library may cancel it in
// the middle (its closing of an ended server's clients cancels their threads wherever they are):
// no code runs then, so a hand-over counts only while its thread lives (see endsUnderWay).
class HandOver
{
public:
    HandOver()
    {
        const std::lock_guard<std::mutex> lock(openingLock);
        lastEndBegan.store(now());
        const pid_t self = ::gettid();
        for (auto& place : handOverThreads)
        {
            pid_t none = 0;
            if (place.compare_exchange_strong(none, self))
            {
                taken = &place;
                return;
            }
        }
    }

    // Called at the hand-over's end, not by a destructor: a cancellation's unwinding runs nothing
    // of it.
    void done()
    {
        if (taken != nullptr)
            taken->store(0);
        lastEndNoted.store(now());
    }

private:
    std::atomic<pid_t>* taken = nullptr;
};

// How many threads hand an end over now: a place whose thread is gone (the library cancelled it
// inside the hand-over) is freed.
int endsUnderWay()
{
    int count = 0;
    for (auto& place : handOverThreads)
    {
        pid_t thread = place.load();
        if (thread == 0)
            continue;
        char path[64];
        std::snprintf(path, sizeof(path), "/proc/self/task/%d", static_cast<int>(thread));
        if (::access(path, F_OK) == 0)
            ++count;
        else
            place.compare_exchange_strong(thread, 0);
    }
    return count;
}

int portConnected(const jack_port_t* port)
{
    const auto name = libraryPortName.load(std::memory_order_acquire);
    const auto connected = libraryPortConnected.load(std::memory_order_acquire);
    if (name == nullptr || connected == nullptr || name(port) == nullptr)
        return 0;
    return connected(port);
}

// What a device registered as its shutdown callback; the library may call a watch for as long as
// the program runs, so these are never freed (a few bytes a device opening).
struct Registration
{
    JackInfoShutdownCallback callback;
    void* argument;
};

// A client the framework opened, watched from its opening on: the library tells its server's end
// to the callback registered then, which hands it to the callback the device registers later, if
// it does. A slot is free while `client` is null.
struct Watch
{
    std::atomic<jack_client_t*> client{nullptr};
    std::atomic<bool> ended{false};     // its server ended (told, or it refused the activation)
    std::atomic<bool> forgotten{false}; // the library has let go of it, or does at the opening under way
    std::atomic<bool> handedOver{false};
    std::atomic<const Registration*> registration{nullptr};
};

// As many as the library holds clients at once, and more: a full table watches no more clients.
constexpr std::size_t watchCount = 256;
std::array<Watch, watchCount> watches;
// Taken by the openings, closings and registrations of clients and by the engine's questions, never
// by the library's threads (the end's hand-over touches only its own watch).
std::mutex watchesLock;

Watch* watchOf(const jack_client_t* client)
{
    if (client == nullptr)
        return nullptr;
    for (auto& watch : watches)
        if (watch.client.load() == client)
            return &watch;
    return nullptr;
}

void release(Watch& watch)
{
    watch.registration.store(nullptr);
    watch.client.store(nullptr);
}

bool pending(const Watch& watch)
{
    return watch.client.load() != nullptr && (watch.ended.load() || watch.forgotten.load()) &&
           !watch.handedOver.load();
}

void clientEnded(jack_status_t code, const char* reason, void* argument)
{
    HandOver handOver;
    auto* watch = static_cast<Watch*>(argument);
    if (watch == nullptr)
    {
        handOver.done();
        return;
    }
    watch->ended.store(true);
    const auto* registration = watch->registration.load();
    // A device that has let go of its callbacks (its close) is not told: the engine hands it the end.
    if (registration != nullptr && registration->callback != nullptr && registration->argument != nullptr &&
        !watch->handedOver.exchange(true))
        registration->callback(code, reason, registration->argument);
    handOver.done();
}

void onInfoShutdown(jack_client_t* client, JackInfoShutdownCallback callback, void* argument)
{
    static std::mutex registrationsLock;
    static auto* registrations = new std::deque<Registration>();
    if (argument != nullptr)
        step(JackStep::shutdownRegistering);
    const auto library = libraryOnInfoShutdown.load(std::memory_order_acquire);
    if (library == nullptr)
        return;
    const Registration* registration = nullptr;
    {
        const std::lock_guard<std::mutex> lock(registrationsLock);
        registrations->push_back({callback, argument});
        registration = &registrations->back();
    }
    {
        const std::lock_guard<std::mutex> lock(watchesLock);
        if (auto* watch = watchOf(client))
        {
            // Its watch was registered as the client opened: it passes the end on.
            watch->registration.store(registration);
            return;
        }
    }
    // A client not watched (the table was full): the library tells the device itself.
    library(client, callback, argument);
}

bool endIsRecent()
{
    const auto time = now();
    const auto began = lastEndBegan.load();
    if (endsUnderWay() > 0 && began != 0 &&
        Clock::duration(time - began) < std::chrono::duration_cast<Clock::duration>(endWaitLimit))
        return true;
    const auto noted = std::max(lastEndNoted.load(), began);
    return noted != 0 &&
           Clock::duration(time - noted) < std::chrono::duration_cast<Clock::duration>(endGrace);
}

bool anyPending()
{
    const std::lock_guard<std::mutex> lock(watchesLock);
    for (const auto& watch : watches)
        if (pending(watch))
            return true;
    return false;
}

// The library's error and info messages, written without the C library's stream lock: the library
// cancels its threads wherever they are, and one cancelled inside a stream's write would leave that
// lock held, so that every later write to the stream waited for good. Only a build for debugging
// shows them, as the framework's own message function did.
void jackMessage(const char* message)
{
    if (message == nullptr)
        return;
    // The library says so as it begins to close and free the clients of an ended server, on the
    // thread opening a client (which holds openingLock): every client it holds goes, also those
    // whose holders were not told of the end yet.
    if (std::strstr(message, "server was closed but clients are still allocated") != nullptr)
    {
        const std::lock_guard<std::mutex> lock(watchesLock);
        for (auto& watch : watches)
            if (watch.client.load() != nullptr)
            {
                watch.ended.store(true);
                watch.forgotten.store(true);
            }
        lastEndNoted.store(now());
    }
#if JUCE_DEBUG
    constexpr char prefix[] = "JACK: ";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, prefix, sizeof(prefix) - 1);
    written = ::write(STDERR_FILENO, message, std::strlen(message));
    written = ::write(STDERR_FILENO, "\n", 1);
#endif
}

std::atomic<SetMessageFunction> librarySetInfoFunction{nullptr};
std::atomic<SetMessageFunction> librarySetErrorFunction{nullptr};

void installMessageFunctions()
{
    if (const auto setError = librarySetErrorFunction.load(std::memory_order_acquire))
        setError(&jackMessage);
    if (const auto setInfo = librarySetInfoFunction.load(std::memory_order_acquire))
        setInfo(&jackMessage);
}

void setErrorFunction(void (*)(const char*))
{
    installMessageFunctions();
}

// Once the library has let go of them (and ended their threads), the watches of the clients whose
// holders were handed their end are free again.
void releaseWatchesLetGo()
{
    const std::lock_guard<std::mutex> lock(watchesLock);
    for (auto& watch : watches)
        if (watch.client.load() != nullptr && watch.forgotten.load() && watch.handedOver.load())
            release(watch);
}

void watchClient(jack_client_t* client)
{
    const auto library = libraryOnInfoShutdown.load(std::memory_order_acquire);
    if (client == nullptr || library == nullptr)
        return;
    Watch* free = nullptr;
    {
        const std::lock_guard<std::mutex> lock(watchesLock);
        for (auto& watch : watches)
        {
            // The library gave a new client the place of one it had let go of.
            if (watch.client.load() == client)
                release(watch);
            if (free == nullptr && watch.client.load() == nullptr)
                free = &watch;
        }
        if (free == nullptr)
            return;
        free->ended.store(false);
        free->forgotten.store(false);
        free->handedOver.store(false);
        free->registration.store(nullptr);
        free->client.store(client);
    }
    library(client, &clientEnded, free);
}

jack_client_t* clientOpen(const char* name, jack_options_t options, jack_status_t* status, ...)
{
    // The library frees an ended server's clients at this opening, cancelling their threads
    // wherever they are. So a scan's opening (any thread but the message thread) waits while a
    // server's end is being handed over, for endGrace after, by when the ended server has closed
    // the connections the old clients' threads wait on and those threads have ended, and while a
    // device has not been handed the end of its client's server (the engine does that on the message
    // thread before it opens a client there). The message thread does not open clients within that
    // grace (the engine has a scan wait it out), and waits only while an end is being handed over,
    // which takes a moment and waits on nothing of that thread's, for endGrace at most.
    const bool messageThread = juce::MessageManager::existsAndIsCurrentThread();
    const auto deadline = Clock::now() + (messageThread ? std::chrono::milliseconds(endGrace) : endWaitLimit);
    const auto mustWait = [messageThread]
    { return messageThread ? endsUnderWay() > 0 : endIsRecent() || anyPending(); };
    // Once, at the first opening: the library's messages come here from then on.
    static const bool messagesInstalled = (installMessageFunctions(), true);
    (void)messagesInstalled;
    jack_client_t* client = nullptr;
    for (;;)
    {
        {
            const std::lock_guard<std::mutex> lock(openingLock);
            if (!mustWait() || Clock::now() >= deadline)
            {
                step(JackStep::clientOpening, name);
                const auto library = libraryClientOpen.load(std::memory_order_acquire);
                client = library != nullptr ? library(name, options, status) : nullptr;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(messageThread ? 1 : 10));
    }
    releaseWatchesLetGo();
    // A server that ends from here on, before the watch is registered, is learned from the
    // activation, which the library then refuses.
    step(JackStep::clientOpened, name);
    watchClient(client);
    return client;
}

int clientClose(jack_client_t* client)
{
    const auto library = libraryClientClose.load(std::memory_order_acquire);
    const int result = library != nullptr ? library(client) : -1;
    // The close has ended the client's threads: nothing calls its watch any more.
    const std::lock_guard<std::mutex> lock(watchesLock);
    if (auto* watch = watchOf(client))
        release(*watch);
    return result;
}

int activate(jack_client_t* client)
{
    const auto library = libraryActivate.load(std::memory_order_acquire);
    const int result = library != nullptr ? library(client) : -1;
    if (result != 0)
    {
        // The framework's device goes on as if it played: the server has ended (or refuses the
        // client), and the engine is told through the watch.
        const std::lock_guard<std::mutex> lock(watchesLock);
        if (auto* watch = watchOf(client))
        {
            watch->ended.store(true);
            lastEndNoted.store(now());
        }
    }
    step(JackStep::activated);
    return result;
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
        // The watch of every client opened is registered as it opens, and the library's messages
        // (among them the one that tells that it frees an ended server's clients) come here from
        // the first opening on.
        if (libraryOnInfoShutdown.load() == nullptr)
            libraryOnInfoShutdown.store(
                reinterpret_cast<OnInfoShutdown>(__real_dlsym(module, "jack_on_info_shutdown")),
                std::memory_order_release);
        if (librarySetErrorFunction.load() == nullptr)
        {
            librarySetInfoFunction.store(
                reinterpret_cast<SetMessageFunction>(__real_dlsym(module, "jack_set_info_function")),
                std::memory_order_release);
            librarySetErrorFunction.store(
                reinterpret_cast<SetMessageFunction>(__real_dlsym(module, "jack_set_error_function")),
                std::memory_order_release);
        }
        libraryClientOpen.store(reinterpret_cast<ClientOpen>(found), std::memory_order_release);
        return reinterpret_cast<void*>(&clientOpen);
    }
    if (std::strcmp(symbol, "jack_client_close") == 0)
    {
        libraryClientClose.store(reinterpret_cast<ClientClose>(found), std::memory_order_release);
        return reinterpret_cast<void*>(&clientClose);
    }
    if (std::strcmp(symbol, "jack_set_error_function") == 0)
    {
        librarySetInfoFunction.store(
            reinterpret_cast<SetMessageFunction>(__real_dlsym(module, "jack_set_info_function")),
            std::memory_order_release);
        librarySetErrorFunction.store(reinterpret_cast<SetMessageFunction>(found), std::memory_order_release);
        return reinterpret_cast<void*>(&setErrorFunction);
    }
    if (std::strcmp(symbol, "jack_activate") == 0)
    {
        libraryActivate.store(reinterpret_cast<Activate>(found), std::memory_order_release);
        return reinterpret_cast<void*>(&activate);
    }
    if (std::strcmp(symbol, "jack_on_info_shutdown") == 0)
    {
        libraryOnInfoShutdown.store(reinterpret_cast<OnInfoShutdown>(found), std::memory_order_release);
        return reinterpret_cast<void*>(&onInfoShutdown);
    }
    return found;
}

bool takeJackClientEnd(const void* client)
{
    const std::lock_guard<std::mutex> lock(watchesLock);
    auto* watch = watchOf(static_cast<const jack_client_t*>(client));
    if (watch == nullptr || !pending(*watch) || watch->handedOver.exchange(true))
        return false;
    if (watch->forgotten.load())
        release(*watch);
    return true;
}

bool jackEndIsRecent()
{
    return endIsRecent();
}

int jackEndsUnderWay()
{
    return endsUnderWay();
}

void setJackStepHook(JackStepHook hook, void* context)
{
    stepContext.store(context, std::memory_order_release);
    stepHook.store(hook, std::memory_order_release);
}

} // namespace vesk::host

#include "host/JackLibraryGuards.h"

#include "host/CancellationHold.h"

#include <juce_events/juce_events.h>

#include <jack/jack.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
using OnShutdown = void (*)(jack_client_t*, JackShutdownCallback, void*);
using SetMessageFunction = void (*)(void (*)(const char*));
using Activate = int (*)(jack_client_t*);
using SetProcess = int (*)(jack_client_t*, JackProcessCallback, void*);
using SetPortConnect = int (*)(jack_client_t*, JackPortConnectCallback, void*);
using SetXRun = int (*)(jack_client_t*, JackXRunCallback, void*);

std::atomic<PortConnected> libraryPortConnected{nullptr};
std::atomic<PortName> libraryPortName{nullptr};
std::atomic<ClientOpen> libraryClientOpen{nullptr};
std::atomic<ClientClose> libraryClientClose{nullptr};
std::atomic<OnInfoShutdown> libraryOnInfoShutdown{nullptr};
std::atomic<OnShutdown> libraryOnShutdown{nullptr};
std::atomic<Activate> libraryActivate{nullptr};
std::atomic<SetProcess> librarySetProcess{nullptr};
std::atomic<SetPortConnect> librarySetPortConnect{nullptr};
std::atomic<SetXRun> librarySetXRun{nullptr};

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

// How many ends are being handed over now, when the last hand-over began, and when an end was last
// noted: handed over, or learned from a refused activation or from the library's freeing of an
// ended server's clients (steady clock, ns; 0: none). A hand-over runs with cancellation held off
// (see enter), so it is never cut in its middle and always counted down.
std::atomic<int> handOversUnderWay{0};
std::atomic<Clock::rep> lastEndBegan{0};
std::atomic<Clock::rep> lastEndNoted{0};
// How many devices are being closed, and opened, off the message thread now.
std::atomic<int> deviceClosesUnderWay{0};
std::atomic<int> deviceOpensUnderWay{0};

// A callback a device registered with the library, and its argument: never freed (a few bytes a
// registration), as a thread of the library may still read one the device has replaced since.
struct Registration
{
    void (*function)();
    void* argument;
};

const Registration* remember(void (*function)(), void* argument)
{
    static std::mutex registrationsLock;
    static auto* registrations = new std::deque<Registration>();
    const std::lock_guard<std::mutex> lock(registrationsLock);
    registrations->push_back({function, argument});
    return &registrations->back();
}

// The kinds of callback the framework's device registers for its client.
enum Callback
{
    infoShutdownCallback,
    shutdownCallback,
    processCallback,
    portConnectCallback,
    xrunCallback,
    callbackKinds,
};

// A client the framework opened, watched from its opening on: the library calls the device's
// callbacks through it, and tells it of its server's end, which it hands to the shutdown callback
// the device registers, if it does. A slot is free while `client` is null.
struct Watch
{
    std::atomic<jack_client_t*> client{nullptr};
    char name[64]{};
    std::atomic<bool> ended{false};     // its server ended (told, or it refused the activation)
    std::atomic<bool> forgotten{false}; // the library has let go of it, or does at the opening under way
    std::atomic<bool> handedOver{false};
    std::array<std::atomic<const Registration*>, callbackKinds> registrations{};
    // The news of port connections a device registered as it opened off the message thread: it
    // reaches the device only once the engine holds it (see letJackPortNewsInto).
    std::atomic<const Registration*> heldPortNews{nullptr};
    // Set: no call of the library's reaches the device's callbacks any more.
    std::atomic<bool> revoked{false};
    // How many of the library's threads are inside a call through this watch now.
    std::atomic<int> inFlight{0};
    std::atomic<Clock::rep> openedAt{0};
    // The client's notification thread, and the socket it reads its notifications from (0 and -1:
    // not known).
    std::atomic<pid_t> notifier{0};
    std::atomic<int> notifierSocket{-1};
};

// As many as the library holds clients at once, and more: a full table watches no more clients.
constexpr std::size_t watchCount = 256;
std::array<Watch, watchCount> watches;
// Taken by the openings, closings and registrations of clients and by the engine's questions, never
// by the library's threads.
std::mutex watchesLock;

bool pending(const Watch& watch)
{
    return watch.client.load() != nullptr && (watch.ended.load() || watch.forgotten.load()) &&
           !watch.handedOver.load();
}

// The watch of a client the library holds now. The library may give a new client the place of one
// it has freed while the old one's holder was not told yet: that watch stays until the holder is
// (see takeJackClientEnd), and the new client's is the one not forgotten.
Watch* liveWatchOf(const jack_client_t* client)
{
    if (client == nullptr)
        return nullptr;
    for (auto& watch : watches)
        if (watch.client.load() == client && !watch.forgotten.load())
            return &watch;
    return nullptr;
}

void release(Watch& watch)
{
    for (auto& registration : watch.registrations)
        registration.store(nullptr);
    watch.heldPortNews.store(nullptr);
    watch.client.store(nullptr);
}

// The functions the library's threads call may be cut on any instruction before they hold the
// cancellation off (see CancellationHold.h). The address sanitizer cannot follow such an unwinding:
// it would leave the frame's guard zones marked on the thread's stack, and report the thread's own
// end writing there. Their frames keep nothing on the stack that needs guarding.
#if defined(__SANITIZE_ADDRESS__)
#define VESK_CUT_ANYWHERE __attribute__((no_sanitize_address))
#else
#define VESK_CUT_ANYWHERE
#endif

// A call of one of the library's threads through a watch: cancellation is held off while it runs,
// so that the library's closing of the client waits for it to return instead of cutting it, and
// the call is counted while it runs. Null where the call reaches nothing (revoked).
const Registration* enter(Watch& watch, Callback kind, CancellationHold& held)
{
    holdCancellation(held);
    watch.inFlight.fetch_add(1);
    if (watch.revoked.load())
        return nullptr;
    return watch.registrations[static_cast<std::size_t>(kind)].load();
}

void leave(Watch& watch, const CancellationHold& held)
{
    watch.inFlight.fetch_sub(1);
    releaseCancellation(held);
}

VESK_CUT_ANYWHERE int processThrough(jack_nframes_t frames, void* argument)
{
    auto& watch = *static_cast<Watch*>(argument);
    CancellationHold held;
    int result = 0;
    if (const auto* registration = enter(watch, processCallback, held);
        registration != nullptr && registration->function != nullptr)
        result =
            reinterpret_cast<JackProcessCallback>(registration->function)(frames, registration->argument);
    leave(watch, held);
    return result;
}

VESK_CUT_ANYWHERE void portConnectThrough(jack_port_id_t a, jack_port_id_t b, int connect, void* argument)
{
    auto& watch = *static_cast<Watch*>(argument);
    CancellationHold held;
    if (const auto* registration = enter(watch, portConnectCallback, held);
        registration != nullptr && registration->function != nullptr)
        reinterpret_cast<JackPortConnectCallback>(registration->function)(a, b, connect,
                                                                          registration->argument);
    leave(watch, held);
}

VESK_CUT_ANYWHERE int xrunThrough(void* argument)
{
    auto& watch = *static_cast<Watch*>(argument);
    CancellationHold held;
    int result = 0;
    if (const auto* registration = enter(watch, xrunCallback, held);
        registration != nullptr && registration->function != nullptr)
        result = reinterpret_cast<JackXRunCallback>(registration->function)(registration->argument);
    leave(watch, held);
    return result;
}

// The library tells the watch of its server's end, on one of the client's own threads, and
// perhaps twice (its notification thread and its process thread each hear of it: the first through
// the shutdown callback with a reason, the second through the plain one). The first hands it to the
// device's shutdown callback: the device lets go of its client and closes itself. From then on the
// device calls the library no more, and nothing of the library's reaches the device.
VESK_CUT_ANYWHERE void endThrough(Watch& watch, jack_status_t code, const char* reason)
{
    CancellationHold held;
    const auto* told = enter(watch, infoShutdownCallback, held);
    const auto* plain = watch.revoked.load() ? nullptr : watch.registrations[shutdownCallback].load();
    handOversUnderWay.fetch_add(1);
    lastEndBegan.store(now());
    watch.ended.store(true);
    step(JackStep::endHandingOver);
    // A device that has let go of its callbacks (its close) or whose calls are revoked is not told:
    // the engine hands it the end.
    const bool withReason = told != nullptr && told->function != nullptr && told->argument != nullptr;
    const bool plainly =
        !withReason && plain != nullptr && plain->function != nullptr && plain->argument != nullptr;
    if ((withReason || plainly) && !watch.handedOver.exchange(true))
    {
        if (withReason)
            reinterpret_cast<JackInfoShutdownCallback>(told->function)(code, reason, told->argument);
        else
            reinterpret_cast<JackShutdownCallback>(plain->function)(plain->argument);
        watch.revoked.store(true);
    }
    lastEndNoted.store(now());
    handOversUnderWay.fetch_sub(1);
    leave(watch, held);
}

void infoShutdownThrough(jack_status_t code, const char* reason, void* argument)
{
    endThrough(*static_cast<Watch*>(argument), code, reason);
}

void shutdownThrough(void* argument)
{
    endThrough(*static_cast<Watch*>(argument), static_cast<jack_status_t>(JackFailure | JackServerError),
               "the server ended");
}

// Set on a thread that opens a device off the message thread (see jackDeviceOpensOnThisThread).
thread_local bool deviceOpensHere = false;

// Registers a device's callback of this kind through the client's watch; a client not watched (the
// table was full) gets the device's own.
template <typename Function, typename Setter>
int registerThrough(const std::atomic<Setter>& setter, Callback kind, Function through, jack_client_t* client,
                    Function function, void* argument)
{
    const auto library = setter.load(std::memory_order_acquire);
    if (library == nullptr)
        return -1;
    Watch* watch = nullptr;
    {
        const std::lock_guard<std::mutex> lock(watchesLock);
        watch = liveWatchOf(client);
    }
    if (watch == nullptr)
        return library(client, function, argument);
    const int result = library(client, through, watch);
    if (result == 0)
    {
        const auto* registration = remember(reinterpret_cast<void (*)()>(function), argument);
        const bool held = kind == portConnectCallback && deviceOpensHere && argument != nullptr;
        watch->registrations[static_cast<std::size_t>(kind)].store(held ? nullptr : registration);
        if (kind == portConnectCallback)
            watch->heldPortNews.store(held ? registration : nullptr);
        // A device opening again registers its callbacks anew: they reach it again.
        if (argument != nullptr)
            watch->revoked.store(false);
    }
    return result;
}

int setProcess(jack_client_t* client, JackProcessCallback function, void* argument)
{
    return registerThrough(librarySetProcess, processCallback, &processThrough, client, function, argument);
}

int setPortConnect(jack_client_t* client, JackPortConnectCallback function, void* argument)
{
    return registerThrough(librarySetPortConnect, portConnectCallback, &portConnectThrough, client, function,
                           argument);
}

int setXRun(jack_client_t* client, JackXRunCallback function, void* argument)
{
    return registerThrough(librarySetXRun, xrunCallback, &xrunThrough, client, function, argument);
}

int portConnected(const jack_port_t* port)
{
    const auto name = libraryPortName.load(std::memory_order_acquire);
    const auto connected = libraryPortConnected.load(std::memory_order_acquire);
    if (name == nullptr || connected == nullptr || name(port) == nullptr)
        return 0;
    return connected(port);
}

// The shutdown callbacks the device registers are kept in its client's watch, which the library
// was given at the opening: it passes the end on.
void registerShutdown(jack_client_t* client, Callback kind, void (*callback)(), void* argument)
{
    const std::lock_guard<std::mutex> lock(watchesLock);
    if (auto* watch = liveWatchOf(client))
    {
        watch->registrations[static_cast<std::size_t>(kind)].store(remember(callback, argument));
        if (argument != nullptr)
            watch->revoked.store(false);
    }
}

void onInfoShutdown(jack_client_t* client, JackInfoShutdownCallback callback, void* argument)
{
    if (argument != nullptr)
        step(JackStep::shutdownRegistering);
    const auto library = libraryOnInfoShutdown.load(std::memory_order_acquire);
    if (library == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> lock(watchesLock);
        if (liveWatchOf(client) == nullptr)
        {
            // A client not watched (the table was full): the library tells the device itself.
            library(client, callback, argument);
            return;
        }
    }
    registerShutdown(client, infoShutdownCallback, reinterpret_cast<void (*)()>(callback), argument);
}

void onShutdown(jack_client_t* client, JackShutdownCallback callback, void* argument)
{
    const auto library = libraryOnShutdown.load(std::memory_order_acquire);
    if (library == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> lock(watchesLock);
        if (liveWatchOf(client) == nullptr)
        {
            library(client, callback, argument);
            return;
        }
    }
    registerShutdown(client, shutdownCallback, reinterpret_cast<void (*)()>(callback), argument);
}

bool endIsRecent()
{
    const auto time = now();
    const auto began = lastEndBegan.load();
    if (handOversUnderWay.load() > 0 && began != 0 &&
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

void forgetOwnNotifiers();

// The library's error and info messages, written without the C library's stream lock: the library
// cancels its threads, and one cancelled inside a stream's write would leave that lock held, so
// that every later write to the stream waited for good. Only a build for debugging shows them, as
// the framework's own message function did. Runs with cancellation held off (jackMessage).
[[gnu::noinline]] void takeJackMessage(const char* message)
{
    // Where its server is verbose, the library says so on a client's notification thread as a
    // notification arrives, inside its lock for the news of another client added or removed, and
    // as a client hears of its server's end: a test's moments to end the server.
    if (stepHook.load(std::memory_order_acquire) != nullptr)
    {
        const bool arriving = std::strstr(message, "JackClient::ClientNotify ref = ") != nullptr;
        const bool taking = std::strstr(message, "JackClient::AddClient") != nullptr ||
                            std::strstr(message, "JackClient::RemoveClient") != nullptr;
        if (std::strstr(message, "JackLibClient::ShutDown") != nullptr)
            step(JackStep::endHeard);
        else if (arriving || taking)
        {
            char name[sizeof(Watch::name)]{};
            {
                const std::lock_guard<std::mutex> lock(watchesLock);
                const auto self = static_cast<pid_t>(::gettid());
                for (const auto& watch : watches)
                    if (watch.client.load() != nullptr && watch.notifier.load() == self)
                        std::memcpy(name, watch.name, sizeof(name));
            }
            step(arriving ? JackStep::newsArriving : JackStep::newsTaking, name);
        }
    }
    // The library says so as it begins to close and free the clients of an ended server, on the
    // thread opening a client: every client it holds goes, also those whose holders were not told
    // of the end yet.
    if (std::strstr(message, "server was closed but clients are still allocated") != nullptr)
    {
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
        forgetOwnNotifiers();
        step(JackStep::clientsFreeing);
    }
#if JUCE_DEBUG
    constexpr char prefix[] = "JACK: ";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, prefix, sizeof(prefix) - 1);
    written = ::write(STDERR_FILENO, message, std::strlen(message));
    written = ::write(STDERR_FILENO, "\n", 1);
#endif
}

// The library's threads run with asynchronous cancellation, so a closing client's thread may be
// cancelled on any instruction of this function before cancellation is held off. Unwinding a frame
// that has something to clean up (the locks taken above) from an instruction that is not a call
// ends the program in std::terminate: so this frame holds nothing to clean up, and the message is
// taken in another, once cancellation is held off.
VESK_CUT_ANYWHERE void jackMessage(const char* message)
{
    if (message == nullptr)
        return;
    CancellationHold held;
    holdCancellation(held);
    takeJackMessage(message);
    releaseCancellation(held);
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

// The program's threads now, by id, sorted.
std::vector<pid_t> threadIds()
{
    std::vector<pid_t> ids;
    if (DIR* tasks = ::opendir("/proc/self/task"))
    {
        while (const dirent* entry = ::readdir(tasks))
            if (const long id = std::strtol(entry->d_name, nullptr, 10); id > 0)
                ids.push_back(static_cast<pid_t>(id));
        ::closedir(tasks);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool threadExists(pid_t thread)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%d", static_cast<int>(thread));
    return ::access(path, F_OK) == 0;
}

// The socket this thread of the program waits to read from now; -1 where it is not waiting in a
// read of a socket (it runs, waits for something else, or has ended).
int socketReadBy(pid_t thread)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/syscall", static_cast<int>(thread));
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    char text[256]{};
    const auto length = ::read(file, text, sizeof(text) - 1);
    ::close(file);
    long number = -1;
    unsigned long argument = 0;
    // "<system call> <first argument> ...", or "running".
    if (length <= 0 || std::sscanf(text, "%ld %lx", &number, &argument) != 2 || number != SYS_read ||
        argument > 1u << 20)
        return -1;
    struct stat status
    {
    };
    const int socket = static_cast<int>(argument);
    return ::fstat(socket, &status) == 0 && S_ISSOCK(status.st_mode) ? socket : -1;
}

struct Notifier
{
    pid_t thread = 0;
    int socket = -1;
    // The client has heard of its server's end.
    bool serverEnded = false;
};

// The notification thread the library started for a client it has just opened, among the threads
// that were not there before the opening: the one waiting to read a socket (it does as soon as the
// opening has handed it what the server told). None where it is not the only one.
Notifier notifierAmong(const std::vector<pid_t>& before)
{
    const auto after = threadIds();
    std::vector<pid_t> started;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(started));
    if (started.empty())
        return {};
    const auto deadline = Clock::now() + std::chrono::milliseconds(50);
    for (;;)
    {
        Notifier found;
        int reading = 0;
        for (const auto thread : started)
            if (const int socket = socketReadBy(thread); socket >= 0)
            {
                found = {thread, socket};
                ++reading;
            }
        if (reading == 1)
            return found;
        if (reading > 1 || Clock::now() >= deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Whether a client's notification thread is between notifications: waiting to read the next with
// none arrived, or gone. A thread under that id reading another socket is another thread. A server
// asked to end tells a client of the removal of its own clients right after it told it of its end,
// maybe a moment later, and closes the socket last: the thread of a client that has heard of its
// server's end is between notifications only once it is gone (it ends as the socket closes).
bool notifierQuiet(const Notifier& notifier)
{
    if (notifier.thread <= 0)
        return true;
    const int reading = socketReadBy(notifier.thread);
    if (reading < 0)
        return !threadExists(notifier.thread);
    if (reading != notifier.socket)
        return true;
    if (notifier.serverEnded)
        return false;
    int arrived = 0;
    return ::ioctl(notifier.socket, FIONREAD, &arrived) != 0 || arrived == 0;
}

// The library's closing of a client cancels the client's notification thread wherever it is, and
// that thread takes in the news of every other client of the server opening or closing (the
// program's scans open and close one each time) under a lock of the library's own: cut there, it
// leaves the lock held, and the close and every later opening and closing of a client in the
// program wait on it for good (a frozen window). So a close waits, a little, until the thread is
// between notifications; the openings and closings of the program's clients, which send those
// news, wait for it meanwhile (see openingLock).
void awaitNotifierQuiet(const Notifier& notifier, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!notifierQuiet(notifier) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void awaitNotifierQuiet(const Notifier& notifier)
{
    awaitNotifierQuiet(notifier, juce::MessageManager::existsAndIsCurrentThread()
                                     ? endHeardLimitOnTheMessageThread
                                     : endHeardLimit);
}

// The clients the program opened itself, outside the framework (see openJackClientHere), with
// their notification threads.
std::mutex ownClientsLock;

std::vector<std::pair<jack_client_t*, Notifier>>& ownClients()
{
    static auto* clients = new std::vector<std::pair<jack_client_t*, Notifier>>();
    return *clients;
}

Notifier notifierOf(const Watch& watch)
{
    return {watch.notifier.load(), watch.notifierSocket.load(), watch.ended.load()};
}

// The library has freed every client it held, and ended their threads: another thread may take
// the id of one of them.
void forgetOwnNotifiers()
{
    const std::lock_guard<std::mutex> lock(ownClientsLock);
    for (auto& own : ownClients())
        own.second = Notifier{};
}

// The library may free every client it holds at the opening that follows (it does once its server
// has ended for one of them, which it may learn on any of their threads a moment before), and
// cancels each one's notification thread wherever it is. A thread cut while it takes in the news of
// a client added or removed leaves the library's lock for that news held, and that opening and
// every later opening and closing of a client in the program wait on it for good. Such news comes
// from the openings and closings through here, which wait meanwhile, and from a server that ends
// when asked: right after it tells a client of its end, it tells it of its own clients' removal.
// So the opening waits until every client's notification thread is between notifications, or
// gone. A piece of news takes the thread a moment; one busy for longer is inside a call of the
// program's (a hand-over of an end): the wait is bounded, as long as a scan's wait for an end, and
// on the message thread as long as the window may be still.
bool notifiersQuiet()
{
    std::vector<Notifier> notifiers;
    {
        const std::lock_guard<std::mutex> lock(watchesLock);
        for (const auto& watch : watches)
            if (watch.client.load() != nullptr && !watch.forgotten.load())
                notifiers.push_back(notifierOf(watch));
    }
    {
        const std::lock_guard<std::mutex> lock(ownClientsLock);
        for (const auto& own : ownClients())
            notifiers.push_back(own.second);
    }
    return std::all_of(notifiers.begin(), notifiers.end(), notifierQuiet);
}

void awaitNotifiersQuiet()
{
    const auto limit =
        juce::MessageManager::existsAndIsCurrentThread() ? endHeardLimitOnTheMessageThread : endWaitLimit;
    const auto deadline = Clock::now() + limit;
    // A client may hear of its server's end meanwhile: each look takes what the clients know now.
    while (!notifiersQuiet() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void watchClient(jack_client_t* client, const char* name, const Notifier& notifier)
{
    const auto library = libraryOnInfoShutdown.load(std::memory_order_acquire);
    const auto plainly = libraryOnShutdown.load(std::memory_order_acquire);
    if (client == nullptr || library == nullptr || plainly == nullptr)
        return;
    Watch* free = nullptr;
    {
        const std::lock_guard<std::mutex> lock(watchesLock);
        for (auto& watch : watches)
        {
            // The library gave the new client the place of one it has let go of. A holder that was
            // not told of that one's end yet keeps its watch until the engine tells it.
            if (watch.client.load() == client)
            {
                if (pending(watch))
                    watch.forgotten.store(true);
                else
                    release(watch);
            }
            if (free == nullptr && watch.client.load() == nullptr)
                free = &watch;
        }
        if (free == nullptr)
            return;
        free->ended.store(false);
        free->forgotten.store(false);
        free->handedOver.store(false);
        free->revoked.store(false);
        free->openedAt.store(now());
        free->notifier.store(notifier.thread);
        free->notifierSocket.store(notifier.socket);
        for (auto& registration : free->registrations)
            registration.store(nullptr);
        free->heldPortNews.store(nullptr);
        std::snprintf(free->name, sizeof(free->name), "%s", name != nullptr ? name : "");
        free->client.store(client);
    }
    library(client, &infoShutdownThrough, free);
    plainly(client, &shutdownThrough, free);
}

// Taken by every opening and closing of a client through here: the library frees an ended server's
// clients at an opening, and every opening and closing sends the other clients news of it, which a
// close must not cut (see awaitNotifierQuiet).
std::mutex openingLock;

// A client whose holder was handed its server's end and let go of it is closed by nobody but the
// library, which frees it at the next opening only where it has noticed the end itself. It has not
// where an opening reached the ending server after a client of that server heard of its end (a
// scan's, as the server goes): the library then keeps the old server's clients, and with them its
// picture of the old server's ports, for the program's life, and every client opened later, on the
// server started again, reads the old ports: a device opened there cannot connect its input, and
// reads its connections wrong. So they are closed here, before the library opens another client,
// once no call of the library's is inside them. The library's own freeing closes them the same way.
void closeClientsLetGo()
{
    const auto close = libraryClientClose.load(std::memory_order_acquire);
    if (close == nullptr)
        return;
    std::vector<std::pair<Watch*, jack_client_t*>> letGo;
    std::vector<Notifier> notifiers;
    {
        const std::lock_guard<std::mutex> lock(watchesLock);
        for (auto& watch : watches)
            if (watch.client.load() != nullptr && watch.handedOver.load() && !watch.forgotten.load() &&
                watch.inFlight.load() == 0)
            {
                watch.forgotten.store(true);
                letGo.emplace_back(&watch, watch.client.load());
                notifiers.push_back(notifierOf(watch));
            }
    }
    for (std::size_t i = 0; i < letGo.size(); ++i)
    {
        awaitNotifierQuiet(notifiers[i]);
        close(letGo[i].second);
    }
    const std::lock_guard<std::mutex> lock(watchesLock);
    for (const auto& [watch, client] : letGo)
        if (watch->client.load() == client)
            release(*watch);
}

jack_client_t* clientOpen(const char* name, jack_options_t options, jack_status_t* status, ...)
{
    // The library frees an ended server's clients at this opening, cancelling their threads
    // wherever they are (which the calls through the watches hold off until they return). So a
    // scan's opening (any thread but the message thread) waits while a server's end is being
    // handed over, for endGrace after, by when every client of the ended server has heard of its
    // end, and while a device has not been handed the end of its client's server (the engine does
    // that on the message thread, and before it opens a client there). It also waits while a
    // device's close is under way: the server answers an opening only once it has answered that.
    // And while a device opens elsewhere (but on the thread opening it): its client, open and not
    // watched yet or not yet told of an end, would be freed under that thread's feet.
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        const auto deadline = Clock::now() + endWaitLimit;
        const int ownOpening = deviceOpensHere ? 1 : 0;
        while ((endIsRecent() || anyPending() || deviceClosesUnderWay.load() > 0 ||
                deviceOpensUnderWay.load() > ownOpening) &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Once, at the first opening: the library's messages come here from then on.
    static const bool messagesInstalled = (installMessageFunctions(), true);
    (void)messagesInstalled;
    const std::lock_guard<std::mutex> opening(openingLock);
    closeClientsLetGo();
    step(JackStep::clientOpening, name);
    awaitNotifiersQuiet();
    const auto library = libraryClientOpen.load(std::memory_order_acquire);
    const auto before = threadIds();
    jack_client_t* client = library != nullptr ? library(name, options, status) : nullptr;
    const auto notifier = client != nullptr ? notifierAmong(before) : Notifier{};
    releaseWatchesLetGo();
    // A server that ends from here on, before the watch is registered, is learned from the
    // activation, which the library then refuses.
    step(JackStep::clientOpened, name);
    watchClient(client, name, notifier);
    return client;
}

// Whether this client's server has ended for another client of the program's since it opened, while
// this one has not heard of it yet. Only while its watch is known.
bool endNotHeardYet(const jack_client_t* client)
{
    const std::lock_guard<std::mutex> lock(watchesLock);
    const auto* watch = liveWatchOf(client);
    if (watch == nullptr || watch->ended.load())
        return false;
    const auto opened = watch->openedAt.load();
    return handOversUnderWay.load() > 0 || lastEndBegan.load() >= opened || lastEndNoted.load() >= opened;
}

// The library's closing of a client cancels the client's notification thread wherever it is. An
// ending server sends its clients a last flurry of notifications, which that thread takes in under
// a lock of the library's own: cut there, it leaves the lock held, and this close and every later
// opening of a client in the program wait on it for good. So where the server has ended for
// another client of the program's, the close waits until this one has heard of the end too: its
// notification thread takes in nothing more then. The message thread waits no longer than the
// window may be still.
void awaitEndHeard(const jack_client_t* client)
{
    const auto limit =
        juce::MessageManager::existsAndIsCurrentThread() ? endHeardLimitOnTheMessageThread : endHeardLimit;
    const auto deadline = Clock::now() + limit;
    while (endNotHeardYet(client) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int clientClose(jack_client_t* client)
{
    char name[sizeof(Watch::name)]{};
    Notifier notifier;
    {
        const std::lock_guard<std::mutex> lock(watchesLock);
        if (const auto* watch = liveWatchOf(client))
        {
            std::memcpy(name, watch->name, sizeof(name));
            notifier = notifierOf(*watch);
        }
    }
    step(JackStep::clientClosing, name);
    awaitEndHeard(client);
    {
        const std::lock_guard<std::mutex> lock(watchesLock);
        if (const auto* watch = liveWatchOf(client))
            notifier.serverEnded = watch->ended.load();
    }
    const std::lock_guard<std::mutex> closing(openingLock);
    awaitNotifierQuiet(notifier);
    const auto library = libraryClientClose.load(std::memory_order_acquire);
    const int result = library != nullptr ? library(client) : -1;
    // The close has ended the client's threads: nothing calls its watch any more.
    const std::lock_guard<std::mutex> lock(watchesLock);
    if (auto* watch = liveWatchOf(client))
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
        if (auto* watch = liveWatchOf(client))
        {
            watch->ended.store(true);
            lastEndNoted.store(now());
        }
    }
    step(JackStep::activated);
    return result;
}

template <typename Function>
void* guarded(std::atomic<Function>& library, void* found, Function guard)
{
    library.store(reinterpret_cast<Function>(found), std::memory_order_release);
    return reinterpret_cast<void*>(guard);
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
        return guarded(libraryPortConnected, found, &portConnected);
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
        if (libraryOnShutdown.load() == nullptr)
            libraryOnShutdown.store(reinterpret_cast<OnShutdown>(__real_dlsym(module, "jack_on_shutdown")),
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
        return guarded(libraryClientOpen, found, &clientOpen);
    }
    if (std::strcmp(symbol, "jack_client_close") == 0)
        return guarded(libraryClientClose, found, &clientClose);
    if (std::strcmp(symbol, "jack_set_error_function") == 0)
    {
        librarySetInfoFunction.store(
            reinterpret_cast<SetMessageFunction>(__real_dlsym(module, "jack_set_info_function")),
            std::memory_order_release);
        librarySetErrorFunction.store(reinterpret_cast<SetMessageFunction>(found), std::memory_order_release);
        return reinterpret_cast<void*>(&setErrorFunction);
    }
    if (std::strcmp(symbol, "jack_activate") == 0)
        return guarded(libraryActivate, found, &activate);
    if (std::strcmp(symbol, "jack_on_info_shutdown") == 0)
        return guarded(libraryOnInfoShutdown, found, &onInfoShutdown);
    if (std::strcmp(symbol, "jack_on_shutdown") == 0)
        return guarded(libraryOnShutdown, found, &onShutdown);
    if (std::strcmp(symbol, "jack_set_process_callback") == 0)
        return guarded(librarySetProcess, found, &setProcess);
    if (std::strcmp(symbol, "jack_set_port_connect_callback") == 0)
        return guarded(librarySetPortConnect, found, &setPortConnect);
    if (std::strcmp(symbol, "jack_set_xrun_callback") == 0)
        return guarded(librarySetXRun, found, &setXRun);
    return found;
}

namespace
{

// The library's opening and closing of a client, looked up as the framework looks them up, should
// it not have done so yet.
void lookUpClientCalls()
{
    if (libraryClientOpen.load() != nullptr && libraryClientClose.load() != nullptr)
        return;
    void* module = ::dlopen("libjack.so.0", RTLD_LAZY);
    if (module == nullptr)
        return;
    for (const char* symbol : {"jack_client_open", "jack_client_close"})
        (void)guardJackLookup(module, symbol, __real_dlsym(module, symbol));
}

} // namespace

jack_client_t* openJackClientHere(const char* name, const char* serverName)
{
    lookUpClientCalls();
    const auto library = libraryClientOpen.load(std::memory_order_acquire);
    if (library == nullptr || name == nullptr)
        return nullptr;
    const std::lock_guard<std::mutex> opening(openingLock);
    closeClientsLetGo();
    awaitNotifiersQuiet();
    const auto before = threadIds();
    jack_client_t* client =
        serverName != nullptr ? library(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                        nullptr, serverName)
                              : library(name, JackNoStartServer, nullptr);
    if (client != nullptr)
    {
        const auto notifier = notifierAmong(before);
        const std::lock_guard<std::mutex> lock(ownClientsLock);
        ownClients().push_back({client, notifier});
    }
    return client;
}

int closeJackClientHere(jack_client_t* client)
{
    const auto library = libraryClientClose.load(std::memory_order_acquire);
    if (library == nullptr || client == nullptr)
        return -1;
    Notifier notifier;
    {
        const std::lock_guard<std::mutex> lock(ownClientsLock);
        auto& clients = ownClients();
        if (const auto found = std::find_if(clients.begin(), clients.end(),
                                            [client](const auto& own) { return own.first == client; });
            found != clients.end())
        {
            notifier = found->second;
            clients.erase(found);
        }
    }
    const std::lock_guard<std::mutex> closing(openingLock);
    awaitNotifierQuiet(notifier, endHeardLimit);
    return library(client);
}

bool takeJackClientEnd(const void* client)
{
    const std::lock_guard<std::mutex> lock(watchesLock);
    // The holder of a client the library has let go of (and perhaps given the place of to another)
    // is the one not told yet.
    Watch* watch = nullptr;
    for (auto& candidate : watches)
        if (candidate.client.load() == client && pending(candidate))
        {
            watch = &candidate;
            break;
        }
    if (watch == nullptr || watch->handedOver.exchange(true))
        return false;
    watch->revoked.store(true);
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
    return handOversUnderWay.load();
}

void jackDeviceCloseBegins()
{
    deviceClosesUnderWay.fetch_add(1);
}

void jackDeviceCloseEnds()
{
    deviceClosesUnderWay.fetch_sub(1);
}

int jackDeviceClosesUnderWay()
{
    return deviceClosesUnderWay.load();
}

bool endJackPortNewsInto(const void* argument, std::chrono::milliseconds limit)
{
    if (argument == nullptr)
        return true;
    std::vector<Watch*> into;
    {
        const std::lock_guard<std::mutex> lock(watchesLock);
        for (auto& watch : watches)
        {
            if (watch.client.load() == nullptr)
                continue;
            if (const auto* held = watch.heldPortNews.load(); held != nullptr && held->argument == argument)
                watch.heldPortNews.store(nullptr);
            auto& news = watch.registrations[portConnectCallback];
            const auto* registration = news.load();
            if (registration != nullptr && registration->argument == argument)
            {
                news.store(nullptr);
                into.push_back(&watch);
            }
        }
    }
    // Every call counts itself before it reads the registration: once a watch is seen with none
    // inside, no call that read the old one is left (the process callback's calls come and go
    // between, each a short block).
    const auto deadline = Clock::now() + limit;
    for (const auto* watch : into)
        while (watch->inFlight.load() > 0)
        {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::yield();
        }
    return true;
}

bool endJackCallsInto(const void* argument, std::chrono::milliseconds limit)
{
    if (argument == nullptr)
        return true;
    std::vector<Watch*> into;
    {
        const std::lock_guard<std::mutex> lock(watchesLock);
        for (auto& watch : watches)
        {
            if (watch.client.load() == nullptr)
                continue;
            const bool registered = std::any_of(watch.registrations.begin(), watch.registrations.end(),
                                                [argument](const auto& registration)
                                                {
                                                    const auto* r = registration.load();
                                                    return r != nullptr && r->argument == argument;
                                                });
            if (registered)
            {
                watch.revoked.store(true);
                into.push_back(&watch);
            }
        }
    }
    // A call that entered before the revocation has counted itself first: it is waited for.
    const auto deadline = Clock::now() + limit;
    const auto busy = [&into]
    {
        return std::any_of(into.begin(), into.end(),
                           [](const Watch* watch) { return watch->inFlight.load() > 0; });
    };
    while (busy() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !busy();
}

void jackDeviceOpenBegins()
{
    deviceOpensUnderWay.fetch_add(1);
}

void jackDeviceOpenEnds()
{
    deviceOpensUnderWay.fetch_sub(1);
}

int jackDeviceOpensUnderWay()
{
    return deviceOpensUnderWay.load();
}

void jackDeviceOpensOnThisThread(bool opens)
{
    deviceOpensHere = opens;
}

void letJackPortNewsInto(const void* argument)
{
    if (argument == nullptr)
        return;
    const std::lock_guard<std::mutex> lock(watchesLock);
    for (auto& watch : watches)
        if (const auto* held = watch.heldPortNews.load();
            watch.client.load() != nullptr && held != nullptr && held->argument == argument)
        {
            watch.registrations[portConnectCallback].store(held);
            watch.heldPortNews.store(nullptr);
        }
}

void setJackStepHook(JackStepHook hook, void* context)
{
    stepContext.store(context, std::memory_order_release);
    stepHook.store(hook, std::memory_order_release);
}

} // namespace vesk::host

#pragma once
// The program's JACK clients. Every client is opened and closed in turn under one lock of the
// whole process, and every other call of the library on a client (its ports, its connections)
// runs under it too, never on the audio thread. The lock is taken on threads that may wait on the
// server (a device's opening and closing threads, a scan's): a close may hold it for as long as a
// server takes to answer, never forever but for a frozen server. The message thread only tries it.
//
// jackd's library, once a client of the program has heard that its server ended, frees every
// client the program still holds as the next client opens, and cuts their threads: an owner that
// closed its client after that would free it twice. So an opening first closes the clients that
// heard of their server's end (after giving the others a moment to hear of it too), and their
// owners find them closed. PipeWire's library frees nothing of the kind; the rule costs it
// nothing.
#include "host/jack/Hooks.h"

#include <juce_core/juce_core.h>

#include <jack/jack.h>

#include <pthread.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vesk::host::jack
{

class Client
{
public:
    // Opens a client of this name on the running server (never starting one); null when no server
    // answers.
    static std::unique_ptr<Client> open(const juce::String& name, Hooks hooks = {});
    // As open, then runs `then` with the client and the library's client in the same turn of the
    // program's client lock.
    template <typename Then>
    static std::unique_ptr<Client> openThen(const juce::String& name, Hooks hooks, Then&& then)
    {
        const std::lock_guard<std::mutex> held(lock());
        auto client = openLocked(name, std::move(hooks));
        if (client != nullptr)
            then(*client, client->handle);
        return client;
    }

    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Runs `call` with the library's client under the program's client lock; false, without
    // calling it, when the client is closed.
    template <typename Call>
    bool with(Call&& call)
    {
        const std::lock_guard<std::mutex> held(lock());
        if (handle == nullptr)
            return false;
        call(handle);
        return true;
    }

    // As `with`, but gives up at once, without calling it, when another thread holds the lock (a
    // close or an opening that waits on a slow server): for the message thread, which tries again
    // later rather than wait.
    enum class Tried
    {
        ran,
        busy,
        closed
    };
    template <typename Call>
    Tried tryWith(Call&& call)
    {
        const std::unique_lock<std::mutex> held(lock(), std::try_to_lock);
        if (!held.owns_lock())
            return Tried::busy;
        if (handle == nullptr)
            return Tried::closed;
        call(handle);
        return Tried::ran;
    }

    // Deactivates the client (the library waits for a process cycle under way) and closes it;
    // once this returns no callback of the client runs. `deactivate` false skips the deactivation,
    // for a client whose server ended.
    void close(bool deactivate = true);

    // Runs `first` with the library's client, then closes the client, in one turn of the lock:
    // an opening in between, after the server's end, would have jackd's library free the client
    // under the close.
    template <typename First>
    void closeAfter(First&& first)
    {
        const std::lock_guard<std::mutex> held(lock());
        if (handle != nullptr)
            first(handle);
        closeLocked(false);
    }

    // Its owner let go of it and a thread of its own is on the way to close it: the next opening
    // closes it first if that thread has not yet, so that no opening runs while it is open, with
    // the steps the owner's close would take first (`first`, with the library's client, under the
    // lock; it must stay callable for as long as the client is open).
    void noteLetGo(std::function<void(jack_client_t*)> first)
    {
        letGoFirst = std::move(first);
        letGo.store(true);
    }

    // Set from the client's own shutdown callback, registered as it opens, or as it opens when
    // its server no longer answers.
    bool serverEnded() const { return ended.load(); }
    // Who else hears of the server's end, on a thread of the library, once the client has noted
    // it: set once, before the client is activated.
    using EndListener = void (*)(void*);
    void listenForServerEnd(EndListener listener, void* argument)
    {
        endArgument.store(argument);
        endListener.store(listener);
        // An end heard before: told now (perhaps twice, with the callback).
        if (ended.load())
            listener(argument);
    }
    // The owner activated the client (the lock held): from now on the library tells it of the
    // clients that come and go, and the program's openings and closes wait until it has taken that
    // in.
    void noteActivated();
    // Notes the end (and tells the listener): from the shutdown callback, or from whoever found
    // that the server no longer answers.
    void noteServerEnded();
    // Closed by its owner, or by an opening that came after its server's end.
    bool isClosed() const { return closed.load(); }

    // The lock every opening and closing of a client in the program takes.
    static std::mutex& lock();

    // A client that another part of the program drives itself (a test's listener or patchbay): it
    // opens and closes in turn with the program's own, on the server named (null: the default),
    // and is closed like them once it heard of its server's end before the next opening. Its
    // ports count as a device's. Null when no server answers.
    static jack_client_t* openUnowned(const char* name, const char* serverName);
    static int closeUnowned(jack_client_t* client);

private:
    Client(jack_client_t* client, Hooks clientHooks);
    static std::unique_ptr<Client> openLocked(const juce::String& name, Hooks hooks,
                                              const char* serverName = nullptr);
    static void closeEndedLocked();
    void closeLocked(bool deactivate);
    friend struct ServerPicture;

    static void serverEndedEntry(jack_status_t, const char*, void* client);
    static void serverGoneEntry(void* client);
    // Notes the end told on this thread of the library's; true where the thread keeps its
    // cancellation held from then on (see Clients.cpp).
    bool noteShutDownHere();
    // Waits, a moment at most, until the end was told on the client's notification thread.
    void awaitNotificationsOver() const;
    static void clientNewsEntry(const char*, int, void* client);
    // Waits, a moment at most, until each other client of the program whose server runs has taken
    // in the news of a client that came or went (see Clients.cpp).
    using NewsSeen = std::vector<std::pair<Client*, unsigned>>;
    static NewsSeen newsSeenByOthers(const Client* self);
    static void awaitNewsTakenIn(const NewsSeen& before);

    jack_client_t* handle = nullptr;
    std::atomic<bool> ended{false};
    std::atomic<unsigned> news{0};
    std::atomic<bool> active{false};
    std::atomic<pthread_t> processThread{};
    std::atomic<bool> hasProcessThread{false};
    std::atomic<bool> notificationsOver{false};
    std::atomic<EndListener> endListener{nullptr};
    std::atomic<void*> endArgument{nullptr};
    std::atomic<bool> closed{false};
    std::atomic<bool> letGo{false};
    std::function<void(jack_client_t*)> letGoFirst; // set before letGo, read under the lock
    bool owned = true;                              // the program's own: its ports are not a device
    Hooks hooks;
};

// What the server offers: the devices (the clients other than the program's that have audio
// ports), their channels, its rate and block size.
struct ServerPicture
{
    // Devices to read from (clients with audio outputs) and to play to (clients with inputs), in
    // the server's order, and each one's channels (the short names of its ports). An input
    // device's monitor ports (PipeWire lists a sink's monitor_FL/FR beside the capture ports of the
    // card's source, under one client name) come after its other ports, so that its first
    // channels are the real capture.
    juce::StringArray inputDevices;
    juce::StringArray outputDevices;
    std::map<juce::String, juce::StringArray> inputChannels;
    std::map<juce::String, juce::StringArray> outputChannels;
    // The first device with physical ports, or the first of all (-1: none).
    int defaultInput = -1;
    int defaultOutput = -1;
    double sampleRate = 0.0;
    int bufferSize = 0;

    // Looked at through the program's playing device's client where one is open, else through a
    // short-lived client of its own of this name; empty when no server answers. `beforeLetGo` runs
    // with the client lock held once the look is done, before the client is let go of (its own is
    // closed then).
    static ServerPicture take(const juce::String& clientName, std::function<void()> beforeLetGo = {});
    // Looked at through this client (the client lock held by the caller).
    static ServerPicture through(jack_client_t* client);
};

// The message function the program gives the JACK library (as its first client opens): the
// library's messages go on to the error stream at a bounded rate, the cancellation of the
// library's thread held off meanwhile.
void libraryMessage(const char* message);

// Client::openUnowned and closeUnowned for code that cannot name the class (the tests' support
// declares them weak, for test programs without this library).
jack_client_t* openUnownedClient(const char* name, const char* serverName);
int closeUnownedClient(jack_client_t* client);

} // namespace vesk::host::jack

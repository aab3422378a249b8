#include "host/jack/Clients.h"

#include "host/CancellationHold.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace vesk::host::jack
{
namespace
{
// The clients open in the program, under Client::lock().
std::vector<Client*>& openClients()
{
    static std::vector<Client*> clients;
    return clients;
}

// How long an opening gives the program's other clients to hear of an end one of them heard of:
// every client of jackd's library hears it within a moment (its notification thread reads the
// server's closed socket). A client that has not heard by then is left open.
constexpr auto endHeardWithin = std::chrono::seconds(2);
// How long an opening or a close waits for the program's other clients to take its news in.
constexpr auto newsTakenInWithin = std::chrono::milliseconds(200);
// How long the close of a client whose server ended waits for the library's notification thread
// to be done with the server.
constexpr auto notificationsOverWithin = std::chrono::seconds(2);

struct PortList
{
    explicit PortList(const char** list) : names(list) {}
    ~PortList()
    {
        if (names != nullptr)
            jack_free(static_cast<void*>(names));
    }
    PortList(const PortList&) = delete;
    PortList& operator=(const PortList&) = delete;
    const char** names;
};

// Adds every port of `flags` to the picture's devices, client by client, in the server's order.
void addPorts(jack_client_t* client, unsigned long flags, const juce::StringArray& ownClients,
              juce::StringArray& devices, std::map<juce::String, juce::StringArray>& channels, int& byDefault)
{
    const PortList ports(jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags));
    if (ports.names == nullptr)
        return;
    for (int i = 0; ports.names[i] != nullptr; ++i)
    {
        const juce::String full = juce::String::fromUTF8(ports.names[i]);
        // A client's name may hold a colon, a port's short name may too; the library tells both
        // apart by the port's own short name.
        jack_port_t* port = jack_port_by_name(client, ports.names[i]);
        const char* shortName = port != nullptr ? jack_port_short_name(port) : nullptr;
        juce::String channel = shortName != nullptr ? juce::String::fromUTF8(shortName)
                                                    : full.fromFirstOccurrenceOf(":", false, false);
        if (channel.isEmpty() || full.length() <= channel.length())
            continue;
        const juce::String device = full.dropLastCharacters(channel.length() + 1);
        if (device.isEmpty() || ownClients.contains(device))
            continue;
        if (!devices.contains(device))
            devices.add(device);
        channels[device].add(channel);
        if (byDefault < 0 && port != nullptr && (jack_port_flags(port) & JackPortIsPhysical) != 0)
            byDefault = devices.indexOf(device);
    }
}

// Whether the server answers a question through this client (one that ended does not).
bool answers(jack_client_t* client)
{
    char* uuid = jack_get_uuid_for_client_name(client, jack_get_client_name(client));
    if (uuid == nullptr)
        return false;
    jack_free(uuid);
    return true;
}

bool isMonitor(const juce::String& channel)
{
    return channel.startsWith("monitor_");
}

// The library's messages go on to the error stream at a bounded rate: the library prints a few
// lines at every opening that finds no server, openings repeat while a musician waits for a server
// to come back, and a reader of the stream that falls behind (a terminal, a test's runner) would
// hold every thread that prints, an opening among them, with the program's client lock.
constexpr int messagesPerStretch = 20;
constexpr std::chrono::seconds messageStretch{10};
std::atomic<long long> stretchBegan{0}; // 0: none yet
std::atomic<int> messagesInStretch{0};
std::atomic<int> messagesLeftOut{0};

void passOnLibraryMessage(const char* message)
{
    using namespace std::chrono;
    const long long now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    long long began = stretchBegan.load();
    if ((began == 0 || now - began >= duration_cast<milliseconds>(messageStretch).count()) &&
        stretchBegan.compare_exchange_strong(began, now))
    {
        messagesInStretch.store(0);
        if (const int leftOut = messagesLeftOut.exchange(0); leftOut > 0)
            std::fprintf(stderr, "(%d more messages of the JACK library left out)\n", leftOut);
    }
    if (messagesInStretch.fetch_add(1) < messagesPerStretch)
        std::fprintf(stderr, "%s\n", message != nullptr ? message : "");
    else
        messagesLeftOut.fetch_add(1);
}

} // namespace

// On the library's threads, which it cancels wherever they are: not cut inside the stream's lock.
VESK_CUT_ANYWHERE void libraryMessage(const char* message)
{
    CancellationHold held;
    holdCancellation(held);
    passOnLibraryMessage(message);
    releaseCancellation(held);
}

std::mutex& Client::lock()
{
    static std::mutex clientLock;
    return clientLock;
}

Client::Client(jack_client_t* client, Hooks clientHooks) : handle(client), hooks(std::move(clientHooks)) {}

std::unique_ptr<Client> Client::open(const juce::String& name, Hooks hooks)
{
    const std::lock_guard<std::mutex> held(lock());
    return openLocked(name, std::move(hooks));
}

std::unique_ptr<Client> Client::openLocked(const juce::String& name, Hooks hooks, const char* serverName)
{
    static const bool messagesBounded = []
    {
        jack_set_error_function(&libraryMessage);
        jack_set_info_function(&libraryMessage);
        return true;
    }();
    (void)messagesBounded;
    closeEndedLocked();
    if (hooks.beforeClientOpen)
        hooks.beforeClientOpen();
    const auto seen = newsSeenByOthers(nullptr);
    jack_status_t status{};
    jack_client_t* handle =
        serverName != nullptr
            ? jack_client_open(name.toRawUTF8(),
                               static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                               serverName)
            : jack_client_open(name.toRawUTF8(), JackNoStartServer, &status);
    if (handle == nullptr)
        return nullptr;
    std::unique_ptr<Client> client(new Client(handle, std::move(hooks)));
    openClients().push_back(client.get());
    // Heard of from here on: jackd's library frees every client of an ended server at the next
    // opening, and the lock lets none happen before each client has heard (closeEndedLocked). A
    // server that ended before the callback was registered tells nothing: a question it no longer
    // answers says so instead (its answer, once registered, means the callback hears of any end).
    jack_on_info_shutdown(handle, &serverEndedEntry, client.get());
    jack_on_shutdown(handle, &serverGoneEntry, client.get());
    jack_set_client_registration_callback(handle, &clientNewsEntry, client.get());
    awaitNewsTakenIn(seen);
    if (!answers(handle))
        client->noteServerEnded();
    if (client->hooks.afterClientOpen)
        client->hooks.afterClientOpen();
    return client;
}

VESK_CUT_ANYWHERE void Client::serverEndedEntry(jack_status_t, const char*, void* client)
{
    CancellationHold held;
    holdCancellation(held);
    if (!static_cast<Client*>(client)->noteShutDownHere())
        releaseCancellation(held);
}

VESK_CUT_ANYWHERE void Client::serverGoneEntry(void* client)
{
    CancellationHold held;
    holdCancellation(held);
    if (!static_cast<Client*>(client)->noteShutDownHere())
        releaseCancellation(held);
}

// jackd's library tells of the server's end on its notification thread (as the server stops, or
// when the server's socket closes) or on the client's process thread (when a cycle fails). The
// notification thread goes on taking in the news of the server's own clients leaving, its
// driver's among them, under a lock of the library's, until the socket closes and the thread
// ends; and the client's close cancels that thread wherever it is: cut inside that lock, it left
// the lock held, and the close itself waited on it for good. So the thread that tells the end, if
// it is not the process thread, keeps its cancellation held from then on: the close's cancel does
// nothing, and the close waits instead until the thread ends by itself as the server's socket
// closes. The close waits a moment for that word before it begins (the library tells the end once
// through the info callback and, the next time one of its threads finds the server gone, through
// the plain one, so that the notification thread's word comes whichever thread spoke first).
// PipeWire's library tells it once, on a thread of its own that it ends without cancelling it.
bool Client::noteShutDownHere()
{
    const bool onProcessThread =
        hasProcessThread.load() && ::pthread_equal(::pthread_self(), processThread.load()) != 0;
    noteServerEnded();
    if (onProcessThread)
        return false;
    notificationsOver.store(true);
    return true;
}

void Client::noteActivated()
{
    if (handle != nullptr)
    {
        processThread.store(jack_client_thread_id(handle));
        hasProcessThread.store(true);
    }
    active.store(true);
}

void Client::awaitNotificationsOver() const
{
    const auto deadline = std::chrono::steady_clock::now() + notificationsOverWithin;
    while (!notificationsOver.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

VESK_CUT_ANYWHERE void Client::clientNewsEntry(const char*, int, void* client)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Client*>(client)->news.fetch_add(1);
    releaseCancellation(held);
}

// jackd's library tells every client of each client that comes or goes, on the client's
// notification thread, and takes a lock of its own meanwhile; a client's close ends that thread
// wherever it is, and one ended inside that lock left it held: the close and every later opening
// waited for good. The program's clients open and close in turn (the client lock): each opening or
// close waits until the other active clients have taken the news in (their callback runs once the
// library has let go of its lock), so that none is closed in the middle of it. The library calls
// the callback of active clients only: a device's client is activated in the turn of the lock it
// opens in, and a scan's lives in one turn, so neither sees another client of the program come or
// go while it is not active (a test's own clients, which may set callbacks of their own, are not
// waited for). A client whose server ended hears nothing more, and a frozen server tells nothing
// until it goes on: the wait is short.
Client::NewsSeen Client::newsSeenByOthers(const Client* self)
{
    NewsSeen seen;
    for (Client* other : openClients())
        if (other != self && other->owned && other->active.load() && other->handle != nullptr &&
            !other->serverEnded())
            seen.emplace_back(other, other->news.load());
    return seen;
}

void Client::awaitNewsTakenIn(const NewsSeen& before)
{
    const auto deadline = std::chrono::steady_clock::now() + newsTakenInWithin;
    for (const auto& [other, count] : before)
        while (other->news.load() == count && !other->serverEnded() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Client::noteServerEnded()
{
    ended.store(true);
    if (auto* listener = endListener.load())
        listener(endArgument.load());
}

void Client::closeEndedLocked()
{
    auto& clients = openClients();
    // The library marks the server gone on the first of its threads that finds it so, a moment
    // before that thread runs the client's shutdown callback, and frees every client at the next
    // opening from then on: a client not told yet is asked whether its server still answers.
    for (Client* client : clients)
        if (client->handle != nullptr && !client->serverEnded() && !answers(client->handle))
            client->noteServerEnded();
    // The clients let go of first, as their closing threads would: a server that ended meanwhile,
    // its end not yet told to them, would have the library free them at this opening.
    std::vector<Client*> letGoOf;
    std::copy_if(clients.begin(), clients.end(), std::back_inserter(letGoOf),
                 [](const Client* client) { return client->letGo.load(); });
    for (Client* client : letGoOf)
    {
        if (client->handle != nullptr && client->letGoFirst)
            client->letGoFirst(client->handle);
        client->closeLocked(false);
    }
    const auto heard = [](const Client* client) { return client->serverEnded(); };
    if (std::none_of(clients.begin(), clients.end(), heard))
        return;
    const auto deadline = std::chrono::steady_clock::now() + endHeardWithin;
    while (!std::all_of(clients.begin(), clients.end(), heard) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Closing takes a client off the list: the ones to close are chosen first.
    std::vector<Client*> ended;
    std::copy_if(clients.begin(), clients.end(), std::back_inserter(ended), heard);
    for (Client* client : ended)
        client->closeLocked(false);
}

namespace
{
// The clients opened by openUnowned, by their library handle, under Client::lock().
std::map<jack_client_t*, std::unique_ptr<Client>>& unownedClients()
{
    static std::map<jack_client_t*, std::unique_ptr<Client>> clients;
    return clients;
}
} // namespace

jack_client_t* Client::openUnowned(const char* name, const char* serverName)
{
    const std::lock_guard<std::mutex> held(lock());
    auto client = openLocked(juce::String::fromUTF8(name), {}, serverName);
    if (client == nullptr)
        return nullptr;
    client->owned = false;
    jack_client_t* handle = client->handle;
    unownedClients()[handle] = std::move(client);
    return handle;
}

int Client::closeUnowned(jack_client_t* handle)
{
    std::unique_ptr<Client> client;
    {
        const std::lock_guard<std::mutex> held(lock());
        const auto found = unownedClients().find(handle);
        if (found == unownedClients().end())
            return -1;
        client = std::move(found->second);
        unownedClients().erase(found);
    }
    // Closed already where an opening found its server ended.
    client->close();
    return 0;
}

Client::~Client()
{
    if (!isClosed())
        close();
}

void Client::close(bool deactivate)
{
    const std::lock_guard<std::mutex> held(lock());
    closeLocked(deactivate);
}

void Client::closeLocked(bool deactivate)
{
    if (handle == nullptr)
        return;
    if (hooks.beforeClientClose)
        hooks.beforeClientClose();
    // A client whose server ended is not asked to deactivate: the library would ask the server.
    if (deactivate && !serverEnded())
        jack_deactivate(handle);
    if (serverEnded())
        awaitNotificationsOver();
    const auto seen = newsSeenByOthers(this);
    jack_client_close(handle);
    handle = nullptr;
    closed.store(true);
    auto& clients = openClients();
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
    if (!serverEnded())
        awaitNewsTakenIn(seen);
    if (hooks.afterClientClose)
        hooks.afterClientClose();
}

ServerPicture ServerPicture::through(jack_client_t* client)
{
    ServerPicture picture;
    juce::StringArray own;
    for (const Client* open : openClients())
        if (open->handle != nullptr && open->owned)
            own.add(juce::String::fromUTF8(jack_get_client_name(open->handle)));
    own.add(juce::String::fromUTF8(jack_get_client_name(client)));
    // A device's outputs are what the program reads from: its input channels.
    addPorts(client, JackPortIsOutput, own, picture.inputDevices, picture.inputChannels,
             picture.defaultInput);
    addPorts(client, JackPortIsInput, own, picture.outputDevices, picture.outputChannels,
             picture.defaultOutput);
    for (auto& [device, channels] : picture.inputChannels)
    {
        juce::StringArray ordered;
        for (const auto& channel : channels)
            if (!isMonitor(channel))
                ordered.add(channel);
        for (const auto& channel : channels)
            if (isMonitor(channel))
                ordered.add(channel);
        channels = ordered;
    }
    if (picture.defaultInput < 0 && !picture.inputDevices.isEmpty())
        picture.defaultInput = 0;
    if (picture.defaultOutput < 0 && !picture.outputDevices.isEmpty())
        picture.defaultOutput = 0;
    picture.sampleRate = static_cast<double>(jack_get_sample_rate(client));
    picture.bufferSize = static_cast<int>(jack_get_buffer_size(client));
    return picture;
}

ServerPicture ServerPicture::take(const juce::String& clientName, std::function<void()> beforeLetGo)
{
    const std::lock_guard<std::mutex> held(Client::lock());
    // Through a playing device's client where one is open: jackd's library frees every client of
    // an ended server at the next opening, and a server may end in the moment between the
    // question every opening asks first and the opening itself; with no second client opened
    // beside the device's, there is none. Its picture comes from the library's own copy of the
    // server's, a frozen server's too: the question that follows goes to the server, and a scan
    // that answers tells the musician that the audio devices answer.
    for (Client* open : openClients())
        if (open->owned && open->active.load() && open->handle != nullptr && !open->serverEnded())
        {
            auto picture = through(open->handle);
            const bool answered = answers(open->handle);
            if (beforeLetGo)
                beforeLetGo();
            if (!answered)
            {
                open->noteServerEnded();
                return {};
            }
            return picture;
        }
    Hooks hooks;
    hooks.beforeClientClose = std::move(beforeLetGo);
    auto scan = Client::openLocked(clientName, std::move(hooks));
    if (scan == nullptr)
        return {};
    auto picture = through(scan->handle);
    scan->closeLocked(true);
    return picture;
}

jack_client_t* openUnownedClient(const char* name, const char* serverName)
{
    return Client::openUnowned(name, serverName);
}

int closeUnownedClient(jack_client_t* client)
{
    return Client::closeUnowned(client);
}

} // namespace vesk::host::jack

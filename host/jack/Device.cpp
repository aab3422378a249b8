#include "host/jack/Device.h"

#include "host/CancellationHold.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace vesk::host::jack
{

struct Device::Live
{
    explicit Live(Hooks coreHooks) : hooks(std::move(coreHooks)) {}

    const Hooks hooks;

    // Set on the opening thread before the client is activated; the library's threads read them
    // after, the message thread once the opening is handed over.
    std::unique_ptr<Client> client;
    std::vector<jack_port_t*> inputPorts;
    std::vector<jack_port_t*> outputPorts;
    std::vector<int> activeInputs;
    std::vector<int> activeOutputs;

    // The audio thread's, sized as the client opens.
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<float*> portBuffers;

    // The framework's callback while the device plays, and how many blocks are inside the core.
    std::atomic<juce::AudioIODeviceCallback*> callback{nullptr};
    std::atomic<int> inside{0};
    // The block size the callback was started at: a longer block is not handed to it.
    std::atomic<int> preparedFrames{0};

    // Notes of the library's threads.
    std::atomic<bool> serverEnded{false};
    std::atomic<bool> portsChanged{false};
    std::atomic<bool> connectionsChanged{false};
    std::atomic<int> serverFrames{0};
    std::atomic<int> serverRate{0};
    std::atomic<int> xruns{0};
    // Blocks run since the client opened.
    std::atomic<unsigned> cycles{0};

    // What the opening found, written on the opening thread before it is done and read on the
    // message thread once it is.
    struct Opened
    {
        juce::String error;
        ServerPicture picture;
        juce::BigInteger inputBits;
        juce::BigInteger outputBits;
        double rate = 0.0;
        int inputLatency = 0;
        int outputLatency = 0;
    } opened;

    // The opening's hand-over: the opening thread marks it done, unless the message thread gave up
    // waiting first; whichever comes second under the mutex knows what the other did.
    // An opening given up on that came through is kept a few seconds for the next open() of the
    // same device, which takes it over (see keptOpenings): it is let go of when the program waits
    // for its closes.
    std::mutex handOver;
    std::condition_variable handedOver;
    bool openingDone = false;
    bool openingAbandoned = false;
    bool letGo = false;
    // Come through and waiting to be taken over.
    std::atomic<bool> parked{false};

    void process(jack_nframes_t frames);
    void noteServerEnded();
};

namespace
{
using Live = Device::Live;

// How often the message thread looks at the notes of the library's threads.
constexpr int noticeIntervalMs = 50;
// How many looks without a block pass before the device asks whether its server is still there.
constexpr int quietLooksBeforeAsking = 1000 / noticeIntervalMs;
// The answer of a look at a quiet server.
constexpr int asking = 0;
constexpr int answered = 1;
constexpr int notAnswered = 2;

// How long an opening that came through after its device gave up waiting is kept for that
// device's next open(): the engine asks again once a scan has answered, which on a loaded machine
// takes a few seconds.
constexpr auto keptFor = std::chrono::seconds(5);

// The threads handed a close, an opening or a look, counted until they are done (closesUnderWay
// leaves out the openings kept for the next open() while their server runs: they hold no lock and
// wait on no server). Never destroyed: a thread the quit did not wait for may still reach it as the
// program ends.
struct UnderWay
{
    std::mutex lock;
    std::condition_variable none;
    int count = 0;
    // How many waits for the closes are under way: an opening that comes through meanwhile is not
    // kept.
    std::atomic<int> awaiting{0};
};

UnderWay& underWay()
{
    static auto* const kept = new UnderWay;
    return *kept;
}

void beginUnderWay()
{
    const std::lock_guard<std::mutex> held(underWay().lock);
    ++underWay().count;
}

void endUnderWay()
{
    const std::lock_guard<std::mutex> held(underWay().lock);
    if (--underWay().count == 0)
        underWay().none.notify_all();
}

// Runs `work` on a detached thread of its own, counted under way from here; `work` ends the count
// itself, once, when what it does no longer needs the server. False when no thread could be had.
template <typename Work>
bool runApart(const char* name, Work work)
{
    beginUnderWay();
    try
    {
        std::thread(
            [name, work = std::move(work)]() mutable
            {
                pthread_setname_np(pthread_self(), name);
                work();
            })
            .detach();
        return true;
    }
    catch (const std::system_error&)
    {
        endUnderWay();
        return false;
    }
}

// Whether an opening is given up on for good: let go of, or the program waits for its closes.
bool unwanted(Live& core)
{
    if (underWay().awaiting.load() > 0)
        return true;
    const std::lock_guard<std::mutex> held(core.handOver);
    return core.letGo;
}

// The ports of a client's device on the server: the channels the device offers.
juce::StringArray channelsOf(const ServerPicture& picture, const juce::String& device, bool input)
{
    const auto& channels = input ? picture.inputChannels : picture.outputChannels;
    const auto found = channels.find(device);
    return found != channels.end() ? found->second : juce::StringArray{};
}

std::vector<int> chosen(const juce::BigInteger& bits, int count, juce::BigInteger& active)
{
    std::vector<int> channels;
    active.clear();
    for (int channel = 0; channel < count; ++channel)
        if (bits[channel])
        {
            channels.push_back(channel);
            active.setBit(channel);
        }
    return channels;
}

int latencyOf(const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode)
{
    jack_nframes_t most = 0;
    for (auto* port : ports)
    {
        jack_latency_range_t range{};
        jack_port_get_latency_range(port, mode, &range);
        most = std::max(most, range.max);
    }
    return static_cast<int>(most);
}

// The library's callbacks, each holding cancellation off in a frame with nothing to clean up,
// then handing over to the core's own function.
VESK_CUT_ANYWHERE int processEntry(jack_nframes_t frames, void* core)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Live*>(core)->process(frames);
    releaseCancellation(held);
    return 0;
}

// From the client's own shutdown callback, which holds cancellation off.
void serverEndedEntry(void* core)
{
    static_cast<Live*>(core)->noteServerEnded();
}

VESK_CUT_ANYWHERE void portRegisteredEntry(jack_port_id_t, int, void* core)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Live*>(core)->portsChanged.store(true);
    releaseCancellation(held);
}

VESK_CUT_ANYWHERE void portConnectedEntry(jack_port_id_t, jack_port_id_t, int, void* core)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Live*>(core)->connectionsChanged.store(true);
    releaseCancellation(held);
}

VESK_CUT_ANYWHERE int xrunEntry(void* core)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Live*>(core)->xruns.fetch_add(1);
    releaseCancellation(held);
    return 0;
}

VESK_CUT_ANYWHERE int bufferSizeEntry(jack_nframes_t frames, void* core)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Live*>(core)->serverFrames.store(static_cast<int>(frames));
    releaseCancellation(held);
    return 0;
}

VESK_CUT_ANYWHERE int sampleRateEntry(jack_nframes_t rate, void* core)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Live*>(core)->serverRate.store(static_cast<int>(rate));
    releaseCancellation(held);
    return 0;
}

// What an opening is asked for.
struct Request
{
    juce::String clientName;
    juce::String inputName;
    juce::String outputName;
    juce::BigInteger inputChannels;
    juce::BigInteger outputChannels;
};

bool operator==(const Request& a, const Request& b)
{
    return a.clientName == b.clientName && a.inputName == b.inputName && a.outputName == b.outputName &&
           a.inputChannels == b.inputChannels && a.outputChannels == b.outputChannels;
}

const char* const tooLate = Device::notAnsweredInTime;

// The openings given up on, from the moment their device stops waiting until one of these takes
// each out: the next open() of the same request (which takes it over), the program's wait for the
// closes (which lets go of it), or the opening itself once it has failed or been kept long enough.
// Whoever takes an opening out decides what becomes of it. Taken before a core's hand-over lock.
struct Abandoned
{
    std::shared_ptr<Live> core;
    Request request;
};

struct KeptOpenings
{
    std::mutex lock;
    std::vector<Abandoned> openings;
};

KeptOpenings& keptOpenings()
{
    static auto* const kept = new KeptOpenings;
    return *kept;
}

bool takeOut(const std::shared_ptr<Live>& core)
{
    auto& kept = keptOpenings();
    const std::lock_guard<std::mutex> held(kept.lock);
    const auto found = std::find_if(kept.openings.begin(), kept.openings.end(),
                                    [&](const Abandoned& opening) { return opening.core == core; });
    if (found == kept.openings.end())
        return false;
    kept.openings.erase(found);
    return true;
}

void letGoOf(const std::shared_ptr<Live>& core)
{
    {
        const std::lock_guard<std::mutex> held(core->handOver);
        core->letGo = true;
    }
    core->handedOver.notify_all();
}

// The opening of `request` given up on, still under way or kept; taken out. The openings of an
// ended server are let go of.
std::shared_ptr<Live> takeOverAbandoned(const Request& request)
{
    std::shared_ptr<Live> found;
    std::vector<std::shared_ptr<Live>> ended;
    {
        auto& kept = keptOpenings();
        const std::lock_guard<std::mutex> held(kept.lock);
        for (auto opening = kept.openings.begin(); opening != kept.openings.end();)
        {
            if (opening->core->serverEnded.load())
                ended.push_back(opening->core);
            else if (found == nullptr && opening->request == request)
                found = opening->core;
            else
            {
                ++opening;
                continue;
            }
            opening = kept.openings.erase(opening);
        }
        if (found != nullptr)
        {
            const std::lock_guard<std::mutex> handing(found->handOver);
            found->openingAbandoned = false;
        }
    }
    for (const auto& core : ended)
        letGoOf(core);
    if (found != nullptr)
        found->handedOver.notify_all();
    return found;
}

void letGoOfAbandoned()
{
    std::vector<Abandoned> all;
    {
        auto& kept = keptOpenings();
        const std::lock_guard<std::mutex> held(kept.lock);
        all.swap(kept.openings);
    }
    for (const auto& opening : all)
        letGoOf(opening.core);
}

// On the opening thread: opens the core's client, registers its ports, activates it and connects
// them; the error, if any. An opening given up on for good stops at the next step.
juce::String openClient(Live& core, const Request& request)
{
    auto& opened = core.opened;
    juce::String error;
    // In one turn of the client lock from the opening to the connections: no other client of the
    // program comes or goes while this one is not active yet (see Clients.cpp).
    core.client = Client::openThen(
        request.clientName, core.hooks,
        [&](Client& client, jack_client_t* handle)
        {
            if (unwanted(core))
            {
                error = tooLate;
                return;
            }
            // The channels as the server has them now: the scan may be old.
            opened.picture = ServerPicture::through(handle);
            const auto inputs = channelsOf(opened.picture, request.inputName, true);
            const auto outputs = channelsOf(opened.picture, request.outputName, false);
            core.activeInputs = chosen(request.inputChannels, inputs.size(), opened.inputBits);
            core.activeOutputs = chosen(request.outputChannels, outputs.size(), opened.outputBits);
            for (int i = 0; i < inputs.size(); ++i)
                core.inputPorts.push_back(jack_port_register(handle,
                                                             ("in_" + juce::String(i + 1)).toRawUTF8(),
                                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
            for (int i = 0; i < outputs.size(); ++i)
                core.outputPorts.push_back(jack_port_register(handle,
                                                              ("out_" + juce::String(i + 1)).toRawUTF8(),
                                                              JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
            if (std::count(core.inputPorts.begin(), core.inputPorts.end(), nullptr) +
                    std::count(core.outputPorts.begin(), core.outputPorts.end(), nullptr) >
                0)
            {
                error = "The JACK server refused the device's ports";
                return;
            }
            core.inputPointers.assign(core.activeInputs.size(), nullptr);
            core.outputPointers.assign(core.activeOutputs.size(), nullptr);
            core.portBuffers.assign(core.outputPorts.size(), nullptr);
            core.preparedFrames.store(static_cast<int>(jack_get_buffer_size(handle)));
            opened.rate = static_cast<double>(jack_get_sample_rate(handle));
            core.serverFrames.store(core.preparedFrames.load());
            core.serverRate.store(static_cast<int>(opened.rate));

            jack_set_process_callback(handle, &processEntry, &core);
            client.listenForServerEnd(&serverEndedEntry, &core);
            jack_set_port_registration_callback(handle, &portRegisteredEntry, &core);
            jack_set_port_connect_callback(handle, &portConnectedEntry, &core);
            jack_set_xrun_callback(handle, &xrunEntry, &core);
            jack_set_buffer_size_callback(handle, &bufferSizeEntry, &core);
            jack_set_sample_rate_callback(handle, &sampleRateEntry, &core);
            if (core.hooks.beforeActivation)
                core.hooks.beforeActivation();
            if (unwanted(core))
            {
                error = tooLate;
                return;
            }
            const bool activated = jack_activate(handle) == 0;
            if (activated)
                client.noteActivated();
            if (activated && core.hooks.afterActivation)
                core.hooks.afterActivation();
            if (!activated || core.serverEnded.load())
            {
                error = "The JACK server did not take the device";
                return;
            }
            // A connection the server refuses (a port gone meanwhile) leaves that channel silent.
            for (const int channel : core.activeInputs)
            {
                const auto theirs = request.inputName + ":" + inputs[channel];
                jack_connect(handle, theirs.toRawUTF8(),
                             jack_port_name(core.inputPorts[static_cast<size_t>(channel)]));
            }
            for (const int channel : core.activeOutputs)
            {
                const auto theirs = request.outputName + ":" + outputs[channel];
                jack_connect(handle, jack_port_name(core.outputPorts[static_cast<size_t>(channel)]),
                             theirs.toRawUTF8());
            }
            opened.inputLatency = latencyOf(core.inputPorts, JackCaptureLatency);
            opened.outputLatency = latencyOf(core.outputPorts, JackPlaybackLatency);
        });
    if (core.client == nullptr)
        return "No JACK server answers";
    return error;
}

// Hands the client's callbacks back, the client lock held, just before the library's close (on
// the closing thread, or on the thread of the next opening, which closes a client let go of first).
void handBack(Live& core, jack_client_t* handle)
{
    if (core.hooks.beforeDeactivation)
        core.hooks.beforeDeactivation();
    // A client whose server ended is not asked to deactivate: the library would ask the server.
    if (!core.serverEnded.load() && !core.client->serverEnded())
    {
        jack_deactivate(handle);
        // A deactivated client still hears of every xrun, and jackd writes each one into the
        // client's socket, waiting while it is full. The close stops the client's reading before
        // jackd takes the close in: a burst of xruns in between filled it, and jackd and the close
        // waited on each other for good. No xrun goes to a client without the callback. The
        // argument stays the core, for a notice on its way.
        jack_set_xrun_callback(handle, nullptr, &core);
    }
    if (core.hooks.betweenDeactivationAndClose)
        core.hooks.betweenDeactivationAndClose();
}

// On the closing thread (or the opening thread of an opening that came too late): hands the
// client's callbacks back and closes it. The library calls the core until the close returns.
void closeClient(Live& core)
{
    if (core.client == nullptr)
        return;
    core.client->closeAfter([&](jack_client_t* handle) { handBack(core, handle); });
}

// The opening thread: opens, then hands the core over to the device waiting for it. When the
// device gave up waiting, an opening that came through is kept for the next open() of the same
// device a few seconds (a long block's opening takes longer than the window waits, every time),
// then closed here.
void runOpening(const std::shared_ptr<Live>& core, const Request& request)
{
    const auto error = openClient(*core, request);
    // A client that did not open in full is closed here, before the device hears of it.
    if (error.isNotEmpty() && core->client != nullptr)
        core->client->close(false);
    const auto handOver = [&core](std::unique_lock<std::mutex>& held)
    {
        core->openingDone = true;
        // An opening the device takes over is not under way any longer.
        endUnderWay();
        held.unlock();
        core->handedOver.notify_all();
    };
    std::unique_lock<std::mutex> held(core->handOver);
    core->opened.error = error;
    if (!core->openingAbandoned)
        return handOver(held);
    if (error.isNotEmpty() || core->letGo || underWay().awaiting.load() > 0)
    {
        held.unlock();
        // Out of the kept openings, unless an open() took it over meanwhile: that one is told.
        takeOut(core);
        held.lock();
        if (!core->openingAbandoned && !core->letGo)
            return handOver(held);
        held.unlock();
    }
    else
    {
        const auto wanted = [&core] { return !core->openingAbandoned || core->letGo; };
        // A client whose server ended is closed at once: a close after the server has started
        // again would reach the new one's shared state.
        core->parked.store(true);
        const auto until = std::chrono::steady_clock::now() + keptFor;
        while (!wanted() && !core->serverEnded.load() && std::chrono::steady_clock::now() < until)
            core->handedOver.wait_for(held, std::chrono::milliseconds(noticeIntervalMs));
        core->parked.store(false);
        if (!wanted())
        {
            held.unlock();
            // Not taken out by another meanwhile: closed here; else whoever took it decides.
            if (!takeOut(core))
            {
                held.lock();
                core->handedOver.wait(held, wanted);
                held.unlock();
            }
            held.lock();
        }
        if (!core->openingAbandoned && !core->letGo)
            return handOver(held);
        held.unlock();
    }
    if (error.isEmpty())
        closeClient(*core);
    endUnderWay();
}
} // namespace

int closesUnderWay()
{
    int kept = 0;
    {
        auto& openings = keptOpenings();
        const std::lock_guard<std::mutex> listed(openings.lock);
        kept = static_cast<int>(std::count_if(openings.openings.begin(), openings.openings.end(),
                                              [](const Abandoned& opening) {
                                                  return opening.core->parked.load() &&
                                                         !opening.core->serverEnded.load();
                                              }));
    }
    const std::lock_guard<std::mutex> held(underWay().lock);
    return underWay().count - kept;
}

bool awaitCloses(std::chrono::milliseconds limit)
{
    underWay().awaiting.fetch_add(1);
    letGoOfAbandoned();
    bool done = false;
    {
        std::unique_lock<std::mutex> held(underWay().lock);
        done = underWay().none.wait_for(held, limit, [] { return underWay().count == 0; });
    }
    underWay().awaiting.fetch_sub(1);
    return done;
}

Device::Device(const juce::String& inputDevice, const juce::String& outputDevice, ServerPicture seen,
               juce::String ownName, Hooks deviceHooks, std::function<void()> listChanged,
               std::function<std::chrono::milliseconds()> waitForOpening)
    : juce::AudioIODevice(outputDevice.isNotEmpty() ? outputDevice : inputDevice, "JACK")
    , inputName(inputDevice)
    , outputName(outputDevice)
    , picture(std::move(seen))
    , clientName(std::move(ownName))
    , hooks(std::move(deviceHooks))
    , onListChanged(std::move(listChanged))
    , openWait(std::move(waitForOpening))
{
}

Device::~Device()
{
    close();
}

juce::StringArray Device::getOutputChannelNames()
{
    return channelsOf(picture, outputName, false);
}
juce::StringArray Device::getInputChannelNames()
{
    return channelsOf(picture, inputName, true);
}

juce::Array<double> Device::getAvailableSampleRates()
{
    const double rate = isOpen() ? preparedRate : picture.sampleRate;
    return rate > 0.0 ? juce::Array<double>{rate} : juce::Array<double>{};
}

juce::Array<int> Device::getAvailableBufferSizes()
{
    const int frames = getDefaultBufferSize();
    return frames > 0 ? juce::Array<int>{frames} : juce::Array<int>{};
}

int Device::getDefaultBufferSize()
{
    return isOpen() ? live->preparedFrames.load() : picture.bufferSize;
}

int Device::getCurrentBufferSizeSamples()
{
    return getDefaultBufferSize();
}

// A device that let go of its client (its server ended) has no rate.
double Device::getCurrentSampleRate()
{
    return isOpen() ? preparedRate : 0.0;
}

bool Device::isOpen()
{
    return live != nullptr && !live->client->isClosed() && !live->serverEnded.load();
}

bool Device::isPlaying()
{
    return isOpen() && live->callback.load() != nullptr;
}

int Device::getXRunCount() const noexcept
{
    return live != nullptr ? live->xruns.load() : 0;
}

juce::String Device::open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                          double, int)
{
    close();
    ended = false;
    const auto wait = openWait ? openWait() : defaultOpenWait;
    Request request{clientName, inputName, outputName, inputChannels, outputChannels};
    // The same device's opening given up on a moment ago, still under way or come through since,
    // is waited for or taken as it is, rather than a second client opened beside it.
    auto core = takeOverAbandoned(request);
    if (core == nullptr)
    {
        core = std::make_shared<Live>(hooks);
        if (!runApart("harvo-jackopen", [core, request] { runOpening(core, request); }))
            return lastError = "No thread could be had to open the JACK device";
    }
    bool done = false;
    {
        auto& kept = keptOpenings();
        std::unique_lock<std::mutex> keeping(kept.lock, std::defer_lock);
        std::unique_lock<std::mutex> held(core->handOver);
        done = core->handedOver.wait_for(held, wait, [&] { return core->openingDone; });
        if (!done)
        {
            // Given up on: kept among the openings the next open() looks at. The list's lock comes
            // before the core's.
            held.unlock();
            keeping.lock();
            held.lock();
            done = core->openingDone;
            if (!done)
            {
                core->openingAbandoned = true;
                kept.openings.push_back({core, std::move(request)});
            }
        }
    }
    if (!done)
        return lastError = tooLate;
    const auto& opened = core->opened;
    // The channels as the opening found them, when it reached the server.
    if (opened.picture.sampleRate > 0.0)
        picture = opened.picture;
    lastError = opened.error;
    if (lastError.isNotEmpty())
        return lastError;
    live = std::move(core);
    devicesSeen = picture.inputDevices;
    devicesSeen.addArray(picture.outputDevices);
    activeInputBits = opened.inputBits;
    activeOutputBits = opened.outputBits;
    preparedRate = opened.rate;
    inputLatency = opened.inputLatency;
    outputLatency = opened.outputLatency;
    latenciesToRead = false;
    cyclesSeen = 0;
    quietLooks = 0;
    startTimer(noticeIntervalMs);
    return {};
}

void Device::close()
{
    stopTimer();
    stop();
    // A look at the server under way goes on and tells no one.
    serverAnswer.reset();
    letGoOfClient();
}

void Device::letGoOfClient()
{
    auto core = std::move(live);
    live.reset();
    // A client closed already (by an opening after its server's end) is let go of here.
    if (core == nullptr || core->client->isClosed())
        return;
    // The next opening may close it before the closing thread comes to it: the same steps then.
    // The core owns the client, and the closing thread holds the core until the close is done.
    core->client->noteLetGo([held = core.get()](jack_client_t* handle) { handBack(*held, handle); });
    if (!runApart("harvo-jackclose",
                  [core]
                  {
                      closeClient(*core);
                      endUnderWay();
                  }))
        closeClient(*core);
}

void Device::start(juce::AudioIODeviceCallback* newCallback)
{
    if (!isOpen() || newCallback == nullptr || newCallback == live->callback.load())
        return;
    stop();
    newCallback->audioDeviceAboutToStart(this);
    live->callback.store(newCallback);
}

void Device::stop()
{
    if (auto* stopped = takeCallback())
        stopped->audioDeviceStopped();
}

juce::AudioIODeviceCallback* Device::takeCallback()
{
    if (live == nullptr)
        return nullptr;
    // A block that read the callback before it was taken is counted inside: it is waited for. The
    // block never waits, so neither does this for long (but for a callback that itself hangs).
    auto* taken = live->callback.exchange(nullptr);
    while (live->inside.load() != 0)
        std::this_thread::yield();
    return taken;
}

void Device::takeNotices()
{
    if (live == nullptr)
        return;
    lookForQuietServer();
    if (live->serverEnded.load() || live->client->isClosed())
    {
        letGoAfterServerEnd();
        return;
    }
    bool changed = false;
    if (live->connectionsChanged.exchange(false))
    {
        changed = true;
        latenciesToRead = true;
    }
    // The looks at the server below need the program's client lock, which a close or an opening on
    // another thread may hold for as long as its server takes to answer: each is tried, and tried
    // again at the next notice when the lock is taken.
    if (latenciesToRead)
    {
        const auto tried = live->client->tryWith(
            [this](jack_client_t*)
            {
                inputLatency = latencyOf(live->inputPorts, JackCaptureLatency);
                outputLatency = latencyOf(live->outputPorts, JackPlaybackLatency);
            });
        latenciesToRead = tried == Client::Tried::busy;
    }
    if (live->portsChanged.exchange(false))
    {
        juce::StringArray devices;
        const auto tried = live->client->tryWith(
            [&](jack_client_t* handle)
            {
                const auto now = ServerPicture::through(handle);
                devices = now.inputDevices;
                devices.addArray(now.outputDevices);
            });
        if (tried == Client::Tried::busy)
            live->portsChanged.store(true);
        if (tried == Client::Tried::ran)
        {
            changed = true;
            if (devices != devicesSeen)
            {
                devicesSeen = devices;
                if (onListChanged)
                    onListChanged();
            }
        }
    }
    if (live->serverFrames.load() != live->preparedFrames.load() ||
        live->serverRate.load() != static_cast<int>(preparedRate))
        startAgainAtServerSettings();
    if (changed)
        sendChangeMessage();
}

void Device::lookForQuietServer()
{
    if (serverAnswer != nullptr && serverAnswer->load() != asking)
    {
        const bool answers = serverAnswer->load() == answered;
        serverAnswer.reset();
        if (!answers)
            live->client->noteServerEnded();
        return;
    }
    const unsigned now = live->cycles.load();
    if (now != cyclesSeen)
    {
        cyclesSeen = now;
        quietLooks = 0;
        return;
    }
    if (++quietLooks < quietLooksBeforeAsking || serverAnswer != nullptr)
        return;
    quietLooks = 0;
    // A server that is there but slow (frozen, or with no driver) answers once it can: the question
    // waits on a thread of its own, not here, and answers through an atomic of its own, so that a
    // device closed meanwhile need not wait for it.
    auto answer = std::make_shared<std::atomic<int>>(asking);
    if (runApart("harvo-jacklook",
                 [answer, name = clientName + "-look"]
                 {
                     answer->store(Client::open(name) != nullptr ? answered : notAnswered);
                     endUnderWay();
                 }))
        serverAnswer = std::move(answer);
}

void Device::letGoAfterServerEnd()
{
    stopTimer();
    auto* stopped = takeCallback();
    // The library lets a client whose server ended be closed: off the audio thread, under the lock,
    // on a closing thread, as the lock may be held by a close that waits on another server.
    letGoOfClient();
    lastError = "The JACK server ended";
    ended = true;
    if (stopped != nullptr)
        stopped->audioDeviceStopped();
    sendChangeMessage();
}

void Device::startAgainAtServerSettings()
{
    auto* playing = takeCallback();
    if (playing != nullptr)
        playing->audioDeviceStopped();
    live->preparedFrames.store(live->serverFrames.load());
    preparedRate = static_cast<double>(live->serverRate.load());
    if (playing != nullptr)
    {
        playing->audioDeviceAboutToStart(this);
        live->callback.store(playing);
    }
}

void Live::process(jack_nframes_t frames)
{
    inside.fetch_add(1);
    cycles.fetch_add(1, std::memory_order_relaxed);
    auto* playing = callback.load();
    for (size_t i = 0; i < outputPorts.size(); ++i)
        portBuffers[i] = static_cast<float*>(jack_port_get_buffer(outputPorts[i], frames));
    // A block longer than the callback was started at is silence until the message thread has
    // started it again at the server's new size.
    if (playing != nullptr && frames <= static_cast<jack_nframes_t>(preparedFrames.load()))
    {
        for (size_t i = 0; i < activeInputs.size(); ++i)
            inputPointers[i] = static_cast<const float*>(
                jack_port_get_buffer(inputPorts[static_cast<size_t>(activeInputs[i])], frames));
        for (size_t i = 0; i < activeOutputs.size(); ++i)
        {
            outputPointers[i] = portBuffers[static_cast<size_t>(activeOutputs[i])];
            portBuffers[static_cast<size_t>(activeOutputs[i])] = nullptr;
        }
        playing->audioDeviceIOCallbackWithContext(
            inputPointers.data(), static_cast<int>(inputPointers.size()), outputPointers.data(),
            static_cast<int>(outputPointers.size()), static_cast<int>(frames), {});
    }
    // The outputs not handed to the callback play silence.
    for (auto* samples : portBuffers)
        if (samples != nullptr)
            std::fill(samples, samples + frames, 0.0f);
    inside.fetch_sub(1);
}

void Live::noteServerEnded()
{
    serverEnded.store(true);
    if (hooks.afterServerEndNoted)
        hooks.afterServerEndNoted();
}

} // namespace vesk::host::jack

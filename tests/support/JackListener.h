// JACK clients of a test's own on the test's JACK server (JackServer.h): one that listens to another
// program's audio outputs (how loud they are, when notes start, which clients join the server), and
// one that plays a steady tone into another program's audio inputs, as a guitar or a microphone
// would through an interface.
#pragma once

#include "support/OwnJackClients.h"

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vesk::test
{

using namespace std::chrono_literals;

// Opens a client of the test's own, tried for a while (a JACK client can time out on a loaded
// machine); null when it could not.
inline jack_client_t* openTestClient(const std::string& name)
{
    jack_client_t* client = nullptr;
    for (int attempt = 0; attempt < 100 && client == nullptr; ++attempt)
    {
        client = openOwnJackClient(name.c_str());
        if (client == nullptr)
            std::this_thread::sleep_for(100ms);
    }
    return client;
}

// Its two audio ports, "<prefix>1" and "<prefix>2".
inline std::array<jack_port_t*, 2> registerPorts(jack_client_t* client, const std::string& prefix,
                                                 unsigned long flags)
{
    std::array<jack_port_t*, 2> ports{};
    for (int i = 0; i < 2; ++i)
        ports[static_cast<std::size_t>(i)] = jack_port_register(
            client, (prefix + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, flags, 0);
    return ports;
}

// Deactivates and closes it, when open.
inline void closeTestClient(jack_client_t* client)
{
    if (client != nullptr)
    {
        jack_deactivate(client);
        closeOwnJackClient(client);
    }
}

// A JACK client of the test whose inputs are connected to every output port of the program:
// it keeps the loudest sample it heard since it was last asked.
class Listener
{
public:
    explicit Listener(const std::string& clientName = "journey-listener")
        : name(clientName)
        , client(openTestClient(clientName))
    {
        if (client == nullptr)
            return;
        inputs = registerPorts(client, "in_", JackPortIsInput);
        jack_set_process_callback(client, &Listener::process, this);
        jack_set_client_registration_callback(client, &Listener::clientRegistered, this);
        jack_activate(client);
    }

    ~Listener() { closeTestClient(client); }

    bool isOpen() const { return client != nullptr; }

    // Connects every audio output of another client than the JACK system's to an input of the
    // listener; true once at least one is connected.
    // The outputs of the client `ignored` (another of the test's own) are left alone too.
    bool connectToProgram(const std::string& ignored = {}) { return connectToProgram(std::vector{ignored}); }
    bool connectToProgram(const std::vector<std::string>& ignoredClients)
    {
        const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        int connected = 0;
        for (int i = 0; ports != nullptr && ports[i] != nullptr; ++i)
        {
            const std::string port = ports[i];
            const auto ignored = [&](const std::string& other)
            { return !other.empty() && port.rfind(other + ":", 0) == 0; };
            if (port.rfind("system:", 0) == 0 || port.rfind(name + ":", 0) == 0 ||
                std::any_of(ignoredClients.begin(), ignoredClients.end(), ignored))
                continue;
            if (jack_connect(client, ports[i], jack_port_name(inputs[connected % 2])) == 0 ||
                jack_port_connected_to(inputs[connected % 2], ports[i]))
                ++connected;
        }
        if (ports != nullptr)
            jack_free(ports);
        return connected > 0;
    }

    float takePeak() { return peak.exchange(0.0f); }

    // Records what the listener's first input hears for `length` frames from now on (at most a
    // second at 96 kHz, or so), and gives it once that much has come (empty after `limit`).
    std::vector<float> record(std::size_t length, std::chrono::milliseconds limit = 30s)
    {
        length = std::min(length, recording.size());
        wanted.store(0);
        std::this_thread::sleep_for(200ms); // longer than a period: no process call still writes
        recorded.store(0);
        wanted.store(length, std::memory_order_release);
        const auto end = std::chrono::steady_clock::now() + limit;
        while (recorded.load(std::memory_order_acquire) < length && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        if (recorded.load(std::memory_order_acquire) < length)
            return {};
        return {recording.begin(), recording.begin() + static_cast<std::ptrdiff_t>(length)};
    }

    // Asks the server for periods of `frames` from now on.
    bool setBufferSize(jack_nframes_t frames) { return jack_set_buffer_size(client, frames) == 0; }

    // The names of the clients that joined the server since the last call.
    std::vector<std::string> takeClientsJoined()
    {
        const std::lock_guard<std::mutex> lock(joinedLock);
        return std::exchange(joined, {});
    }

    // From now on, notes the listener hears start: each sound that rises above `threshold`
    // after at least `quiet` frames below it counts, at the JACK frame of its first sample.
    void listenForOnsets(float threshold, jack_nframes_t quiet)
    {
        onsetsOn.store(false);
        std::this_thread::sleep_for(100ms);
        onsetThreshold.store(threshold);
        quietNeeded.store(quiet);
        onsetCount.store(0);
        restart.store(true);
        onsetsOn.store(true);
    }

    // The onsets heard since listenForOnsets, in JACK frames.
    std::vector<jack_nframes_t> onsets() const
    {
        const auto count =
            std::min<std::size_t>(onsetCount.load(std::memory_order_acquire), onsetFrames.size());
        return {onsetFrames.begin(), onsetFrames.begin() + static_cast<std::ptrdiff_t>(count)};
    }

    // The loudest sample heard within `window` from now.
    float peakOver(std::chrono::milliseconds window)
    {
        takePeak();
        std::this_thread::sleep_for(window);
        return takePeak();
    }

    // The loudest sample of the next sound: waits up to `limit` for a sample above `floor` (a
    // loaded machine can be slow to start it), then listens `window` longer. 0 when nothing
    // sounded within the limit.
    float peakOfNextSound(std::chrono::milliseconds window, std::chrono::milliseconds limit = 30s,
                          float floor = 0.001f)
    {
        takePeak();
        const auto end = std::chrono::steady_clock::now() + limit;
        float loudest = 0.0f;
        while (loudest <= floor && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(20ms);
            loudest = takePeak();
        }
        if (loudest <= floor)
            return 0.0f;
        std::this_thread::sleep_for(window);
        return std::max(loudest, takePeak());
    }

private:
    // On the client's notification thread, not the process thread.
    static void clientRegistered(const char* clientName, int registered, void* self)
    {
        auto& listener = *static_cast<Listener*>(self);
        if (registered == 0 || listener.name == clientName)
            return;
        const std::lock_guard<std::mutex> lock(listener.joinedLock);
        listener.joined.emplace_back(clientName);
    }

    static int process(jack_nframes_t frames, void* self)
    {
        auto& listener = *static_cast<Listener*>(self);
        float loudest = 0.0f;
        for (auto* port : listener.inputs)
        {
            const auto* samples = static_cast<const float*>(jack_port_get_buffer(port, frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                loudest = std::max(loudest, std::abs(samples[i]));
        }
        float known = listener.peak.load();
        while (loudest > known && !listener.peak.compare_exchange_weak(known, loudest))
        {
        }
        if (listener.onsetsOn.load())
            listener.findOnsets(frames);
        listener.keep(frames);
        return 0;
    }

    void keep(jack_nframes_t frames)
    {
        const std::size_t length = wanted.load(std::memory_order_acquire);
        const std::size_t from = recorded.load(std::memory_order_relaxed);
        if (from >= length)
            return;
        const auto* samples = static_cast<const float*>(jack_port_get_buffer(inputs[0], frames));
        const std::size_t count = std::min<std::size_t>(frames, length - from);
        std::copy(samples, samples + count, recording.begin() + static_cast<std::ptrdiff_t>(from));
        recorded.store(from + count, std::memory_order_release);
    }

    void findOnsets(jack_nframes_t frames)
    {
        if (restart.exchange(false))
            quietFrames = quietNeeded.load();
        const float threshold = onsetThreshold.load();
        const jack_nframes_t first = jack_last_frame_time(client);
        std::array<const float*, 2> samples{};
        for (std::size_t c = 0; c < inputs.size(); ++c)
            samples[c] = static_cast<const float*>(jack_port_get_buffer(inputs[c], frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            const float loudest = std::max(std::abs(samples[0][i]), std::abs(samples[1][i]));
            if (loudest < threshold)
            {
                ++quietFrames;
                continue;
            }
            const auto count = onsetCount.load(std::memory_order_relaxed);
            if (quietFrames >= quietNeeded.load() && count < onsetFrames.size())
            {
                onsetFrames[count] = first + i;
                onsetCount.store(count + 1, std::memory_order_release);
            }
            quietFrames = 0;
        }
    }

    std::string name;
    jack_client_t* client = nullptr;
    std::array<jack_port_t*, 2> inputs{};
    std::atomic<float> peak{0.0f};
    std::atomic<bool> onsetsOn{false};
    std::atomic<bool> restart{false};
    std::atomic<float> onsetThreshold{1.0f};
    std::atomic<jack_nframes_t> quietNeeded{0};
    std::atomic<std::size_t> onsetCount{0};
    std::array<jack_nframes_t, 64> onsetFrames{};
    jack_nframes_t quietFrames = 0; // the process callback's own
    std::mutex joinedLock;
    std::vector<std::string> joined;
    // What record() asked for: the process callback fills `recording` up to `wanted` frames.
    std::vector<float> recording = std::vector<float>(std::size_t{1} << 17);
    std::atomic<std::size_t> wanted{0};
    std::atomic<std::size_t> recorded{0};
};

// A JACK client of the test with two outputs that play a square wave of a fixed level, to be
// connected to the audio inputs of another program.
class Source
{
public:
    explicit Source(float level, const std::string& clientName = "test-source")
        : amplitude(level)
        , client(openTestClient(clientName))
    {
        if (client == nullptr)
            return;
        outputs = registerPorts(client, "out_", JackPortIsOutput);
        jack_set_process_callback(client, &Source::process, this);
        jack_activate(client);
    }

    ~Source() { closeTestClient(client); }

    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    bool isOpen() const { return client != nullptr; }

    // The audio inputs of the other clients (not the JACK system's, not the listener's, nor those
    // of the clients `ignoredClients`: a card's playback ports, where its client is not "system").
    std::vector<std::string> programInputs(const std::vector<std::string>& ignoredClients = {}) const
    {
        std::vector<std::string> found;
        const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        for (int i = 0; ports != nullptr && ports[i] != nullptr; ++i)
        {
            const std::string port = ports[i];
            const auto ignored = [&](const std::string& other)
            { return !other.empty() && port.rfind(other + ":", 0) == 0; };
            if (port.rfind("system:", 0) != 0 && port.find("listener:") == std::string::npos &&
                std::none_of(ignoredClients.begin(), ignoredClients.end(), ignored))
                found.push_back(port);
        }
        if (ports != nullptr)
            jack_free(ports);
        return found;
    }

    // What the port of this name is connected to.
    std::vector<std::string> connectionsOf(const std::string& port) const
    {
        std::vector<std::string> found;
        const char** names = jack_port_get_all_connections(client, jack_port_by_name(client, port.c_str()));
        for (int i = 0; names != nullptr && names[i] != nullptr; ++i)
            found.push_back(names[i]);
        if (names != nullptr)
            jack_free(names);
        return found;
    }

    // Connects the source's outputs to those inputs, first to first; how many are connected.
    int connectToProgram(const std::vector<std::string>& ignoredClients = {})
    {
        int connected = 0;
        for (const auto& port : programInputs(ignoredClients))
            if (connected < 2 &&
                (jack_connect(client, jack_port_name(outputs[connected]), port.c_str()) == 0 ||
                 jack_port_connected_to(outputs[connected], port.c_str())))
                ++connected;
        return connected;
    }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto& source = *static_cast<Source*>(self);
        for (auto* port : source.outputs)
        {
            auto* samples = static_cast<float*>(jack_port_get_buffer(port, frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                samples[i] = ((source.phase + i) / 50) % 2 == 0 ? source.amplitude : -source.amplitude;
        }
        source.phase += frames;
        return 0;
    }

    float amplitude;
    jack_client_t* client = nullptr;
    std::array<jack_port_t*, 2> outputs{};
    jack_nframes_t phase = 0; // the process callback's own
};

} // namespace vesk::test

#pragma once
// A device on a JACK server, of the program's own, on the JACK library's public interface: one
// client with a port per channel of the devices it reads from and plays to (other clients of the
// server: "system", a card under PipeWire), its chosen channels connected to theirs.
//
// Threads. The library calls the device on threads of its own: the process callback on its audio
// thread, every other one (the server's end, ports, connections, an xrun, a new block size or
// rate) on its notification thread or, now and then, the audio thread. Each callback holds the
// library's cancellation of its threads off as its first act (host/CancellationHold.h). The
// process callback renders into the framework's callback without a lock or an allocation; the
// others only set atomic notes. The message thread takes the notes in (a timer of the device's,
// every 50 ms, or its owner through takeNotices): after the server's end it lets go of the client
// and says the device stopped; after a new block size or rate it starts the framework's callback
// again at it; after a change of ports or connections it sends a change message. A library may
// leave a client untold of its server's end (PipeWire's does, now and then, when its server is
// killed): when no block has come for a second, a client of its own is opened on a thread of its
// own, and a server that no longer answers it is taken as ended. Everything else
// (open, close, start, stop and the questions) runs on the message thread, or on one thread that
// opens the device in its place; the device is deleted on the message thread.
#include "host/jack/Clients.h"
#include "host/jack/Hooks.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <jack/jack.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace vesk::host::jack
{

class Device : public juce::AudioIODevice, public juce::ChangeBroadcaster, private juce::Timer
{
public:
    // `picture` is what the scan that offered the devices saw, answered until the device is open.
    // `listChanged` is called on the message thread when the server's devices changed.
    Device(const juce::String& inputDevice, const juce::String& outputDevice, ServerPicture picture,
           juce::String clientName = "Harvo", Hooks hooks = {}, std::function<void()> listChanged = {});
    ~Device() override;

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const juce::String& inputDeviceName() const { return inputName; }
    const juce::String& outputDeviceName() const { return outputName; }

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    // The server's rate and block size are its own: those asked for are taken as they come.
    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                      double sampleRate, int bufferSizeSamples) override;
    // Stops, waits for a callback under way to return, deactivates and closes the client.
    void close() override;
    bool isOpen() override;
    void start(juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override { return lastError; }

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputBits; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputBits; }
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override { return xruns.load(); }

    // Takes in what the library's threads noted (see above). On the message thread.
    void takeNotices();

    // WIP stand-ins
    static constexpr const char* notAnsweredInTime = "The JACK server did not answer in time";
    bool lostItsServer() const { return lastError == "The JACK server ended"; }

private:
    void timerCallback() override { takeNotices(); }

    // The library's callbacks, each holding cancellation off in a frame with nothing to clean up,
    // then handing over to the device's own function.
    static int processEntry(jack_nframes_t frames, void* self);
    static void shutdownEntry(jack_status_t code, const char* reason, void* self);
    static void portRegisteredEntry(jack_port_id_t port, int registered, void* self);
    static void portConnectedEntry(jack_port_id_t a, jack_port_id_t b, int connected, void* self);
    static int xrunEntry(void* self);
    static int bufferSizeEntry(jack_nframes_t frames, void* self);
    static int sampleRateEntry(jack_nframes_t rate, void* self);

    void process(jack_nframes_t frames);
    void noteServerEnded();

    juce::String openClient(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels);
    // Takes the framework's callback out of the audio thread and waits until no block runs it.
    juce::AudioIODeviceCallback* takeCallback();
    void letGoAfterServerEnd();
    void lookForQuietServer();
    void startAgainAtServerSettings();
    int latencyOf(const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode);

    const juce::String inputName;
    const juce::String outputName;
    ServerPicture picture;
    const juce::String clientName;
    const Hooks hooks;
    const std::function<void()> onListChanged;
    juce::String lastError;

    // Message thread's; the audio thread reads the ports, set before the client is activated.
    std::unique_ptr<Client> client;
    std::vector<jack_port_t*> inputPorts;
    std::vector<jack_port_t*> outputPorts;
    std::vector<int> activeInputs;
    std::vector<int> activeOutputs;
    juce::BigInteger activeInputBits;
    juce::BigInteger activeOutputBits;
    juce::StringArray devicesSeen;

    // The audio thread's, sized as the client opens.
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<float*> portBuffers;

    // The framework's callback while the device plays, and how many blocks are inside the device.
    std::atomic<juce::AudioIODeviceCallback*> callback{nullptr};
    std::atomic<int> inside{0};
    // The block size and rate the callback was started at: a longer block is not handed to it.
    std::atomic<int> preparedFrames{0};
    double preparedRate = 0.0;

    // Notes of the library's threads.
    std::atomic<bool> serverEnded{false};
    std::atomic<bool> portsChanged{false};
    std::atomic<bool> connectionsChanged{false};
    std::atomic<int> serverFrames{0};
    std::atomic<int> serverRate{0};
    std::atomic<int> xruns{0};

    // Blocks run since the client opened, the count the message thread saw last and how many of its
    // looks since found it the same; the look for the server that a quiet second begins.
    std::atomic<unsigned> cycles{0};
    unsigned cyclesSeen = 0;
    int quietLooks = 0;
    std::future<bool> serverAnswers;
};

inline int closesUnderWay() { return 0; }
inline bool awaitCloses(std::chrono::milliseconds) { return true; }
} // namespace vesk::host::jack

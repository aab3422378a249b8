#pragma once
// A device on a JACK server, of the program's own, on the JACK library's public interface: one
// client with a port per channel of the devices it reads from and plays to (other clients of the
// server: "system", a card under PipeWire), its chosen channels connected to theirs.
//
// Threads. The device's owner (the device manager) opens, closes, starts, stops and deletes it on
// the message thread, whenever it likes, and none of these waits on the server beyond the open
// wait:
// - open() opens the client, registers its ports, activates it and connects them on a thread of
//   its own (the opening thread), and waits for it up to the open wait the device was given. An
//   opening not done by then is left to finish there: it closes its own client once done, and the
//   device stays closed with an error that says the server did not answer in time.
// - close() and the destructor take the framework's callback out of the audio thread (waiting for
//   a block under way only) and hand the client's deactivation and close to a thread of their own
//   (the closing thread), without waiting for it: a server asked to end answers only after many
//   seconds, a frozen one never.
// Everything the library's threads reach (the client, its ports, the buffers' pointers, the notes,
// the framework's callback) lives in a core of its own (Live), the callbacks' argument, held by
// the device, its opening thread and its closing thread: the library calls the client until its
// close returns, after the device may have been deleted.
//
// The library calls the core on threads of its own: the process callback on its audio thread,
// every other one (the server's end, ports, connections, an xrun, a new block size or rate) on its
// notification thread or, now and then, the audio thread. Each callback holds the library's
// cancellation of its threads off as its first act (host/CancellationHold.h). The process callback
// renders into the framework's callback without a lock or an allocation; the others only set
// atomic notes. The message thread takes the notes in (a timer of the device's, every 50 ms, or
// its owner through takeNotices): after the server's end it hands the client to a closing thread
// and says the device stopped; after a new block size or rate it starts the framework's callback
// again at it; after a change of ports or connections it sends a change message. It never waits
// for the program's client lock: the look at the server's devices tries it and, when another
// thread holds it, looks again at the next notice; the latencies are those read as the device
// opened. A library may leave a client untold of its server's end (PipeWire's does, now and then,
// when its server is killed): when no block has come for a second, a client of its own is opened
// on a thread of its own, and a server that no longer answers it is taken as ended.
//
// The program's quit waits for the closing threads, the late openings and the looks still under
// way through awaitCloses, up to a limit of its own, and then ends without them.
#include "host/jack/Clients.h"
#include "host/jack/Hooks.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vesk::host::jack
{

// How long a device's open() waits for its opening by default: the window's budget.
constexpr std::chrono::milliseconds defaultOpenWait{250};

// How many closes of devices' clients, openings that came too late and looks at a quiet server
// are under way on threads of their own.
int closesUnderWay();
// Waits until none is under way: true then, false once `limit` has passed (the quit then goes on
// without them).
bool awaitCloses(std::chrono::milliseconds limit);

class Device : public juce::AudioIODevice, public juce::ChangeBroadcaster, private juce::Timer
{
public:
    // `picture` is what the scan that offered the devices saw, answered until the device is open.
    // `listChanged` is called on the message thread when the server's devices changed. `openWait`
    // tells, at each open(), how long it may wait for the opening (empty: defaultOpenWait).
    Device(const juce::String& inputDevice, const juce::String& outputDevice, ServerPicture picture,
           juce::String clientName = "Harvo", Hooks hooks = {}, std::function<void()> listChanged = {},
           std::function<std::chrono::milliseconds()> openWait = {});
    // As close(): returns without waiting on the server.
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

    // The server's rate and block size are its own: those asked for are taken as they come. Waits
    // for the opening thread up to the open wait (see above).
    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                      double sampleRate, int bufferSizeSamples) override;
    // Stops, waits for a callback under way to return, and hands the client to a closing thread.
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
    // As read when the device opened.
    int getOutputLatencyInSamples() override { return isOpen() ? outputLatency : 0; }
    int getInputLatencyInSamples() override { return isOpen() ? inputLatency : 0; }
    int getXRunCount() const noexcept override;

    // Takes in what the library's threads noted (see above). On the message thread.
    void takeNotices();
    // Whether the device let go of its client because its server ended (taken in by takeNotices).
    bool lostItsServer() const { return ended; }

    // The error of an opening the server did not answer within the open wait.
    static constexpr const char* notAnsweredInTime = "The JACK server did not answer in time";

    // What the library's threads reach; see above.
    struct Live;

private:
    void timerCallback() override { takeNotices(); }

    // Takes the framework's callback out of the audio thread and waits until no block runs it.
    juce::AudioIODeviceCallback* takeCallback();
    // Hands the core's client to a closing thread and lets go of the core.
    void letGoOfClient();
    void letGoAfterServerEnd();
    void lookForQuietServer();
    void startAgainAtServerSettings();

    const juce::String inputName;
    const juce::String outputName;
    ServerPicture picture;
    const juce::String clientName;
    const Hooks hooks;
    const std::function<void()> onListChanged;
    const std::function<std::chrono::milliseconds()> openWait;
    juce::String lastError;
    bool ended = false;

    // The message thread's. The core while the device holds a client.
    std::shared_ptr<Live> live;
    juce::BigInteger activeInputBits;
    juce::BigInteger activeOutputBits;
    juce::StringArray devicesSeen;
    double preparedRate = 0.0;
    int inputLatency = 0;
    int outputLatency = 0;
    // The ports' connections changed: their latencies are read again once the lock is free.
    bool latenciesToRead = false;

    // The count of blocks the message thread saw last and how many of its looks since found it the
    // same; the answer of the look at the server that a quiet second begins (see Device.cpp).
    unsigned cyclesSeen = 0;
    int quietLooks = 0;
    std::shared_ptr<std::atomic<int>> serverAnswer;
};

} // namespace vesk::host::jack

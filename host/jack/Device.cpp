#include "host/jack/Device.h"

#include "host/CancellationHold.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace vesk::host::jack
{
namespace
{
// How often the message thread looks at the notes of the library's threads.
constexpr int noticeIntervalMs = 50;
// How many looks without a block pass before the device asks whether its server is still there.
constexpr int quietLooksBeforeAsking = 1000 / noticeIntervalMs;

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
} // namespace

Device::Device(const juce::String& inputDevice, const juce::String& outputDevice, ServerPicture seen,
               juce::String ownName, Hooks deviceHooks, std::function<void()> listChanged)
    : juce::AudioIODevice(outputDevice.isNotEmpty() ? outputDevice : inputDevice, "JACK")
    , inputName(inputDevice)
    , outputName(outputDevice)
    , picture(std::move(seen))
    , clientName(std::move(ownName))
    , hooks(std::move(deviceHooks))
    , onListChanged(std::move(listChanged))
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
    return isOpen() ? preparedFrames.load() : picture.bufferSize;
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
    return client != nullptr && !client->isClosed() && !serverEnded.load();
}

bool Device::isPlaying()
{
    return isOpen() && callback.load() != nullptr;
}

juce::String Device::open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                          double, int)
{
    close();
    lastError = openClient(inputChannels, outputChannels);
    if (lastError.isNotEmpty())
    {
        if (client != nullptr)
            client->close(false);
        client.reset();
        return lastError;
    }
    startTimer(noticeIntervalMs);
    return {};
}

juce::String Device::openClient(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels)
{
    serverEnded.store(false);
    portsChanged.store(false);
    connectionsChanged.store(false);
    xruns.store(0);
    client = Client::open(clientName, hooks);
    if (client == nullptr)
        return "No JACK server answers";
    cycles.store(0);
    cyclesSeen = 0;
    quietLooks = 0;
    juce::String error;
    client->with(
        [&](jack_client_t* handle)
        {
            // The channels as the server has them now: the scan may be old.
            picture = ServerPicture::through(handle);
            devicesSeen = picture.inputDevices;
            devicesSeen.addArray(picture.outputDevices);
            const auto inputs = getInputChannelNames();
            const auto outputs = getOutputChannelNames();
            activeInputs = chosen(inputChannels, inputs.size(), activeInputBits);
            activeOutputs = chosen(outputChannels, outputs.size(), activeOutputBits);
            inputPorts.clear();
            outputPorts.clear();
            for (int i = 0; i < inputs.size(); ++i)
                inputPorts.push_back(jack_port_register(handle, ("in_" + juce::String(i + 1)).toRawUTF8(),
                                                        JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
            for (int i = 0; i < outputs.size(); ++i)
                outputPorts.push_back(jack_port_register(handle, ("out_" + juce::String(i + 1)).toRawUTF8(),
                                                         JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
            if (std::count(inputPorts.begin(), inputPorts.end(), nullptr) +
                    std::count(outputPorts.begin(), outputPorts.end(), nullptr) >
                0)
            {
                error = "The JACK server refused the device's ports";
                return;
            }
            inputPointers.assign(activeInputs.size(), nullptr);
            outputPointers.assign(activeOutputs.size(), nullptr);
            portBuffers.assign(outputPorts.size(), nullptr);
            preparedFrames.store(static_cast<int>(jack_get_buffer_size(handle)));
            preparedRate = static_cast<double>(jack_get_sample_rate(handle));
            serverFrames.store(preparedFrames.load());
            serverRate.store(static_cast<int>(preparedRate));

            jack_set_process_callback(handle, &Device::processEntry, this);
            jack_on_info_shutdown(handle, &Device::shutdownEntry, this);
            jack_set_port_registration_callback(handle, &Device::portRegisteredEntry, this);
            jack_set_port_connect_callback(handle, &Device::portConnectedEntry, this);
            jack_set_xrun_callback(handle, &Device::xrunEntry, this);
            jack_set_buffer_size_callback(handle, &Device::bufferSizeEntry, this);
            jack_set_sample_rate_callback(handle, &Device::sampleRateEntry, this);
            if (hooks.beforeActivation)
                hooks.beforeActivation();
            const bool activated = jack_activate(handle) == 0;
            if (activated && hooks.afterActivation)
                hooks.afterActivation();
            if (!activated || serverEnded.load())
            {
                error = "The JACK server did not take the device";
                return;
            }
            // A connection the server refuses (a port gone meanwhile) leaves that channel silent.
            for (const int channel : activeInputs)
            {
                const auto theirs = inputName + ":" + getInputChannelNames()[channel];
                jack_connect(handle, theirs.toRawUTF8(),
                             jack_port_name(inputPorts[static_cast<size_t>(channel)]));
            }
            for (const int channel : activeOutputs)
            {
                const auto theirs = outputName + ":" + getOutputChannelNames()[channel];
                jack_connect(handle, jack_port_name(outputPorts[static_cast<size_t>(channel)]),
                             theirs.toRawUTF8());
            }
        });
    return error;
}

void Device::close()
{
    stopTimer();
    stop();
    if (serverAnswers.valid())
        serverAnswers.wait();
    serverAnswers = {};
    if (client != nullptr)
        client->with(
            [this](jack_client_t* handle)
            {
                if (serverEnded.load())
                    return;
                jack_deactivate(handle);
                // A deactivated client still hears of every xrun, and jackd writes each one into
                // the client's socket, waiting while it is full. The close stops the client's
                // reading before jackd takes the close in: a burst of xruns in between filled it,
                // and jackd and the close waited on each other for good. No xrun goes to a client
                // without the callback. The argument stays the device, for a notice on its way.
                jack_set_xrun_callback(handle, nullptr, this);
            });
    if (client != nullptr)
        client->close(false);
    client.reset();
}

void Device::start(juce::AudioIODeviceCallback* newCallback)
{
    if (!isOpen() || newCallback == nullptr || newCallback == callback.load())
        return;
    stop();
    newCallback->audioDeviceAboutToStart(this);
    callback.store(newCallback);
}

void Device::stop()
{
    if (auto* stopped = takeCallback())
        stopped->audioDeviceStopped();
}

juce::AudioIODeviceCallback* Device::takeCallback()
{
    // A block that read the callback before it was taken is counted inside: it is waited for. The
    // block never waits, so neither does this for long (but for a callback that itself hangs).
    auto* taken = callback.exchange(nullptr);
    while (inside.load() != 0)
        std::this_thread::yield();
    return taken;
}

void Device::takeNotices()
{
    if (client == nullptr)
        return;
    lookForQuietServer();
    if (serverEnded.load() || client->isClosed())
    {
        letGoAfterServerEnd();
        return;
    }
    bool changed = connectionsChanged.exchange(false);
    if (portsChanged.exchange(false))
    {
        changed = true;
        juce::StringArray devices;
        client->with(
            [&](jack_client_t* handle)
            {
                const auto now = ServerPicture::through(handle);
                devices = now.inputDevices;
                devices.addArray(now.outputDevices);
            });
        if (devices != devicesSeen)
        {
            devicesSeen = devices;
            if (onListChanged)
                onListChanged();
        }
    }
    if (serverFrames.load() != preparedFrames.load() || serverRate.load() != static_cast<int>(preparedRate))
        startAgainAtServerSettings();
    if (changed)
        sendChangeMessage();
}

void Device::lookForQuietServer()
{
    using namespace std::chrono_literals;
    if (serverAnswers.valid() && serverAnswers.wait_for(0s) == std::future_status::ready)
    {
        if (!serverAnswers.get())
            noteServerEnded();
        return;
    }
    const unsigned now = cycles.load();
    if (now != cyclesSeen)
    {
        cyclesSeen = now;
        quietLooks = 0;
        return;
    }
    if (++quietLooks < quietLooksBeforeAsking || serverAnswers.valid())
        return;
    quietLooks = 0;
    // A server that is there but slow (frozen, or with no driver) answers once it can: the question
    // waits on a thread of its own, not here.
    serverAnswers = std::async(std::launch::async,
                               [name = clientName + "-look"] { return Client::open(name) != nullptr; });
}

void Device::letGoAfterServerEnd()
{
    stopTimer();
    auto* stopped = takeCallback();
    // The library lets a client whose server ended be closed: off the audio thread, under the lock.
    client->close(false);
    client.reset();
    lastError = "The JACK server ended";
    if (stopped != nullptr)
        stopped->audioDeviceStopped();
    sendChangeMessage();
}

void Device::startAgainAtServerSettings()
{
    auto* playing = takeCallback();
    if (playing != nullptr)
        playing->audioDeviceStopped();
    preparedFrames.store(serverFrames.load());
    preparedRate = static_cast<double>(serverRate.load());
    if (playing != nullptr)
    {
        playing->audioDeviceAboutToStart(this);
        callback.store(playing);
    }
}

int Device::latencyOf(const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode)
{
    jack_nframes_t most = 0;
    if (client != nullptr)
        client->with(
            [&](jack_client_t*)
            {
                for (auto* port : ports)
                {
                    jack_latency_range_t range{};
                    jack_port_get_latency_range(port, mode, &range);
                    most = std::max(most, range.max);
                }
            });
    return static_cast<int>(most);
}

int Device::getOutputLatencyInSamples()
{
    return latencyOf(outputPorts, JackPlaybackLatency);
}
int Device::getInputLatencyInSamples()
{
    return latencyOf(inputPorts, JackCaptureLatency);
}

int Device::processEntry(jack_nframes_t frames, void* self)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Device*>(self)->process(frames);
    releaseCancellation(held);
    return 0;
}

void Device::process(jack_nframes_t frames)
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

void Device::shutdownEntry(jack_status_t, const char*, void* self)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Device*>(self)->noteServerEnded();
    releaseCancellation(held);
}

void Device::noteServerEnded()
{
    serverEnded.store(true);
    if (client != nullptr)
        client->noteServerEnded();
    if (hooks.afterServerEndNoted)
        hooks.afterServerEndNoted();
}

void Device::portRegisteredEntry(jack_port_id_t, int, void* self)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Device*>(self)->portsChanged.store(true);
    releaseCancellation(held);
}

void Device::portConnectedEntry(jack_port_id_t, jack_port_id_t, int, void* self)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Device*>(self)->connectionsChanged.store(true);
    releaseCancellation(held);
}

int Device::xrunEntry(void* self)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Device*>(self)->xruns.fetch_add(1);
    releaseCancellation(held);
    return 0;
}

int Device::bufferSizeEntry(jack_nframes_t frames, void* self)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Device*>(self)->serverFrames.store(static_cast<int>(frames));
    releaseCancellation(held);
    return 0;
}

int Device::sampleRateEntry(jack_nframes_t rate, void* self)
{
    CancellationHold held;
    holdCancellation(held);
    static_cast<Device*>(self)->serverRate.store(static_cast<int>(rate));
    releaseCancellation(held);
    return 0;
}

} // namespace vesk::host::jack

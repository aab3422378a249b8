// The JACK device of a test's own server (support/JackServer.h) opened in an audio device
// manager. The manager prefers ALSA where a sound card exists, and a JACK client can time out on
// a loaded machine, so the device is tried a few times.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vesk::test
{

inline bool jackDeviceOpen(juce::AudioDeviceManager& devices)
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->getTypeName() == "JACK" && device->isOpen();
}

inline void tryJackDevice(juce::AudioDeviceManager& devices)
{
    if (devices.getCurrentAudioDeviceType() != "JACK")
    {
        devices.setCurrentAudioDeviceType("JACK", true);
    }
    else if (auto* type = devices.getCurrentDeviceTypeObject())
    {
        type->scanForDevices();
        const auto outputs = type->getDeviceNames(false);
        if (!outputs.isEmpty())
        {
            auto setup = devices.getAudioDeviceSetup();
            setup.outputDeviceName = outputs[std::max(0, type->getDefaultDeviceIndex(false))];
            devices.setAudioDeviceSetup(setup, true);
        }
    }
    if (!jackDeviceOpen(devices))
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// True once the JACK device is open.
inline bool openJackDevice(juce::AudioDeviceManager& devices, int attempts = 10)
{
    for (int attempt = 0; attempt < attempts && !jackDeviceOpen(devices); ++attempt)
        tryJackDevice(devices);
    return jackDeviceOpen(devices);
}

} // namespace vesk::test

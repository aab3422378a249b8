#pragma once

// Calls on the framework's JACK device that only the unit compiling the framework's audio devices
// can make (cmake/JuceDevicesUnit.cpp): its private members are reachable only there.

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace vesk::host
{

// Has a JACK device read which of its ports have a connection, as it does itself when the server
// tells it of a change, and stop and start its callbacks when that changed. False for a device of
// another type.
bool readJackPortsAgain(juce::AudioIODevice& device);

// The manager's current device, taken out of it, when it is a JACK device that its server told to
// shut down (closed, with no client); the manager then has no device, as after a close, and keeps
// its setup. The JACK library may still call such a device until it has closed the device's client
// itself, at the next JACK client the program opens (a scan of the device types opens one): until
// then the device must not be deleted. It no longer looks at any of its ports. Empty for any other
// device, which the manager keeps.
std::unique_ptr<juce::AudioIODevice> takeDeviceThatLostItsServer(juce::AudioDeviceManager& manager);

} // namespace vesk::host

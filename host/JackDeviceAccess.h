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

// The JACK library's client of a JACK device (null for none, or for a device of another type),
// and whether a JACK device has let go of its client (its server told it to shut down). A device
// handed the end of its client's server that it was not told of (see takeJackClientEnd,
// host/JackLibraryGuards.h) lets go of its client as when told: it calls the library no more.
const void* jackClientOf(juce::AudioIODevice& device);
bool jackDeviceLetGoOfItsClient(juce::AudioIODevice& device);
void letJackDeviceGoOfItsClient(juce::AudioIODevice& device);

// The manager's current device, taken out of it, when it is a JACK device that has let go of its
// client (its server told it to shut down), stopped first should it still play; the manager then
// has no device, as after a close, and keeps its setup. The JACK library may still call such a device until
// it has closed the device's client itself, at the next JACK client the program opens (a scan of the device
// types opens one): until then the device must not be deleted. It no longer looks at any of its ports. Empty
// for any other device, which the manager keeps.
std::unique_ptr<juce::AudioIODevice> takeDeviceThatLostItsServer(juce::AudioDeviceManager& manager);

} // namespace vesk::host

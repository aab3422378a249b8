#pragma once

// Calls on the framework's JACK device that only the unit compiling the framework's audio devices
// can make (cmake/JuceDevicesUnit.cpp): its private members are reachable only there.

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
// has no device, as after a close, and keeps its setup. The device calls the library no more and
// looks at none of its ports any more; it may be deleted once no call of the JACK library is inside
// it (see endJackCallsInto, host/JackLibraryGuards.h). Empty for any other device, which the manager
// keeps.
std::unique_ptr<juce::AudioIODevice> takeDeviceThatLostItsServer(juce::AudioDeviceManager& manager);

// The manager's current device, taken out of it for its close elsewhere, when it is a JACK device
// that holds its client: stopped first (its callback is the manager's), and with no look at its
// ports queued on the message thread. The caller has stopped the news that queues those looks
// (endJackPortNewsInto, host/JackLibraryGuards.h). The manager then has no device, as after a
// close, and keeps its setup. Empty for any other device, which the manager keeps.
std::unique_ptr<juce::AudioIODevice> takeJackDeviceToClose(juce::AudioDeviceManager& manager);

// The manager's current device, whatever it is, taken out of it as it stands (none: empty); the
// manager then has no device, as after a close, and keeps its setup.
std::unique_ptr<juce::AudioIODevice> takeCurrentDevice(juce::AudioDeviceManager& manager);

// The JACK device type of the manager learns the devices a scan found (the scan's own client asked
// the server), as if it had scanned itself: its own scan opens a client on the calling thread. False
// where the manager has no JACK type.
bool learnJackDevices(juce::AudioDeviceManager& manager, const std::vector<std::string>& inputs,
                      const std::vector<std::string>& outputs);

// Makes, on any thread, the JACK device the manager's JACK type would make for these names (its
// client opened); empty where the manager has no JACK type or both names are empty. The device
// tells the manager of a change of its channels only on the message thread.
std::function<std::unique_ptr<juce::AudioIODevice>()>
jackDeviceMaker(juce::AudioDeviceManager& manager, const juce::String& output, const juce::String& input);

// `setup` with the channels the manager would open for it (its defaults where asked), and the
// manager's needs set from it, as the manager settles a setup it is given.
juce::AudioDeviceManager::AudioDeviceSetup settledSetup(juce::AudioDeviceManager& manager,
                                                        juce::AudioDeviceManager::AudioDeviceSetup setup);

// Hands the manager, which holds no device, a device opened elsewhere with the settled `setup`
// (see settledSetup): it starts it with its callback and keeps the setup, as after its own opening.
// With no device, the manager is left as after a device that did not open (no names). A device
// that does not start is handed back, for the caller to close.
std::unique_ptr<juce::AudioIODevice>
installOpenedDevice(juce::AudioDeviceManager& manager, std::unique_ptr<juce::AudioIODevice> device,
                    const juce::AudioDeviceManager::AudioDeviceSetup& setup);

} // namespace vesk::host

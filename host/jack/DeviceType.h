#pragma once
// The JACK device type of the program's own: its devices are the clients of the server with audio
// ports (the JACK system's, a card's under PipeWire), the ones to read from apart from the ones to
// play to, as the framework's own JACK type offers them. See Device.h.
#include "host/jack/Clients.h"
#include "host/jack/Device.h"
#include "host/jack/Hooks.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <chrono>
#include <functional>
#include <memory>

namespace vesk::host::jack
{

class DeviceType : public juce::AudioIODeviceType
{
public:
    // `clientName` names the devices' clients (and the scans'); `hooks` are handed to each device,
    // and so is `openWait`, which each open() of a device asks how long it may wait for its opening
    // (empty: defaultOpenWait), so that the owner hands it what is left of the window's wait.
    explicit DeviceType(juce::String clientName = "Harvo", Hooks hooks = {},
                        std::function<std::chrono::milliseconds()> openWait = {});
    ~DeviceType() override;

    // Lists the server's ports through a short-lived client of its own, a device playing or not;
    // no server leaves the lists empty. It takes the program's
    // client lock and waits on the server: the owner scans on a thread of its own.
    void scanForDevices() override;
    juce::StringArray getDeviceNames(bool wantInputNames = false) const override;
    int getDefaultDeviceIndex(bool forInput) const override;
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName,
                                      const juce::String& inputDeviceName) override;

    // What the last scan of this type saw; takes in what another type's scan saw instead of
    // scanning (a scan waits on the server, and the owner's thread must not).
    const ServerPicture& seen() const { return picture; }
    void learn(ServerPicture seenElsewhere) { picture = std::move(seenElsewhere); }

private:
    const juce::String clientName;
    const Hooks hooks;
    const std::function<std::chrono::milliseconds()> openWait;
    ServerPicture picture;
    // The devices made here tell of a change of the server's devices through this while the type
    // lives; one that outlives its type tells no one.
    std::shared_ptr<DeviceType*> alive;
};

} // namespace vesk::host::jack

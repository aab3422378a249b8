/*
 * Answers the framework's questions about JACK devices from one stored picture of the server. A
 * scan replaces that picture, or learn hands in one taken by another type, and names, default
 * indices and positions are then read from it without asking the server. A new device gets its own
 * copy, so a later scan leaves it unchanged. The picture has no lock: a scan must not overlap
 * other calls on the same object.
 */
#include "host/jack/DeviceType.h"

#include <utility>

namespace vesk::host::jack
{

DeviceType::DeviceType(juce::String name, Hooks deviceHooks, std::function<std::chrono::milliseconds()> wait)
    : juce::AudioIODeviceType("JACK")
    , clientName(std::move(name))
    , hooks(std::move(deviceHooks))
    , openWait(wait ? std::move(wait) : [] { return defaultOpenWait; })
    , alive(std::make_shared<DeviceType*>(this))
{
}

// The devices' callbacks read this pointer without synchronisation, so the type has to be
// destroyed on the message thread, where they run.
DeviceType::~DeviceType()
{
    *alive = nullptr;
}

void DeviceType::scanForDevices()
{
    // A name of its own: whoever watches the server tells a scan from the device.
    picture = ServerPicture::take(clientName + "-scan", hooks.beforeScanLetsGo);
    if (hooks.afterScan)
        hooks.afterScan();
}

juce::StringArray DeviceType::getDeviceNames(bool wantInputNames) const
{
    return wantInputNames ? picture.inputDevices : picture.outputDevices;
}

int DeviceType::getDefaultDeviceIndex(bool forInput) const
{
    return forInput ? picture.defaultInput : picture.defaultOutput;
}

int DeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const
{
    const auto* ours = dynamic_cast<Device*>(device);
    if (ours == nullptr)
        return -1;
    return asInput ? picture.inputDevices.indexOf(ours->inputDeviceName())
                   : picture.outputDevices.indexOf(ours->outputDeviceName());
}

juce::AudioIODevice* DeviceType::createDevice(const juce::String& outputDeviceName,
                                              const juce::String& inputDeviceName)
{
    // One listed name is enough: a listed input with an unlisted output makes an input-only
    // device.
    const bool known =
        picture.inputDevices.contains(inputDeviceName) || picture.outputDevices.contains(outputDeviceName);
    if (!known)
        return nullptr;
    // A device not in the scan is taken as none.
    const auto input = picture.inputDevices.contains(inputDeviceName) ? inputDeviceName : juce::String();
    const auto output = picture.outputDevices.contains(outputDeviceName) ? outputDeviceName : juce::String();
    std::weak_ptr<DeviceType*> type = alive;
    return new Device(
        input, output, picture, clientName, hooks,
        [type]
        {
            if (const auto held = type.lock(); held != nullptr && *held != nullptr)
                (*held)->callDeviceChangeListeners();
        },
        openWait);
}

} // namespace vesk::host::jack

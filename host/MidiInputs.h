#pragma once

// The engine's MIDI inputs: opens every input the system offers, attaches each in its role (a
// sequencer-role input feeds the master processor's sequencer collector; every other input gets a
// controller router of its own, numbered 1, 2, 3, ... in the order routers are made, that passes
// its playable MIDI to the keyboard collector), follows the system's device list, re-attaches the
// open inputs after a role change and installs the controller action handler into every router.
// Message thread only.
//
// The device side sits behind MidiInputs::Devices: the engine gives it the audio device manager's
// inputs (DeviceManagerMidiDevices); tests give it their own devices and messages.

#include "host/ControllerRouter.h"
#include "host/MasterProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vesk::host
{

class MidiInputs
{
public:
    using Action = vesk::app::ControllerRouter::Action;
    using SequencerPortPredicate = std::function<bool(const std::string& identifier)>;
    using ActionHandler = std::function<void(Action)>;

    // Which MIDI inputs exist and who receives their messages.
    class Devices
    {
    public:
        virtual ~Devices() = default;
        // The inputs the system offers now, in the system's order.
        virtual juce::Array<juce::MidiDeviceInfo> available() = 0;
        // Opens (or closes) the input.
        virtual void setEnabled(const juce::String& identifier, bool enabled) = 0;
        virtual void addCallback(const juce::String& identifier, juce::MidiInputCallback* callback) = 0;
        virtual void removeCallback(const juce::String& identifier, juce::MidiInputCallback* callback) = 0;
    };

    // How often the system's device list is compared with the open inputs.
    static constexpr int deviceListPollMs = 1000;

    explicit MidiInputs(std::unique_ptr<Devices> devices);
    ~MidiInputs();
    MidiInputs(const MidiInputs&) = delete;
    MidiInputs& operator=(const MidiInputs&) = delete;

    // The master processor whose collectors the inputs feed; null: attaching does nothing.
    void setMaster(MasterProcessor* processor) noexcept { master = processor; }

    // Opens and attaches inputs not yet open, forgets (and closes) vanished ones.
    void refresh();
    // (Re)attaches one input in its current role.
    void attach(const juce::String& identifier);
    // Unregisters and drops the input's router; nothing when it has none.
    void detachController(const juce::String& identifier);
    // Re-attaches every open input in order, then requests a panic for the next block.
    void reattachAll();

    // (name, identifier) of every open input, in the order they were found.
    std::vector<std::pair<std::string, std::string>> list() const;

    // An empty predicate: no input has the sequencer role. Takes effect at the next attach.
    void setSequencerPortPredicate(SequencerPortPredicate predicate);
    // Replaces the handler and installs a copy in every router.
    void setControllerActionHandler(ActionHandler handler);

    // Follows the system's device list: a message-thread timer compares the available inputs with
    // the open ones and refreshes when they differ.
    void followDeviceList(int intervalMs = deviceListPollMs);
    void stopFollowingDeviceList();
    bool isFollowingDeviceList() const { return poll.isTimerRunning(); }
    // One comparison of the device list with the open inputs; refreshes and returns true on a change.
    bool checkDeviceList();

    // Stops following the device list, unregisters every collector and router from its input, drops
    // the routers and forgets the master processor. The engine calls it before it destroys the master
    // processor; later calls do nothing.
    void shutdown();

    // For the engine's owner and for tests.
    const juce::Array<juce::MidiDeviceInfo>& attachedInputs() const noexcept { return attached; }
    std::shared_ptr<vesk::app::ControllerRouter> routerFor(const juce::String& identifier) const;
    size_t routerCount() const noexcept { return routers.size(); }
    int nextRouterIndex() const noexcept { return nextDeviceIndex; }
    Devices& devices() noexcept { return *deviceSide; }

private:
    class DeviceListPoll : public juce::Timer
    {
    public:
        explicit DeviceListPoll(MidiInputs& inputs) : owner(inputs) {}
        ~DeviceListPoll() override { stopTimer(); }
        void timerCallback() override { owner.checkDeviceList(); }

    private:
        MidiInputs& owner;
    };

    void unregisterCollectors(const juce::String& identifier);
    juce::String nameOf(const juce::String& identifier);
    int indexOf(const juce::String& identifier) const;

    std::unique_ptr<Devices> deviceSide;
    MasterProcessor* master = nullptr;
    juce::Array<juce::MidiDeviceInfo> attached;
    SequencerPortPredicate sequencerPortPredicate;
    std::map<std::string, std::shared_ptr<vesk::app::ControllerRouter>> routers;
    ActionHandler controllerActionHandler;
    int nextDeviceIndex = 1;
    DeviceListPoll poll{*this};
};

// The MIDI inputs of an audio device manager.
class DeviceManagerMidiDevices final : public MidiInputs::Devices
{
public:
    explicit DeviceManagerMidiDevices(juce::AudioDeviceManager& deviceManager) : manager(deviceManager) {}
    juce::Array<juce::MidiDeviceInfo> available() override;
    void setEnabled(const juce::String& identifier, bool enabled) override;
    void addCallback(const juce::String& identifier, juce::MidiInputCallback* callback) override;
    void removeCallback(const juce::String& identifier, juce::MidiInputCallback* callback) override;

private:
    juce::AudioDeviceManager& manager;
};

} // namespace vesk::host

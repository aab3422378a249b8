#pragma once

// Sits between one keyboard-role MIDI input and the rest of the system. On the MIDI input thread it
// turns the messages that match its controller profile into actions, queues them in two lock-free
// queues (discrete: selection, navigation, toggles, panic; continuous: parameter moves) and posts
// one flush to the message thread, where they reach the handler: every discrete action before any
// continuous one, each queue in arrival order. Everything else passes on unchanged as playable MIDI.

#include "host/BlockMidiCollector.h"
#include "host/ControllerProfiles.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace vesk::app
{

class ControllerRouter : public juce::MidiInputCallback, public std::enable_shared_from_this<ControllerRouter>
{
public:
    // One decoded controller action.
    struct Action
    {
        std::int32_t deviceIndex = -1;
        std::int32_t controlIndex = -1;
        std::int32_t kind = 0; // a ControllerActionKind
        std::int32_t target = 2;
        std::int32_t encoding = 0; // a ValueEncoding
        std::int32_t param = 0;
        std::int32_t value = 0; // controller value or note-on velocity

        bool operator==(const Action&) const = default;
    };

    static constexpr int discreteCapacity = 128;   // at most 127 waiting actions
    static constexpr int continuousCapacity = 512; // at most 511 waiting actions

    // Only ever made with std::make_shared: a posted flush holds a weak reference to the router.
    ControllerRouter(int deviceIndex, const ControllerProfile* profile);
    ~ControllerRouter() override;

    ControllerRouter(const ControllerRouter&) = delete;
    ControllerRouter& operator=(const ControllerRouter&) = delete;

    // MIDI input thread.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    // Message thread: delivers everything queued to the handler, discrete actions first.
    void flush();

    int getDeviceIndex() const noexcept { return deviceIndex; }
    const ControllerProfile* getProfile() const noexcept { return profile; }

    // The relative change that a value of a relative encoding stands for (0 for absolute or unknown
    // encodings).
    static int relativeDelta(ValueEncoding encoding, int value) noexcept;

    // Message thread only.
    std::function<void(Action)> handler;
    // Where unmatched messages go; stored before the router is registered as a MIDI callback.
    std::atomic<vesk::host::BlockMidiCollector*> passThrough{nullptr};

private:
    void enqueue(const Action& action, bool discrete) noexcept;
    void scheduleFlush();
    static void passOn(vesk::host::BlockMidiCollector* target, const juce::MidiMessage& message);

    const ControllerProfile* const profile;
    const int deviceIndex;
    juce::AbstractFifo discreteFifo{discreteCapacity};
    std::array<Action, discreteCapacity> discreteActions{};
    juce::AbstractFifo continuousFifo{continuousCapacity};
    std::array<Action, continuousCapacity> continuousActions{};
    std::atomic<bool> flushScheduled{false};
};

} // namespace vesk::app

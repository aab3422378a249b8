#pragma once

// The audio devices' names, found on a thread of their own. A device type may wait on its
// server for as long as that server does not answer (the JACK client library waits on a stopped
// server's socket without limit), so the message thread never scans: it starts a scan and hears
// of its list later. One scan runs at a time. A scan that has not brought its list within
// answerLimit is reported as not answering; what it brings later is still reported. A scan
// that never ends is left behind: the next scan does not wait for it, and the owner's
// destruction waits for it only up to endLimit. That short wait matters: the JACK client
// library opens a database shared by every JACK client of the user at each scan, and a process
// that ended while its scan was inside that would leave it locked for every JACK program on the
// machine. A scan stuck on a server that does not answer is past it and is left behind.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::host
{

// What one scan found: each device type's name with its input and output device names, in the
// order of the types.
struct AudioDeviceList
{
    struct Type
    {
        std::string name;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
    };
    std::vector<Type> types;
};

class AudioDeviceScan : private juce::Timer
{
public:
    enum class State
    {
        idle,         // no scan runs; the last one (if any) brought its list
        scanning,     // a scan runs and its time to answer has not passed
        notAnswering, // a scan runs and has not answered within answerLimit
    };
    using Types = std::vector<std::unique_ptr<juce::AudioIODeviceType>>;

    static constexpr std::chrono::milliseconds defaultAnswerLimit{2000};
    static constexpr std::chrono::milliseconds defaultEndLimit{2000};

    explicit AudioDeviceScan(std::chrono::milliseconds answerLimit = defaultAnswerLimit,
                             std::chrono::milliseconds endLimit = defaultEndLimit);
    ~AudioDeviceScan() override;
    AudioDeviceScan(const AudioDeviceScan&) = delete;
    AudioDeviceScan& operator=(const AudioDeviceScan&) = delete;

    // Unless a scan runs: makes the device types to scan (on the message thread; objects of the
    // scan's own, as the device manager's are used on the message thread) and scans them on a
    // new thread. False when a scan was already running (or no thread could be started).
    bool start(const std::function<Types()>& makeTypes);

    // Lets a scan under way finish, waiting for it up to endLimit, so that the program does not
    // end inside it (see above); returns at once when none runs. The destruction does the same.
    // A scan is waited for once: one that outlasted a wait is left behind, and neither a later
    // call nor the destruction waits for it again, so that an end that calls this first and then
    // destroys the scan stays within endLimit.
    void letScanUnderWayFinish();

    State state() const noexcept { return current; }
    // Whether the scan begun last has finished scanning every type (its list may not have been
    // reported yet); false while it runs, once it was left behind, and before any scan.
    bool lastScanBroughtItsList() const noexcept;
    // The list the last scan brought; none before the first has answered.
    const std::optional<AudioDeviceList>& lastList() const noexcept { return list; }
    // The device type of this name the last scan made, from its answer until the next scan begins;
    // null otherwise.
    const juce::AudioIODeviceType* lastType(const std::string& name) const;

    // On the message thread: a scan brought its list (true), or answerLimit passed without it
    // (false).
    std::function<void(bool answered)> onReport;

private:
    struct Link;
    struct Found;

    void timerCallback() override;
    void finished(Found& found);

    const std::chrono::milliseconds answerLimit;
    const std::chrono::milliseconds endLimit;
    std::shared_ptr<Link> link; // how a scan's posted list finds this object, while it exists
    State current = State::idle;
    std::shared_ptr<Found> running; // what the last scan started brings, until it was waited out
    std::optional<AudioDeviceList> list;
    // The last scan's device types, destroyed on the message thread before the next ones are
    // made: the ALSA type's construction and destruction set the ALSA library's global error
    // handler and free its global configuration.
    Types scanned;
};

} // namespace vesk::host

#include "host/AudioDeviceScan.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

namespace vesk::host
{

// Touched on the message thread only: the scan's thread merely carries it to its posted call.
struct AudioDeviceScan::Link
{
    AudioDeviceScan* owner = nullptr;
};

// What a scan's thread hands back: the list, and the types to be destroyed on the message thread.
struct AudioDeviceScan::Found
{
    AudioDeviceList list;
    Types types;
    std::atomic<bool> done{false}; // every type has been scanned
};

namespace
{

std::vector<std::string> namesOf(const juce::AudioIODeviceType& type, bool inputs)
{
    std::vector<std::string> names;
    for (const auto& name : type.getDeviceNames(inputs))
        names.push_back(name.toStdString());
    return names;
}

} // namespace

AudioDeviceScan::AudioDeviceScan(std::chrono::milliseconds limit, std::chrono::milliseconds endWait)
    : answerLimit(limit)
    , endLimit(endWait)
    , link(std::make_shared<Link>())
{
    link->owner = this;
}

AudioDeviceScan::~AudioDeviceScan()
{
    stopTimer();
    // A scan still running finds nobody when its list arrives.
    link->owner = nullptr;
    letScanUnderWayFinish();
}

void AudioDeviceScan::letScanUnderWayFinish()
{
    // Unless it hangs.
    const auto deadline = std::chrono::steady_clock::now() + endLimit;
    while (running != nullptr && !running->done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // One that still runs hangs: it is left behind, and a later end (the destruction after the
    // engine's stop) does not wait for it again. Its list, should it ever come, is still taken.
    if (running != nullptr && !running->done.load())
        running.reset();
}

bool AudioDeviceScan::lastScanBroughtItsList() const noexcept
{
    return running != nullptr && running->done.load();
}

const juce::AudioIODeviceType* AudioDeviceScan::lastType(const std::string& name) const
{
    for (const auto& type : scanned)
        if (type != nullptr && type->getTypeName().toStdString() == name)
            return type.get();
    return nullptr;
}

bool AudioDeviceScan::start(const std::function<Types()>& makeTypes)
{
    if (current != State::idle)
        return false;
    scanned.clear();
    auto found = std::make_shared<Found>();
    if (makeTypes)
        found->types = makeTypes();

    try
    {
        std::thread(
            [found, to = link]
            {
                // At most 15 characters: a longer name is refused, and the thread keeps the program's.
                juce::Thread::setCurrentThreadName("harvo-audioscan");
                for (const auto& type : found->types)
                {
                    if (type == nullptr)
                        continue;
                    type->scanForDevices();
                    found->list.types.push_back(
                        {type->getTypeName().toStdString(), namesOf(*type, true), namesOf(*type, false)});
                }
                // Without a message loop (the program is ending) the list is dropped here. Posted
                // before the scan counts as done: whoever waited for it finds its list on the way.
                juce::MessageManager::callAsync(
                    [found, to]
                    {
                        if (to->owner != nullptr)
                            to->owner->finished(*found);
                    });
                found->done = true;
            })
            .detach();
    }
    catch (const std::system_error& error)
    {
        juce::Logger::writeToLog(juce::String("Vesk Rack: audio device scan not started: ") + error.what());
        return false;
    }

    running = found;
    current = State::scanning;
    startTimer(static_cast<int>(answerLimit.count()));
    return true;
}

void AudioDeviceScan::timerCallback()
{
    stopTimer();
    if (current != State::scanning)
        return;
    current = State::notAnswering;
    if (onReport)
        onReport(false);
}

void AudioDeviceScan::finished(Found& found)
{
    stopTimer();
    current = State::idle;
    list = std::move(found.list);
    scanned = std::move(found.types);
    if (onReport)
        onReport(true);
}

} // namespace vesk::host

#include "host/JackDeviceClosing.h"

#include "host/JackDeviceAccess.h"
#include "host/JackLibraryGuards.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vesk::host
{
namespace
{

struct Close
{
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};

} // namespace

void keepJackDeviceToTheEnd(std::unique_ptr<juce::AudioIODevice> device)
{
    // Never deleted: the JACK library may still be inside it.
    static std::mutex keptLock;
    static auto* kept = new std::vector<std::unique_ptr<juce::AudioIODevice>>();
    juce::Logger::writeToLog("Vesk Rack: the audio device " + device->getName() +
                             " is still called by its server's library; it is kept until the program ends");
    const std::lock_guard<std::mutex> lock(keptLock);
    kept->push_back(std::move(device));
}

void closeJackDeviceHere(std::unique_ptr<juce::AudioIODevice> device, std::chrono::milliseconds callsLimit)
{
    const void* client = jackClientOf(*device);
    // Its callbacks are handed back to the library as the client is deactivated; a call under way
    // (its server's end handed over on the library's thread right now) is waited for.
    device->close();
    const bool quiet = endJackCallsInto(device.get(), callsLimit);
    // An end the library noted meanwhile, which no longer reached the device, is taken over: the
    // device lets go of its client as when told, and the client is closed before the next opening.
    if (client != nullptr && takeJackClientEnd(client))
        letJackDeviceGoOfItsClient(*device);
    if (quiet)
        device.reset();
    else
        keepJackDeviceToTheEnd(std::move(device));
}

bool closeJackDeviceElsewhere(std::unique_ptr<juce::AudioIODevice> device, std::chrono::milliseconds wait,
                              std::chrono::milliseconds callsLimit)
{
    if (device == nullptr)
        return true;
    auto close = std::make_shared<Close>();
    jackDeviceCloseBegins();
    // The device passes to the thread as a plain pointer: a thread that cannot start leaves it here.
    auto* closing = device.get();
    try
    {
        std::thread(
            [close, closing, callsLimit]
            {
                // At most 15 characters: a longer name is refused.
                juce::Thread::setCurrentThreadName("harvo-jackclose");
                closeJackDeviceHere(std::unique_ptr<juce::AudioIODevice>(closing), callsLimit);
                const std::lock_guard<std::mutex> lock(close->lock);
                close->done = true;
                jackDeviceCloseEnds();
                close->changed.notify_all();
            })
            .detach();
        (void)device.release();
    }
    catch (const std::system_error&)
    {
        closeJackDeviceHere(std::move(device), callsLimit);
        jackDeviceCloseEnds();
        return true;
    }
    std::unique_lock<std::mutex> lock(close->lock);
    const auto done = [&close] { return close->done; };
    if (wait == std::chrono::milliseconds::max())
    {
        close->changed.wait(lock, done);
        return true;
    }
    return close->changed.wait_for(lock, wait, done);
}

void awaitJackDeviceCloses()
{
    while (jackDeviceClosesUnderWay() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace vesk::host

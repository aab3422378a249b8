/*
 * Creates and opens a JACK device on a detached thread and passes the result back through a shared
 * object: the thread stores the device and sets `finished` under the lock, and the other side
 * polls or waits, then takes it. The thread holds its own reference, so the caller may drop the
 * returned pointer early.
 */
#include "host/JackDeviceOpening.h"

#include "host/JackDeviceClosing.h"
#include "host/JackLibraryGuards.h"

#include <system_error>
#include <thread>
#include <utility>

namespace vesk::host
{
namespace
{

// A device whose opening failed holds its client still where the library opened one.
constexpr std::chrono::milliseconds failedCloseCallsLimit{1000};

} // namespace

std::shared_ptr<JackDeviceOpening> JackDeviceOpening::begin(Make make, const juce::BigInteger& inputs,
                                                            const juce::BigInteger& outputs, double rate,
                                                            int block, std::function<void()> whenDone)
{
    if (!make)
        return {};
    auto opening = std::make_shared<JackDeviceOpening>();
    // Counted before the thread exists, so awaitJackDeviceOpens cannot see zero while it is still
    // starting; the catch takes the count back.
    jackDeviceOpenBegins();
    try
    {
        std::thread(
            [opening, make = std::move(make), inputs, outputs, rate, block,
             whenDone = std::move(whenDone)]() mutable
            {
                // At most 15 characters: a longer name is refused.
                juce::Thread::setCurrentThreadName("harvo-jackopen");
                // Set before make(), which opens the client: clientOpen then leaves this opening
                // out of its count instead of waiting for itself until its deadline.
                jackDeviceOpensOnThisThread(true);
                auto device = make();
                juce::String error = device != nullptr ? device->getLastError() : juce::String("no device");
                if (error.isEmpty())
                    error = device->open(inputs, outputs, rate, block);
                if (error.isNotEmpty() && device != nullptr)
                {
                    juce::Logger::writeToLog("Vesk Rack: the audio device " + device->getName() +
                                             " did not open: " + error);
                    // The move leaves `device` null, so a failed opening publishes an empty
                    // result.
                    closeJackDeviceHere(std::move(device), failedCloseCallsLimit);
                }
                jackDeviceOpensOnThisThread(false);
                {
                    const std::lock_guard<std::mutex> lock(opening->lock);
                    opening->opened = std::move(device);
                    opening->finished = true;
                }
                opening->changed.notify_all();
                // If the caller has dropped its reference, the opening and any device not taken
                // are destroyed here.
                opening.reset();
                if (whenDone)
                    whenDone();
                // Last, so once the count is zero `whenDone` has returned too.
                jackDeviceOpenEnds();
            })
            .detach();
    }
    catch (const std::system_error& error)
    {
        jackDeviceOpenEnds();
        juce::Logger::writeToLog(juce::String("Vesk Rack: the audio device's opening not started: ") +
                                 error.what());
        return {};
    }
    return opening;
}

bool JackDeviceOpening::waitUntilDone(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> held(lock);
    // The predicate is checked first, so an opening that finished before this call returns at
    // once.
    return changed.wait_for(held, wait, [this] { return finished; });
}

bool JackDeviceOpening::done()
{
    const std::lock_guard<std::mutex> held(lock);
    return finished;
}

std::unique_ptr<juce::AudioIODevice> JackDeviceOpening::take()
{
    const std::lock_guard<std::mutex> held(lock);
    // Leaves `opened` null: a second call gets nothing.
    return std::move(opened);
}

void awaitJackDeviceOpens()
{
    while (jackDeviceOpensUnderWay() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace vesk::host

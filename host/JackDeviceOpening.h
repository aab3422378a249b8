#pragma once

// A JACK device opens on a thread of its own, as it closes (see host/JackDeviceClosing.h): the
// library's opening of a client, the registration of its ports, its activation and the connection
// of its ports each ask the server and wait for its answer, and a server asked to end answers an
// activation only ten client timeouts later (50 s where the server runs with a 5 s timeout). On
// the message thread that froze the window. The engine waits a little for the opening, and
// otherwise goes on and takes the device once it has opened.

#include <juce_audio_devices/juce_audio_devices.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vesk::host
{

class JackDeviceOpening
{
public:
    using Make = std::function<std::unique_ptr<juce::AudioIODevice>()>;

    // Makes the device (see jackDeviceMaker, host/JackDeviceAccess.h) and opens it with these
    // channels, on a thread of its own; `whenDone` is called on that thread once it is done, after
    // the opening no longer refers to itself (it posts a message to whoever waits). The news of
    // port connections the device registers is held (jackDeviceOpensOnThisThread). A device that
    // did not open is closed there. Counted in jackDeviceOpensUnderWay (host/JackLibraryGuards.h)
    // until it is done. Null when no thread could be started.
    static std::shared_ptr<JackDeviceOpening> begin(Make make, const juce::BigInteger& inputs,
                                                    const juce::BigInteger& outputs, double rate, int block,
                                                    std::function<void()> whenDone);

    // Waits up to `wait` for the opening. True once it is done.
    bool waitUntilDone(std::chrono::milliseconds wait);
    bool done();
    // Once done: the device opened (empty where it did not open, or was taken already).
    std::unique_ptr<juce::AudioIODevice> take();

private:
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    std::unique_ptr<juce::AudioIODevice> opened;
};

// Waits until no opening is under way (the quit: the library's state must not be left to the
// process's end with an opening inside it).
void awaitJackDeviceOpens();

} // namespace vesk::host

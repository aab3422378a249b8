// The engine's audio device as it ends and as a JACK device opens: a device that stopped on its own,
// a JACK device whose server ended (told on the JACK library's thread, or handed the end here), the
// closing of a device the device manager would otherwise close and delete itself, the opening of a
// JACK device elsewhere and its hand-over to the device manager, and the looks at a playing JACK
// device's ports. The JACK library calls a JACK device from its own threads and frees its client
// itself once its server ended: a device is deleted only once no such call is inside it (see
// host/JackLibraryGuards.h), and kept to the program's end when one stays inside.
#include "host/JuceAudioEngine.h"

#include "host/JackDeviceAccess.h"
#include "host/JackDeviceClosing.h"
#include "host/JackDeviceOpening.h"
#include "host/JackLibraryGuards.h"

#include <algorithm>
#include <vector>

void JuceAudioEngine::dropDeadDevice()
{
    // A JACK device whose server went away closes itself, on the JACK library's thread, and stays
    // the device manager's current device. The port changes of the server's last moments have
    // queued looks at its ports on the message thread, before and after this change message; once
    // the JACK library has forgotten the server those ports are no longer known to it. The device
    // is taken out of the device manager now, with no port left to look at. The setup keeps the
    // device's names, for a reconnection.
    //
    // The device posts this message on its thread as its callbacks stop, and marks itself closed
    // only a moment later: the message thread may get here first. It lets go of its server's client
    // before either: a JACK device without its client is dying (or was never told, see
    // retireDeviceThatLostItsServer). One that does not play but keeps its client was stopped by the
    // framework itself, on this thread (a setup that ends with no channels stops the device and
    // leaves it open, or makes one under the new names and does not open it), and stays as it is:
    // waiting for it to close would hold this thread a second at every change message, and deleting
    // it would close its client, which waits on a server that does not answer. A device of another
    // type that stopped playing (an ALSA device after an error) stays as it was.
    //
    // A dead JACK device is deleted once no call of the JACK library is inside it (see
    // retireDeviceThatLostItsServer).
    if (retireIfItsServerEnded())
        return;
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || device->isPlaying() || device->isOpen() || device->getTypeName() == "JACK")
        return;
    const auto name = device->getName();
    juce::Logger::writeToLog("Vesk Rack: the audio device " + name + " stopped");
    deviceManager.closeAudioDevice();
}

bool JuceAudioEngine::retireDeviceThatLostItsServer()
{
    // A JACK device told by its server to shut down lets go of its client without closing it, and
    // closes itself on the JACK library's thread. That client is closed before the next JACK client
    // the program opens (see host/JackLibraryGuards.h). The device is taken out of the device manager and
    // deleted here once no call of the library is inside it, nor can enter it any more (the
    // library's calls reach it only through host/JackLibraryGuards.h).
    //
    // The device hears of the end only once it has registered its shutdown callback as it opens,
    // and it goes on as if it played when the library refuses to activate its client: a server
    // that ended as it opened leaves it playing, with a client the library frees at the next client
    // opened. The end the library noted for that client is handed to the device here, before any
    // client is opened on this thread and before a scan's client is (scans wait for it), and the
    // device lets go of its client as when told.
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || device->getTypeName() != "JACK")
        return false;
    const auto* client = vesk::host::jackClientOf(*device);
    const bool untold = client != nullptr && vesk::host::takeJackClientEnd(client);
    if (!untold && !vesk::host::jackDeviceLetGoOfItsClient(*device))
        return false;
    // Told on the library's thread, it may still be closing itself there: that is waited for, as
    // long as the window may wait (within a choice, what is left of the choice's wait). A thread
    // starved on a loaded machine may take longer; the device is kept until its call returns then.
    const bool quiet = vesk::host::endJackCallsInto(device, waitLeft());
    if (untold)
        vesk::host::letJackDeviceGoOfItsClient(*device);
    auto taken = vesk::host::takeDeviceThatLostItsServer(deviceManager);
    if (taken == nullptr)
        return false;
    if (!quiet)
        keepWhileCalled(std::move(taken));
    return true;
}

bool JuceAudioEngine::retireIfItsServerEnded()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return false;
    const auto name = device->getName();
    if (!retireDeviceThatLostItsServer())
        return false;
    juce::Logger::writeToLog("Vesk Rack: the audio device " + name + " stopped");
    // The server's devices went with it: a scan (its client waits out the end) learns what is
    // left, and whoever follows the scans (Setup) hears of the stop.
    scanAudioDevices();
    return true;
}

void JuceAudioEngine::closeDevice(CloseWait wait)
{
    if (retireDeviceThatLostItsServer())
        return;
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device != nullptr && device->getTypeName() == "JACK")
    {
        // The library's close waits on the server's answer, which a server asked to end gives only
        // many seconds later: the close runs elsewhere (see host/JackDeviceClosing.h). The news of
        // port connections, which queues the device's looks at its ports on this thread, stops
        // reaching it first, and the look queued is dropped as it is taken out: nothing of it runs
        // here once it closes elsewhere. One told of its server's end meanwhile is retired here.
        if (vesk::host::endJackPortNewsInto(device, closeWaitLimit))
        {
            if (retireDeviceThatLostItsServer())
                return;
            if (auto taken = vesk::host::takeJackDeviceToClose(deviceManager))
            {
                const auto limit =
                    wait == CloseWait::untilClosed ? std::chrono::milliseconds::max() : waitLeft();
                if (!vesk::host::closeJackDeviceElsewhere(std::move(taken), limit, closeWaitLimit))
                    juce::Logger::writeToLog("Vesk Rack: the audio device closes once its server answers");
                return;
            }
        }
        // A call of the library's has stayed inside the device (its server's end being handed over
        // on the library's thread), or the device holds no client: it is closed here, as before
        // any close ran elsewhere. Its callbacks are stopped and handed back to the library first;
        // then no call of the library's enters it any more, and one under way is waited for. One
        // told of the end meanwhile has let go of its client, which is closed before the next
        // opening: it is taken out without closing it. A device kept here still holds its client,
        // which nothing closes before the program's end: the wait is as long as a close elsewhere
        // gives, not the window's.
        device->close();
        const bool quiet = vesk::host::endJackCallsInto(device, closeWaitLimit);
        if (retireDeviceThatLostItsServer())
            return;
        if (!quiet)
        {
            keepWhileCalled(vesk::host::takeCurrentDevice(deviceManager));
            return;
        }
    }
    deviceManager.closeAudioDevice();
}

void JuceAudioEngine::keepWhileCalled(std::unique_ptr<juce::AudioIODevice> device)
{
    if (device == nullptr)
        return;
    juce::Logger::writeToLog("Vesk Rack: the audio device " + device->getName() +
                             " is still called by its server's library; it is kept until that call returns");
    keptDevices.push_back(std::move(device));
}

void JuceAudioEngine::releaseKeptDevices()
{
    // A call of the library's that outlasted the message thread's wait (its thread starved on a loaded
    // machine, say) returns in the end: the device is deleted then. Revoked, no call enters it any
    // more. One that still holds its client is left as it is: deleting it would close the client
    // on this thread, which waits on the server.
    std::erase_if(keptDevices,
                  [](const std::unique_ptr<juce::AudioIODevice>& device)
                  {
                      return vesk::host::jackClientOf(*device) == nullptr &&
                             vesk::host::endJackCallsInto(device.get(), std::chrono::milliseconds(0));
                  });
}

void JuceAudioEngine::lookAtPorts()
{
    // The framework's JACK device reads which of its ports have a connection when its server tells
    // it of a change, and the server tells before it has applied the change, at its next cycle. A
    // read in between (the server late or frozen right after a re-patch) keeps the connections as
    // they were until the next change anywhere on the server: outputs unseen stay silent, and with
    // no port seen connected the device runs no block at all (no sequencer, no MIDI). So the ports
    // of a playing JACK device are read again here, a few times a second: a read that finds what the
    // device saw changes nothing, one that finds more has it start again with those channels.
    //
    // Only a playing device is read: one whose server went away stops playing before it posts its
    // change message, and the JACK library aborts the program at a look at the ports of a client
    // it has let go. The read waits on nothing but, for a change the server has not applied yet,
    // a period per port (the library's own wait for the next cycle). A read that took a period and
    // at least 10 ms says the server is not running its cycles: reads then wait for the devices to
    // answer a scan, so that a frozen server does not cost this thread that four times a second.
    // A device whose server ended as it opened was not told, and plays on: it is told first, before
    // anything asks its client (see retireDeviceThatLostItsServer).
    retireIfItsServerEnded();
    releaseKeptDevices();
    if (portsLookWaitsForScan)
        return;
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || device->getTypeName() != "JACK" || !device->isOpen() || !device->isPlaying())
        return;
    const double rate = device->getCurrentSampleRate();
    const int block = device->getCurrentBufferSizeSamples();
    const auto waited = std::max<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(10), std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           std::chrono::duration<double>(rate > 0.0 ? block / rate : 0.0)));
    const auto started = std::chrono::steady_clock::now();
    // The device may be gone afterwards (a device list change the read brings closes a device that
    // is no longer listed): nothing of it is used after the read.
    vesk::host::readJackPortsAgain(*device);
    if (std::chrono::steady_clock::now() - started >= waited)
    {
        portsLookWaitsForScan = true;
        scanAudioDevices();
    }
}

bool JuceAudioEngine::openJackDeviceElsewhere(const juce::AudioDeviceManager::AudioDeviceSetup& asked,
                                              bool input, const std::optional<juce::String>& missingInput)
{
    // Only where the manager holds no device (its own is closed first): with the setup it holds,
    // it keeps its device and asks nothing of the server.
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        return false;
    auto make = vesk::host::jackDeviceMaker(deviceManager, asked.outputDeviceName, asked.inputDeviceName);
    if (!make)
        return false;
    const auto setup = vesk::host::settledSetup(deviceManager, asked);
    if (setup.inputChannels.isZero() && setup.outputChannels.isZero())
        return false;
    auto whenDone = [alive = std::weak_ptr<int>(lifetime), engine = this]
    {
        juce::MessageManager::callAsync(
            [alive, engine]
            {
                if (alive.lock() != nullptr)
                    engine->takeOpenedDevice(true);
            });
    };
    auto opening =
        vesk::host::JackDeviceOpening::begin(std::move(make), setup.inputChannels, setup.outputChannels,
                                             setup.sampleRate, setup.bufferSize, std::move(whenDone));
    if (opening == nullptr)
        return false;
    openingElsewhere = OpeningElsewhere{opening, setup, asked, input, missingInput};
    if (opening->waitUntilDone(waitLeft()))
    {
        takeOpenedDevice(false);
        return true;
    }
    juce::Logger::writeToLog("Vesk Rack: the audio device opens once its server answers");
    // Whoever follows the scans (Setup) hears that the devices do not answer.
    scanAudioDevices();
    return true;
}

void JuceAudioEngine::takeOpenedDevice(bool late)
{
    if (!openingElsewhere.has_value() || !openingElsewhere->opening->done())
        return;
    auto taken = std::move(*openingElsewhere);
    openingElsewhere.reset();
    auto device = taken.opening->take();
    if (device != nullptr)
    {
        // Its server ended as it opened: told on the library's thread, it let go of its client; not
        // told (the end came before it registered its shutdown callback, or refused its activation),
        // it is handed the end now. Either way it is closed, not started: the manager would start
        // it with no server behind it (no rate). The names chosen are kept, as for a device that
        // did not open, so that the musician is told and can choose it again.
        const auto* client = vesk::host::jackClientOf(*device);
        const bool untold = client != nullptr && vesk::host::takeJackClientEnd(client);
        if (untold || vesk::host::jackDeviceLetGoOfItsClient(*device))
        {
            // Told on the library's thread, it may still be closing itself there: that is waited
            // for, and a device still called is kept, as for a device the manager holds
            // (retireDeviceThatLostItsServer).
            const bool quiet = vesk::host::endJackCallsInto(device.get(), waitLeft());
            if (untold)
                vesk::host::letJackDeviceGoOfItsClient(*device);
            juce::Logger::writeToLog("Vesk Rack: the audio device " + device->getName() + " stopped");
            if (quiet)
                vesk::host::closeJackDeviceElsewhere(std::move(device), waitLeft(), closeWaitLimit);
            else
                keepWhileCalled(std::move(device));
            scanAudioDevices();
        }
    }
    // The news of port connections reaches the device from now on; what came as it opened reached
    // nobody, and its ports are read below.
    vesk::host::letJackPortNewsInto(device.get());
    if (auto failed = vesk::host::installOpenedDevice(deviceManager, std::move(device), taken.setup))
        vesk::host::closeJackDeviceElsewhere(std::move(failed), waitLeft(), closeWaitLimit);
    noteWhatOpened(taken.asked, taken.input, taken.missingInput);
    lookAtPorts();
    // A card whose ports were still appearing as the device was made (PipeWire registers a sink's
    // ports one by one as its server comes back) left the device without outputs: it would play
    // nothing while Setup shows the output chosen. The output is chosen again once a scan has seen
    // the card since, a few times at most.
    auto* opened = deviceManager.getCurrentAudioDevice();
    const bool silent = opened != nullptr && taken.asked.outputDeviceName.isNotEmpty() &&
                        !taken.asked.outputChannels.isZero() && opened->getActiveOutputChannels().isZero();
    if (!silent)
        outputsChosenAgain = 0;
    else if (outputsChosenAgain < 3)
    {
        ++outputsChosenAgain;
        juce::Logger::writeToLog("Vesk Rack: the audio device " + taken.asked.outputDeviceName +
                                 " opened without its outputs; it is opened again");
        chosen.output = taken.asked.outputDeviceName;
        choiceWaitsForScan = scansStarted + 1;
        scanAudioDevices();
        return;
    }
    if (!late)
        return;
    // Carried out after the choice returned: as after any choice, the graph is prepared for the
    // device. A scan follows: the choices made meanwhile wait for its answer, and whoever follows
    // the scans (Setup) hears of the device.
    prepareGraphAgain();
    scanAudioDevices();
}

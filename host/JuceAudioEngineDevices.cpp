// The engine's audio device as it ends: a device that stopped on its own, a JACK device whose server
// ended, and the closing of the device the manager holds. The program's JACK devices
// (host/jack/) never hold the message thread on their server: a close hands the client's end to a
// thread of its own, an opening waits for its server at most what is left of the window's wait,
// and the library's news reaches the message thread as notes the device takes in there.
#include "host/JuceAudioEngine.h"

#include "host/jack/Device.h"
#include "host/jack/DeviceType.h"

void JuceAudioEngine::Devices::createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    // The framework's own types (ALSA here; its JACK type is not built), then the program's JACK
    // type, in the place the framework gives its own.
    juce::AudioDeviceManager::createAudioDeviceTypes(types);
    types.add(
        new vesk::host::jack::DeviceType("Harvo", engine.jackHooks, [e = &engine] { return e->waitLeft(); }));
}

void JuceAudioEngine::dropDeadDevice()
{
    // A JACK device whose server went away says so as it stops: it is taken out of the device
    // manager now. The setup keeps the device's names, for a reconnection.
    //
    // One that does not play but is not dead was stopped by the framework itself, on this thread
    // (a setup that ends with no channels stops the device and leaves it open, or makes one under
    // the new names and does not open it), and stays as it is. A device of another type that
    // stopped playing (an ALSA device after an error) is closed.
    if (retireIfItsServerEnded())
        return;
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || device->isPlaying() || device->isOpen() || device->getTypeName() == "JACK")
        return;
    const auto name = device->getName();
    juce::Logger::writeToLog("Vesk Rack: the audio device " + name + " stopped");
    deviceManager.closeAudioDevice();
}

bool JuceAudioEngine::retireIfItsServerEnded()
{
    auto* device = dynamic_cast<vesk::host::jack::Device*>(deviceManager.getCurrentAudioDevice());
    if (device == nullptr)
        return false;
    // The end noted on the library's thread is taken in now, whatever the device's own look at its
    // notes would find later: the device is not asked anything of a server that is gone.
    device->takeNotices();
    if (!device->lostItsServer())
        return false;
    const auto name = device->getName();
    deviceManager.closeAudioDevice();
    juce::Logger::writeToLog("Vesk Rack: the audio device " + name + " stopped");
    // The server's devices went with it: a scan learns what is left, and whoever follows the scans
    // (Setup) hears of the stop.
    scanAudioDevices();
    return true;
}

void JuceAudioEngine::closeDevice(CloseWait wait)
{
    deviceManager.closeAudioDevice();
    // The program does not end inside the library's close of a client, as long as the server
    // answers within the quit's limit; a server asked to end answers a close only many seconds
    // later, and the program ends without waiting for it.
    if (wait == CloseWait::untilClosed && !vesk::host::jack::awaitCloses(quitCloseLimit))
        juce::Logger::writeToLog("Vesk Rack: the audio server did not answer the close of the device");
}

bool JuceAudioEngine::keepChoiceNotAnswered(const juce::String& error, const juce::String& name, bool input)
{
    if (error != vesk::host::jack::Device::notAnsweredInTime)
    {
        openingsNotAnswered = 0;
        return false;
    }
    if (openingsNotAnswered >= 3)
    {
        openingsNotAnswered = 0;
        return false;
    }
    ++openingsNotAnswered;
    juce::Logger::writeToLog("Vesk Rack: the audio device opens once its server answers");
    (input ? chosen.input : chosen.output) = name;
    choiceWaitsForScan = scansStarted + 1;
    // Whoever follows the scans (Setup) hears that the devices do not answer, until they do.
    scanAudioDevices();
    return true;
}

void JuceAudioEngine::chooseOutputAgainIfSilent(const juce::AudioDeviceManager::AudioDeviceSetup& asked)
{
    auto* opened = deviceManager.getCurrentAudioDevice();
    const bool silent = opened != nullptr && opened->isOpen() && asked.outputDeviceName.isNotEmpty() &&
                        !asked.outputChannels.isZero() && opened->getActiveOutputChannels().isZero();
    if (!silent)
        outputsChosenAgain = 0;
    if (!silent || outputsChosenAgain >= 3)
        return;
    ++outputsChosenAgain;
    juce::Logger::writeToLog("Vesk Rack: the audio device " + asked.outputDeviceName +
                             " opened without its outputs; it is opened again");
    chosen.output = asked.outputDeviceName;
    choiceWaitsForScan = scansStarted + 1;
    scanAudioDevices();
}

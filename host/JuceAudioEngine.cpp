#include "host/JuceAudioEngine.h"

#include "host/JucePluginHost.h"
#include "host/PlugInPreparation.h"
#include "host/jack/Device.h"
#include "host/jack/DeviceType.h"

#include <algorithm>
#include <thread>
#include <unordered_set>
#include <utility>

namespace
{

constexpr int maxLiveInputChannels = 32;

JuceAudioEngine::InstanceLookup lookupIn(JucePluginHost& host)
{
    return [&host](int track, vesk::core::SlotRef ref) { return host.instance(track, ref); };
}

bool needsMoreThanTwoChannels(const juce::AudioPluginInstance& p)
{
    return p.getTotalNumInputChannels() > 2 || p.getTotalNumOutputChannels() > 2;
}

void logExclusion(int track, const char* what, const juce::AudioPluginInstance& p)
{
    juce::Logger::writeToLog("Vesk Rack: track " + juce::String(track + 1) + " excluded " + what + " " +
                             p.getName() + " from the graph " +
                             juce::String(juce::CharPointer_UTF8("\xe2\x80\x94")) + " needs >2 channels");
}

bool holds(const JuceAudioEngine::GraphConfig& config, const juce::AudioPluginInstance* instance)
{
    for (const auto& chain : config.chains)
        for (const auto& p : chain.processors)
            if (p.get() == instance)
                return true;
    return false;
}

// Whether the program's quit has begun: every quit stops the message loop, and the messages queued
// before that stop are still delivered.
bool quitBegun()
{
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages != nullptr && messages->hasStopMessageBeenSent();
}

// The engine as its hosts' way to deliver parameter changes.
class EngineDelivery final : public vesk::host::ParameterDelivery
{
public:
    explicit EngineDelivery(JuceAudioEngine& e) : engine(e) {}
    bool deliver(std::span<juce::AudioPluginInstance* const> instances) override
    {
        return engine.deliverParameterChanges(instances);
    }

private:
    JuceAudioEngine& engine;
};

} // namespace

JuceAudioEngine::AutoOff::~AutoOff()
{
    stopTimer();
}

void JuceAudioEngine::AutoOff::timerCallback()
{
    stopTimer();
    if (action)
        action();
}

JuceAudioEngine::JuceAudioEngine()
    : midi(std::make_unique<vesk::host::MidiInputs>(
          std::make_unique<vesk::host::DeviceManagerMidiDevices>(deviceManager)))
    , delivery(std::make_shared<EngineDelivery>(*this))
{
    deviceManager.addChangeListener(&deviceWatch);
}

JuceAudioEngine::JuceAudioEngine(std::unique_ptr<vesk::host::MidiInputs::Devices> midiDevices)
    : midi(std::make_unique<vesk::host::MidiInputs>(std::move(midiDevices)))
    , delivery(std::make_shared<EngineDelivery>(*this))
{
    deviceManager.addChangeListener(&deviceWatch);
}

JuceAudioEngine::~JuceAudioEngine()
{
    deviceManager.removeChangeListener(&deviceWatch);
    stop();
    // The audio callback is gone: nothing runs the configurations any more.
    graphs.reset();
    master.reset();
}

void JuceAudioEngine::stop()
{
    // A scan that answers from now on opens nothing.
    openAfterScan = false;
    openedAfterScan = {};
    chosen = {};
    // Every end of the program comes here, the one after a lost display too, which skips the
    // destructors: a scan of the audio devices under way must not be cut inside the JACK client
    // library's opening of the database every JACK client of the user shares.
    deviceScan.letScanUnderWayFinish();
    autoOff.stopTimer();
    midi->shutdown();
    detachPlayer();
    // The server may end in this very moment: the clients' closes (and openings late) under way are
    // waited for, within the quit's limit.
    closeDevice(CloseWait::untilClosed);
    // A device that died on its own thread left the plug-ins' release to a posted message, which a
    // quit under way may never deliver: the device is gone, so it is done now.
    if (master != nullptr)
        master->releaseHandedOver();
}

void JuceAudioEngine::detachPlayer()
{
    deviceManager.removeAudioCallback(&pieces);
    player.setProcessor(nullptr);
}

vesk::host::ConfigExchange<JuceAudioEngine::GraphConfig>* JuceAudioEngine::exchange() const
{
    return master != nullptr ? &master->graphExchange() : nullptr;
}

void JuceAudioEngine::start(DeviceOpening opening, std::function<void()> opened)
{
    // Called once; a second start would leave MIDI inputs attached to a deleted processor.
    if (master != nullptr)
        return;
    master = std::make_unique<vesk::host::MasterProcessor>();
    if (graphs.currentConfig() != nullptr)
        master->setGraph(graphs.currentConfig().get());

    if (opening == DeviceOpening::now)
        openDefaultDevice();

    // With no device open yet the player waits: the device's start prepares the master processor.
    deviceManager.addAudioCallback(&pieces);
    player.setProcessor(master.get());

    midi->setMaster(master.get());
    midi->refresh();
    midi->followDeviceList();

    if (opening == DeviceOpening::afterScan)
    {
        openAfterScan = true;
        openedAfterScan = std::move(opened);
        scanAudioDevices();
    }
}

bool JuceAudioEngine::openDefaultDevice()
{
    closeDevice();
    deviceTypesMade = true;
    juce::String error = deviceManager.initialiseWithDefaultDevices(0, 2);
    // A server that ended as the device opened is known now.
    retireIfItsServerEnded();
    // With no device of any type the framework reports no error, yet nothing is open.
    if (error.isEmpty() && deviceManager.getCurrentAudioDevice() == nullptr)
        error = "no audio output device found";
    // A JACK server that did not answer the opening in time (a long block, a loaded machine) is
    // asked again once a scan has answered, a few times at most, as a choice would be.
    if (error == vesk::host::jack::Device::notAnsweredInTime && openingsNotAnswered < 3)
    {
        ++openingsNotAnswered;
        juce::Logger::writeToLog("Vesk Rack: the audio device opens once its server answers");
        openAfterScan = true;
        scanAudioDevices();
        return false;
    }
    openingsNotAnswered = 0;
    if (error.isEmpty())
        unopened.output.reset();
    else
    {
        juce::Logger::writeToLog("Vesk Rack: audio device init failed: " + error);
        // A default device that did not open (its server ended as it opened) keeps its name, as a
        // device chosen does: the musician is told it stopped and can choose it again.
        if (auto* type = deviceManager.getCurrentDeviceTypeObject();
            type != nullptr && deviceManager.getAudioDeviceSetup().outputDeviceName.isEmpty())
        {
            const auto outputs = type->getDeviceNames(false);
            const int index = type->getDefaultDeviceIndex(false);
            if (juce::isPositiveAndBelow(index, outputs.size()))
                unopened.output = outputs[index];
        }
    }
    return true;
}

void JuceAudioEngine::scanReported(bool answered)
{
    // What the JACK type of the scan saw, kept for the device manager's type to learn (its own scan
    // would wait on the server here).
    if (answered)
    {
        const auto* seen = dynamic_cast<const vesk::host::jack::DeviceType*>(deviceScan.lastType("JACK"));
        jackSeen = seen != nullptr ? std::optional(seen->seen()) : std::nullopt;
    }
    if (openAfterScan && !answered)
        juce::Logger::writeToLog("Vesk Rack: audio devices not answering; the audio device opens once they "
                                 "answer");
    else if (!answered && choicesKept())
        juce::Logger::writeToLog("Vesk Rack: audio devices not answering; the chosen audio device opens once "
                                 "they answer");
    // The servers answered a moment ago: the opening and the devices chosen (which ask them again,
    // on this thread) are carried out now, before the handler hears of the scan. Only a server
    // that stops answering in the moment since can still hold this thread here. Once the quit has
    // begun nothing opens: the quitting message loop still delivers an answer that came before
    // the quit.
    if (answered && !quitBegun())
    {
        // A device opened while a client's close is under way would wait for that close (every
        // opening and closing of a client takes its turn): a scan of its own waits that out, off
        // this thread, and its answer carries the opening or the choices out.
        if ((openAfterScan || choicesKept()) && vesk::host::jack::closesUnderWay() > 0)
            scanAudioDevices();
        else if (openAfterScan)
        {
            // The devices chosen while the opening waited (a set's live input, loaded meanwhile)
            // are opened right after it, as if chosen then.
            openAfterScan = false;
            // A device opened meanwhile by other means plays already: the default one is not
            // opened over it.
            auto* open = deviceManager.getCurrentAudioDevice();
            const bool playing = open != nullptr && open->isOpen();
            if (playing)
                openingsNotAnswered = 0;
            if (playing || openDefaultDevice())
            {
                carryOutChoices();
                if (auto opened = std::exchange(openedAfterScan, {}))
                    opened();
            }
        }
        else if (choicesKept())
        {
            // The answer of a scan begun before the last choice proves nothing of the moment since:
            // the choices wait for the next.
            if (scansStarted >= choiceWaitsForScan)
            {
                carryOutChoices();
                prepareGraphAgain();
            }
            else
            {
                scanAudioDevices();
            }
        }
    }
    if (deviceScanHandler)
        deviceScanHandler(answered);
    // A scan asked for while this one ran (Setup opened just as the server came back, or as a
    // client joined it) wants the devices of that moment, which this scan, begun earlier, may not
    // have seen: one more scan answers it, unless one has begun since.
    if (answered && std::exchange(scanAskedMeanwhile, false) && !quitBegun() &&
        deviceScan.state() == vesk::host::AudioDeviceScan::State::idle)
        scanAudioDevices();
}

// ---------------------------------------------------------------------------------------------
// MIDI inputs

void JuceAudioEngine::refreshMidiInputs()
{
    midi->refresh();
}

void JuceAudioEngine::attachMidiInput(const juce::String& identifier)
{
    midi->attach(identifier);
}

void JuceAudioEngine::detachController(const juce::String& identifier)
{
    midi->detachController(identifier);
}

void JuceAudioEngine::reattachMidiInputs()
{
    midi->reattachAll();
}

std::vector<std::pair<std::string, std::string>> JuceAudioEngine::midiInputs() const
{
    return midi->list();
}

void JuceAudioEngine::setSequencerPortPredicate(std::function<bool(const std::string& identifier)> predicate)
{
    midi->setSequencerPortPredicate(std::move(predicate));
}

void JuceAudioEngine::setControllerActionHandler(
    std::function<void(vesk::app::ControllerRouter::Action)> handler)
{
    midi->setControllerActionHandler(std::move(handler));
}

// ---------------------------------------------------------------------------------------------
// Playing and the audio thread's inputs

void JuceAudioEngine::injectKeyboardMidi(const juce::MidiMessage& message)
{
    if (master == nullptr)
        return;
    juce::MidiMessage copy(message);
    copy.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    master->keyboardCollector().addMessageToQueue(copy);
}

void JuceAudioEngine::playTestNote()
{
    injectKeyboardMidi(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)));
    autoOff.action = [this]
    { injectKeyboardMidi(juce::MidiMessage::noteOff(1, 60, static_cast<juce::uint8>(0))); };
    autoOff.startTimer(2000);
}

void JuceAudioEngine::panic()
{
    if (master != nullptr)
        master->requestPanic();
    autoOff.stopTimer();
}

void JuceAudioEngine::setSequencerSource(vesk::host::InProcessSequencerSource* source)
{
    jassert(master != nullptr); // only after start
    if (master != nullptr)
        master->setSequencerSource(source);
}

void JuceAudioEngine::setKeyboardTrack(int track)
{
    if (master != nullptr)
        master->setKeyboardTrack(track);
}

void JuceAudioEngine::updateMuteSolo(const vesk::core::Rack& rack)
{
    std::uint32_t mute = 0;
    std::uint32_t solo = 0;
    for (int i = 0; i < GraphConfig::numTracks; ++i)
    {
        const auto& track = rack.track(i);
        if (track.soloed)
            solo |= 1u << i;
        if (track.muted)
            mute |= 1u << i;
    }
    if (master != nullptr)
        master->setMuteSoloMasks(mute, solo);
}

void JuceAudioEngine::setTempo(double beatsPerMinute)
{
    if (master != nullptr)
        master->setTempo(beatsPerMinute);
}

double JuceAudioEngine::tempo() const
{
    return master != nullptr ? master->tempo() : 120.0;
}

// ---------------------------------------------------------------------------------------------
// Audio devices

std::string JuceAudioEngine::currentInputDeviceName() const
{
    const auto setup = deviceManager.getAudioDeviceSetup();
    if (setup.inputDeviceName.isNotEmpty())
        return setup.inputDeviceName.toStdString();
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getName().toStdString();
    return unopened.input.value_or(juce::String()).toStdString();
}

std::string JuceAudioEngine::currentOutputDeviceName() const
{
    const auto setup = deviceManager.getAudioDeviceSetup();
    if (setup.outputDeviceName.isNotEmpty())
        return setup.outputDeviceName.toStdString();
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getName().toStdString();
    return unopened.output.value_or(juce::String()).toStdString();
}

std::string JuceAudioEngine::openInputDeviceName() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || !device->isOpen())
        return {};
    return deviceManager.getAudioDeviceSetup().inputDeviceName.toStdString();
}

bool JuceAudioEngine::inputPlays(const std::string& name)
{
    retireIfItsServerEnded();
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying() && !name.empty() &&
           deviceManager.getAudioDeviceSetup().inputDeviceName.toStdString() == name &&
           !device->getInputChannelNames().isEmpty();
}

std::optional<std::string> JuceAudioEngine::inputChoiceWaiting() const
{
    if (chosen.input.has_value())
        return chosen.input->toStdString();
    return std::nullopt;
}

std::optional<std::string> JuceAudioEngine::outputChoiceWaiting() const
{
    if (chosen.output.has_value())
        return chosen.output->toStdString();
    return std::nullopt;
}

std::vector<std::string> JuceAudioEngine::deviceNames(bool inputs)
{
    // Before start the device manager has no device types yet: asking for them would make them
    // and scan them here.
    if (master == nullptr)
        return {};
    auto* device = deviceManager.getCurrentAudioDevice();
    const bool open = device != nullptr && device->isOpen();
    const auto openType = open ? device->getTypeName().toStdString() : std::string();

    std::vector<std::string> names;
    if (const auto& list = deviceScan.lastList())
    {
        for (const auto& type : list->types)
            if (!open || type.name == openType)
                for (const auto& name : inputs ? type.inputs : type.outputs)
                    names.push_back(name);
        return names;
    }
    // What the device manager found at its opening (it scanned every type then), without scanning.
    if (!deviceTypesMade)
        return names;
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (!open || type->getTypeName().toStdString() == openType)
            for (const auto& name : type->getDeviceNames(inputs))
                names.push_back(name.toStdString());
    return names;
}

std::vector<std::string> JuceAudioEngine::inputDeviceNames()
{
    return deviceNames(true);
}

std::vector<std::string> JuceAudioEngine::outputDeviceNames()
{
    return deviceNames(false);
}

void JuceAudioEngine::scanAudioDevices()
{
    // A device whose server ended is taken out first: the scan learns what is left.
    retireIfItsServerEnded();
    deviceScan.onReport = [this](bool answered) { scanReported(answered); };
    // Fresh device types of the scan's own, made as the device manager makes its own.
    const bool started = deviceScan.start(
        [this]
        {
            juce::OwnedArray<juce::AudioIODeviceType> made;
            deviceManager.createAudioDeviceTypes(made);
            vesk::host::AudioDeviceScan::Types types;
            for (auto* type : made)
                types.emplace_back(type);
            made.clear(false);
            return types;
        });
    if (started)
        ++scansStarted;
    else
        scanAskedMeanwhile = true;
}

void JuceAudioEngine::setAudioDeviceScanHandler(std::function<void(bool answered)> handler)
{
    deviceScanHandler = std::move(handler);
}

bool JuceAudioEngine::audioDevicesAnswering() const
{
    return deviceScan.state() != vesk::host::AudioDeviceScan::State::notAnswering;
}

std::vector<JuceAudioEngine::InputPair> JuceAudioEngine::inputPairs()
{
    // The device's channels are the library's answer: a client the library may have freed is not asked.
    retireIfItsServerEnded();
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return {};
    std::vector<std::string> names;
    for (const auto& name : device->getInputChannelNames())
        names.push_back(name.toStdString());
    return inputPairsFor(names);
}

std::vector<JuceAudioEngine::InputPair>
JuceAudioEngine::inputPairsFor(const std::vector<std::string>& channelNames)
{
    // PipeWire names a card's sink and source alike, so the card's input device holds the sink's
    // monitor ports (what Harvo itself plays to the card) beside its capture ports, often first. A
    // track given the first pair would play its own output back into itself: the pairs made of
    // monitor ports alone come last. Their labels stay those of their channels, which a set keeps.
    auto pairs = inputPairsFor(static_cast<int>(channelNames.size()));
    const auto isMonitor = [&](int channel)
    { return channelNames[static_cast<std::size_t>(channel)].rfind("monitor_", 0) == 0; };
    std::stable_partition(pairs.begin(), pairs.end(),
                          [&](const InputPair& pair)
                          {
                              const int last =
                                  pair.label.ends_with("(mono)") ? pair.firstChannel : pair.firstChannel + 1;
                              return !(isMonitor(pair.firstChannel) && isMonitor(last));
                          });
    return pairs;
}

std::vector<JuceAudioEngine::InputPair> JuceAudioEngine::inputPairsFor(int n)
{
    std::vector<InputPair> pairs;
    for (int k = 0; k + 1 < n; k += 2)
        pairs.push_back({"In " + std::to_string(k + 1) + "/" + std::to_string(k + 2), k});
    if (n > 0 && n % 2 == 1)
        pairs.push_back({"In " + std::to_string(n) + " (mono)", n - 1});
    return pairs;
}

void JuceAudioEngine::setAudioInputDevice(const juce::String& name, JucePluginHost& host,
                                          const vesk::core::Rack& rack)
{
    host.deliverParametersThrough(delivery);
    setAudioInputDevice(name, lookupIn(host), rack);
}

void JuceAudioEngine::setAudioOutputDevice(const juce::String& name, JucePluginHost& host,
                                           const vesk::core::Rack& rack)
{
    host.deliverParametersThrough(delivery);
    setAudioOutputDevice(name, lookupIn(host), rack);
}

void JuceAudioEngine::setAudioInputDevice(const juce::String& name, const InstanceLookup& lookup,
                                          const vesk::core::Rack& rack)
{
    chooseDevice(name, true);
    clearGraph();
    rebuildGraph(lookup, rack);
}

void JuceAudioEngine::setAudioOutputDevice(const juce::String& name, const InstanceLookup& lookup,
                                           const vesk::core::Rack& rack)
{
    chooseDevice(name, false);
    clearGraph();
    rebuildGraph(lookup, rack);
}

bool JuceAudioEngine::deviceRuns() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

juce::String JuceAudioEngine::typeListing(const juce::String& name, bool input)
{
    const auto lists = [&](const std::vector<std::string>& names)
    { return std::find(names.begin(), names.end(), name.toStdString()) != names.end(); };
    const auto current = deviceManager.getCurrentAudioDeviceType().toStdString();
    if (const auto& list = deviceScan.lastList())
    {
        for (const auto& type : list->types)
            if (type.name == current && lists(input ? type.inputs : type.outputs))
                return current;
        for (const auto& type : list->types)
            if (lists(input ? type.inputs : type.outputs))
                return type.name;
    }
    if (deviceTypesMade)
        for (auto* type : deviceManager.getAvailableDeviceTypes())
            if (type->getDeviceNames(input).contains(name))
                return type->getTypeName();
    return deviceManager.getCurrentAudioDeviceType();
}

void JuceAudioEngine::chooseDevice(const juce::String& name, bool input)
{
    if (quitBegun())
        return;
    (input ? chosen.input : chosen.output) = name;
    // Before the first scan has answered no device has opened: the choice waits for the opening,
    // which that scan's answer brings.
    if (openAfterScan)
        return;
    // The choice waits for the answer of a scan begun from now on: one under way began before it.
    choiceWaitsForScan = scansStarted + 1;
    scanAudioDevices();
}

void JuceAudioEngine::withdrawInputChoice(const juce::String& name)
{
    if (chosen.input.has_value() && *chosen.input == name)
        chosen.input.reset();
    // Nor is it opened with the output chosen again.
    if (unopened.input.has_value() && *unopened.input == name)
        unopened.input.reset();
}

std::chrono::milliseconds JuceAudioEngine::waitLeft()
{
    return windowWaits.left();
}

void JuceAudioEngine::carryOutChoices()
{
    auto choices = std::exchange(chosen, {});
    if (choices.output)
        changeDevice(*choices.output, false);
    if (choices.input)
        changeDevice(*choices.input, true);
}

void JuceAudioEngine::learnDevices(juce::AudioIODeviceType& type)
{
    // A JACK type scans by opening a client, which waits on the server: it learns the devices the
    // last scan found instead (the choice carried out now waited for that scan's answer).
    if (auto* jack = dynamic_cast<vesk::host::jack::DeviceType*>(&type); jack != nullptr && jackSeen)
    {
        jack->learn(*jackSeen);
        return;
    }
    type.scanForDevices();
}

void JuceAudioEngine::changeDevice(const juce::String& name, bool input)
{
    // The device manager deletes its device as it opens another: one whose server ended is taken
    // out first.
    retireIfItsServerEnded();
    using Setup = juce::AudioDeviceManager::AudioDeviceSetup;
    const auto asked = [&](Setup setup)
    {
        const auto playOutput = [&setup](const juce::String& output)
        {
            setup.outputDeviceName = output;
            setup.useDefaultOutputChannels = false;
            setup.outputChannels.clear();
            setup.outputChannels.setRange(0, 2, true);
        };
        if (input)
        {
            setup.inputDeviceName = name;
            // The output that could not open with an input chosen as its server ended opens with
            // that input chosen again: the input alone would open, and the musician hear nothing.
            if (setup.outputDeviceName.isEmpty() && unopened.output.has_value())
                playOutput(*unopened.output);
        }
        else
        {
            playOutput(name);
            // An input chosen that could not open (its server ended as it was chosen: a set's live
            // input, say) opens with the output chosen again, as the musician asked for it.
            if (setup.inputDeviceName.isEmpty() && unopened.input.has_value())
                setup.inputDeviceName = *unopened.input;
        }
        // An input opens with every channel, also the one the setup kept while its server was gone
        // (the manager's setup keeps the channels the dead device had open then: none).
        if (setup.inputDeviceName.isNotEmpty())
        {
            setup.useDefaultInputChannels = false;
            setup.inputChannels.clear();
            setup.inputChannels.setRange(0, maxLiveInputChannels, true);
        }
        return setup;
    };
    // An input its device type does not list (a set made where another interface was) cannot open,
    // and asked for, the manager would open nothing at all: the output plays on without it, and the
    // name is kept as not opened, so that the musician is told.
    std::optional<juce::String> missingInput;
    const auto playable = [&](Setup setup, juce::AudioIODeviceType* type)
    {
        if (setup.inputDeviceName.isNotEmpty() && type != nullptr &&
            !type->getDeviceNames(true).contains(setup.inputDeviceName))
        {
            missingInput = setup.inputDeviceName;
            setup.inputDeviceName = {};
            setup.inputChannels.clear();
        }
        return setup;
    };
    const auto apply = [&](const Setup& setup, const juce::AudioIODeviceType*)
    {
        // An error is ignored: the device manager keeps whatever it could open. A JACK server that
        // did not answer the opening in time has it opened again once a scan has answered.
        const auto error = deviceManager.setAudioDeviceSetup(setup, true);
        noteWhatOpened(setup, input, missingInput);
        if (!keepChoiceNotAnswered(error, name, input))
            chooseOutputAgainIfSilent(setup);
    };

    if (deviceRuns())
    {
        // The device manager opens only what its own device type listed when it last scanned.
        auto* type = deviceManager.getCurrentDeviceTypeObject();
        if (type != nullptr && !type->getDeviceNames(input).contains(name))
            learnDevices(*type);
        const auto setup = playable(asked(deviceManager.getAudioDeviceSetup()), type);
        // A JACK device with another setup is replaced: a device of the program's own opens once.
        const auto current = deviceManager.getAudioDeviceSetup();
        if (type != nullptr && type->getTypeName() == "JACK" && setup != current)
            closeDevice();
        apply(setup, type);
        return;
    }

    // No device runs. The device manager may still keep one whose server went away: with the same
    // names it would keep that dead device, and with other settings it would open it again. So
    // the device is closed, the type that lists the name learns the devices that exist now, and
    // the device is opened anew, on that type.
    deviceTypesMade = true;
    const auto typeName = typeListing(name, input);
    closeDevice();
    for (auto* candidate : deviceManager.getAvailableDeviceTypes())
        if (candidate->getTypeName() == typeName)
            learnDevices(*candidate);
    // With no device open the type changes without the framework's pause for the old device (it
    // opens that type's default device, within the window's wait for a JACK one).
    if (typeName.isNotEmpty() && typeName != deviceManager.getCurrentAudioDeviceType())
        deviceManager.setCurrentAudioDeviceType(typeName, true);
    apply(playable(asked(deviceManager.getAudioDeviceSetup()), deviceManager.getCurrentDeviceTypeObject()),
          deviceManager.getCurrentDeviceTypeObject());
}

void JuceAudioEngine::noteWhatOpened(const juce::AudioDeviceManager::AudioDeviceSetup& setup, bool input,
                                     const std::optional<juce::String>& missingInput)
{
    // A device the manager could not open (its server ended as it was chosen) leaves it with no
    // names: the name chosen is kept, so that the musician is told that the device stopped and can
    // choose it again. A server that ended as the device opened leaves it playing with a client it
    // was not told of: it is taken out now, and shows as stopped, under the names chosen.
    retireIfItsServerEnded();
    const auto now = deviceManager.getAudioDeviceSetup();
    if ((input ? now.inputDeviceName : now.outputDeviceName).isNotEmpty())
    {
        unopened = {};
    }
    else
    {
        // Both names go with a device that did not open: each name asked for that the manager
        // does not hold now is kept, the other side's too. An output that plays on without an
        // input missing from the list holds its own name; one that did not open either (its
        // server gone as the input was chosen) is kept.
        for (const bool side : {true, false})
            if (const auto& named = side ? setup.inputDeviceName : setup.outputDeviceName;
                named.isNotEmpty() && (side ? now.inputDeviceName : now.outputDeviceName).isEmpty())
                (side ? unopened.input : unopened.output) = named;
    }
    if (missingInput.has_value())
        unopened.input = missingInput;
}

// ---------------------------------------------------------------------------------------------
// The track graph

void JuceAudioEngine::rebuildGraph(JucePluginHost& host, const vesk::core::Rack& rack)
{
    // From now on this engine's audio thread may run the host's instances.
    host.deliverParametersThrough(delivery);
    rebuildGraph(lookupIn(host), rack);
}

void JuceAudioEngine::prepareGraphAgain()
{
    // The device's start prepared the plug-ins of the graph at its rate and block size; a device
    // that did not open left them released. As after any choice, every one is prepared again for
    // whatever device the manager ended up with: the same graph, published anew.
    const auto current = graphs.currentConfig();
    if (current == nullptr)
        return;
    auto config = std::make_shared<GraphConfig>(*current);
    clearGraph();
    prepareAndPublish(std::move(config), {});
}

void JuceAudioEngine::rebuildGraph(const InstanceLookup& lookup, const vesk::core::Rack& rack)
{
    using vesk::core::SlotKind;
    using vesk::core::SlotRef;
    using vesk::core::TargetType;

    auto config = std::make_shared<GraphConfig>();

    std::unordered_set<const juce::AudioPluginInstance*> known;
    if (const auto& current = graphs.currentConfig())
        for (const auto& chain : current->chains)
            for (const auto& p : chain.processors)
                known.insert(p.get());

    for (int t = 0; t < GraphConfig::numTracks; ++t)
    {
        const auto& track = rack.track(t);
        if (!track.voice.has_value())
            continue;

        vesk::host::TrackChain chain;
        const auto& voice = *track.voice;
        if (voice.targetType == TargetType::AudioInput)
        {
            if (voice.inputChannelBase < 0)
                continue;
            chain.inputChannelBase = voice.inputChannelBase;
        }
        else
        {
            auto p = lookup ? lookup(t, SlotRef{SlotKind::Voice, 0}) : nullptr;
            if (p == nullptr)
                continue;
            if (needsMoreThanTwoChannels(*p))
            {
                logExclusion(t, "voice", *p);
                continue;
            }
            chain.hasVoice = true;
            chain.processors.push_back(std::move(p));
        }

        for (size_t i = 0; i < track.fx.size(); ++i)
        {
            if (track.fx[i].bypassed)
                continue;
            auto q = lookup ? lookup(t, SlotRef{SlotKind::Fx, static_cast<int>(i)}) : nullptr;
            if (q == nullptr)
                continue;
            if (needsMoreThanTwoChannels(*q))
            {
                logExclusion(t, "fx", *q);
                continue;
            }
            chain.processors.push_back(std::move(q));
        }

        config->chains[static_cast<size_t>(t)] = std::move(chain);
    }

    prepareAndPublish(std::move(config), known);
}

void JuceAudioEngine::prepareAndPublish(std::shared_ptr<GraphConfig> config,
                                        const std::unordered_set<const juce::AudioPluginInstance*>& known)
{
    const double rate = master != nullptr ? master->plugInSampleRate() : 44100.0;
    const int block = master != nullptr ? master->plugInBlockSize() : 512;

    // Prepare the newcomers. One that a replaced configuration still holds may be running on the
    // audio thread right now (after a clearGraph, say): wait until no block can be using it.
    std::vector<juce::AudioPluginInstance*> newcomers;
    for (const auto& chain : config->chains)
        for (const auto& p : chain.processors)
            if (known.count(p.get()) == 0 &&
                std::find(newcomers.begin(), newcomers.end(), p.get()) == newcomers.end())
                newcomers.push_back(p.get());

    if (!newcomers.empty())
    {
        const auto holdsNewcomer = [&newcomers](const GraphConfig& retired)
        {
            for (const auto& chain : retired.chains)
                for (const auto& p : chain.processors)
                    if (std::find(newcomers.begin(), newcomers.end(), p.get()) != newcomers.end())
                        return true;
            return false;
        };
        const bool idle = graphs.waitUntilUnused(holdsNewcomer, exchange(), prepareWaitLimit);
        if (!idle)
            juce::Logger::writeToLog("Vesk Rack: audio thread still runs a replaced graph; its plug-ins are "
                                     "not prepared again");

        for (auto* x : newcomers)
        {
            bool runningElsewhere = false;
            if (!idle)
                for (const auto& retired : graphs.retiredConfigs())
                    for (const auto& chain : retired.config->chains)
                        for (const auto& p : chain.processors)
                            runningElsewhere = runningElsewhere || p.get() == x;
            if (runningElsewhere)
                continue;
            vesk::host::preparePlugIn(*x, rate, block);
            if (master != nullptr)
                x->setPlayHead(&master->tempoPlayHead());
        }
    }

    juce::Logger::writeToLog("Vesk Rack: multi-track graph rebuilt");
    publishGraph(std::move(config));
}

void JuceAudioEngine::publishGraph(std::shared_ptr<GraphConfig> config)
{
    // Stores the new pointer first and only then takes the stamp, then releases what is safe.
    graphs.publish(std::move(config), exchange());
}

void JuceAudioEngine::releaseRetiredGraphs()
{
    graphs.releaseRetired(exchange());
}

void JuceAudioEngine::clearGraph()
{
    publishGraph(std::make_shared<GraphConfig>());
}

// ---------------------------------------------------------------------------------------------
// Parameter changes before a state read

bool JuceAudioEngine::audioRunning() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return master != nullptr && device != nullptr && device->isPlaying() &&
           player.getCurrentProcessor() == master.get();
}

bool JuceAudioEngine::audioFlowing()
{
    if (!audioRunning())
    {
        flowSince = {};
        return false;
    }
    const auto blocks = master->blocksStarted();
    const auto now = std::chrono::steady_clock::now();
    if (blocks != flowBlocks || flowSince == std::chrono::steady_clock::time_point{})
    {
        flowBlocks = blocks;
        flowSince = now;
    }
    return now - flowSince < stallLimit;
}

bool JuceAudioEngine::deliverParameterChanges(juce::AudioPluginInstance& instance)
{
    juce::AudioPluginInstance* const one[] = {&instance};
    return deliverParameterChanges(one);
}

bool JuceAudioEngine::deliverParameterChanges(std::span<juce::AudioPluginInstance* const> instances)
{
    const auto* running = exchange();
    const auto& current = graphs.currentConfig();
    const bool deviceRuns = running != nullptr && current != nullptr && audioRunning();
    bool delivered = true;

    // The audio thread runs the instances of the current graph every block: the next whole block
    // carries their changes, all at once. Processing them here as well would run them beside the
    // audio thread and disturb their sound.
    const auto byAudioThread = [&](const juce::AudioPluginInstance* instance)
    { return deviceRuns && holds(*current, instance); };
    if (std::any_of(instances.begin(), instances.end(), byAudioThread) &&
        !vesk::host::waitForWholeBlock(*running, deliveryWaitLimit))
    {
        juce::Logger::writeToLog("Vesk Rack: no audio block ran within " +
                                 juce::String(static_cast<int>(deliveryWaitLimit.count())) +
                                 " ms; the latest edits may be missing from the saved plug-in states");
        delivered = false;
    }

    for (auto* instance : instances)
    {
        if (instance == nullptr || byAudioThread(instance))
            continue;
        // Nothing runs it now but perhaps a block of a replaced graph: wait for that to end.
        const auto holdsInstance = [instance](const GraphConfig& config) { return holds(config, instance); };
        if (!graphs.waitUntilUnused(holdsInstance, running, deliveryWaitLimit))
        {
            juce::Logger::writeToLog("Vesk Rack: the audio thread still runs a replaced graph with " +
                                     instance->getName() +
                                     "; its latest edits may be missing from its saved state");
            delivered = false;
            continue;
        }
        // Switched off when the device stopped (its server went away, say): a block would make
        // nothing and carry nothing, and the save would lose the edits made since. It is switched on
        // for the block and off again, as the stopped device left it; no block of a device runs it
        // meanwhile, and a start, which prepares it again, runs on this thread too.
        const bool switchedOn = master != nullptr && master->plugInsSwitchedOff() && current != nullptr &&
                                holds(*current, instance);
        if (switchedOn)
            vesk::host::preparePlugIn(*instance, master->plugInSampleRate(), master->plugInBlockSize());
        vesk::host::deliverInSilentBlock(*instance);
        if (switchedOn)
            instance->releaseResources();
    }
    return delivered;
}

#pragma once

// The system's audio engine: owns the audio device, runs the master processor through the
// framework's processor player, passes the keyboard target, the mute and solo masks, panics and
// the tempo to the audio thread, plays the test note, lists and switches audio devices, and builds
// and hands over the 16-track graph. Every operation runs on the message thread.

#include "core/SetModel.h"
#include "host/AudioDeviceScan.h"
#include "host/BlockPieces.h"
#include "host/GraphHandOver.h"
#include "host/MasterProcessor.h"
#include "host/MidiInputs.h"
#include "host/ParameterDelivery.h"
#include "host/WindowWaits.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

class JucePluginHost;

namespace vesk::host
{
class JackDeviceOpening;
}

class JuceAudioEngine
{
public:
    using GraphConfig = vesk::host::GraphConfig;
    using RetiredGraph = vesk::host::RetiredConfig<GraphConfig>;
    // Looks up the plug-in instance of a slot (track 0..15); empty when the slot has none.
    using InstanceLookup =
        std::function<std::shared_ptr<juce::AudioPluginInstance>(int track, vesk::core::SlotRef ref)>;

    // The test note's note-off timer.
    class AutoOff : public juce::Timer
    {
    public:
        ~AutoOff() override;
        void timerCallback() override;
        std::function<void()> action;
    };

    // One choice of live input: a stereo pair or a single (mono) channel of the input device.
    struct InputPair
    {
        std::string label;
        int firstChannel = 0;
    };

    JuceAudioEngine();
    // With MIDI devices of the caller's choosing instead of the device manager's (tests).
    explicit JuceAudioEngine(std::unique_ptr<vesk::host::MidiInputs::Devices> midiDevices);
    ~JuceAudioEngine();
    JuceAudioEngine(const JuceAudioEngine&) = delete;
    JuceAudioEngine& operator=(const JuceAudioEngine&) = delete;

    // When start opens the default audio device.
    enum class DeviceOpening
    {
        now,       // before start returns, waiting on the device servers as long as they take
        afterScan, // once a scan of the device types, on a thread of its own, has answered
    };

    // Makes the master processor, opens the default audio device (0 in, 2 out; an error is logged
    // and start goes on), lets the processor player run the master processor, opens and attaches
    // every MIDI input and follows the system's MIDI device list.
    //
    // With DeviceOpening::afterScan start does not wait on an audio server: a JACK server that
    // stopped answering would hold the program's start for as long as it stays stopped. Start
    // then begins a scan (scanAudioDevices) and returns; the scan handler hears of it as of any
    // scan. Once a scan has answered the default device opens on the message thread, the same
    // choice as an opening now would make, then the input and output devices chosen meanwhile and
    // not withdrawn (withdrawInputChoice), and `opened` is called (the plug-ins loaded
    // meanwhile were prepared for the engine's default rate and block size). Until then nothing
    // is open and audioFlowing is false; stop cancels an opening not yet made, and so does the
    // program's quit once it has begun.
    //
    // From start on, while a JACK device plays, its ports' connections are read again every
    // portsLookInterval (see readJackPortsAgain, host/JackDeviceAccess.h).
    void start(DeviceOpening opening = DeviceOpening::now, std::function<void()> opened = {});
    // Whether start still waits for a scan's answer to open the default device.
    bool deviceOpeningPending() const { return openAfterScan; }

    // Stops all that runs on its own: the MIDI inputs, the processor player and the audio
    // device, after a scan of the audio devices under way has finished (waited for once, up to
    // AudioDeviceScan's end limit). Nothing renders afterwards; the destructor stops the engine
    // the same way, without waiting for that scan again.
    void stop();

    // MIDI inputs (see vesk::host::MidiInputs).
    void refreshMidiInputs();
    void attachMidiInput(const juce::String& identifier);
    void detachController(const juce::String& identifier);
    void reattachMidiInputs();
    std::vector<std::pair<std::string, std::string>> midiInputs() const;
    void setSequencerPortPredicate(std::function<bool(const std::string& identifier)> predicate);
    void setControllerActionHandler(std::function<void(vesk::app::ControllerRouter::Action)> handler);

    // Playing and the audio thread's inputs.
    void injectKeyboardMidi(const juce::MidiMessage& message);
    void playTestNote();
    void panic();
    void setSequencerSource(vesk::host::InProcessSequencerSource* source);
    void setKeyboardTrack(int track);
    void updateMuteSolo(const vesk::core::Rack& rack);
    void setTempo(double beatsPerMinute);
    double tempo() const;

    // Audio devices. The names of the device manager's setup; when it names none, the device open,
    // else the name chosen last that could not be opened (its server ended as it was chosen).
    std::string currentInputDeviceName() const;
    std::string currentOutputDeviceName() const;
    // The input device whose input is open now; empty while none is (the default device opens
    // with outputs only, and a device whose server ended has nothing open), whatever the setup keeps.
    std::string openInputDeviceName() const;
    // Whether the input of this device plays: the device runs with it open and has channels of it
    // (a set may name a device this machine does not have). Asks the device: a device whose server
    // ended unnoticed is told first.
    bool inputPlays(const std::string& name);
    // The device names the last scan found (before any scan has answered, those the device
    // manager found at start), without scanning: of the open device's type while a device is
    // open, else of every device type, so that a server started after the program is found.
    std::vector<std::string> inputDeviceNames();
    std::vector<std::string> outputDeviceNames();
    // Scans every device type afresh on a thread of its own, unless a scan runs; the message
    // thread never waits for it. The handler hears of each answer, and of a scan that has not
    // answered within AudioDeviceScan::defaultAnswerLimit.
    void scanAudioDevices();
    void setAudioDeviceScanHandler(std::function<void(bool answered)> handler);
    // False while a scan runs past its time to answer (a device server that does not answer).
    bool audioDevicesAnswering() const;
    vesk::host::AudioDeviceScan::State audioDeviceScanState() const { return deviceScan.state(); }
    // Asks the device: a device whose server ended unnoticed is told first.
    std::vector<InputPair> inputPairs();
    // The choices for a device with this many input channels: pairs, then a mono rest.
    static std::vector<InputPair> inputPairsFor(int numInputs);
    // The same for channels of these names, those of monitor ports alone offered last.
    static std::vector<InputPair> inputPairsFor(const std::vector<std::string>& channelNames);
    // Chooses the input (output) device. Nothing is closed, scanned or opened here: a device
    // server that does not answer would hold this thread in the closing of the old device and the
    // opening of the new one for as long as it does not answer. The choice is kept, a scan begun
    // (scanAudioDevices), and the choice carried out on the message thread once a scan begun after
    // it has answered (a scan that answers proves that the servers answer); while that scan does
    // not answer, audioDevicesAnswering says so. A later choice of the same side replaces a kept
    // one. Carried out, the setup takes the device; while no device runs (none is open, one the
    // device manager keeps died with its server, or the framework stopped it) this reconnects: the
    // old device is closed, the type that lists the name is scanned afresh and made current, and
    // the device is opened. Every plug-in of the graph is then prepared again for the device the
    // manager ended up with. The graph is rebuilt now, too, from `rack`. Before start's opening
    // after a scan has been made, the choice waits for that opening instead; once the program's
    // quit has begun, nothing is kept or carried out.
    void setAudioInputDevice(const juce::String& name, JucePluginHost& host, const vesk::core::Rack& rack);
    void setAudioOutputDevice(const juce::String& name, JucePluginHost& host, const vesk::core::Rack& rack);
    void setAudioInputDevice(const juce::String& name, const InstanceLookup& lookup,
                             const vesk::core::Rack& rack);
    void setAudioOutputDevice(const juce::String& name, const InstanceLookup& lookup,
                              const vesk::core::Rack& rack);
    // Whether a device choice waits to be carried out (for a scan's answer, or for start's opening),
    // or its device is still opening elsewhere (see host/JackDeviceOpening.h).
    bool deviceChoicePending() const { return choicesKept() || openingElsewhere.has_value(); }
    // The input device chosen and not carried out yet, or opening elsewhere: until then no input of
    // it is open.
    std::optional<std::string> inputChoiceWaiting() const;
    // The same for the output device: until then the output chosen does not play.
    std::optional<std::string> outputChoiceWaiting() const;
    // Drops a kept input choice of this name that has not been carried out yet: the set that asked
    // for that input has been replaced before the device servers answered. An input device that
    // has opened stays open, and a kept choice of another name stays.
    void withdrawInputChoice(const juce::String& name);

    // The track graph.
    void rebuildGraph(JucePluginHost& host, const vesk::core::Rack& rack);
    void rebuildGraph(const InstanceLookup& lookup, const vesk::core::Rack& rack);
    void publishGraph(std::shared_ptr<GraphConfig> config);
    void releaseRetiredGraphs();
    void clearGraph();
    const std::shared_ptr<GraphConfig>& currentGraph() const { return graphs.currentConfig(); }
    const std::vector<RetiredGraph>& retiredGraphs() const { return graphs.retiredConfigs(); }

    // Brings the parameter changes made so far on the message thread to the processors of
    // `instances` before their states are read. While the audio device runs an instance in the
    // current graph, waits (up to deliveryWaitLimit, once for all of them) for the next whole
    // audio block to carry its changes, never processing it beside the audio thread; any other
    // instance, once no replaced graph's block can still be running it, processes a short block
    // of silence on the message thread. False (and a log line) when a wait ran out.
    bool deliverParameterChanges(std::span<juce::AudioPluginInstance* const> instances);
    bool deliverParameterChanges(juce::AudioPluginInstance& instance);
    // What a plug-in host keeps to reach deliverParameterChanges while the engine lives; the
    // graph rebuilds that take a JucePluginHost hand it over.
    std::weak_ptr<vesk::host::ParameterDelivery> parameterDelivery() const { return delivery; }
    // Whether the audio device is running the master processor's blocks. When not, no block
    // starts before the message thread opens a device or attaches the master processor.
    bool audioRunning() const;
    // Whether blocks are coming: the device runs the master processor and a block has started
    // within the last stallLimit (a device whose server is stopped runs but makes no blocks).
    // Asked on the message thread a few times a second; it notes when the count last moved.
    bool audioFlowing();

    // For the MIDI inputs and for tests: the parts the engine owns.
    vesk::host::MasterProcessor* masterProcessor() const { return master.get(); }
    juce::AudioDeviceManager& audioDeviceManager() { return deviceManager; }
    AutoOff& testNoteTimer() { return autoOff; }
    vesk::host::MidiInputs& midiInputSet() { return *midi; }

    // How long a rebuild waits for the audio thread to leave a replaced graph before it prepares
    // one of that graph's plug-ins again.
    static constexpr std::chrono::milliseconds prepareWaitLimit{1000};
    // How long a state read waits for an audio block to carry the pending parameter changes.
    static constexpr std::chrono::milliseconds deliveryWaitLimit{1000};
    // How long the blocks may pause before audioFlowing says they stopped.
    static constexpr std::chrono::milliseconds stallLimit{2000};
    // How long a JACK device's close on a thread of its own (and the quit, for a device whose
    // server ended) waits for a call of the JACK library still inside it before it keeps the device
    // to the program's end, and how long the message thread waits for the news of port connections
    // to leave a device it closes elsewhere (a look at the ports that news queues must not run
    // there once the device is closing) and for a call still inside a device it closes itself.
    static constexpr std::chrono::milliseconds closeWaitLimit{1000};
    // How long the message thread waits for a JACK device's close or opening, which run elsewhere:
    // past it, the window goes on, and the devices chosen open once the close is done (the device
    // opened is taken once open). It is also how long the message thread waits for a call of the
    // JACK library still inside a device whose server ended (its end handed over on the library's
    // thread, say) before it deletes the device; one still inside after that is kept until the call
    // returns instead (see releaseKeptDevices). The waits that follow one another before the
    // window has a turn share it (see waitLeft).
    static constexpr std::chrono::milliseconds closeWaitOnTheMessageThread{250};
    // How often the ports of a playing JACK device are read again.
    static constexpr std::chrono::milliseconds portsLookInterval{250};

    // How many JACK devices this engine keeps now because a call of the JACK library was still
    // inside them after closeWaitOnTheMessageThread (see closeDevice).
    std::size_t devicesKeptFromEndedServers() const { return keptDevices.size(); }

private:
    // Hears the device manager's change messages, among them the one a device sends as it stops.
    class DeviceWatch : public juce::ChangeListener
    {
    public:
        explicit DeviceWatch(JuceAudioEngine& e) : engine(e) {}
        void changeListenerCallback(juce::ChangeBroadcaster*) override { engine.dropDeadDevice(); }

    private:
        JuceAudioEngine& engine;
    };

    // Reads the ports of a playing JACK device again, every portsLookInterval.
    class PortsLook : public juce::Timer
    {
    public:
        explicit PortsLook(JuceAudioEngine& e) : engine(e) {}
        ~PortsLook() override { stopTimer(); }
        void timerCallback() override { engine.lookAtPorts(); }

    private:
        JuceAudioEngine& engine;
    };

    // The input and output devices chosen and not yet carried out.
    // A JACK device opening on a thread of its own, with the setup it opens with (settled), the
    // one the choice asked for, and what the choice was.
    struct OpeningElsewhere
    {
        std::shared_ptr<vesk::host::JackDeviceOpening> opening;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        juce::AudioDeviceManager::AudioDeviceSetup asked;
        bool input = false;
        std::optional<juce::String> missingInput;
    };

    struct ChosenDevices
    {
        std::optional<juce::String> input;
        std::optional<juce::String> output;
    };

    // What the message thread has left of its wait on the devices before the window must answer:
    // a choice's waits (the close of the device it replaces, the opening of the new one, for the
    // output and then for the input) and those of the messages that follow it before the window
    // has a turn share closeWaitOnTheMessageThread (see WindowWaits).
    std::chrono::milliseconds waitLeft();

    vesk::host::ConfigExchange<GraphConfig>* exchange() const;
    void openDefaultDevice();
    void scanReported(bool answered);
    void detachPlayer();
    void dropDeadDevice();
    // Takes the current device out of the device manager and deletes it when it is a JACK device
    // whose server ended (told on the library's thread, or handed the end here), once no call of
    // the JACK library is inside it. True when taken.
    bool retireDeviceThatLostItsServer();
    // The same, and the log says that the device stopped, and a scan learns what is left.
    bool retireIfItsServerEnded();
    // Closes and deletes the device the manager holds, as the manager itself would as it opens
    // another or closes, but a JACK device only once no call of the JACK library is inside it. A
    // JACK device closes on a thread of its own, waited for up to closeWaitOnTheMessageThread, or
    // until it is done (the quit).
    enum class CloseWait
    {
        briefly,
        untilClosed,
    };
    void closeDevice(CloseWait wait = CloseWait::briefly);
    // While a JACK device's close is under way elsewhere, the device named is chosen again and waits
    // for the answer of a scan (whose client waits for that close): true then.
    bool choicesKept() const { return chosen.input.has_value() || chosen.output.has_value(); }
    bool waitForDeviceCloseOrOpening(const juce::String& name, bool input);
    void learnDevices(juce::AudioIODeviceType& type);
    void noteWhatOpened(const juce::AudioDeviceManager::AudioDeviceSetup& setup, bool input,
                        const std::optional<juce::String>& missingInput);
    bool openJackDeviceElsewhere(const juce::AudioDeviceManager::AudioDeviceSetup& asked, bool input,
                                 const std::optional<juce::String>& missingInput);
    void takeOpenedDevice(bool late);
    // Keeps a device a call of the JACK library may still be inside, and deletes those no call is
    // inside any more (every portsLookInterval); the engine's end leaves those left to the
    // program's end.
    void keepWhileCalled(std::unique_ptr<juce::AudioIODevice> device);
    void releaseKeptDevices();
    void lookAtPorts();
    std::vector<std::string> deviceNames(bool inputs);
    bool deviceRuns() const;
    juce::String typeListing(const juce::String& name, bool input);
    void chooseDevice(const juce::String& name, bool input);
    void carryOutChoices();
    void changeDevice(const juce::String& name, bool input);
    void prepareGraphAgain();
    void prepareAndPublish(std::shared_ptr<GraphConfig> config,
                           const std::unordered_set<const juce::AudioPluginInstance*>& known);

    juce::AudioDeviceManager deviceManager;
    std::vector<std::unique_ptr<juce::AudioIODevice>> keptDevices;
    DeviceWatch deviceWatch{*this};
    juce::AudioProcessorPlayer player{false};
    vesk::host::BlockPieces pieces{
        player}; // the device's callback: the player, never past the announced block
    std::unique_ptr<vesk::host::MidiInputs> midi;
    AutoOff autoOff;
    std::unique_ptr<vesk::host::MasterProcessor> master;
    vesk::host::ConfigPublisher<GraphConfig> graphs;         // the current and the retired configurations
    std::shared_ptr<vesk::host::ParameterDelivery> delivery; // refers back to this engine
    vesk::host::AudioDeviceScan deviceScan;
    std::function<void(bool answered)> deviceScanHandler;
    // Until the device manager's first opening it has made no device types: asking it for them
    // would make them and scan them on the message thread.
    bool deviceTypesMade = false;
    bool openAfterScan = false;            // start's opening waits for a scan's answer
    std::function<void()> openedAfterScan; // what start was told to call once it opened
    ChosenDevices chosen;                  // the devices chosen and not yet carried out
    ChosenDevices unopened;                // the devices chosen last that could not be opened
    std::uint64_t scansStarted = 0;        // how many scans this engine has begun
    std::uint64_t choiceWaitsForScan = 0;  // the number of the scan the choices wait for
    int outputsChosenAgain = 0;            // silent openings of the output chosen again in a row
    // A scan was asked for while one under way (begun earlier) could not answer it.
    bool scanAskedMeanwhile = false;
    // A read of the ports had to wait for the server (it had not applied a change): the next read
    // waits for a scan's answer.
    bool portsLookWaitsForScan = false;
    PortsLook portsLook{*this};
    std::uint64_t flowBlocks = 0;                    // the block count audioFlowing saw last
    std::chrono::steady_clock::time_point flowSince; // when that count was first seen
    std::optional<OpeningElsewhere> openingElsewhere;
    vesk::host::WindowWaits windowWaits{closeWaitOnTheMessageThread, [](std::function<void()> message)
                                        { juce::MessageManager::callAsync(std::move(message)); }};
    // Held by the engine alone: a message posted by an opening elsewhere finds the engine through it.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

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
#include "host/jack/Clients.h"
#include "host/jack/Hooks.h"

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
    // Whether a device choice waits to be carried out (for a scan's answer, or for start's opening).
    bool deviceChoicePending() const { return choicesKept(); }
    // The input device chosen and not carried out yet: until then no input of it is open.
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
    // How long the message thread waits for a JACK device's opening, which runs on a thread of the
    // device's own: past it, the window goes on, and the device chosen is opened again once a scan
    // has answered (the server answers again). A JACK device's close never waits on its server (it
    // ends on a thread of its own). The waits that follow one another before the window has a turn
    // share it (see waitLeft).
    static constexpr std::chrono::milliseconds closeWaitOnTheMessageThread{250};
    // How long the quit waits for the JACK clients' closes under way before the program ends
    // without them (a server asked to end answers a close only many seconds later).
    static constexpr std::chrono::milliseconds quitCloseLimit{3000};

    // Moments of the JACK devices' lives for tests to act in (host/jack/Hooks.h), handed to the
    // device types made from now on; set before start.
    void setJackHooks(vesk::host::jack::Hooks hooks) { jackHooks = std::move(hooks); }

private:
    // The framework's device manager with the program's own JACK device type in place of the
    // framework's (which is not built): the scans make their device types through it too.
    class Devices : public juce::AudioDeviceManager
    {
    public:
        explicit Devices(JuceAudioEngine& e) : engine(e) {}
        void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override;

    private:
        JuceAudioEngine& engine;
    };

    // Hears the device manager's change messages, among them the one a device sends as it stops.
    class DeviceWatch : public juce::ChangeListener
    {
    public:
        explicit DeviceWatch(JuceAudioEngine& e) : engine(e) {}
        void changeListenerCallback(juce::ChangeBroadcaster*) override { engine.dropDeadDevice(); }

    private:
        JuceAudioEngine& engine;
    };

    // The input and output devices chosen and not yet carried out.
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
    // False when the device waits for its server's answer again (see keepChoiceNotAnswered).
    bool openDefaultDevice();
    void scanReported(bool answered);
    void detachPlayer();
    void dropDeadDevice();
    // Takes the current device out of the device manager and deletes it when it is a JACK device
    // whose server ended (noted on the library's thread, taken in here); the log says that the
    // device stopped, and a scan learns what is left. True when taken.
    bool retireIfItsServerEnded();
    // Closes and deletes the device the manager holds. A JACK device's client closes on a thread of
    // its own; the quit waits for that up to quitCloseLimit.
    enum class CloseWait
    {
        briefly,
        untilClosed,
    };
    void closeDevice(CloseWait wait = CloseWait::briefly);
    bool choicesKept() const { return chosen.input.has_value() || chosen.output.has_value(); }
    void learnDevices(juce::AudioIODeviceType& type);
    void noteWhatOpened(const juce::AudioDeviceManager::AudioDeviceSetup& setup, bool input,
                        const std::optional<juce::String>& missingInput);
    // A JACK device whose server did not answer its opening in time: the choice is kept and carried
    // out again once a scan has answered, a few times at most. True when kept.
    bool keepChoiceNotAnswered(const juce::String& error, const juce::String& name, bool input);
    // A card whose ports were still appearing as the device was made (PipeWire registers a sink's
    // ports one by one as its server comes back) leaves the device without outputs: the output is
    // chosen again once a scan has seen the card since, a few times at most.
    void chooseOutputAgainIfSilent(const juce::AudioDeviceManager::AudioDeviceSetup& asked);
    std::vector<std::string> deviceNames(bool inputs);
    bool deviceRuns() const;
    juce::String typeListing(const juce::String& name, bool input);
    void chooseDevice(const juce::String& name, bool input);
    void carryOutChoices();
    void changeDevice(const juce::String& name, bool input);
    void prepareGraphAgain();
    void prepareAndPublish(std::shared_ptr<GraphConfig> config,
                           const std::unordered_set<const juce::AudioPluginInstance*>& known);

    Devices deviceManager{*this};
    vesk::host::jack::Hooks jackHooks;
    std::optional<vesk::host::jack::ServerPicture> jackSeen; // what the last scan saw of the JACK server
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
    int openingsNotAnswered = 0;           // JACK openings not answered in time, in a row
    // A scan was asked for while one under way (begun earlier) could not answer it.
    bool scanAskedMeanwhile = false;
    std::uint64_t flowBlocks = 0;                    // the block count audioFlowing saw last
    std::chrono::steady_clock::time_point flowSince; // when that count was first seen
    vesk::host::WindowWaits windowWaits{closeWaitOnTheMessageThread, [](std::function<void()> message)
                                        { juce::MessageManager::callAsync(std::move(message)); }};
};

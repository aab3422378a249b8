// The audio engine's graph operations, the audio thread's inputs and the test note, offline.
#include "host/AudioTestProcessors.h"
#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"
#include "host/TestPlugins.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <map>
#include <thread>

using harvo::test::makeEffect;
using harvo::test::makeVoice;
using harvo::test::RecordingProcessor;
using vesk::core::Rack;
using vesk::core::Slot;
using vesk::core::SlotKind;
using vesk::core::SlotRef;
using vesk::core::TargetType;

namespace
{

// Collects every line written to the framework's logger while it exists.
class LogCapture : public juce::Logger
{
public:
    // JUCE keeps only a plain pointer to the current logger and does not own it, so the destructor
    // must take it back. It sets null instead of the logger before it, so captures must not be
    // nested.
    LogCapture() { juce::Logger::setCurrentLogger(this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    // Compares whole lines, so an expected message has to be given in full, with its prefix and
    // punctuation. A line that is merely similar counts as 0.
    int count(const juce::String& line) const
    {
        int n = 0;
        for (const auto& l : lines)
            n += l == line ? 1 : 0;
        return n;
    }
    juce::StringArray lines;
};

// Sets only the kind and the target. The other fields keep their defaults, so a test that needs a
// bypass or an input channel sets it on the slot afterwards.
Slot pluginSlot(SlotKind kind, TargetType type)
{
    Slot s;
    s.kind = kind;
    s.targetType = type;
    return s;
}

// The instances a test "host" holds, by track and slot.
struct FakeHost
{
    std::map<std::pair<int, int>, std::shared_ptr<juce::AudioPluginInstance>>
        instances; // (track, -1 voice | fx)

    // The function returned holds a pointer to this host and reads the map at each call. The host
    // must outlive it, and an instance put in later is found as well. A slot without an entry
    // gives null, which is how the tests model a slot whose plug-in is not loaded.
    JuceAudioEngine::InstanceLookup lookup()
    {
        return [this](int track, SlotRef ref) -> std::shared_ptr<juce::AudioPluginInstance>
        {
            // Effects are numbered from 0, so -1 keeps the voice apart from the first effect of
            // the same track.
            const int key = ref.kind == SlotKind::Voice ? -1 : ref.fxIndex;
            auto it = instances.find({track, key});
            return it != instances.end() ? it->second : nullptr;
        };
    }
    void put(int track, int key, std::shared_ptr<juce::AudioPluginInstance> p)
    {
        instances[{track, key}] = std::move(p);
    }
};

// A processor with 4 outputs, and 4 inputs too when it is an effect, which is more than the two
// channels a chain takes. A voice gets no inputs.
std::shared_ptr<RecordingProcessor> quad(RecordingProcessor::Role role)
{
    return std::make_shared<RecordingProcessor>(role, 1.0f, role == RecordingProcessor::Role::voice ? 0 : 4,
                                                4);
}

class AudioEngineOffline : public ::testing::Test
{
protected:
    // Declared before the log, so JUCE is up before the logger is set and goes down after it is
    // removed. Locals of a test body, the engine among them, are destroyed before either.
    juce::ScopedJuceInitialiser_GUI juceInit;
    LogCapture log;
};

} // namespace

// Each track holds one case of what a rebuild takes in or leaves out, so a single rebuild checks
// them side by side and also shows that a track left out does not disturb the others.
TEST_F(AudioEngineOffline, RebuildBuildsEachTracksChainFromTheRack)
{
    JuceAudioEngine engine;
    Rack rack;
    FakeHost host;

    // Track 0: voice, effect 0, effect 1 without an instance, effect 2.
    auto v0 = makeVoice();
    auto f00 = makeEffect();
    auto f02 = makeEffect();
    rack.track(0).voice = pluginSlot(SlotKind::Voice, TargetType::VstInstrument);
    rack.track(0).fx = {pluginSlot(SlotKind::Fx, TargetType::VstFx),
                        pluginSlot(SlotKind::Fx, TargetType::Empty),
                        pluginSlot(SlotKind::Fx, TargetType::VstFx)};
    host.put(0, -1, v0);
    host.put(0, 0, f00);
    // The key is the effect's place in the rack, not in the chain. With place 1 empty, this effect
    // has key 2 and still follows f00 directly in the chain: voice, effect 0, effect 2.
    host.put(0, 2, f02);

    // Track 1: live input from channel 2, two effects, the second bypassed.
    auto f10 = makeEffect();
    auto f11 = makeEffect();
    Slot live = pluginSlot(SlotKind::Voice, TargetType::AudioInput);
    live.inputChannelBase = 2;
    rack.track(1).voice = live;
    rack.track(1).fx = {pluginSlot(SlotKind::Fx, TargetType::VstFx),
                        pluginSlot(SlotKind::Fx, TargetType::VstFx)};
    rack.track(1).fx[1].bypassed = true;
    host.put(1, 0, f10);
    host.put(1, 1, f11);

    // Track 2: a voice with 4 outputs: the whole track is left out.
    rack.track(2).voice = pluginSlot(SlotKind::Voice, TargetType::VstInstrument);
    rack.track(2).fx = {pluginSlot(SlotKind::Fx, TargetType::VstFx)};
    host.put(2, -1, quad(RecordingProcessor::Role::voice));
    // This effect is an ordinary one. It is there to show that a voice that is refused takes the
    // track's effects out with it.
    host.put(2, 0, makeEffect());

    // Track 3: an effect with 4 channels: only that effect is left out.
    auto v3 = makeVoice();
    auto f31 = makeEffect();
    rack.track(3).voice = pluginSlot(SlotKind::Voice, TargetType::VstInstrument);
    rack.track(3).fx = {pluginSlot(SlotKind::Fx, TargetType::VstFx),
                        pluginSlot(SlotKind::Fx, TargetType::VstFx)};
    host.put(3, -1, v3);
    host.put(3, 0, quad(RecordingProcessor::Role::effect));
    host.put(3, 1, f31);

    // Track 4: live input without a channel; track 5: a voice slot without an instance.
    rack.track(4).voice = pluginSlot(SlotKind::Voice, TargetType::AudioInput);
    // The input channel is left at its default here, unlike on track 1. Without a source the
    // effect behind it is not run either, so the chain counts as inactive.
    rack.track(4).fx = {pluginSlot(SlotKind::Fx, TargetType::VstFx)};
    host.put(4, 0, makeEffect());
    rack.track(5).voice = pluginSlot(SlotKind::Voice, TargetType::VstInstrument);
    rack.track(5).fx = {pluginSlot(SlotKind::Fx, TargetType::VstFx)};
    host.put(5, 0, makeEffect());

    engine.rebuildGraph(host.lookup(), rack);
    const auto& g = engine.currentGraph();
    ASSERT_NE(g, nullptr);

    const auto& c0 = g->chains[0];
    EXPECT_TRUE(c0.hasVoice);
    // A base of -1 marks a chain that takes no live input.
    EXPECT_EQ(c0.inputChannelBase, -1);
    ASSERT_EQ(c0.processors.size(), 3u);
    EXPECT_EQ(c0.processors[0], v0);
    EXPECT_EQ(c0.processors[1], f00);
    EXPECT_EQ(c0.processors[2], f02);

    const auto& c1 = g->chains[1];
    // Live input is not a voice: the chain has no processor for it, only the channel to read from,
    // and its processors begin with the first effect.
    EXPECT_FALSE(c1.hasVoice);
    EXPECT_EQ(c1.inputChannelBase, 2);
    // Two effects are in the slots but only one is in the chain, since a bypassed effect is left
    // out at the rebuild and not skipped while playing.
    ASSERT_EQ(c1.processors.size(), 1u);
    EXPECT_EQ(c1.processors[0], f10);

    EXPECT_FALSE(g->chains[2].isActive());
    // The dash in the engine's messages is outside ASCII. It goes through CharPointer_UTF8 because
    // a juce::String made from a plain char pointer expects ASCII.
    const auto dash = juce::String(juce::CharPointer_UTF8("\xe2\x80\x94"));
    // Messages count tracks from 1 while the rack counts from 0: rack track 2 is logged as track
    // 3, and rack track 3 below as track 4.
    EXPECT_EQ(log.count("Vesk Rack: track 3 excluded voice TestVoice from the graph " + dash +
                        " needs >2 channels"),
              1)
        << log.lines.joinIntoString("\n");

    ASSERT_EQ(g->chains[3].processors.size(), 2u);
    EXPECT_EQ(g->chains[3].processors[0], v3);
    EXPECT_EQ(g->chains[3].processors[1], f31);
    EXPECT_EQ(
        log.count("Vesk Rack: track 4 excluded fx TestEffect from the graph " + dash + " needs >2 channels"),
        1);

    EXPECT_FALSE(g->chains[4].isActive());
    EXPECT_FALSE(g->chains[5].isActive());
    for (size_t t = 6; t < 16; ++t)
        EXPECT_FALSE(g->chains[t].isActive());
    EXPECT_EQ(log.count("Vesk Rack: multi-track graph rebuilt"), 1);

    // Without a master processor newcomers are prepared at 44100 Hz and 512 samples.
    EXPECT_EQ(v0->prepareCount, 1);
    EXPECT_EQ(v0->preparedRate, 44100.0);
    EXPECT_EQ(v0->preparedBlock, 512);
    EXPECT_EQ(f11->prepareCount, 0); // bypassed: not in the chain
}

TEST_F(AudioEngineOffline, AnEmptyRackStillPublishesSixteenEmptyChains)
{
    JuceAudioEngine engine;
    Rack rack;
    // The lookup is an empty one; the rack has no filled slot for which an instance would be
    // needed.
    engine.rebuildGraph(JuceAudioEngine::InstanceLookup{}, rack);
    ASSERT_NE(engine.currentGraph(), nullptr);
    for (const auto& chain : engine.currentGraph()->chains)
        EXPECT_FALSE(chain.isActive());
    EXPECT_EQ(log.count("Vesk Rack: multi-track graph rebuilt"), 1);
}

// An instance that is already in the current graph is not prepared again by a rebuild, so its
// state is left alone while it plays. Clearing the graph first makes every instance a newcomer
// again, and this is how a second preparation is brought about.
TEST_F(AudioEngineOffline, OnlyNewcomersArePreparedAndClearGraphPreparesEveryoneAgain)
{
    JuceAudioEngine engine;
    engine.start(); // makes the master processor; whether a device opens does not matter here
    auto* master = engine.masterProcessor();
    ASSERT_NE(master, nullptr);
    // Keep the device's callbacks out of the counts below.
    engine.audioDeviceManager().closeAudioDevice();
    // These values differ from the 44100 Hz and 512 samples used without a master, so the checks
    // below can tell that the master's own values reached the plug-ins.
    master->prepareToPlay(48000.0, 128);

    Rack rack;
    FakeHost host;
    auto voice = makeVoice();
    auto fx = makeEffect();
    rack.track(6).voice = pluginSlot(SlotKind::Voice, TargetType::VstInstrument);
    rack.track(6).fx = {pluginSlot(SlotKind::Fx, TargetType::VstFx)};
    host.put(6, -1, voice);
    host.put(6, 0, fx);

    engine.rebuildGraph(host.lookup(), rack);
    EXPECT_EQ(voice->prepareCount, 1);
    EXPECT_EQ(voice->preparedRate, 48000.0);
    EXPECT_EQ(voice->preparedBlock, 128);
    EXPECT_EQ(voice->getPlayHead(), &master->tempoPlayHead());
    // In JUCE getSampleRate() reports the rate set on the processor by
    // setRateAndBufferSizeDetails, not the argument of prepareToPlay, so it is checked apart from
    // preparedRate.
    EXPECT_EQ(voice->getSampleRate(), 48000.0);

    engine.rebuildGraph(host.lookup(), rack);
    EXPECT_EQ(voice->prepareCount, 1);
    EXPECT_EQ(fx->prepareCount, 1);

    // Takes the play head away so that the last check proves it is set again with the second
    // preparation, not left over from the first.
    voice->setPlayHead(nullptr);
    engine.clearGraph();
    engine.rebuildGraph(host.lookup(), rack);
    EXPECT_EQ(voice->prepareCount, 2);
    EXPECT_EQ(fx->prepareCount, 2);
    EXPECT_EQ(voice->getPlayHead(), &master->tempoPlayHead());

    // The master processor runs what was published.
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer unused;
    master->processBlock(buffer, unused);
    EXPECT_EQ(fx->calls.load(), 1);
}

TEST_F(AudioEngineOffline, PublishingRetiresAndReleasesByTheBlockCounter)
{
    JuceAudioEngine engine;
    engine.start();
    engine.audioDeviceManager().closeAudioDevice();
    auto* master = engine.masterProcessor();
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer unused;

    auto first = std::make_shared<vesk::host::GraphConfig>();
    // Watches the graph without keeping it alive. Once the test drops its own pointer below, the
    // watch expires only when the engine's side lets go of the graph.
    std::weak_ptr<vesk::host::GraphConfig> watch = first;
    engine.publishGraph(first);
    first.reset();
    engine.clearGraph();
    engine.clearGraph();
    // Both clears have happened but no block has run since, so a block could still be using the
    // replaced graph and it has to stay alive.
    EXPECT_EQ(engine.retiredGraphs().size(), 2u);
    EXPECT_FALSE(watch.expired());

    master->processBlock(buffer, unused);
    master->processBlock(buffer, unused);
    // Two whole blocks have started since the graphs were retired, so one call lets go of both of
    // them.
    engine.releaseRetiredGraphs();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(engine.retiredGraphs().empty());
}

// Preparing a plug-in while a block is inside it would be a data race. The test holds a block open
// on another thread and compares the time it ended with the time the rebuild returned.
TEST_F(AudioEngineOffline, RePreparingAnInstanceWaitsForTheBlockStillRunningIt)
{
    JuceAudioEngine engine;
    engine.start();
    engine.audioDeviceManager().closeAudioDevice();
    auto* master = engine.masterProcessor();

    Rack rack;
    FakeHost host;
    auto voice = makeVoice();
    rack.track(0).voice = pluginSlot(SlotKind::Voice, TargetType::VstInstrument);
    host.put(0, -1, voice);
    engine.rebuildGraph(host.lookup(), rack);
    ASSERT_EQ(voice->prepareCount, 1);

    // An audio block takes the graph (with the voice) and is still running when the message
    // thread clears the graph and rebuilds it, which prepares the voice again.
    std::atomic<bool> inBlock{false};
    std::atomic<double> leftAt{0.0};
    std::thread audio(
        [&]
        {
            // Entering and leaving the exchange is all that is needed to stand for a running
            // block; nothing is rendered.
            master->graphExchange().enterBlock();
            inBlock.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            // The time is taken before the block is left. Taken afterwards, the waiting thread
            // could go on and read its own clock first, and the comparison would fail now and then
            // although the wait worked.
            leftAt.store(juce::Time::getMillisecondCounterHiRes());
            master->graphExchange().leaveBlock();
        });
    // Holds the message thread back until the block has been entered. Otherwise the clear could
    // come before the block, and there would be nothing to wait for.
    while (!inBlock.load())
        std::this_thread::yield();

    engine.clearGraph();
    engine.rebuildGraph(host.lookup(), rack);
    // Without the wait this would be read well within the 150 ms the block lasts, and so come
    // before leftAt.
    const double preparedAt = juce::Time::getMillisecondCounterHiRes();
    audio.join();
    EXPECT_EQ(voice->prepareCount, 2);
    EXPECT_GT(leftAt.load(), 0.0);
    EXPECT_GE(preparedAt, leftAt.load());
}

// Before start() there is no master processor to pass anything on to. The calls without a check of
// their own pass by returning; a tempo set now is dropped, and 120 is read back in its place.
TEST_F(AudioEngineOffline, WithoutAMasterTheAudioInputsDoNothing)
{
    JuceAudioEngine engine;
    EXPECT_EQ(engine.masterProcessor(), nullptr);
    EXPECT_EQ(engine.tempo(), 120.0);
    engine.setTempo(90.0);
    EXPECT_EQ(engine.tempo(), 120.0);
    engine.setKeyboardTrack(4);
    engine.panic();
    engine.playTestNote();
    engine.injectKeyboardMidi(juce::MidiMessage::noteOn(1, 60, 0.5f));
    Rack rack;
    engine.updateMuteSolo(rack);
    EXPECT_TRUE(engine.inputPairs().empty());
    EXPECT_EQ(engine.currentOutputDeviceName(), "");
    EXPECT_EQ(engine.currentInputDeviceName(), "");
    engine.panic();
}

TEST_F(AudioEngineOffline, MasksKeyboardTargetAndTempoReachTheMaster)
{
    JuceAudioEngine engine;
    engine.start();
    auto* master = engine.masterProcessor();
    Rack rack;
    rack.track(1).muted = true;
    rack.track(2).soloed = true;
    rack.track(15).soloed = true;
    rack.track(15).muted = true;
    engine.updateMuteSolo(rack);
    // One 64-bit word holds both masks, mute in the upper 32 bits and solo in the lower, one bit
    // for each track. Muted 1 and 15 give 0x8002, soloed 2 and 15 give 0x8004, together
    // 0x0000800200008004. Track 15 is in both, so neither flag cancels the other here. The mute
    // mask is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ(master->currentMuteSoloMasks(),
              (std::uint64_t{(1u << 1) | (1u << 15)} << 32) | (1u << 2) | (1u << 15));
    engine.setKeyboardTrack(7);
    EXPECT_EQ(master->currentKeyboardTrack(), 7);
    // A tempo of 0 is stored as given, not raised to a minimum or taken as unset.
    engine.setTempo(0.0);
    EXPECT_EQ(engine.tempo(), 0.0);
    engine.setTempo(133.5);
    EXPECT_EQ(master->tempo(), 133.5);
}

TEST_F(AudioEngineOffline, TestNoteSoundsOnTheKeyboardTargetAndIsSwitchedOffOnce)
{
    JuceAudioEngine engine;
    engine.start();
    engine.audioDeviceManager().closeAudioDevice();
    auto* master = engine.masterProcessor();
    master->prepareToPlay(44100.0, 512);

    Rack rack;
    FakeHost host;
    auto voice = makeVoice();
    rack.track(9).voice = pluginSlot(SlotKind::Voice, TargetType::VstInstrument);
    host.put(9, -1, voice);
    engine.rebuildGraph(host.lookup(), rack);
    engine.setKeyboardTrack(9);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer unused;
    const auto runBlock = [&] { master->processBlock(buffer, unused); };
    // A block before the first note uses up whatever the rebuild and the change of keyboard track
    // left pending, so the next block's count holds only the test notes.
    runBlock();

    engine.playTestNote();
    engine.playTestNote();
    auto& timer = engine.testNoteTimer();
    EXPECT_TRUE(timer.isTimerRunning());
    EXPECT_EQ(timer.getTimerInterval(), 2000);
    runBlock();
    // The count covers the last block alone, not the whole test: 2 for the two notes here, then 1
    // for the note-off. Both notes go out, though they share one timer.
    ASSERT_EQ(voice->recordedCount, 2);
    for (int i = 0; i < 2; ++i)
    {
        // Status 0x90 is a note-on on MIDI channel 1 and 0x80, further down, the note-off on the
        // same channel. Both carry note 60, with velocities 100 and 0.
        EXPECT_EQ(voice->event(i).bytes[0], 0x90);
        EXPECT_EQ(voice->event(i).bytes[1], 60);
        EXPECT_EQ(voice->event(i).bytes[2], 100);
    }

    // Called by hand, so the test needs neither a message loop nor the wait. The callback stops
    // its own timer and sends a single note-off for both note-ons.
    timer.timerCallback(); // what the timer does when its 2000 ms are up
    EXPECT_FALSE(timer.isTimerRunning());
    runBlock();
    ASSERT_EQ(voice->recordedCount, 1);
    EXPECT_EQ(voice->event(0).bytes[0], 0x80);
    EXPECT_EQ(voice->event(0).bytes[1], 60);
    EXPECT_EQ(voice->event(0).bytes[2], 0);

    // A panic within the 2 seconds stops the note-off; the panic sequence silences the note.
    engine.playTestNote();
    engine.panic();
    EXPECT_FALSE(timer.isTimerRunning());
    runBlock();
    // The whole panic sequence arrives within one block, and the next block is empty: it is
    // neither repeated nor followed by a late note-off from the stopped timer.
    EXPECT_EQ(voice->recordedCount, 2080);
    runBlock();
    EXPECT_EQ(voice->recordedCount, 0);
}

// Labels count channels from 1 and firstChannel from 0. With 5 inputs the pairs start at channels
// 0 and 2, and channel 4 is left without a partner, so it is offered as "In 5 (mono)".
TEST(AudioEngineInputPairs, PairsThenAMonoRest)
{
    struct Case
    {
        int inputs;
        std::vector<std::pair<std::string, int>> expected;
    };
    const Case cases[] = {
        {0, {}},
        {1, {{"In 1 (mono)", 0}}},
        {2, {{"In 1/2", 0}}},
        {3, {{"In 1/2", 0}, {"In 3 (mono)", 2}}},
        {5, {{"In 1/2", 0}, {"In 3/4", 2}, {"In 5 (mono)", 4}}},
        {12, {{"In 1/2", 0}, {"In 3/4", 2}, {"In 5/6", 4}, {"In 7/8", 6}, {"In 9/10", 8}, {"In 11/12", 10}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.inputs << " inputs");
        const auto pairs = JuceAudioEngine::inputPairsFor(c.inputs);
        // Stops here when the sizes differ, since the loop below indexes the expected list by the
        // position in the result.
        ASSERT_EQ(pairs.size(), c.expected.size());
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "choice " << i);
            EXPECT_EQ(pairs[i].label, c.expected[i].first);
            EXPECT_EQ(pairs[i].firstChannel, c.expected[i].second);
        }
    }
}

// A card whose input device holds the monitor of its own playback (PipeWire's) offers that pair
// last, whatever place the server lists it at; the labels stay those of the channels.
TEST(AudioEngineInputPairs, MonitorPairsLast)
{
    struct Case
    {
        std::vector<std::string> channels;
        std::vector<std::pair<std::string, int>> expected;
    };
    // Channels are paired by position first and only then ordered, so a label never depends on the
    // order. In the fourth row channels 0 and 1 form a monitor pair and the capture left over at 2
    // moves ahead of it, still as "In 3 (mono)". In the third row a single monitor channel counts
    // as a monitor too, and the two monitor choices keep their order between them.
    const Case cases[] = {
        {{"monitor_FL", "monitor_FR", "capture_FL", "capture_FR"}, {{"In 3/4", 2}, {"In 1/2", 0}}},
        {{"capture_FL", "capture_FR", "monitor_FL", "monitor_FR"}, {{"In 1/2", 0}, {"In 3/4", 2}}},
        {{"monitor_FL", "monitor_FR", "capture_1", "capture_2", "monitor_MONO"},
         {{"In 3/4", 2}, {"In 1/2", 0}, {"In 5 (mono)", 4}}},
        {{"monitor_MONO", "monitor_FL", "capture_1"}, {{"In 3 (mono)", 2}, {"In 1/2", 0}}},
        // A pair with one monitor channel is no monitor pair; a port merely named so elsewhere is none.
        {{"capture_1", "monitor_FL", "monitor_FR", "capture_2"}, {{"In 1/2", 0}, {"In 3/4", 2}}},
        {{"in_monitor_1", "in_monitor_2"}, {{"In 1/2", 0}}},
        {{"monitor_FL", "monitor_FR"}, {{"In 1/2", 0}}},
        {{}, {}},
    };
    for (const auto& c : cases)
    {
        // The empty row has no first channel, and front() on an empty vector is undefined, hence
        // the test before it.
        SCOPED_TRACE(testing::Message() << c.channels.size() << " channels, first "
                                        << (c.channels.empty() ? "" : c.channels.front()));
        const auto pairs = JuceAudioEngine::inputPairsFor(c.channels);
        ASSERT_EQ(pairs.size(), c.expected.size());
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            EXPECT_EQ(pairs[i].label, c.expected[i].first);
            EXPECT_EQ(pairs[i].firstChannel, c.expected[i].second);
        }
    }
}

TEST_F(AudioEngineOffline, StartGoesOnWhenNoDeviceOpens)
{
    JuceAudioEngine engine;
    engine.start();
    ASSERT_NE(engine.masterProcessor(), nullptr);
    // Whether a device opens depends on the machine the test runs on. The log is checked only when
    // none did; the rest holds in both cases.
    if (engine.audioDeviceManager().getCurrentAudioDevice() == nullptr)
    {
        bool logged = false;
        // Only the start of the line is compared because the reason after it varies, so count()
        // with its whole-line match would not do.
        for (const auto& line : log.lines)
            logged = logged || line.startsWith("Vesk Rack: audio device init failed: ");
        EXPECT_TRUE(logged) << log.lines.joinIntoString("\n");
        EXPECT_TRUE(engine.inputPairs().empty());
    }
    // Everything keeps working without a device.
    Rack rack;
    engine.rebuildGraph(JuceAudioEngine::InstanceLookup{}, rack);
    engine.setTempo(99.0);
    EXPECT_EQ(engine.tempo(), 99.0);
    // A choice that cannot be met still has to leave a graph published, or the audio side would
    // have nothing to run.
    engine.setAudioOutputDevice("no such device", JuceAudioEngine::InstanceLookup{}, rack);
    EXPECT_NE(engine.currentGraph(), nullptr);
}

// Unlike the test above, nothing has been started here: names come back as empty strings and lists
// as empty, so a caller may ask before start().
TEST_F(AudioEngineOffline, BeforeStartThereIsNoDeviceToNameOrList)
{
    JuceAudioEngine engine;
    EXPECT_EQ(engine.currentInputDeviceName(), "");
    EXPECT_EQ(engine.currentOutputDeviceName(), "");
    EXPECT_TRUE(engine.inputDeviceNames().empty());
    EXPECT_TRUE(engine.outputDeviceNames().empty());
    EXPECT_TRUE(engine.inputPairs().empty());
}

// Choosing another audio device, even one that cannot be opened, rebuilds the graph and prepares
// every plug-in again for whatever device the manager ends up with.
TEST_F(AudioEngineOffline, ChoosingAnInputOrOutputDevicePreparesEveryPluginAgain)
{
    for (const bool input : {true, false})
    {
        SCOPED_TRACE(input ? "input" : "output");
        // Engine, host and plug-ins are made anew for each round, so the prepare counts start from
        // 0 both times.
        JuceAudioEngine engine;
        engine.start();
        engine.audioDeviceManager().closeAudioDevice();

        Rack rack;
        FakeHost host;
        auto voice = makeVoice();
        auto fx = makeEffect();
        rack.track(3).voice = pluginSlot(SlotKind::Voice, TargetType::VstInstrument);
        rack.track(3).fx = {pluginSlot(SlotKind::Fx, TargetType::VstFx)};
        host.put(3, -1, voice);
        host.put(3, 0, fx);
        engine.rebuildGraph(host.lookup(), rack);
        ASSERT_EQ(voice->prepareCount, 1);

        if (input)
            engine.setAudioInputDevice("no such input", host.lookup(), rack);
        else
            engine.setAudioOutputDevice("no such output", host.lookup(), rack);

        // The lookup returns the same two instances, which a plain rebuild would leave alone. The
        // count of 2 shows that a device choice makes them newcomers, even when the name matches
        // no device.
        EXPECT_EQ(voice->prepareCount, 2);
        EXPECT_EQ(fx->prepareCount, 2);
        // A device that does not exist never becomes the current one.
        EXPECT_NE(engine.currentInputDeviceName(), "no such input");
        EXPECT_NE(engine.currentOutputDeviceName(), "no such output");
        ASSERT_NE(engine.currentGraph(), nullptr);
        const auto& chain = engine.currentGraph()->chains[3];
        ASSERT_EQ(chain.processors.size(), 2u);
        EXPECT_EQ(chain.processors[0].get(), voice.get());
        EXPECT_EQ(chain.processors[1].get(), fx.get());
        EXPECT_TRUE(chain.hasVoice);
    }
}

// The real test plug-ins, loaded through the VST3 path, driven block by block.
class AudioEngineWithVst3 : public harvo::test::PluginTest
{
protected:
    LogCapture log;
};

TEST_F(AudioEngineWithVst3, SequencerAndKeyboardNotesSoundThroughTheRealInstrumentAndEffect)
{
    JucePluginHost host;
    Rack rack;
    std::string name;
    std::vector<vesk::core::ParameterDescriptor> descriptors;
    for (int t : {0, 4})
    {
        ASSERT_TRUE(host.loadPlugin(t, {SlotKind::Voice, 0}, harvo::test::synthBundle(), name, descriptors));
        ASSERT_TRUE(host.loadPlugin(t, {SlotKind::Fx, 0}, harvo::test::effectBundle(), name, descriptors));
        rack.track(t).voice = pluginSlot(SlotKind::Voice, TargetType::VstInstrument);
        rack.track(t).fx = {pluginSlot(SlotKind::Fx, TargetType::VstFx)};
    }

    JuceAudioEngine engine;
    engine.start();
    engine.audioDeviceManager().closeAudioDevice();
    auto* master = engine.masterProcessor();
    // Comes before the rebuild because the plug-ins are prepared with the rate and block size the
    // master has at that moment.
    master->prepareToPlay(44100.0, 512);
    engine.rebuildGraph(host, rack);
    ASSERT_EQ(engine.currentGraph()->chains[0].processors.size(), 2u);
    engine.setKeyboardTrack(4);

    // Track 0 plays from the sequencer (channel 1), track 4 from the keyboard.
    struct OneNote : vesk::host::InProcessSequencerSource
    {
        void render(juce::MidiBuffer& midi, int, double) override
        {
            if (!sent)
                midi.addEvent(juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(110)), 0);
            sent = true;
        }
        bool sent = false;
    } source;

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer unused;
    // Runs the given number of blocks and returns the loudest peak among them, so a sound that
    // starts late or fades within the run is still caught.
    const auto runBlocks = [&](int count)
    {
        float peak = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            master->processBlock(buffer, unused);
            peak = std::max(peak, harvo::test::peakOf(buffer));
        }
        return peak;
    };

    runBlocks(1); // track 0 lost the keyboard to track 4: it gets the panic sequence once
    // Set only after the block above, so that the sequencer's single note does not fall into the
    // block that carries the panic sequence.
    engine.setSequencerSource(&source);

    // This rack carries nothing but solo flags. Updating the masks does not rebuild the graph, so
    // the chains made from the other rack stay, and the peak measured is that of the soloed track
    // alone.
    Rack soloFirst;
    soloFirst.track(0).soloed = true;
    engine.updateMuteSolo(soloFirst);
    EXPECT_GT(runBlocks(4), 0.01f); // the sequencer's note on track 0

    Rack soloKeyboard;
    soloKeyboard.track(4).soloed = true;
    engine.updateMuteSolo(soloKeyboard);
    // Track 0's note has had no note-off, so silence here means that the solo on track 4 keeps it
    // out of the mix.
    EXPECT_LT(runBlocks(2), 1e-6f); // nothing on track 4 yet
    engine.playTestNote();
    EXPECT_GT(runBlocks(4), 0.01f);

    // A panic silences both tracks for good.
    engine.updateMuteSolo(Rack{});
    engine.panic();
    // Gives the sound time to die away before it is measured: 20 blocks of 512 samples are 10240
    // samples, about 232 ms at 44100 Hz.
    runBlocks(20);
    EXPECT_LT(runBlocks(4), 1e-4f);
    // The source is a local declared after the engine and is destroyed before it, so the engine
    // must be made to forget it first.
    engine.setSequencerSource(nullptr);
}

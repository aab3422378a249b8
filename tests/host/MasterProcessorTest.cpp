// The master processor driven offline with in-process test processors.
#include "host/MasterProcessor.h"
#include "host/AudioTestProcessors.h"

#include <gtest/gtest.h>

#include "support/PostedMessages.h"

#include <functional>
#include <thread>

using harvo::test::makeEffect;
using harvo::test::makeVoice;
using harvo::test::RecordingProcessor;
using vesk::host::GraphConfig;
using vesk::host::MasterProcessor;

namespace
{

// Drives the master processor one block at a time without an audio device, with recording voices
// and effects standing in for plug-ins. A typical test builds a graph, hands the master a raw
// pointer to it, feeds MIDI through a sequencer source or a collector, runs a block, then reads
// what the processors recorded and what the buffer holds. The recorded event count covers the
// latest block alone, so it has to be read before the next run. Graphs and sources are locals
// while the fixture's master outlives them, so tests detach them before returning. The release
// tests also stop or start the master from a second thread.
class LambdaSource : public vesk::host::InProcessSequencerSource
{
public:
    void render(juce::MidiBuffer& midi, int numSamples, double rate) override
    {
        ++calls;
        lastNumSamples = numSamples;
        lastRate = rate;
        // Read before fill runs, because fill adds to the same buffer; the count therefore shows
        // what the master had already put there, such as a note from the sequencer collector.
        eventsBefore = midi.getNumEvents();
        // Calling an empty std::function throws, so a test that only counts calls can leave fill
        // unset.
        if (fill)
            fill(midi, numSamples);
    }
    std::function<void(juce::MidiBuffer&, int)> fill;
    int calls = 0;
    int lastNumSamples = 0;
    double lastRate = 0.0;
    int eventsBefore = 0;
};

juce::MidiMessage stamped(juce::MidiMessage m)
{
    // The collector places a message within the block by its time stamp, in seconds on the
    // high-resolution millisecond clock, hence the factor 0.001. A message built by the static
    // factories carries stamp 0 and would not match that clock.
    m.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    return m;
}

// GoogleTest builds a new fixture for each test, so every one starts with a master prepared at
// 44100 Hz for 512 samples, with no graph and the play head at 0.
struct MasterBlocks : ::testing::Test
{
    MasterProcessor master;
    juce::AudioBuffer<float> buffer{2, 512};
    juce::MidiBuffer unused;

    void SetUp() override { master.prepareToPlay(44100.0, 512); }

    // Clears the buffer first, so a non-zero sample afterwards was produced by the block. Tests
    // that need input samples or a dirty buffer fill it themselves and call processBlock directly.
    void run(int numSamples = 512, int numChannels = 2)
    {
        buffer.setSize(numChannels, numSamples);
        buffer.clear();
        master.processBlock(buffer, unused);
    }

    // A graph with a voice of a distinct level on every track: the output then tells which
    // tracks were summed.
    std::shared_ptr<GraphConfig>
    voicesOnEveryTrack(std::array<std::shared_ptr<RecordingProcessor>, 16>& voices)
    {
        auto config = std::make_shared<GraphConfig>();
        for (int i = 0; i < 16; ++i)
        {
            // Track i gets the level 2^i / 65536: track 0 gives 1/65536, track 15 gives 0.5. All
            // sixteen add up to 65535/65536, which stays below 1 and is exact in a float, so each
            // set of summed tracks has its own output value.
            voices[static_cast<size_t>(i)] = makeVoice(static_cast<float>(1 << i) / 65536.0f);
            auto& chain = config->chains[static_cast<size_t>(i)];
            chain.processors.push_back(voices[static_cast<size_t>(i)]);
            chain.hasVoice = true;
        }
        return config;
    }

    // Turns a sample back into a track mask. Tracks 2 and 7 together give (4 + 128) / 65536, which
    // scales to 132, the bits 2 and 7.
    static int audibleBits(float sample) { return static_cast<int>(std::lround(sample * 65536.0f)); }
};

} // namespace

TEST(MasterProcessorFixed, NameBusesAndFixedAnswers)
{
    MasterProcessor master;
    EXPECT_EQ(master.getName(), "VeskMaster");
    EXPECT_EQ(master.getTotalNumInputChannels(), 32);
    EXPECT_EQ(master.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE(master.acceptsMidi());
    EXPECT_FALSE(master.producesMidi());
    EXPECT_FALSE(master.hasEditor());
    EXPECT_EQ(master.createEditor(), nullptr);
    EXPECT_EQ(master.getNumPrograms(), 1);
    EXPECT_EQ(master.getCurrentProgram(), 0);
    EXPECT_EQ(master.getProgramName(0), "");
    EXPECT_EQ(master.getTailLengthSeconds(), 0.0);
    juce::MemoryBlock state;
    master.getStateInformation(state);
    EXPECT_EQ(state.getSize(), 0u);
    EXPECT_EQ(master.tempo(), 120.0);
    EXPECT_EQ(master.blocksStarted(), 0u);

    juce::AudioProcessor::BusesLayout layout;
    // The input bus stays mono in all four checks, so the answers differ through the output side
    // alone.
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(master.checkBusesLayoutSupported(layout));
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE(master.checkBusesLayoutSupported(layout));
    // No output at all, while none of the device's outputs has a connection.
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::disabled();
    EXPECT_TRUE(master.checkBusesLayoutSupported(layout));
    // An empty bus list is not the same as a disabled bus: above there was one output bus with no
    // channels, here there is no main output bus at all, and that is refused.
    layout.outputBuses.clear();
    EXPECT_FALSE(master.checkBusesLayoutSupported(layout));
}

TEST(MasterProcessorFixed, PanicBufferHoldsTheFullSequence)
{
    juce::MidiBuffer midi;
    MasterProcessor::buildPanicBuffer(midi);
    // 16 channels times 130 messages: controllers 120 (all sound off) and 123 (all notes off),
    // then a note-off for each of the 128 notes.
    ASSERT_EQ(midi.getNumEvents(), 2080);
    int index = 0;
    for (const auto meta : midi)
    {
        // Event 133, for example, is channel index 1 and place 3 within it, so it must be a
        // note-off with status 0x81 for note 1.
        const int channel = index / 130;
        const int within = index % 130;
        ASSERT_EQ(meta.samplePosition, 0);
        // An assertion that ends the test, since the checks below read three bytes of the message.
        ASSERT_EQ(meta.numBytes, 3);
        if (within == 0)
            EXPECT_TRUE(meta.data[0] == 0xB0 + channel && meta.data[1] == 120 && meta.data[2] == 0) << index;
        else if (within == 1)
            EXPECT_TRUE(meta.data[0] == 0xB0 + channel && meta.data[1] == 123 && meta.data[2] == 0) << index;
        else
            EXPECT_TRUE(meta.data[0] == 0x80 + channel && meta.data[1] == within - 2 && meta.data[2] == 0)
                << index;
        ++index;
    }
}

TEST_F(MasterBlocks, WithoutGraphTheBlockIsSilentButTheSourceAndPlayHeadRun)
{
    LambdaSource source;
    master.setSequencerSource(&source);
    master.requestPanic();
    buffer.setSize(2, 256);
    // The buffer goes in dirty, so a magnitude of 0 afterwards proves that the master cleared it.
    // run() would hide this by clearing it beforehand.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.7f, 256);
    master.processBlock(buffer, unused);
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
    EXPECT_EQ(source.calls, 1);
    EXPECT_EQ(source.lastNumSamples, 256);
    EXPECT_EQ(source.lastRate, 44100.0);
    EXPECT_EQ(master.tempoPlayHead().position.load(), 256);
    EXPECT_EQ(master.blocksStarted(), 1u);

    // The panic was used up: a graph arriving now does not get it.
    std::array<std::shared_ptr<RecordingProcessor>, 16> voices;
    auto config = voicesOnEveryTrack(voices);
    master.setGraph(config.get());
    run();
    // A panic still pending would show here as 2080 events.
    EXPECT_EQ(voices[0]->recordedCount, 0);
    EXPECT_EQ(source.calls, 2);
    master.setSequencerSource(nullptr);
    run();
    EXPECT_EQ(source.calls, 2);
    master.setGraph(nullptr);
}

TEST_F(MasterBlocks, SequencerMidiIsSplitByChannel)
{
    std::array<std::shared_ptr<RecordingProcessor>, 16> voices;
    auto config = voicesOnEveryTrack(voices);
    master.setGraph(config.get());

    LambdaSource source;
    source.fill = [](juce::MidiBuffer& midi, int)
    {
        // JUCE counts MIDI channels from 1, so channel 5 is track index 4 and the status byte is
        // 0x94.
        midi.addEvent(juce::MidiMessage::noteOn(5, 64, static_cast<juce::uint8>(90)), 10);
        // Neither the system exclusive message nor the clock below carries a channel, so no track
        // may receive them; the counts of 0 and 1 further down would be off if one did.
        const juce::uint8 sysex[] = {0xF0, 0x7E, 0x01, 0xF7};
        midi.addEvent(sysex, 4, 20);
        midi.addEvent(juce::MidiMessage::midiClock(), 30);
    };
    master.setSequencerSource(&source);
    // A sequencer-role device's note arrives first in the buffer given to the source.
    master.sequencerCollector().addMessageToQueue(stamped(juce::MidiMessage::noteOn(16, 1, 0.5f)));
    run();

    EXPECT_EQ(source.eventsBefore, 1);
    for (int i = 0; i < 16; ++i)
    {
        // Track 4 gets the note added by fill, track 15 the collector's note on channel 16.
        const int expected = (i == 4 || i == 15) ? 1 : 0;
        EXPECT_EQ(voices[static_cast<size_t>(i)]->recordedCount, expected) << "track " << i;
    }
    const auto& e = voices[4]->event(0);
    EXPECT_EQ(e.position, 10);
    EXPECT_EQ(e.bytes[0], 0x94);
    EXPECT_EQ(e.bytes[1], 64);
    master.setSequencerSource(nullptr);
    master.setGraph(nullptr);
}

TEST_F(MasterBlocks, KeyboardMidiGoesToTheTargetWhateverItsChannel)
{
    std::array<std::shared_ptr<RecordingProcessor>, 16> voices;
    auto config = voicesOnEveryTrack(voices);
    master.setGraph(config.get());
    // Changing the target makes the next block send the panic sequence to the voice that loses it.
    // Those events would spoil the counts below, so a block runs before the note is queued.
    master.setKeyboardTrack(3);
    run(); // settle the previous target

    master.keyboardCollector().addMessageToQueue(stamped(juce::MidiMessage::noteOn(10, 60, 0.5f)));
    run();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(voices[static_cast<size_t>(i)]->recordedCount, i == 3 ? 1 : 0) << "track " << i;
    // The note keeps its channel 10 in the status byte although it is delivered to track 3.
    EXPECT_EQ(voices[3]->event(0).bytes[0], 0x99);

    // The values just outside the tracks 0 to 15 on either side; both mean no target, so the note
    // is dropped. The first block in the loop takes up the panic for track 3, which loses the
    // target when -1 is set.
    for (int target : {-1, 16})
    {
        master.setKeyboardTrack(target);
        run();
        master.keyboardCollector().addMessageToQueue(stamped(juce::MidiMessage::noteOn(1, 60, 0.5f)));
        run();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(voices[static_cast<size_t>(i)]->recordedCount, 0) << "target " << target;
    }
    master.setGraph(nullptr);
}

TEST_F(MasterBlocks, LosingTheKeyboardTargetSendsThatVoiceThePanicSequenceOnce)
{
    auto config = std::make_shared<GraphConfig>();
    auto voice2 = makeVoice();
    auto fx2 = makeEffect();
    auto voice5 = makeVoice();
    config->chains[2].processors = {voice2, fx2};
    config->chains[2].hasVoice = true;
    config->chains[5].processors = {voice5};
    config->chains[5].hasVoice = true;
    auto fx8 = makeEffect(); // a track without a voice
    config->chains[8].processors = {fx8};
    master.setGraph(config.get());
    master.setKeyboardTrack(2);
    run();

    master.setKeyboardTrack(5);
    // The note is queued for the same block that sends the panic. It must reach the new target
    // alone: the old voice records exactly 2080 events, not 2081, and the new one records 1.
    master.keyboardCollector().addMessageToQueue(stamped(juce::MidiMessage::noteOn(1, 60, 0.5f)));
    run();
    EXPECT_EQ(voice2->recordedCount, 2080);
    EXPECT_EQ(voice2->event(0).bytes[1], 120);
    EXPECT_EQ(fx2->recordedCount, 0);
    EXPECT_EQ(voice5->recordedCount, 1);

    run();
    EXPECT_EQ(voice2->recordedCount, 0);
    EXPECT_EQ(voice5->recordedCount, 0);

    // Moving on to a track without a voice still silences the old target; leaving that track
    // sends nothing, since it has no voice to hold notes.
    master.setKeyboardTrack(8);
    run();
    EXPECT_EQ(voice5->recordedCount, 2080);
    master.setKeyboardTrack(-1);
    run();
    EXPECT_EQ(fx8->recordedCount, 0);
    // The effect has run in all five blocks of this test, so its count of 0 events does not come
    // from a skipped track.
    EXPECT_EQ(fx8->calls.load(), 5);
    master.setGraph(nullptr);
}

TEST_F(MasterBlocks, PanicReachesTheFirstProcessorOfEveryPluginTrackOnly)
{
    auto config = std::make_shared<GraphConfig>();
    auto voice = makeVoice();
    auto fx = makeEffect();
    auto effectOnly = makeEffect(); // a track without a voice still gets the panic in its first processor
    auto liveFx = makeEffect();
    config->chains[0].processors = {voice, fx};
    config->chains[0].hasVoice = true;
    config->chains[7].processors = {effectOnly};
    config->chains[9].processors = {liveFx};
    // An input channel base of 0 makes this a live input track, which the panic leaves out.
    config->chains[9].inputChannelBase = 0;
    master.setGraph(config.get());

    LambdaSource source;
    // Adds one note for track 0 to every block. In a panic block the voice still records 2080
    // events, so the sequence takes the place of the block's notes; the last block, without a
    // panic, records just this note.
    source.fill = [](juce::MidiBuffer& midi, int)
    { midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 0); };
    master.setSequencerSource(&source);
    master.requestPanic();
    run();
    EXPECT_EQ(voice->recordedCount, 2080);
    EXPECT_EQ(effectOnly->recordedCount, 2080);
    EXPECT_EQ(fx->recordedCount, 0);
    EXPECT_EQ(liveFx->recordedCount, 0);
    // The sequence arrives intact every time, even after a plug-in cleared the buffer it got.
    master.requestPanic();
    run();
    EXPECT_EQ(voice->recordedCount, 2080);
    EXPECT_EQ(effectOnly->recordedCount, 2080);
    // The last event, 2079, is 15 * 130 + 129: channel index 15 and note 129 - 2 = 127.
    EXPECT_EQ(voice->event(2079).bytes[0], 0x8F);
    EXPECT_EQ(voice->event(2079).bytes[1], 127);
    run();
    EXPECT_EQ(voice->recordedCount, 1);
    master.setSequencerSource(nullptr);
    master.setGraph(nullptr);
}

TEST_F(MasterBlocks, ChainsRunVoiceThenEffectsAndMutedTracksKeepRunning)
{
    auto config = std::make_shared<GraphConfig>();
    auto voice = makeVoice(0.5f);
    auto halve = makeEffect(0.5f);
    auto observe = makeEffect(1.0f);
    // Order matters here: 0.5 from the voice, halved to 0.25, then an effect with gain 1 that
    // shows the level arriving at the end of the chain.
    config->chains[1].processors = {voice, halve, observe};
    config->chains[1].hasVoice = true;
    master.setGraph(config.get());
    run();
    EXPECT_FLOAT_EQ(observe->lastFirstSample, 0.25f);
    EXPECT_FLOAT_EQ(buffer.getSample(0, 100), 0.25f);
    EXPECT_FLOAT_EQ(buffer.getSample(1, 511), 0.25f);

    // Bit n of a mask stands for track n. The voice's call count still rises to 2 while the output
    // falls to 0.
    master.setMuteSoloMasks(1u << 1, 0);
    run();
    EXPECT_EQ(voice->calls.load(), 2);
    EXPECT_EQ(buffer.getMagnitude(0, 512), 0.0f);
    master.setGraph(nullptr);
}

TEST_F(MasterBlocks, MuteAndSoloMasksDecideWhichTracksAreSummed)
{
    std::array<std::shared_ptr<RecordingProcessor>, 16> voices;
    auto config = voicesOnEveryTrack(voices);
    master.setGraph(config.get());

    struct Case
    {
        std::uint32_t mute, solo;
        int expected;
    };
    // Without a solo, every track that is not muted sounds; with one, just the soloed tracks that
    // are not muted. Mute wins over solo: muting and soloing track 2 gives silence, and muting 7
    // while 2 and 7 are soloed leaves track 2.
    const Case cases[] = {
        {0, 0, 0xFFFF},
        {1u << 1, 0, 0xFFFF & ~(1 << 1)},
        {0, (1u << 2) | (1u << 7), (1 << 2) | (1 << 7)},
        {1u << 2, 1u << 2, 0},
        {1u << 7, (1u << 2) | (1u << 7), 1 << 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mute " << c.mute << " solo " << c.solo);
        master.setMuteSoloMasks(c.mute, c.solo);
        // Mute sits in the upper 32 bits and solo in the lower. The cast comes before the shift
        // because shifting a 32-bit value by 32 is undefined.
        EXPECT_EQ(master.currentMuteSoloMasks(), (static_cast<std::uint64_t>(c.mute) << 32) | c.solo);
        run();
        EXPECT_EQ(audibleBits(buffer.getSample(0, 0)), c.expected);
        EXPECT_EQ(audibleBits(buffer.getSample(1, 0)), c.expected);
    }
    master.setGraph(nullptr);
}

TEST_F(MasterBlocks, LiveInputTakesItsPairOrMonoChannelOrStaysSilent)
{
    auto config = std::make_shared<GraphConfig>();
    auto fx = makeEffect(1.0f);
    config->chains[0].processors = {fx};
    config->chains[0].inputChannelBase = 4;
    master.setGraph(config.get());

    struct Case
    {
        int channels;
        float left, right;
    };
    // With base 4 the track wants channels 4 and 5. Six channels supply both, five supply channel
    // 4 alone, which goes to both sides, and four supply neither, so the effect runs on silence.
    for (const Case c : {Case{6, 0.4f, 0.5f}, Case{5, 0.4f, 0.4f}, Case{4, 0.0f, 0.0f}})
    {
        buffer.setSize(c.channels, 512);
        // Each channel holds a tenth of its own index, so a level of 0.4 names channel 4 as its
        // origin.
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.1f * static_cast<float>(ch), 512);
        const int callsBefore = fx->calls.load();
        master.processBlock(buffer, unused);
        EXPECT_EQ(fx->calls.load(), callsBefore + 1);
        EXPECT_FLOAT_EQ(fx->lastFirstSample, c.left) << c.channels;
        EXPECT_FLOAT_EQ(fx->lastFirstSampleRight, c.right) << c.channels;
        EXPECT_FLOAT_EQ(buffer.getSample(0, 511), c.left);
        EXPECT_FLOAT_EQ(buffer.getSample(1, 511), c.right);
        // Input arrives in the buffer that also carries the output, so the channels after the
        // stereo pair must come back cleared.
        for (int ch = 2; ch < c.channels; ++ch)
            EXPECT_EQ(buffer.getMagnitude(ch, 0, 512), 0.0f) << "channel " << ch;
    }
    master.setGraph(nullptr);
}

TEST_F(MasterBlocks, PlayHeadReportsTheElapsedTimeAtTheCurrentTempo)
{
    auto config = std::make_shared<GraphConfig>();
    auto voice = makeVoice();
    // The master was prepared in SetUp, before this graph existed, so the test hands over the play
    // head itself.
    voice->setPlayHead(&master.tempoPlayHead());
    config->chains[0].processors = {voice};
    config->chains[0].hasVoice = true;
    master.setGraph(config.get());
    run(300);
    EXPECT_EQ(voice->lastSamplePosition, 300); // advanced before the chains run

    auto& head = master.tempoPlayHead();
    // 44100 samples at 44100 Hz are one second, which is one quarter note at 60 beats per minute.
    head.position.store(44100);
    master.setTempo(60.0);
    auto pos = head.getPosition();
    ASSERT_TRUE(pos.hasValue());
    EXPECT_DOUBLE_EQ(*pos->getTimeInSeconds(), 1.0);
    EXPECT_DOUBLE_EQ(*pos->getPpqPosition(), 1.0);
    EXPECT_DOUBLE_EQ(*pos->getBpm(), 60.0);
    EXPECT_EQ(pos->getTimeSignature()->numerator, 4);
    EXPECT_EQ(pos->getTimeSignature()->denominator, 4);
    EXPECT_TRUE(pos->getIsPlaying());
    EXPECT_FALSE(pos->getIsRecording());
    EXPECT_FALSE(pos->getIsLooping());
    EXPECT_FALSE(pos->getBarCount().hasValue());
    EXPECT_FALSE(pos->getLoopPoints().hasValue());

    // The musical position is worked out from the whole elapsed time at the present tempo, not
    // accumulated: the same second now counts as 2 quarter notes, so a tempo change makes the
    // position jump.
    master.setTempo(120.0);
    EXPECT_DOUBLE_EQ(*head.getPosition()->getPpqPosition(), 2.0);

    master.setTempo(0.0);
    EXPECT_EQ(master.tempo(), 0.0);
    // With a rate of 0 the play head must answer 0 for both time and musical position instead of
    // dividing by it.
    head.sampleRate.store(0.0);
    EXPECT_EQ(*head.getPosition()->getTimeInSeconds(), 0.0);
    EXPECT_EQ(*head.getPosition()->getPpqPosition(), 0.0);

    // Preparing again restarts the position at 0 and replaces the rate of 0 stored above.
    master.prepareToPlay(48000.0, 256);
    EXPECT_EQ(head.position.load(), 0);
    EXPECT_EQ(head.sampleRate.load(), 48000.0);
    EXPECT_EQ(master.currentSampleRate(), 48000.0);
    EXPECT_EQ(master.currentBlockSize(), 256);
    master.setGraph(nullptr);
}

TEST_F(MasterBlocks, ABlockLongerThanThePlugInsWerePreparedForRunsInPiecesThatFit)
{
    auto config = std::make_shared<GraphConfig>();
    auto fx = makeEffect(1.0f);
    auto voice = makeVoice(0.5f);
    config->chains[0].processors = {fx};
    config->chains[0].inputChannelBase = 0;
    config->chains[1].processors = {voice};
    config->chains[1].hasVoice = true;
    master.setGraph(config.get());

    // Prepared for 512: the buffers hold 4096, but the plug-ins took 512 as their longest block, and
    // a plug-in handed more than it allocated for writes past its own buffers.
    const int n = 10000;
    buffer.setSize(3, n);
    // A rising ramp on the left and a falling one on the right give each sample its own value, so
    // a piece read from or written to the wrong offset, or swapped sides, would show.
    for (int s = 0; s < n; ++s)
    {
        buffer.setSample(0, s, static_cast<float>(s) / 16384.0f);
        buffer.setSample(1, s, -static_cast<float>(s) / 16384.0f);
        buffer.setSample(2, s, 1.0f);
    }
    const auto blocksBefore = master.blocksStarted();
    master.processBlock(buffer, unused);
    EXPECT_EQ(fx->maxNumSamples, 512);
    EXPECT_EQ(voice->maxNumSamples, 512);
    // 19 * 512 is 9728, so the twentieth and last piece has 272 samples. Each piece counts as a
    // started block.
    EXPECT_EQ(voice->lastNumSamples, n - 19 * 512);
    EXPECT_EQ(master.blocksStarted(), blocksBefore + 20);
    EXPECT_EQ(master.tempoPlayHead().position.load(), n);
    // The first and last samples, and both sides of 4096 and 8192, which are multiples of the
    // buffers' size as well as of 512. The expected value is the input ramp plus the voice's
    // constant 0.5.
    for (int s : {0, 4095, 4096, 8191, 8192, n - 1})
    {
        EXPECT_FLOAT_EQ(buffer.getSample(0, s), static_cast<float>(s) / 16384.0f + 0.5f) << s;
        EXPECT_FLOAT_EQ(buffer.getSample(1, s), -static_cast<float>(s) / 16384.0f + 0.5f) << s;
        EXPECT_EQ(buffer.getSample(2, s), 0.0f) << s;
    }
    master.setGraph(nullptr);
}

TEST_F(MasterBlocks, ReleaseResourcesReachesEveryProcessorOfTheCurrentGraph)
{
    master.releaseResources(); // no graph: nothing happens
    auto config = std::make_shared<GraphConfig>();
    auto voice = makeVoice();
    auto fx = makeEffect();
    config->chains[3].processors = {voice, fx};
    config->chains[3].hasVoice = true;
    master.setGraph(config.get());
    master.releaseResources();
    EXPECT_EQ(voice->releaseCount, 1);
    EXPECT_EQ(fx->releaseCount, 1);
    master.setGraph(nullptr);
}

// The device stops on a thread of its own (the JACK library's, as its server goes away) while the
// message thread may be reading the plug-ins' parameters or replacing the graph: the plug-ins are
// released on the message thread all the same, once, by a posted message or by whatever comes
// there first (a device started again, the engine stopping). Never after a device start: that
// would switch off the plug-ins of a device that plays. A master gone before the posted message
// arrives leaves it nothing to do.
TEST(MasterProcessorRelease, AStopOnAnotherThreadReleasesThePlugInsOnTheMessageThreadOnly)
{
    // Makes the test's thread the message thread, and has to outlive the masters and the posted
    // messages.
    const juce::ScopedJuceInitialiser_GUI messageThread;
    enum class Then
    {
        messagesRun,
        deviceStarts,
        engineStops,
        masterGoes
    };
    const std::pair<Then, const char*> cases[] = {{Then::messagesRun, "the posted message runs"},
                                                  {Then::deviceStarts, "a device starts first"},
                                                  {Then::engineStops, "the engine stops first"},
                                                  {Then::masterGoes, "the master goes first"}};
    for (const auto& [then, label] : cases)
    {
        SCOPED_TRACE(label);
        // Held by pointer so that one case can destroy it while the posted message is still
        // waiting.
        auto master = std::make_unique<MasterProcessor>();
        auto config = std::make_shared<GraphConfig>();
        auto voice = makeVoice();
        auto fx = makeEffect();
        config->chains[5].processors = {voice, fx};
        config->chains[5].hasVoice = true;
        master->setGraph(config.get());

        std::thread device([&master] { master->releaseResources(); });
        // Joined at once, so the stop has returned before the next step; the order of events is
        // fixed and nothing overlaps.
        device.join();
        switch (then)
        {
            case Then::messagesRun:
                break;
            case Then::deviceStarts:
                // The start first carries out the waiting release and then prepares, so the
                // message arriving later finds nothing left to release.
                master->prepareToPlay(48000.0, 256);
                break;
            case Then::engineStops:
                master->releaseHandedOver();
                break;
            case Then::masterGoes:
                // The graph's owner is the local config, so the processors remain and their
                // counters can be read after the master has gone.
                master.reset();
                break;
        }
        // Taken after the competing event but before the messages run, to show whether the posted
        // message releases a second time.
        const int releasedBefore = voice->releaseCount;
        vesk::test::runPostedMessages();

        const int expected = then == Then::masterGoes ? 0 : 1;
        for (const auto* processor : {voice.get(), fx.get()})
        {
            EXPECT_EQ(processor->releasesOffMessageThread.load(), 0);
            EXPECT_EQ(processor->releaseCount, expected);
        }
        // When nothing comes first, the posted message does the release itself and the count
        // rightly rises from 0 to 1.
        if (then != Then::messagesRun)
        {
            EXPECT_EQ(voice->releaseCount, releasedBefore) << "released again after what came first";
        }
        if (master != nullptr)
        {
            EXPECT_FALSE(master->releaseHandedOverPending());
            master->setGraph(nullptr);
        }
    }
}

// The device starts again after a stop on the message thread (the framework's JACK device restarts
// itself there whenever the connections of its ports change, and nothing rebuilds the graph then):
// the start prepares every plug-in of the graph again, at the device's rate and block size, with
// the play head. A start on another thread prepares none.
TEST(MasterProcessorRelease, AStartOnTheMessageThreadPreparesEveryPlugInAgain)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    auto master = std::make_unique<MasterProcessor>();
    auto config = std::make_shared<GraphConfig>();
    auto voice = makeVoice();
    auto fx = makeEffect();
    config->chains[2].processors = {voice, fx};
    config->chains[2].hasVoice = true;
    master->setGraph(config.get());

    // Called on the message thread, this releases directly; no posted message has to run before
    // the count below reads 1.
    master->releaseResources();
    master->prepareToPlay(48000.0, 256);
    for (const auto* processor : {voice.get(), fx.get()})
    {
        EXPECT_EQ(processor->releaseCount, 1);
        EXPECT_EQ(processor->prepareCount, 1);
        EXPECT_EQ(processor->preparedRate, 48000.0);
        EXPECT_EQ(processor->preparedBlock, 256);
        // An AudioProcessor keeps its rate and block size apart from the arguments of
        // prepareToPlay, so both the arguments received and the stored values are checked.
        EXPECT_EQ(processor->getSampleRate(), 48000.0);
        EXPECT_EQ(processor->getBlockSize(), 256);
        EXPECT_EQ(processor->getPlayHead(), &master->tempoPlayHead());
    }

    // A different rate and block size from another thread: the counts stay at 1, so the plug-ins
    // keep their preparation for 48000 Hz and 256 samples.
    std::thread device([&master] { master->prepareToPlay(44100.0, 512); });
    device.join();
    EXPECT_EQ(voice->prepareCount, 1);
    EXPECT_EQ(fx->prepareCount, 1);
    master->setGraph(nullptr);
}

#include "host/MasterProcessor.h"

#include "host/MidiChannels.h"
#include "host/PlugInPreparation.h"
#include "host/StereoPlay.h"

#include <algorithm>

namespace vesk::host
{

namespace
{

// Every MIDI buffer the audio thread fills is sized in prepareToPlay from the capacities that bound
// it, so a block never grows one: each collector hands a block at most
// BlockMidiCollector::bytesPerBlock bytes of events (it drops the rest as they arrive), and the
// sequencer source adds at most InProcessSequencerSource::maxEventsPerBlock three-byte events.
// sequencerMidi holds the sequencer collector's share and the source's events, keyboardMidi the
// keyboard collector's share, and a track's buffer both together (every sequencer event may be on the
// track's channel while the track is the keyboard target). Plug-ins that write MIDI back into the
// buffer they are given are outside this bound.
constexpr size_t sourceMidiBytes =
    static_cast<size_t>(InProcessSequencerSource::maxEventsPerBlock) * BlockMidiCollector::eventBytes(3);
constexpr size_t sequencerMidiBytes = BlockMidiCollector::bytesPerBlock + sourceMidiBytes;
constexpr size_t keyboardMidiBytes = BlockMidiCollector::bytesPerBlock;
constexpr size_t trackMidiBytes = sequencerMidiBytes + keyboardMidiBytes;
constexpr size_t emptyMidiBytes = 2048;
static_assert(MasterProcessor::numLiveInputs <= 64, "the device inputs a block reads fit one 64-bit mask");

// The MIDI channel of a raw event: 1..16 for channel messages, 0 for system messages (status
// 0xF0 and above) and for anything that does not start with a status byte.
int channelOf(const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes <= 0)
        return 0;
    const int status = data[0];
    if (status < 0x80 || status >= 0xF0)
        return 0;
    return (status & 0x0F) + 1;
}

} // namespace

juce::Optional<juce::AudioPlayHead::PositionInfo> TempoPlayHead::getPosition() const
{
    const std::int64_t samples = position.load();
    const double rate = sampleRate.load();
    const double beatsPerMinute = bpm.load();
    const double seconds = rate > 0.0 ? static_cast<double>(samples) / rate : 0.0;

    PositionInfo info;
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
    info.setTimeInSamples(samples);
    info.setTimeInSeconds(seconds);
    info.setPpqPosition(seconds * beatsPerMinute / 60.0);
    info.setBpm(beatsPerMinute);
    info.setIsPlaying(true);
    info.setIsRecording(false);
    info.setIsLooping(false);
    return info;
}

MasterProcessor::MasterProcessor()
    : juce::AudioProcessor(
          BusesProperties()
              .withInput("Input", juce::AudioChannelSet::discreteChannels(numLiveInputs), true)
              .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    buildPanicBuffer(panicTemplate);
    // Ready for blocks (and for MIDI arriving) even before a device prepares it.
    prepareToPlay(44100.0, 512);
}

MasterProcessor::~MasterProcessor() = default;

const juce::String MasterProcessor::getName() const
{
    return "VeskMaster";
}

void MasterProcessor::buildPanicBuffer(juce::MidiBuffer& midi)
{
    midi.clear();
    midi.ensureSize(kMidiChannelCount * 130 * 9);
    for (int channel = 1; channel <= kMidiChannelCount; ++channel)
    {
        const auto status = static_cast<juce::uint8>(0xB0 + channel - 1);
        const juce::uint8 allSoundOff[3] = {status, 120, 0};
        const juce::uint8 allNotesOff[3] = {status, 123, 0};
        midi.addEvent(allSoundOff, 3, 0);
        midi.addEvent(allNotesOff, 3, 0);
        for (int note = 0; note < 128; ++note)
        {
            const juce::uint8 noteOff[3] = {static_cast<juce::uint8>(0x80 + channel - 1),
                                            static_cast<juce::uint8>(note), 0};
            midi.addEvent(noteOff, 3, 0);
        }
    }
}

void MasterProcessor::refillPanicMidi() noexcept
{
    // A plug-in may have changed the buffer it was given; copy the sequence back byte for byte
    // (storage reserved in prepareToPlay, so nothing is allocated).
    panicMidi.data.clearQuick();
    panicMidi.data.addArray(panicTemplate.data.begin(), panicTemplate.data.size());
}

void MasterProcessor::prepareToPlay(double newSampleRate, int maximumBlockSize)
{
    // When a device starts after a stop that left the plug-ins' release to the message thread, on the
    // message thread that release is done now, before the plug-ins are prepared again; a release
    // running later would switch off the plug-ins of a device that plays. On another thread it is
    // dropped: the plug-ins simply stay prepared.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    const bool owed = releaseOwed.exchange(false);
    if (owed && onMessageThread)
        releasePlugIns();

    sampleRate.store(newSampleRate);
    blockSize.store(maximumBlockSize);

    const int n = std::max(maximumBlockSize, minimumCapacity);
    for (auto& trackBuffer : trackBuffers)
        if (trackBuffer.getNumChannels() != 2 || trackBuffer.getNumSamples() != n)
            trackBuffer.setSize(2, n, false, true, true);
    if (liveInput.getNumChannels() != numLiveInputs || liveInput.getNumSamples() != n)
        liveInput.setSize(numLiveInputs, n, false, true, true);
    capacity = n;

    panicMidi.clear();
    panicMidi.ensureSize(static_cast<size_t>(panicTemplate.data.size()));
    refillPanicMidi();
    emptyMidi.ensureSize(emptyMidiBytes);
    for (auto& midi : trackMidi)
        midi.ensureSize(trackMidiBytes);
    sequencerMidiCollector.reset(newSampleRate);
    keyboardMidiCollector.reset(newSampleRate);
    sequencerMidi.ensureSize(sequencerMidiBytes);
    keyboardMidi.ensureSize(keyboardMidiBytes);

    playHead.sampleRate.store(newSampleRate);
    playHead.position.store(0);

    // The stop before this start switched every plug-in of the graph off, whatever stopped the
    // device: the engine choosing another, or the framework's JACK device restarting itself on
    // the message thread because the connections of its ports changed, which no graph rebuild
    // follows. No block runs the graph while the device starts. Where none can be prepared here,
    // the plug-ins keep the size they were prepared at, and blocks reach them in pieces of that.
    if (onMessageThread || !graphHoldsPlugIns())
        preparePlugIns(newSampleRate, maximumBlockSize);
}

bool MasterProcessor::graphHoldsPlugIns() const
{
    if (const GraphConfig* config = graph.load())
        for (const auto& chain : config->chains)
            if (!chain.processors.empty())
                return true;
    return false;
}

void MasterProcessor::releaseResources()
{
    // Without a message manager there is no message thread to hand the release to (an offline
    // run): it is done here, as it always was.
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread())
    {
        releaseOwed.store(false);
        releasePlugIns();
        return;
    }
    // A device that stopped on its own thread (the JACK library's, as its server went away): the
    // message thread may be painting an editor, reading parameters or replacing the graph right
    // now, and a replaced graph is freed there. Only a flag and a message made beforehand.
    releaseOwed.store(true);
    releaseHandOver.triggerAsyncUpdate();
}

void MasterProcessor::releaseHandedOver()
{
    if (releaseOwed.exchange(false))
        releasePlugIns();
}

void MasterProcessor::preparePlugIns(double rate, int block)
{
    switchedOff = false;
    if (const GraphConfig* config = graph.load())
        for (const auto& chain : config->chains)
            for (const auto& processor : chain.processors)
            {
                preparePlugIn(*processor, rate, block);
                processor->setPlayHead(&playHead);
            }
    plugInRate.store(rate);
    plugInBlock.store(block);
}

void MasterProcessor::releasePlugIns()
{
    switchedOff = true;
    if (const GraphConfig* config = graph.load())
        for (const auto& chain : config->chains)
            for (const auto& processor : chain.processors)
                processor->releaseResources();
}

void MasterProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Denormal numbers flush to zero for the whole block: one plug-in's decaying tail would otherwise
    // slow down every track after it. The device thread's own mode comes back afterwards.
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    // No piece is longer than the buffers hold or than the plug-ins were prepared for: a plug-in
    // handed more samples than it allocated for writes past its own buffers.
    const int longest = std::clamp(plugInBlock.load(), 1, capacity);
    if (numSamples <= longest)
    {
        runBlock(buffer.getArrayOfWritePointers(), numChannels, numSamples);
        return;
    }

    constexpr int maxPieceChannels = 64;
    const int pieceChannels = std::min(numChannels, maxPieceChannels);
    for (int ch = pieceChannels; ch < numChannels; ++ch)
        buffer.clear(ch, 0, numSamples);
    float* pointers[maxPieceChannels] = {};
    for (int start = 0; start < numSamples; start += longest)
    {
        const int length = std::min(longest, numSamples - start);
        for (int ch = 0; ch < pieceChannels; ++ch)
            pointers[ch] = buffer.getWritePointer(ch, start);
        runBlock(pointers, pieceChannels, length);
    }
}

void MasterProcessor::runBlock(float* const* channels, int numChannels, int n)
{
    // 1. Everything shared is read once, at the start of the block.
    const GraphConfig* g = graph.enterBlock();
    const bool panic = panicRequested.exchange(false);
    const int kb = keyboardTrack.load();
    const int prev = previousKeyboardTarget;
    previousKeyboardTarget = kb;
    const std::uint64_t masks = muteSoloMasks.load();
    const auto solo = static_cast<std::uint32_t>(masks & 0xFFFFFFFFu);
    const auto mute = static_cast<std::uint32_t>(masks >> 32);
    playHead.position.fetch_add(n);

    // 2.-4. Keep the device inputs that a live-input track reads, then clear the whole block.
    const int outChannels = std::min(numChannels, 2);
    const int liveChannels = std::min(numChannels, liveInput.getNumChannels());
    std::uint64_t inputsRead = 0; // bit c: device input c is read by a track this block
    if (g != nullptr)
        for (const auto& chain : g->chains)
        {
            const int b = chain.inputChannelBase;
            if (b >= 0 && b < liveChannels)
                inputsRead |= (b + 1 < liveChannels ? 3ull : 1ull) << b;
        }
    if (n > 0)
        for (int ch = 0; ch < liveChannels; ++ch)
            if ((inputsRead >> ch) & 1u)
                liveInput.copyFrom(ch, 0, channels[ch], n);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::clear(channels[ch], n);

    // 5.-6. The block's MIDI.
    emptyMidi.clear();
    sequencerMidi.clear();
    sequencerMidiCollector.removeNextBlockOfMessages(sequencerMidi, n);
    if (InProcessSequencerSource* source = sequencerSource.load())
        source->render(sequencerMidi, n, sampleRate.load());
    keyboardMidi.clear();
    keyboardMidiCollector.removeNextBlockOfMessages(keyboardMidi, n);

    // 7. Nothing to run: silence, the MIDI is dropped.
    if (g == nullptr)
    {
        graph.leaveBlock();
        return;
    }

    // 8. Sequencer MIDI by channel into the tracks.
    for (auto& midi : trackMidi)
        midi.clear();
    for (const auto meta : sequencerMidi)
    {
        const int channel = channelOf(meta.data, meta.numBytes);
        if (channel >= 1 && channel <= numTracks)
            trackMidi[static_cast<size_t>(channel - 1)].addEvent(meta.data, meta.numBytes,
                                                                 meta.samplePosition);
    }

    // 9. Keyboard MIDI to the keyboard target, whatever its channel.
    if (kb >= 0 && kb < numTracks)
    {
        auto& target = trackMidi[static_cast<size_t>(kb)];
        for (const auto meta : keyboardMidi)
            if (meta.samplePosition >= 0 && meta.samplePosition < n)
                target.addEvent(meta.data, meta.numBytes, meta.samplePosition);
    }

    // 10. The chains.
    for (int i = 0; i < numTracks; ++i)
    {
        const TrackChain& chain = g->chains[static_cast<size_t>(i)];
        if (!chain.isActive())
            continue;

        const std::uint32_t bit = 1u << i;
        const bool audible = solo == 0 ? (mute & bit) == 0 : ((solo & bit) != 0 && (mute & bit) == 0);

        auto& trackBuffer = trackBuffers[static_cast<size_t>(i)];
        trackBuffer.setSize(2, n, false, false, true);
        trackBuffer.clear();

        const int b = chain.inputChannelBase;
        if (b >= 0)
        {
            if (n > 0 && b + 1 < liveChannels)
            {
                trackBuffer.copyFrom(0, 0, liveInput, b, 0, n);
                trackBuffer.copyFrom(1, 0, liveInput, b + 1, 0, n);
            }
            else if (n > 0 && b < liveChannels)
            {
                trackBuffer.copyFrom(0, 0, liveInput, b, 0, n);
                trackBuffer.copyFrom(1, 0, liveInput, b, 0, n);
            }
            for (const auto& processor : chain.processors)
            {
                emptyMidi.clear();
                processInStereo(*processor, trackBuffer, emptyMidi);
            }
        }
        else
        {
            const bool lostTarget = kb != prev && i == prev && chain.hasVoice;
            const bool silenceNotes = panic || lostTarget;
            if (silenceNotes)
                refillPanicMidi();
            bool first = true;
            for (const auto& processor : chain.processors)
            {
                emptyMidi.clear();
                juce::MidiBuffer* midi = &emptyMidi;
                if (first && silenceNotes)
                    midi = &panicMidi;
                else if (first && chain.hasVoice)
                    midi = &trackMidi[static_cast<size_t>(i)];
                processInStereo(*processor, trackBuffer, *midi);
                first = false;
            }
        }

        if (audible)
            for (int ch = 0; ch < outChannels; ++ch)
                juce::FloatVectorOperations::add(channels[ch], trackBuffer.getReadPointer(ch), n);
    }

    graph.leaveBlock();
}

double MasterProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool MasterProcessor::acceptsMidi() const
{
    return true;
}

bool MasterProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* MasterProcessor::createEditor()
{
    return nullptr;
}

bool MasterProcessor::hasEditor() const
{
    return false;
}

int MasterProcessor::getNumPrograms()
{
    return 1;
}

int MasterProcessor::getCurrentProgram()
{
    return 0;
}

void MasterProcessor::setCurrentProgram(int) {}

const juce::String MasterProcessor::getProgramName(int)
{
    return {};
}

void MasterProcessor::changeProgramName(int, const juce::String&) {}

void MasterProcessor::getStateInformation(juce::MemoryBlock&) {}

void MasterProcessor::setStateInformation(const void*, int) {}

bool MasterProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;
    // Without outputs while none of the device's has a connection (a JACK device whose outputs
    // were taken off everything): the player then asks for none, and the blocks still read the
    // live inputs.
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::disabled();
}

} // namespace vesk::host

/*
 * Creates a plug-in instance from a VST3 bundle, limits it to main buses of at most two channels,
 * and plays it with queued MIDI. createVst3Instance reports failure as text in its result, which
 * loadPlugin copies into lastError. prepare must have received a positive rate and block size
 * before loadPlugin will work. Notes gather in pendingMidi until process hands them to the
 * plug-in; prepare and unload empty that queue as well.
 */
#include "host/Vst3Loader.h"

#include "host/MidiChannels.h"
#include "host/PlugInPreparation.h"
#include "host/StereoPlay.h"

#include <algorithm>

namespace
{

// Given as UTF-8 bytes through CharPointer_UTF8, because juce::String expects plain char literals
// to be ASCII.
const juce::String emDash{juce::CharPointer_UTF8("\xe2\x80\x94")};

} // namespace

std::optional<juce::PluginDescription> firstVst3Type(const juce::String& path)
{
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile(types, path);
    if (types.isEmpty())
        return std::nullopt;
    // Returned as a copy, since the array deletes its descriptions when the function ends.
    return *types.getFirst();
}

Vst3LoadResult createVst3Instance(juce::AudioPluginFormatManager& formats, const juce::String& path,
                                  double sampleRate, int blockSize)
{
    Vst3LoadResult result;

    const auto first = firstVst3Type(path);
    if (!first)
    {
        result.error = "no VST3 types in " + path;
        return result;
    }
    const juce::PluginDescription& type = *first;

    juce::String formatError;
    auto plugin = formats.createPluginInstance(type, sampleRate, blockSize, formatError);
    if (plugin == nullptr)
    {
        result.error = "VST3 load failed: " + formatError;
        return result;
    }

    // Only the main buses take part in a track chain.
    for (int bus = plugin->getBusCount(true) - 1; bus >= 1; --bus)
        if (auto* b = plugin->getBus(true, bus))
            b->enable(false);
    // Bus 0 is the main bus, so the count stops at 1; a plug-in with three output buses has 2 and
    // then 1 disabled.
    for (int bus = plugin->getBusCount(false) - 1; bus >= 1; --bus)
        if (auto* b = plugin->getBus(false, bus))
            b->enable(false);

    // Ask for a stereo main output; whether the plug-in agrees is judged below.
    if (auto* mainOut = plugin->getBus(false, 0))
        if (mainOut->getCurrentLayout() != juce::AudioChannelSet::stereo())
            mainOut->setCurrentLayout(juce::AudioChannelSet::stereo());

    // Counted only after the bus changes, because a plug-in may refuse a layout. 0 in / 2 out and
    // 1 in / 1 out pass, while 2 in / 6 out is refused.
    const int ins = plugin->getTotalNumInputChannels();
    const int outs = plugin->getTotalNumOutputChannels();
    if (ins > 2 || outs > 2)
    {
        result.error = "refused " + type.name + " " + emDash + " needs " + juce::String(ins) + " in / " +
                       juce::String(outs) + " out after forcing stereo; the chain is 2-channel";
        plugin.reset();
        return result;
    }

    // A MIDI-only plug-in (an arpeggiator, a chord tool) would turn the track's sound
    // into silence: a slot needs a plug-in that makes audio.
    if (outs == 0)
    {
        result.error = "refused " + type.name + " " + emDash +
                       " it has no audio output (MIDI only); a slot needs a plug-in that makes sound";
        plugin.reset();
        return result;
    }

    vesk::host::preparePlugIn(*plugin, sampleRate, blockSize);
    result.name = type.name;
    result.instance = std::move(plugin);
    return result;
}

Vst3Loader::Vst3Loader()
{
    formats.addDefaultFormats();
}

Vst3Loader::~Vst3Loader()
{
    unload();
}

void Vst3Loader::prepare(double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    // A zero or negative setting leaves the loader unprepared: a loaded instance stays but is not
    // prepared again, and loadPlugin refuses until valid values arrive.
    prepared = sampleRate > 0.0 && blockSize > 0;
    pendingMidi.clear();
    if (instance != nullptr && prepared)
        vesk::host::preparePlugIn(*instance, sampleRate, blockSize);
}

bool Vst3Loader::loadPlugin(const juce::String& path)
{
    lastError.clear();
    if (!prepared)
    {
        lastError = "prepare() must be called before loadPlugin()";
        return false;
    }
    // The old instance goes before the new one is created, so a failed load leaves the loader
    // empty. An unprepared call returned earlier and kept the old one.
    unload();

    auto result = createVst3Instance(formats, path, sampleRate, blockSize);
    if (result.instance == nullptr)
    {
        lastError = result.error;
        return false;
    }
    instance = std::move(result.instance);
    vesk::host::preparePlugIn(*instance, sampleRate, blockSize);
    return true;
}

void Vst3Loader::unload()
{
    if (instance != nullptr)
    {
        // Resources are released while the instance still exists; the destructor comes through
        // here too.
        instance->releaseResources();
        instance.reset();
    }
    pendingMidi.clear();
}

bool Vst3Loader::process(juce::AudioBuffer<float>& buffer)
{
    if (instance == nullptr)
    {
        // JUCE marks a cleared buffer, so one that is already silent is not written again.
        if (!buffer.hasBeenCleared())
            buffer.clear();
        pendingMidi.clear();
        return false;
    }
    vesk::host::processInStereo(*instance, buffer, pendingMidi);
    // The plug-in may have put its own MIDI output into this buffer, and events left in it would
    // be played again in the next block.
    pendingMidi.clear();
    return true;
}

void Vst3Loader::noteOn(int channel, int note, float velocity, int sampleOffset)
{
    // A negative offset is moved to the block's start, so -5 becomes 0. No upper limit is applied,
    // so the caller must keep the offset inside the next block.
    pendingMidi.addEvent(juce::MidiMessage::noteOn(channel, note, velocity), std::max(0, sampleOffset));
}

void Vst3Loader::noteOff(int channel, int note, int sampleOffset)
{
    pendingMidi.addEvent(juce::MidiMessage::noteOff(channel, note, static_cast<juce::uint8>(0)),
                         std::max(0, sampleOffset));
}

void Vst3Loader::allNotesOff()
{
    // JUCE numbers MIDI channels from 1. All notes off releases held notes, while all sound off
    // also asks for ringing tails to be cut. Both sit at sample 0, so a note already queued at a
    // later offset still starts after them.
    for (int channel = 1; channel <= vesk::host::kMidiChannelCount; ++channel)
    {
        pendingMidi.addEvent(juce::MidiMessage::allNotesOff(channel), 0);
        pendingMidi.addEvent(juce::MidiMessage::allSoundOff(channel), 0);
    }
}

juce::String Vst3Loader::pluginName() const
{
    return instance != nullptr ? instance->getName() : juce::String();
}

// Turning a ".vst3" bundle into a prepared plug-in instance that fits the rack's
// two-channel track chains, and a small self-contained host for one such instance.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

// What createVst3Instance produced: an instance, or the text saying why there is none.
struct Vst3LoadResult
{
    std::unique_ptr<juce::AudioPluginInstance> instance; // empty on failure
    juce::String error;                                  // empty on success
    juce::String name;                                   // the plug-in type's name; set on success only
};

// The plug-in type a slot loads from the bundle at `path`: the first one the bundle lists,
// or none when it lists none (or cannot be listed). The library's refresh offers exactly
// this type of a bundle, so that a card always loads the plug-in it names.
std::optional<juce::PluginDescription> firstVst3Type(const juce::String& path);

// Creates the first plug-in type of the bundle at `path` (firstVst3Type) through `formats`,
// synchronously, keeps only its main buses, asks for a stereo main output and
// prepares it at the given rate and block size. Plug-ins that still need more than
// two channels in or out are refused. Runs on the message thread; throws nothing.
Vst3LoadResult createVst3Instance(juce::AudioPluginFormatManager& formats, const juce::String& path,
                                  double sampleRate, int blockSize);

// A host for a single VST3 instance with its own queue of pending MIDI. All calls
// come from one thread, the owner's; nothing here locks.
class Vst3Loader
{
public:
    Vst3Loader();
    ~Vst3Loader();

    Vst3Loader(const Vst3Loader&) = delete;
    Vst3Loader& operator=(const Vst3Loader&) = delete;

    // Stores the play settings (prepared when both are above 0), drops pending MIDI
    // and re-prepares a loaded instance.
    void prepare(double sampleRate, int blockSize);

    // Replaces the current instance with the bundle's; false with lastErrorText() set
    // when the loader is unprepared or the bundle cannot be used.
    bool loadPlugin(const juce::String& path);

    // Releases and deletes the instance (if any) and drops pending MIDI.
    void unload();

    // Runs the instance over `buffer` in place with the pending MIDI, a mono plug-in
    // as the tracks run it (a mono input hears (L + R) / 2, a mono output is heard on
    // both sides); without an instance the buffer is silenced and false is returned.
    // Pending MIDI is used up.
    bool process(juce::AudioBuffer<float>& buffer);

    void noteOn(int channel, int note, float velocity, int sampleOffset);
    void noteOff(int channel, int note, int sampleOffset);
    void allNotesOff();

    juce::String pluginName() const;
    const juce::String& lastErrorText() const { return lastError; }
    bool isPrepared() const { return prepared; }
    bool hasPlugin() const { return instance != nullptr; }
    const juce::MidiBuffer& pendingEvents() const { return pendingMidi; }
    juce::AudioPluginInstance* plugin() const { return instance.get(); }

private:
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MidiBuffer pendingMidi;
    juce::String lastError;
    double sampleRate = 0.0;
    int blockSize = 0;
    bool prepared = false;
};

#include "app/SetActions.h"

#include "core/SetFile.h"
#include "host/UserDataFolder.h"
#include "sequencer/SequencerLink.h"
#include "sequencer/SequencerSongFile.h"

#include <exception>
#include <filesystem>

namespace
{

std::filesystem::path pathOf(const juce::File& folder)
{
    return std::filesystem::path(folder.getFullPathName().toStdString());
}

void logFailure(const char* prefix, const std::exception& e)
{
    juce::Logger::writeToLog(juce::String(prefix) + juce::String::fromUTF8(e.what()));
}

// The first track, in order, whose voice is a live input naming a device decides the device.
juce::String liveInputDeviceOf(const vesk::core::Rack& rack)
{
    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
    {
        const auto& voice = rack.track(i).voice;
        if (voice.has_value() && voice->targetType == vesk::core::TargetType::AudioInput &&
            !voice->inputDevice.empty())
            return juce::String::fromUTF8(voice->inputDevice.c_str());
    }
    return {};
}

// The member of a set's project file that holds the sequencer's song.
constexpr const char* sequencerKey = "sequencer";

// How long a save waits for the audio thread to hand over the sequencer's song.
constexpr auto sequencerWait = std::chrono::milliseconds(2000);

std::unique_ptr<vesk::SequencerSong> freshSong()
{
    auto song = std::make_unique<vesk::SequencerSong>();
    vesk::SequencerLink::freshSong(*song);
    return song;
}

} // namespace

SetActions::SetActions(AppModel& appModel) : model(appModel) {}

void SetActions::newSet()
{
    model.engine.clearGraph();
    model.host.clear();
    ++model.setGeneration;
    model.set = vesk::core::SetModel{};
    model.set.projectId = vesk::core::generateUuid();
    model.controller.morph.clear();
    model.engine.rebuildGraph(model.host, model.set.rack);
    if (model.sequencer != nullptr)
        handOver(*freshSong());
}

void SetActions::handOver(const vesk::SequencerSong& song)
{
    model.sequencer->replaceSong(song);
    // The hosted plug-ins hear the song's tempo from the play head, as the transport's tempo
    // control would tell it.
    model.engine.setTempo(song.masterValue(vesk::ParamId::Tempo));
}

SetActions::LoadOutcome SetActions::loadSet(const juce::File& folder, const juce::File& previousFolder)
{
    if (folder == juce::File())
        return LoadOutcome::unchanged;

    // Reading the set file touches nothing: a folder without a readable set changes nothing.
    vesk::core::SetModel loaded;
    try
    {
        loaded = vesk::core::loadSetFolder(pathOf(folder));
    }
    catch (const std::exception& e)
    {
        logFailure("Vesk Rack load failed: ", e);
        return LoadOutcome::unchanged;
    }
    loaded.name = folder.getFileNameWithoutExtension().toStdString();

    // From here on the live set is replaced. The previous model, morph state and plug-in states
    // are kept aside until every step has succeeded: a set that never was saved, or whose edits
    // were not, has nothing on disk to come back from.
    const auto previousStates = model.host.keepStates();
    auto previous = std::move(model.set);
    const auto previousMorph = model.controller.morph;
    ++model.setGeneration;
    try
    {
        model.set = std::move(loaded);
        restorePlugins(model.set.rack, folder, {});
        const auto& snapshots = model.set.snapshots;
        model.controller.morph.restore(snapshots.a, snapshots.hasA, snapshots.b, snapshots.hasB,
                                       snapshots.morph);
        if (const auto device = liveInputDeviceOf(model.set.rack); device.isNotEmpty())
            selectInputDevice(device);
        // The sequencer plays the set's song; a set saved without one brings an empty sequencer.
        // The song lives in the engine from here on: each save writes it afresh.
        auto song = freshSong();
        if (const auto stored = model.set.extras.find(sequencerKey); stored != model.set.extras.end())
        {
            vesk::songFromJson(stored->second, *song);
            model.set.extras.erase(stored);
        }
        if (model.sequencer != nullptr)
            handOver(*song);
        return LoadOutcome::loaded;
    }
    catch (const std::exception& e)
    {
        logFailure("Vesk Rack load failed: ", e);
    }

    try
    {
        model.set = std::move(previous);
        model.controller.morph = previousMorph;
        restorePlugins(model.set.rack, previousFolder, previousStates);
        return LoadOutcome::restored;
    }
    catch (const std::exception& e)
    {
        logFailure("Vesk Rack load failed: ", e);
    }

    // Nothing consistent is left to show but an empty set.
    try
    {
        newSet();
    }
    catch (const std::exception& e)
    {
        logFailure("Vesk Rack load failed: ", e);
    }
    return LoadOutcome::emptied;
}

juce::File SetActions::saveSet(const juce::File& chosen)
{
    const auto folder = withSetExtension(chosen);
    // The new name stays even when the save then fails.
    model.set.name = folder.getFileNameWithoutExtension().toStdString();
    try
    {
        const auto& morph = model.controller.morph;
        auto& snapshots = model.set.snapshots;
        snapshots.hasA = morph.hasA;
        snapshots.hasB = morph.hasB;
        snapshots.a = morph.a;
        snapshots.b = morph.b;
        snapshots.morph = morph.position;
        model.host.writePluginStates(model.set.rack, pathOf(folder));
        auto toSave = model.set;
        if (model.sequencer != nullptr)
        {
            auto song = std::make_unique<vesk::SequencerSong>();
            // Without blocks nobody else works on the song: no reason to wait for one.
            const bool taken = !audioBlocksRun() && model.sequencer->takeSongAtOnce(*song);
            if (!taken && !model.sequencer->copySong(*song, sequencerWait))
                juce::Logger::writeToLog("Vesk Rack: no audio block ran; the set keeps the sequencer's last "
                                         "known song");
            toSave.extras[sequencerKey] = vesk::songToJson(*song);
        }
        toSave.saveSetFolder(pathOf(folder));
        return folder;
    }
    catch (const std::exception& e)
    {
        logFailure("Vesk Rack save failed: ", e);
    }
    return {};
}

juce::File SetActions::withSetExtension(const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    return path.endsWithIgnoreCase(extension) ? folder : juce::File(path + extension);
}

juce::File SetActions::saveAsStart(const juce::File& currentSetFolder, const std::string& setName)
{
    // The folder that holds the current set, not the set folder itself: a chooser started at an
    // existing folder browses into it, and a name typed there would nest the new set inside the
    // current one.
    if (currentSetFolder != juce::File())
        return currentSetFolder.getParentDirectory();
    return setsFolder().getChildFile(juce::String::fromUTF8(setName.c_str()) + extension);
}

bool SetActions::savesInPlace(const juce::File& currentSetFolder)
{
    return currentSetFolder != juce::File() && currentSetFolder.getParentDirectory().isDirectory();
}

void SetActions::restorePlugins(vesk::core::Rack& rack, const juce::File& folder,
                                const JucePluginHost::KeptStates& kept)
{
    model.host.restorePluginStates(model.engine, rack,
                                   folder == juce::File() ? std::filesystem::path() : pathOf(folder), kept);
}

void SetActions::selectInputDevice(const juce::String& name)
{
    model.engine.setAudioInputDevice(name, model.host, model.set.rack);
}

bool SetActions::audioBlocksRun() const
{
    return model.engine.audioRunning();
}

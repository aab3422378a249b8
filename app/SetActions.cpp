#include "app/SetActions.h"

#include "core/AtomicFile.h"
#include "core/SetFile.h"
#include "host/PluginStateFiles.h"
#include "host/UserDataFolder.h"
#include "sequencer/SequencerLink.h"
#include "sequencer/SequencerSongFile.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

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

bool isEmptyFolder(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec) && std::filesystem::is_empty(path, ec) && !ec;
}

// The member of a set's project file that holds the sequencer's song.
constexpr const char* sequencerKey = "sequencer";

// How long a save waits for the audio thread to hand over the sequencer's song.
constexpr auto sequencerWait = std::chrono::milliseconds(2000);

// "track 3 voice", "track 3 FX 2": a slot as the musician knows it.
juce::String slotText(const JucePluginHost::SlotKey& key)
{
    const auto slot = key.kind == vesk::core::SlotKind::Voice ? juce::String("voice")
                                                              : "FX " + juce::String(key.fxIndex + 1);
    return "track " + juce::String(key.track + 1) + " " + slot;
}

// The first few slots, then how many more.
juce::String slotList(const std::vector<JucePluginHost::SlotKey>& keys)
{
    constexpr size_t shown = 3;
    juce::StringArray names;
    for (size_t i = 0; i < keys.size() && i < shown; ++i)
        names.add(slotText(keys[i]));
    auto text = names.joinIntoString(", ");
    if (keys.size() > shown)
        text << " and " << static_cast<int>(keys.size() - shown) << " more";
    return text;
}

// What a save that took effect says when a plug-in gave no processor state.
juce::String keptLastStateNotice(const std::vector<JucePluginHost::SlotKey>& keys)
{
    if (keys.empty())
        return {};
    if (keys.size() == 1)
        return "Saved, but " + slotText(keys.front()) + " kept its last state: the plug-in gave none";
    return "Saved, but " + slotList(keys) + " kept their last states: the plug-ins gave none";
}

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

SetActions::LoadResult SetActions::loadSet(const juce::File& folder, const juce::File& previousFolder)
{
    if (folder == juce::File())
        return {LoadOutcome::unchanged, {}};

    // A click on a set that does not come must not look like nothing happened: the status line
    // says which set and, in a few words, why.
    const auto name = folder.getFileNameWithoutExtension();

    // Reading the set file touches nothing: a folder without a readable set changes nothing.
    vesk::core::SetModel loaded;
    try
    {
        loaded = vesk::core::loadSetFolder(pathOf(folder));
    }
    catch (const vesk::core::NoSetFileError& e)
    {
        logFailure("Vesk Rack load failed: ", e);
        return {LoadOutcome::unchanged, "Not loaded: " + name + " has no project.json"};
    }
    catch (const vesk::core::NewerSetFileError& e)
    {
        logFailure("Vesk Rack load failed: ", e);
        return {LoadOutcome::unchanged, "Not loaded: " + name + " was saved by a newer Harvo"};
    }
    catch (const std::exception& e)
    {
        logFailure("Vesk Rack load failed: ", e);
        return {LoadOutcome::unchanged, "Not loaded: " + name + "'s project.json is damaged"};
    }
    loaded.name = name.toStdString();

    // From here on the live set is replaced. The previous model, morph state and plug-in states
    // are kept aside until every step has succeeded: a set that never was saved, or whose edits
    // were not, has nothing on disk to come back from.
    const auto previousStates = model.host.keepStates();
    auto previous = std::move(model.set);
    const auto previousMorph = model.controller.morph;
    ++model.setGeneration;
    juce::String failed = name + " could not be opened";
    try
    {
        model.set = std::move(loaded);
        failed = "a plug-in of " + name + " failed";
        restorePlugins(model.set.rack, folder, {});
        failed = name + " could not be opened";
        const auto& snapshots = model.set.snapshots;
        model.controller.morph.restore(snapshots.a, snapshots.hasA, snapshots.b, snapshots.hasB,
                                       snapshots.morph);
        if (const auto device = liveInputDeviceOf(model.set.rack); device.isNotEmpty())
        {
            failed = "the audio input of " + name + " could not be opened";
            selectInputDevice(device);
            failed = name + " could not be opened";
        }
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
        return {LoadOutcome::loaded, {}};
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
        return {LoadOutcome::restored, "Not loaded: " + failed + "; the previous set is back"};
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
    return {LoadOutcome::emptied,
            "Not loaded: " + failed + "; the previous set could not come back either: a new set is open"};
}

void SetActions::takeSong(vesk::SequencerSong& song)
{
    auto& link = *model.sequencer;
    // Without blocks nobody else works on the song: no reason to wait for one.
    if (!audioBlocksRun() && link.takeSongAtOnce(song))
        return;
    if (link.copySong(song, sequencerWait))
        return;
    // The device says it runs, but no block came: the song the engine holds is still the one to
    // keep, and the owner word lets this thread take it unless a block is under way right now.
    if (!link.takeSongAtOnce(song))
        throw std::runtime_error("no audio block ran and the sequencer is held by a block: its song could "
                                 "not be taken");
    juce::Logger::writeToLog("Vesk Rack: no audio block ran; the sequencer's song was taken at once");
}

SetActions::SaveOutcome SetActions::saveSet(const juce::File& folder, const juce::File& currentFolder,
                                            bool madeForThisSave)
{
    // An end at once (a signal's watch, a watchdog) lets the whole save finish, not only the file
    // being written; once the end is decided no save begins.
    const vesk::core::SaveUnderWay underWay;
    const auto path = pathOf(folder);
    // What is saved is a copy: the live set takes the new name and state names only once the
    // save has taken effect.
    auto toSave = model.set;
    toSave.name = folder.getFileNameWithoutExtension().toStdString();
    const auto& morph = model.controller.morph;
    toSave.snapshots.hasA = morph.hasA;
    toSave.snapshots.hasB = morph.hasB;
    toSave.snapshots.a = morph.a;
    toSave.snapshots.b = morph.b;
    toSave.snapshots.morph = morph.position;

    // An empty folder made for this save counts as one the save makes: a failure takes it away.
    const bool folderWasThere = folder.exists() && !(madeForThisSave && isEmptyFolder(path));
    JucePluginHost::StatesWritten states;
    const char* failure = "cannot create the set folder";
    try
    {
        std::filesystem::create_directories(path);
        failure = "cannot write a plug-in state";
        states = model.host.writePluginStates(toSave.rack, path,
                                              currentFolder == juce::File() ? std::filesystem::path()
                                                                            : pathOf(currentFolder));
        if (model.sequencer != nullptr)
        {
            failure = "the sequencer did not answer";
            auto song = std::make_unique<vesk::SequencerSong>();
            takeSong(*song);
            toSave.extras[sequencerKey] = vesk::songToJson(*song);
        }
        // The commit: "project.json" replaced in one rename.
        failure = "cannot write project.json";
        toSave.saveSetFolder(path);
    }
    catch (const std::exception& e)
    {
        logFailure("Vesk Rack save failed: ", e);
        // The folder keeps exactly what it held: the files this save wrote go again, and so does
        // a folder it made for nothing.
        vesk::host::removeStates(states.files, path);
        if (!folderWasThere)
        {
            std::error_code ec;
            for (const char* sub : {vesk::host::pluginStatesFolderName, "thumbnails", "templates"})
                std::filesystem::remove(path / sub, ec);
            std::filesystem::remove(path, ec);
        }
        return {{}, juce::String("Save failed: ") + failure};
    }

    // "project.json" names the new states now: the ones it does not name are left over.
    vesk::host::removeUnreferencedStates(toSave.rack, path);
    model.set.name = std::move(toSave.name);
    model.set.snapshots = std::move(toSave.snapshots);
    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
    {
        auto& live = model.set.rack.track(i);
        const auto& saved = toSave.rack.track(i);
        if (live.voice.has_value() && saved.voice.has_value())
            live.voice->stateRef = saved.voice->stateRef;
        for (size_t j = 0; j < live.fx.size() && j < saved.fx.size(); ++j)
            live.fx[j].stateRef = saved.fx[j].stateRef;
    }
    if (const auto kept = keptLastStateNotice(states.keptLastState); kept.isNotEmpty())
        return {folder, kept};
    if (!states.editsDelivered)
        return {folder, "Saved, but the latest plug-in edits may be missing"};
    return {folder, {}};
}

juce::String SetActions::unappliedStatesNotice(const JucePluginHost& host)
{
    const auto keys = host.slotsWithUnappliedStates();
    if (keys.empty())
        return {};
    if (keys.size() == 1)
    {
        auto text = slotText(keys.front());
        return text.substring(0, 1).toUpperCase() + text.substring(1) +
               ": its saved state could not be applied";
    }
    return juce::String(static_cast<int>(keys.size())) +
           " plug-ins could not take their saved states: " + slotList(keys);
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

bool SetActions::needsOverwriteQuestion(const juce::File& answer, const juce::File& currentSetFolder)
{
    const auto folder = withSetExtension(answer);
    if (folder == currentSetFolder || !folder.isDirectory())
        return false;
    // A folder that cannot be read may well hold a set: asked about like one.
    std::error_code ec;
    const bool empty = std::filesystem::is_empty(pathOf(folder), ec);
    return ec || !empty;
}

bool SetActions::emptyFolderMadeSince(const juce::File& folder, std::filesystem::file_time_type since)
{
    const auto path = pathOf(folder);
    if (folder == juce::File() || !isEmptyFolder(path))
        return false;
    std::error_code ec;
    const auto changed = std::filesystem::last_write_time(path, ec);
    return !ec && changed >= since;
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

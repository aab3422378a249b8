#include "app/SetActions.h"

#include "core/AtomicFile.h"
#include "core/SetFile.h"
#include "host/PluginStateFiles.h"
#include "host/UserDataFolder.h"
#include "sequencer/SequencerLink.h"
#include "sequencer/SequencerSongFile.h"

#include <algorithm>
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

// The first few slots, then how many more.
juce::String slotList(const std::vector<JucePluginHost::SlotKey>& keys)
{
    constexpr size_t shown = 3;
    juce::StringArray names;
    for (size_t i = 0; i < keys.size() && i < shown; ++i)
        names.add(JucePluginHost::slotName(keys[i]));
    auto text = names.joinIntoString(", ");
    if (keys.size() > shown)
        text << " and " << static_cast<int>(keys.size() - shown) << " more";
    return text;
}

// What a save that took effect says of the slots whose sound it could not take whole: a plug-in
// that gave no processor state (its last state went instead, or none was ever given) and a slot
// whose saved state was already missing where the set came from.
juce::String savedButNotice(const JucePluginHost::StatesWritten& states)
{
    juce::StringArray clauses;
    if (const auto& keys = states.keptLastState; keys.size() == 1)
        clauses.add(JucePluginHost::slotName(keys.front()) +
                    " kept its last state: the plug-in gave none, so its latest edits may be missing");
    else if (!keys.empty())
        clauses.add(slotList(keys) +
                    " kept their last states: the plug-ins gave none, so their latest edits may be missing");
    if (const auto& keys = states.gaveNoState; keys.size() == 1)
        clauses.add(JucePluginHost::slotName(keys.front()) +
                    " gave no state: only its parameter values were saved");
    else if (!keys.empty())
        clauses.add(slotList(keys) + " gave no states: only their parameter values were saved");
    if (const auto& keys = states.missingStates; keys.size() == 1)
        clauses.add("the saved state of " + JucePluginHost::slotName(keys.front()) +
                    " was already missing: only its parameter values were saved");
    else if (!keys.empty())
        clauses.add("the saved states of " + slotList(keys) +
                    " were already missing: only their parameter values were saved");
    if (clauses.isEmpty())
        return {};
    return "Saved, but " + clauses.joinIntoString("; ");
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
    // The set's input device, asked for and not opened yet (the device servers did not answer),
    // is not opened for the set that replaces it.
    model.engine.withdrawInputChoice(liveInputDeviceOf(model.set.rack));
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
        // One that is there but cannot be read (another owner, a failing stick) is no missing one;
        // nor is one in a folder that cannot be entered, which hides whether it is there.
        std::error_code ec;
        if (std::filesystem::exists(pathOf(folder) / "project.json", ec) || ec)
            return {LoadOutcome::unchanged, "Not loaded: " + name + "'s project.json could not be read"};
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
        else
        {
            // The replaced set's input device, asked for and not opened yet, is not opened for
            // this one (a set with an input of its own replaces that choice with its own).
            model.engine.withdrawInputChoice(liveInputDeviceOf(previous.rack));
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
        // What was kept of the set shown before belongs to its folder, which still holds it.
        model.host.forgetDisplacedStates();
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
    std::string failure = "cannot create the set folder";
    bool committed = false;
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
        committed = true;
    }
    catch (const vesk::host::PluginStateError& e)
    {
        // The message names the slot and the cause.
        failure = e.what();
        logFailure("Vesk Rack save failed: ", e);
    }
    catch (const std::exception& e)
    {
        logFailure("Vesk Rack save failed: ", e);
    }
    if (!committed)
    {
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
        return {{}, "Save failed: " + juce::String::fromUTF8(failure.c_str())};
    }

    // "project.json" names the new states now: the ones it does not name are left over.
    vesk::host::removeUnreferencedStates(toSave.rack, path, states.keepAside);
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
    if (const auto notice = savedButNotice(states); notice.isNotEmpty())
        return {folder, notice};
    if (!states.editsDelivered)
        return {folder, "Saved, but the latest plug-in edits may be missing"};
    return {folder, {}};
}

namespace
{

juce::String capitalised(const juce::String& text)
{
    return text.substring(0, 1).toUpperCase() + text.substring(1);
}

// Why one slot, or several (`several`), did not get their saved states.
juce::String reasonText(JucePluginHost::StateProblem problem, bool several)
{
    switch (problem)
    {
        case JucePluginHost::StateProblem::notApplied:
            return several ? "their saved states could not be applied"
                           : "its saved state could not be applied";
        case JucePluginHost::StateProblem::missing:
            return several ? "their saved states are missing" : "its saved state is missing";
        case JucePluginHost::StateProblem::empty:
            return several ? "their saved states are empty" : "its saved state is empty";
        case JucePluginHost::StateProblem::unreadable:
            return several ? "their saved states could not be read" : "its saved state could not be read";
        case JucePluginHost::StateProblem::incomplete:
            return several ? "their saved states are incomplete" : "its saved state is incomplete";
        case JucePluginHost::StateProblem::noPlugin:
            return several ? "their plug-ins could not be loaded" : "its plug-in could not be loaded";
    }
    return {};
}

// "N plug-ins did not get their saved states", or "could not take" when every one refused its state.
juce::String missedCount(const std::vector<JucePluginHost::StateNotRestored>& missed)
{
    const bool allRefused =
        std::all_of(missed.begin(), missed.end(),
                    [](const auto& one) { return one.problem == JucePluginHost::StateProblem::notApplied; });
    return juce::String(static_cast<int>(missed.size())) +
           (allRefused ? " plug-ins could not take their saved states"
                       : " plug-ins did not get their saved states");
}

} // namespace

juce::String SetActions::unappliedStatesNotice(const JucePluginHost& host)
{
    const auto& missed = host.statesNotRestored();
    if (missed.empty())
        return {};
    if (missed.size() == 1)
        return capitalised(JucePluginHost::slotName(missed.front().key)) + ": " +
               reasonText(missed.front().problem, false);
    std::vector<JucePluginHost::SlotKey> keys;
    for (const auto& one : missed)
        keys.push_back(one.key);
    return missedCount(missed) + ": " + slotList(keys);
}

juce::String SetActions::unappliedStatesDetails(const JucePluginHost& host)
{
    const auto& missed = host.statesNotRestored();
    if (missed.size() <= 1)
        return unappliedStatesNotice(host);
    // The reasons in the order their first slot comes, each with all of its slots.
    std::vector<std::pair<JucePluginHost::StateProblem, juce::StringArray>> reasons;
    for (const auto& one : missed)
    {
        auto it = std::find_if(reasons.begin(), reasons.end(),
                               [&](const auto& reason) { return reason.first == one.problem; });
        if (it == reasons.end())
            it = reasons.insert(reasons.end(), {one.problem, {}});
        it->second.add(JucePluginHost::slotName(one.key));
    }
    juce::StringArray lines;
    lines.add(missedCount(missed) + ":");
    for (const auto& [problem, slots] : reasons)
    {
        auto names = slots.size() == 1
                         ? slots[0]
                         : juce::StringArray(slots.begin(), slots.size() - 1).joinIntoString(", ") + " and " +
                               slots[slots.size() - 1];
        lines.add(capitalised(names) + ": " + reasonText(problem, slots.size() > 1));
    }
    return lines.joinIntoString("\n");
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

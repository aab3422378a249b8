#include "host/PluginStateFiles.h"

#include "core/AtomicFile.h"
#include "core/JsonFile.h"
#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"
#include "host/Vst3State.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace vesk::host
{

std::string stateFileName(const std::string& prefix)
{
    const juce::Uuid uuid;
    const juce::String hex = juce::String::toHexString(uuid.getRawData(), 16, 0).toLowerCase();
    return prefix + hex.toStdString() + stateFileExtension;
}

bool isStateFileName(std::string_view name)
{
    constexpr std::string_view extension = ".vststate";
    std::string_view rest;
    if (name.substr(0, 6) == "voice-")
        rest = name.substr(6);
    else if (name.substr(0, 3) == "fx-")
        rest = name.substr(3);
    else
        return false;
    if (rest.size() != 32 + extension.size() || rest.substr(32) != extension)
        return false;
    for (const char c : rest.substr(0, 32))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

void removeUnreferencedStates(const vesk::core::Rack& rack, const std::filesystem::path& setFolder,
                              const std::vector<std::string>& keepAside)
{
    std::set<std::string> named;
    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
    {
        const auto& track = rack.track(i);
        if (track.voice.has_value())
            named.insert(track.voice->stateRef);
        for (const auto& fx : track.fx)
            named.insert(fx.stateRef);
    }
    const auto dir = setFolder / pluginStatesFolderName;
    std::error_code ec;
    for (const auto& name : keepAside)
        if (named.count(name) == 0)
            if (const auto kept = notAppliedStateName(name);
                !kept.empty() && !std::filesystem::exists(dir / kept, ec))
                std::filesystem::rename(dir / name, dir / kept, ec);
    std::vector<std::filesystem::path> unnamed;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    {
        const auto name = it->path().filename().string();
        if (isStateFileName(name) && named.count(name) == 0 && it->is_regular_file(ec))
            unnamed.push_back(it->path());
    }
    for (const auto& file : unnamed)
    {
        const bool readable = std::ifstream(file, std::ios::binary).is_open();
        const bool keptAside =
            std::find(keepAside.begin(), keepAside.end(), file.filename().string()) != keepAside.end();
        if (readable && !keptAside)
            std::filesystem::remove(file, ec);
    }
}

std::string notAppliedStateName(std::string_view stateName)
{
    if (!isStateFileName(stateName))
        return {};
    const std::string_view extension = stateFileExtension;
    return std::string(stateName.substr(0, stateName.size() - extension.size())) + ".not-applied" +
           std::string(extension);
}

bool isNotAppliedStateName(std::string_view name)
{
    constexpr std::string_view marker = ".not-applied";
    const std::string_view extension = stateFileExtension;
    if (name.size() <= marker.size() + extension.size() ||
        name.substr(name.size() - marker.size() - extension.size(), marker.size()) != marker)
        return false;
    std::string stateName(name.substr(0, name.size() - marker.size() - extension.size()));
    stateName += extension;
    return isStateFileName(stateName);
}

void removeStates(const std::vector<std::string>& names, const std::filesystem::path& setFolder)
{
    std::error_code ec;
    for (const auto& name : names)
        if (isStateFileName(name) || isNotAppliedStateName(name))
            std::filesystem::remove(setFolder / pluginStatesFolderName / name, ec);
}

} // namespace vesk::host

namespace
{

namespace fs = std::filesystem;
using vesk::core::SlotKind;
using vesk::core::SlotRef;

juce::File fileAt(const fs::path& path)
{
    return juce::File(juce::String::fromUTF8(fs::absolute(path).string().c_str()));
}

bool sameFolder(const fs::path& a, const fs::path& b)
{
    return !a.empty() && !b.empty() && fileAt(a) == fileAt(b);
}

juce::String slotText(int track, SlotRef ref)
{
    return juce::String(track) + " " + JucePluginHost::slotLabel(ref);
}

void logIgnoredStateRef(int track, SlotRef ref, const std::string& stateRef)
{
    juce::Logger::writeToLog("Vesk Rack: ignored state_ref for track " + slotText(track, ref) +
                             " (not a state file name: " + juce::String::fromUTF8(stateRef.c_str()) + ")");
}

std::string_view bytesOf(const juce::MemoryBlock& block)
{
    return {static_cast<const char*>(block.getData()), block.getSize()};
}

// What a plug-in's state says of its sound: the processor's part of the framework's VST3 block,
// or the whole block of any other kind of plug-in.
juce::MemoryBlock soundOf(const juce::MemoryBlock& block)
{
    if (auto part = vesk::host::processorPartOf(block))
        return std::move(*part);
    return juce::MemoryBlock(block);
}

// A state file as found: its bytes, or why there are none.
struct StateFile
{
    enum class Found
    {
        bytes,
        missing,
        empty,
        unreadable,
    };
    Found found = Found::missing;
    juce::MemoryBlock bytes;
    std::string cause; // why it could not be read
    fs::path file;     // the file looked at
};

StateFile readStateFile(const fs::path& file)
{
    StateFile result;
    result.file = file;
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (ec || !fs::exists(status))
    {
        if (ec && ec != std::errc::no_such_file_or_directory)
        {
            result.found = StateFile::Found::unreadable;
            result.cause = ec.message();
        }
        return result;
    }
    result.found = StateFile::Found::unreadable;
    if (!fs::is_regular_file(status))
    {
        result.cause = "it is not a file";
        return result;
    }
    errno = 0;
    const auto bytes = vesk::core::readFileBytes(file);
    if (!bytes)
    {
        result.cause = std::generic_category().message(errno != 0 ? errno : EIO);
        return result;
    }
    result.bytes = juce::MemoryBlock(bytes->data(), bytes->size());
    result.found = result.bytes.isEmpty() ? StateFile::Found::empty : StateFile::Found::bytes;
    return result;
}

// Why a write that returned false failed, as far as the system said; empty when it did not.
std::string writeFailureCause(int error)
{
    return error != 0 ? ": " + std::generic_category().message(error) : std::string();
}

} // namespace

juce::String JucePluginHost::slotName(const SlotKey& key)
{
    const auto slot =
        key.kind == SlotKind::Voice ? juce::String("voice") : "FX " + juce::String(key.fxIndex + 1);
    return "track " + juce::String(key.track + 1) + " " + slot;
}

JucePluginHost::StatesWritten JucePluginHost::writePluginStates(vesk::core::Rack& rack,
                                                                const fs::path& setFolder,
                                                                const fs::path& sourceFolder)
{
    // A state kept for a slot whose plug-in was never loaded lies where the set lay when the slot
    // changed: where the set comes from now, since no save has taken the set anywhere else since.
    for (auto& original : displaced)
        if (original.folder.empty())
            original.folder = sourceFolder.empty() ? setFolder : sourceFolder;

    const fs::path dir = setFolder / vesk::host::pluginStatesFolderName;
    fs::create_directories(dir);
    if (!fs::is_directory(dir))
        throw fs::filesystem_error("create_directories", dir,
                                   std::make_error_code(std::errc::not_a_directory));

    // Every plug-in takes the edits made so far first, all at once: with the device running, one
    // audio block carries them to every instance in the graph.
    std::vector<juce::AudioPluginInstance*> instances;
    for (const auto& [key, record] : slots)
        instances.push_back(record.instance.get());
    StatesWritten written;
    written.editsDelivered = deliverPendingChanges(instances);

    // Each state goes to a file of its own that no set file names yet, so the set saved before
    // stays whole until the new set file replaces it. The slots learn their new names only once
    // every state is written.
    std::vector<std::pair<vesk::core::Slot*, std::string>> named;
    const bool elsewhere = !sourceFolder.empty() && !sameFolder(sourceFolder, setFolder);
    // `what` is said to the musician, after "Save failed: ".
    const auto fail = [&](const juce::String& what)
    {
        vesk::host::removeStates(written.files, setFolder);
        juce::Logger::writeToLog("Vesk Rack: plugin state not saved: " + what);
        throw vesk::host::PluginStateError(what.toStdString());
    };
    const auto writeNew = [&](const fs::path& file, std::string_view bytes, const juce::String& what)
    {
        if (!vesk::core::writeFileAtomically(file, bytes))
        {
            const int error = errno;
            fail(what + juce::String(writeFailureCause(error)));
        }
        written.files.push_back(file.filename().string());
    };

    // An original that could not be read at the load, read again: it may be readable now. An earlier
    // save may have put it aside under its not-applied name.
    const auto readAgain = [](LoadedPlugin::UnappliedState& original)
    {
        const auto folder = original.folder / vesk::host::pluginStatesFolderName;
        auto again = readStateFile(folder / original.name);
        if (again.found == StateFile::Found::missing)
            again = readStateFile(folder / vesk::host::notAppliedStateName(original.name));
        if (again.found == StateFile::Found::bytes)
        {
            original.original = std::move(again.bytes);
            original.read = true;
        }
        return again;
    };
    const auto unreadable = [](const juce::String& owner, const std::string& cause)
    {
        return "the saved state of " + owner + " could not be read" +
               (cause.empty() ? juce::String() : ": " + juce::String(cause));
    };

    // A saved state its plug-in could not take, whose slot has changed since: kept beside the
    // new states under a name that no save removes. Read again first if it could not be read at
    // the load; still unreadable, it stays where it is in its own folder (see keepAside), and a
    // save elsewhere fails, since that folder would go without it. A save it stops names whose
    // sound it is and its file.
    const auto keepOriginal = [&](LoadedPlugin::UnappliedState& original, const juce::String& owner)
    {
        const auto kept = vesk::host::notAppliedStateName(original.name);
        std::error_code ec;
        if (kept.empty() || fs::exists(dir / kept, ec))
            return;
        const auto whose =
            "the saved state of " +
            (original.from.has_value() ? "the plug-in that was in " + slotName(*original.from) : owner);
        const auto withFile = [&](const fs::path& file)
        { return whose + " (" + juce::String::fromUTF8(file.filename().string().c_str()) + ")"; };
        if (!original.read)
        {
            const auto again = readAgain(original);
            // Gone meanwhile, or cut short to nothing: nothing is left to keep.
            if (again.found == StateFile::Found::missing || again.found == StateFile::Found::empty)
            {
                juce::Logger::writeToLog("Vesk Rack: no saved state left to keep of " + withFile(again.file));
                return;
            }
            if (!original.read && sameFolder(original.folder, setFolder))
            {
                written.keepAside.push_back(original.name);
                return;
            }
            if (!original.read)
                fail(withFile(again.file) + " could not be read" +
                     (again.cause.empty() ? juce::String() : ": " + juce::String(again.cause)));
        }
        writeNew(dir / kept, bytesOf(original.original), withFile(original.name) + " could not be kept");
    };

    const auto writeOne = [&](int track, SlotRef ref, const std::string& prefix)
    {
        vesk::core::Slot* slot = rack.track(track).slot(ref);
        if (slot == nullptr)
            return;
        const auto key = SlotKey::of(track, ref);
        const auto owner = slotName(key);
        LoadedPlugin* record = find(track, ref);
        if (record == nullptr)
        {
            // An unresolved plug-in keeps the state it was saved with; a new folder gets a copy.
            if (!elsewhere || !vesk::host::isStateFileName(slot->stateRef))
                return;
            auto source = readStateFile(sourceFolder / vesk::host::pluginStatesFolderName / slot->stateRef);
            switch (source.found)
            {
                case StateFile::Found::missing:
                case StateFile::Found::empty:
                    // Already gone before this save (a set copied by hand, a file lost): nothing to
                    // copy, and no reason to refuse every later Save As. The slot keeps its stored
                    // values and names the state as before, so a load says it is missing.
                    juce::Logger::writeToLog("Vesk Rack: no plugin state to copy for track " +
                                             slotText(track, ref) + " (" +
                                             juce::String::fromUTF8(slot->stateRef.c_str()) + ")");
                    written.missingStates.push_back(key);
                    return;
                case StateFile::Found::unreadable:
                    // It is there: the new set must not go without it.
                    fail(unreadable(owner, source.cause));
                    return;
                case StateFile::Found::bytes:
                    break;
            }
            auto name = vesk::host::stateFileName(prefix);
            writeNew(dir / name, bytesOf(source.bytes),
                     "the saved state of " + owner + " could not be copied");
            named.emplace_back(slot, std::move(name));
            return;
        }
        if (!slot->stateRef.empty() && !vesk::host::isStateFileName(slot->stateRef))
            logIgnoredStateRef(track, ref, slot->stateRef);
        juce::MemoryBlock block;
        record->instance->getStateInformation(block);
        // Without its processor's part the block would bring the plug-in back at its defaults.
        const bool partial = vesk::host::lacksProcessorPart(block);
        const juce::MemoryBlock* state = &block;
        if (record->unapplied.has_value())
        {
            auto& unapplied = *record->unapplied;
            // Unchanged since the load, or no telling: the state the set came with goes on.
            if (partial || soundOf(block) == unapplied.afterLoad)
            {
                std::error_code ec;
                const auto again = unapplied.read ? StateFile{} : readAgain(unapplied);
                if (unapplied.read)
                {
                    state = &unapplied.original;
                }
                else if (sameFolder(unapplied.folder, setFolder) && fs::exists(dir / unapplied.name, ec))
                {
                    // Where it is, the set goes on naming it: another load may read it.
                    named.emplace_back(slot, unapplied.name);
                    return;
                }
                else if (!sameFolder(unapplied.folder, setFolder) && again.found != StateFile::Found::missing)
                {
                    fail(unreadable(owner, again.cause));
                }
                // Else an earlier save has put it aside under its not-applied name already, or it is
                // gone: the plug-in's own state goes on.
            }
            else
            {
                // Changed: the new state is saved, and the original stays beside it.
                keepOriginal(unapplied, owner);
            }
        }
        else if (partial && !record->lastState.isEmpty())
        {
            state = &record->lastState;
        }
        // A processor that keeps no state of its own never gives one: its block is all there is.
        if (partial && state != &block)
            written.keptLastState.push_back(key);
        else if (partial && !vesk::host::keepsNoProcessorState(*record->instance))
            written.gaveNoState.push_back(key);
        else if (!partial && state == &block && !block.isEmpty())
            record->lastState = block;
        if (state->isEmpty())
        {
            // Nothing to keep: the set names no file for it.
            named.emplace_back(slot, std::string());
            return;
        }
        auto name = vesk::host::stateFileName(prefix);
        writeNew(dir / name, bytesOf(*state), "the state of " + owner + " could not be written");
        named.emplace_back(slot, std::move(name));
    };

    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
    {
        auto& track = rack.track(i);
        if (track.voice.has_value())
            writeOne(i, SlotRef{SlotKind::Voice, 0}, vesk::host::voiceStatePrefix);
        for (size_t j = 0; j < track.fx.size(); ++j)
            writeOne(i, SlotRef{SlotKind::Fx, static_cast<int>(j)}, vesk::host::fxStatePrefix);
    }

    // The originals of slots that have changed since, and what the set's folder kept of such
    // originals before: a set saved elsewhere takes them along.
    for (auto& original : displaced)
        keepOriginal(original, "a replaced plug-in");
    if (elsewhere)
    {
        std::error_code ec;
        for (fs::directory_iterator it(sourceFolder / vesk::host::pluginStatesFolderName, ec), end;
             !ec && it != end; it.increment(ec))
        {
            const auto name = it->path().filename().string();
            std::error_code exists;
            if (!vesk::host::isNotAppliedStateName(name) || fs::exists(dir / name, exists))
                continue;
            // Kept by an earlier save: which slot held its plug-in, the set no longer says.
            const auto whose =
                juce::String("the kept state of ") +
                (name.rfind(vesk::host::voiceStatePrefix, 0) == 0 ? "a voice's" : "an effect's") +
                " earlier plug-in (" + juce::String::fromUTF8(name.c_str()) + ")";
            auto source = readStateFile(it->path());
            if (source.found == StateFile::Found::unreadable)
                fail(whose + " could not be read" +
                     (source.cause.empty() ? juce::String() : ": " + juce::String(source.cause)));
            if (source.found == StateFile::Found::bytes)
                writeNew(dir / name, bytesOf(source.bytes), whose + " could not be copied");
        }
    }

    for (auto& [slot, name] : named)
        slot->stateRef = std::move(name);
    return written;
}

JucePluginHost::KeptStates JucePluginHost::keepStates()
{
    // The processors write the states: the edits made so far must have reached them.
    std::vector<juce::AudioPluginInstance*> instances;
    for (const auto& [key, record] : slots)
        instances.push_back(record.instance.get());
    deliverPendingChanges(instances);

    KeptStates kept;
    for (const auto& [key, record] : slots)
    {
        KeptState& one = kept[key];
        record.instance->getStateInformation(one.state);
        one.macros = record.macros;
        // (Built, not assigned: the framework's copy assignment of an empty block copies from null.)
        one.lastState = juce::MemoryBlock(record.lastState);
        one.unapplied = record.unapplied;
    }
    return kept;
}

void JucePluginHost::displaceUnloaded(int track, SlotRef ref, const vesk::core::Slot& content)
{
    if (find(track, ref) != nullptr || !vesk::host::isStateFileName(content.stateRef))
        return;
    for (const auto& original : displaced)
        if (original.name == content.stateRef)
            return;
    // Never read here: the set's folder is known at the next save, and the file is read then.
    LoadedPlugin::UnappliedState original{{}, content.stateRef, {}, false, {}};
    original.from = SlotKey::of(track, ref);
    displaced.push_back(std::move(original));
}

std::vector<JucePluginHost::SlotKey> JucePluginHost::slotsWithUnappliedStates() const
{
    std::vector<SlotKey> keys;
    for (const auto& [key, record] : slots)
        if (record.unapplied.has_value())
            keys.push_back(key);
    return keys;
}

void JucePluginHost::restorePluginStates(JuceAudioEngine& engine, vesk::core::Rack& rack,
                                         const fs::path& setFolder, const KeptStates& kept)
{
    const fs::path dir = setFolder / vesk::host::pluginStatesFolderName;

    // The audio thread lets go of the current instances before the host drops them. What the host
    // keeps for the set stays: a load that fails brings the same set back.
    engine.clearGraph();
    slots.clear();
    notRestored.clear();
    std::vector<SlotKey> marked;

    const auto restoreOne = [&](int track, SlotRef ref)
    {
        vesk::core::Slot* slot = rack.track(track).slot(ref);
        if (slot == nullptr || slot->identityPath.empty())
            return;
        const auto key = SlotKey::of(track, ref);
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        if (!loadPlugin(track, ref, juce::String::fromUTF8(slot->identityPath.c_str()), name, descriptors))
        {
            juce::Logger::writeToLog("Vesk Rack: plugin UNRESOLVED for track " + slotText(track, ref) + " (" +
                                     juce::String::fromUTF8(slot->identityPath.c_str()) + ") " +
                                     juce::String(juce::CharPointer_UTF8("\xe2\x80\x94")) +
                                     " slot + state_ref preserved");
            notRestored.push_back({key, StateProblem::noPlugin});
            return;
        }
        auto& record = *find(track, ref);
        const auto readValuesBack = [&]
        {
            for (const auto& [id, value] : loadedParameterValues(track, ref))
                slot->parameters[id] = value;
        };
        // Without its state the plug-in would start at its defaults, and the next save would make
        // that loss permanent: the values the set stored go to the plug-in and stay in the slot.
        const auto setStoredValues = [&]
        {
            for (const auto& [id, value] : slot->parameters)
                setParameter(track, ref, id, value);
        };

        if (const auto held = kept.find(key); held != kept.end())
        {
            const KeptState& one = held->second;
            // A plug-in that could not give its processor's state when it was kept comes back
            // with its last whole state, not at its defaults.
            const auto& state = vesk::host::lacksProcessorPart(one.state) && !one.lastState.isEmpty()
                                    ? one.lastState
                                    : one.state;
            const bool whole = !state.isEmpty() && !vesk::host::lacksProcessorPart(state);
            bool applied = false;
            if (whole)
                applied = handState(*record.instance, state) == vesk::host::StateOutcome::applied;
            else if (!state.isEmpty())
                record.instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            record.lastState = juce::MemoryBlock(applied ? state : one.lastState);
            record.unapplied = one.unapplied;
            setMacros(track, ref, one.macros);
            // Nothing whole to give back (never gave its processor's state): the slot's stored
            // values are its sound, as for a state file without the processor's part.
            if (applied)
                readValuesBack();
            else
                setStoredValues();
            return;
        }
        if (slot->stateRef.empty())
        {
            // Nothing was saved beside the values: the plug-in's own start counts.
            readValuesBack();
            return;
        }
        auto problem = StateProblem::missing;
        juce::String what = "missing";
        if (!vesk::host::isStateFileName(slot->stateRef))
        {
            logIgnoredStateRef(track, ref, slot->stateRef);
        }
        else
        {
            auto file = readStateFile(dir / slot->stateRef);
            switch (file.found)
            {
                case StateFile::Found::missing:
                    break;
                case StateFile::Found::empty:
                    // An empty file is a state cut short, not a state.
                    problem = StateProblem::empty;
                    what = "empty";
                    break;
                case StateFile::Found::unreadable:
                    // It may be the only copy of this sound, on a stick that failed for a moment or
                    // a file of another owner: kept with the instance like a state it did not take.
                    problem = StateProblem::unreadable;
                    what = "unreadable (" + juce::String(file.cause) + ")";
                    record.unapplied = LoadedPlugin::UnappliedState{{}, slot->stateRef, setFolder, false, {}};
                    marked.push_back(key);
                    break;
                case StateFile::Found::bytes:
                {
                    const auto outcome = handState(*record.instance, file.bytes);
                    if (outcome == vesk::host::StateOutcome::applied)
                    {
                        record.lastState = std::move(file.bytes);
                        readValuesBack();
                        return;
                    }
                    // A processor that keeps no state of its own gives none: the block is all
                    // of its state, and the stored values set below hold its sound.
                    if (outcome == vesk::host::StateOutcome::withoutProcessorPart &&
                        vesk::host::keepsNoProcessorState(*record.instance))
                    {
                        setStoredValues();
                        return;
                    }
                    if (outcome == vesk::host::StateOutcome::withoutProcessorPart)
                    {
                        problem = StateProblem::incomplete;
                        what = "without the processor's part";
                    }
                    else
                    {
                        // The file may be the only copy of this sound (written by a newer version
                        // of the plug-in, say): it stays with the instance, for the saves to write
                        // back.
                        problem = StateProblem::notApplied;
                        what = "not applied";
                        record.unapplied = LoadedPlugin::UnappliedState{
                            std::move(file.bytes), slot->stateRef, setFolder, true, {}};
                        marked.push_back(key);
                    }
                    break;
                }
            }
        }
        juce::Logger::writeToLog("Vesk Rack: plugin state " + what + " for track " + slotText(track, ref) +
                                 " (" + record.instance->getName() + ", " +
                                 juce::String::fromUTF8(slot->stateRef.c_str()) +
                                 "); its stored parameter values are set instead");
        notRestored.push_back({key, problem});
        setStoredValues();
    };

    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
    {
        auto& track = rack.track(i);
        if (track.voice.has_value())
            restoreOne(i, SlotRef{SlotKind::Voice, 0});
        for (size_t j = 0; j < track.fx.size(); ++j)
            restoreOne(i, SlotRef{SlotKind::Fx, static_cast<int>(j)});
    }

    // What a plug-in that did not take its state gives right after the load, its stored values
    // set: a later save that finds it giving the same knows that the slot was not changed.
    if (!marked.empty())
    {
        std::vector<juce::AudioPluginInstance*> unapplied;
        for (const auto& key : marked)
            unapplied.push_back(slots.at(key).instance.get());
        deliverPendingChanges(unapplied);
        for (const auto& key : marked)
        {
            auto& record = slots.at(key);
            juce::MemoryBlock block;
            record.instance->getStateInformation(block);
            record.unapplied->afterLoad = soundOf(block);
        }
    }

    engine.rebuildGraph(*this, rack);
    engine.panic();
}

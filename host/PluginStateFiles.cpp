#include "host/PluginStateFiles.h"

#include "core/AtomicFile.h"
#include "core/JsonFile.h"
#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"
#include "host/Vst3State.h"

#include <juce_core/juce_core.h>

#include <filesystem>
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

void removeUnreferencedStates(const vesk::core::Rack& rack, const std::filesystem::path& setFolder)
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
    std::error_code ec;
    std::vector<std::filesystem::path> unnamed;
    for (std::filesystem::directory_iterator it(setFolder / pluginStatesFolderName, ec), end;
         !ec && it != end; it.increment(ec))
    {
        const auto name = it->path().filename().string();
        if (isStateFileName(name) && named.count(name) == 0 && it->is_regular_file(ec))
            unnamed.push_back(it->path());
    }
    for (const auto& file : unnamed)
        std::filesystem::remove(file, ec);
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

using vesk::core::SlotKind;
using vesk::core::SlotRef;

juce::File fileAt(const std::filesystem::path& path)
{
    return juce::File(juce::String::fromUTF8(std::filesystem::absolute(path).string().c_str()));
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

} // namespace

JucePluginHost::StatesWritten JucePluginHost::writePluginStates(vesk::core::Rack& rack,
                                                                const std::filesystem::path& setFolder,
                                                                const std::filesystem::path& sourceFolder)
{
    const std::filesystem::path dir = setFolder / vesk::host::pluginStatesFolderName;
    std::filesystem::create_directories(dir);
    if (!std::filesystem::is_directory(dir))
        throw std::filesystem::filesystem_error("create_directories", dir,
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
    const bool copyUnloaded = !sourceFolder.empty() && fileAt(sourceFolder) != fileAt(setFolder);
    const auto fail = [&](int track, SlotRef ref, const juce::String& what)
    {
        vesk::host::removeStates(written.files, setFolder);
        juce::Logger::writeToLog("Vesk Rack: failed to " + what + " plugin state for track " +
                                 slotText(track, ref));
        throw std::runtime_error(
            ("cannot " + what + " the plugin state for track " + slotText(track, ref)).toStdString());
    };
    const auto writeOne = [&](int track, SlotRef ref, const std::string& prefix)
    {
        vesk::core::Slot* slot = rack.track(track).slot(ref);
        if (slot == nullptr)
            return;
        LoadedPlugin* record = find(track, ref);
        if (record == nullptr)
        {
            // An unresolved plug-in keeps the state it was saved with; a new folder gets a copy.
            if (!copyUnloaded || !vesk::host::isStateFileName(slot->stateRef))
                return;
            const auto bytes =
                vesk::core::readFileBytes(sourceFolder / vesk::host::pluginStatesFolderName / slot->stateRef);
            if (!bytes)
            {
                // The new set would name a file it does not have: its sound would be gone
                // with the old folder (a stick pulled, a folder removed).
                juce::Logger::writeToLog("Vesk Rack: no plugin state to copy for track " +
                                         slotText(track, ref) + " (" +
                                         juce::String::fromUTF8(slot->stateRef.c_str()) + ")");
                fail(track, ref, "copy");
            }
            auto name = vesk::host::stateFileName(prefix);
            if (!vesk::core::writeFileAtomically(dir / name, *bytes))
                fail(track, ref, "copy");
            written.files.push_back(name);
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
            const auto& unapplied = *record->unapplied;
            if (partial || block == unapplied.afterLoad)
            {
                // Unchanged since the load, or no telling: the state the set came with goes on.
                state = &unapplied.original;
            }
            else if (const auto kept = vesk::host::notAppliedStateName(unapplied.name);
                     !kept.empty() && !std::filesystem::exists(dir / kept))
            {
                // Changed: the new state is saved, and the original stays beside it.
                if (!vesk::core::writeFileAtomically(
                        dir / kept, std::string_view{static_cast<const char*>(unapplied.original.getData()),
                                                     unapplied.original.getSize()}))
                    fail(track, ref, "keep the unapplied");
                written.files.push_back(kept);
            }
        }
        else if (partial && !record->lastState.isEmpty())
        {
            state = &record->lastState;
        }
        if (partial && state != &block)
            written.keptLastState.push_back(SlotKey::of(track, ref));
        else if (state == &block && !block.isEmpty() && !partial)
            record->lastState = block;
        if (state->isEmpty())
        {
            // Nothing to keep: the set names no file for it.
            named.emplace_back(slot, std::string());
            return;
        }
        auto name = vesk::host::stateFileName(prefix);
        if (!vesk::core::writeFileAtomically(
                dir / name, std::string_view{static_cast<const char*>(state->getData()), state->getSize()}))
            fail(track, ref, "write");
        written.files.push_back(name);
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

std::vector<JucePluginHost::SlotKey> JucePluginHost::slotsWithUnappliedStates() const
{
    std::vector<SlotKey> keys;
    for (const auto& [key, record] : slots)
        if (record.unapplied.has_value())
            keys.push_back(key);
    return keys;
}

void JucePluginHost::restorePluginStates(JuceAudioEngine& engine, vesk::core::Rack& rack,
                                         const std::filesystem::path& setFolder, const KeptStates& kept)
{
    const std::filesystem::path dir = setFolder / vesk::host::pluginStatesFolderName;

    // The audio thread lets go of the current instances before the host drops them.
    engine.clearGraph();
    clear();

    const auto restoreOne = [&](int track, SlotRef ref)
    {
        vesk::core::Slot* slot = rack.track(track).slot(ref);
        if (slot == nullptr || slot->identityPath.empty())
            return;
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        if (!loadPlugin(track, ref, juce::String::fromUTF8(slot->identityPath.c_str()), name, descriptors))
        {
            juce::Logger::writeToLog("Vesk Rack: plugin UNRESOLVED for track " + slotText(track, ref) + " (" +
                                     juce::String::fromUTF8(slot->identityPath.c_str()) + ") " +
                                     juce::String(juce::CharPointer_UTF8("\xe2\x80\x94")) +
                                     " slot + state_ref preserved");
            return;
        }
        if (const auto held = kept.find(SlotKey::of(track, ref)); held != kept.end())
        {
            auto& record = *find(track, ref);
            const KeptState& one = held->second;
            // A plug-in that could not give its processor's state when it was kept comes back
            // with its last whole state, not at its defaults.
            const auto& state = vesk::host::lacksProcessorPart(one.state) && !one.lastState.isEmpty()
                                    ? one.lastState
                                    : one.state;
            // An empty block is a plug-in's default state: nothing to hand back.
            if (!state.isEmpty())
                record.instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            record.lastState = juce::MemoryBlock(
                !state.isEmpty() && !vesk::host::lacksProcessorPart(state) ? state : one.lastState);
            record.unapplied = one.unapplied;
            setMacros(track, ref, one.macros);
            for (const auto& [id, value] : loadedParameterValues(track, ref))
                slot->parameters[id] = value;
            return;
        }
        if (slot->stateRef.empty())
        {
            // Nothing was saved beside the values: the plug-in's own start counts.
            for (const auto& [id, value] : loadedParameterValues(track, ref))
                slot->parameters[id] = value;
            return;
        }
        bool applied = false;
        if (!vesk::host::isStateFileName(slot->stateRef))
        {
            logIgnoredStateRef(track, ref, slot->stateRef);
        }
        else
        {
            // An empty file is a state cut short, not a state.
            const auto file = fileAt(dir / slot->stateRef);
            juce::MemoryBlock bytes;
            const bool read =
                file.existsAsFile() && file.getSize() > 0 && file.loadFileAsData(bytes) && !bytes.isEmpty();
            auto& record = *find(track, ref);
            const auto outcome =
                read ? handState(*record.instance, bytes) : vesk::host::StateOutcome::damaged;
            applied = read && outcome == vesk::host::StateOutcome::applied;
            if (applied)
                record.lastState = bytes;
            const juce::String what = !read ? "missing"
                                      : outcome == vesk::host::StateOutcome::withoutProcessorPart
                                          ? "without the processor's part"
                                          : "not applied";
            if (!applied)
                juce::Logger::writeToLog("Vesk Rack: plugin state " + what + " for track " +
                                         slotText(track, ref) + " (" + record.instance->getName() + ", " +
                                         juce::String::fromUTF8(slot->stateRef.c_str()) +
                                         "); its stored parameter values are set instead");
            if (read && (outcome == vesk::host::StateOutcome::damaged ||
                         outcome == vesk::host::StateOutcome::refused))
            {
                // The file may be the only copy of this sound (written by a newer version of
                // the plug-in, say): it stays with the instance, for the saves to write back.
                record.unapplied = LoadedPlugin::UnappliedState{bytes, slot->stateRef, {}};
            }
        }
        if (applied)
        {
            for (const auto& [id, value] : loadedParameterValues(track, ref))
                slot->parameters[id] = value;
            return;
        }
        // Without its state the plug-in would start at its defaults, and the next save would make
        // that loss permanent: the values the set stored go to the plug-in and stay in the slot.
        for (const auto& [id, value] : slot->parameters)
            setParameter(track, ref, id, value);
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
    std::vector<juce::AudioPluginInstance*> unapplied;
    for (const auto& [key, record] : slots)
        if (record.unapplied.has_value() && record.unapplied->afterLoad.isEmpty())
            unapplied.push_back(record.instance.get());
    if (!unapplied.empty())
    {
        deliverPendingChanges(unapplied);
        for (auto& [key, record] : slots)
            if (record.unapplied.has_value() && record.unapplied->afterLoad.isEmpty())
                record.instance->getStateInformation(record.unapplied->afterLoad);
    }

    engine.rebuildGraph(*this, rack);
    engine.panic();
}

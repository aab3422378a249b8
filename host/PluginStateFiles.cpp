#include "host/PluginStateFiles.h"

#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <system_error>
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

void JucePluginHost::writePluginStates(vesk::core::Rack& rack, const std::filesystem::path& setFolder)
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
    deliverPendingChanges(instances);

    const auto writeOne = [&](int track, SlotRef ref, const std::string& prefix)
    {
        const LoadedPlugin* record = find(track, ref);
        if (record == nullptr)
            return;
        vesk::core::Slot* slot = rack.track(track).slot(ref);
        if (slot == nullptr)
            return;
        if (!slot->stateRef.empty() && !vesk::host::isStateFileName(slot->stateRef))
        {
            // Never write where an outside name points: the slot gets a name of its own instead.
            logIgnoredStateRef(track, ref, slot->stateRef);
            slot->stateRef.clear();
        }
        if (slot->stateRef.empty())
            slot->stateRef = vesk::host::stateFileName(prefix);
        if (!writeState(*record->instance, fileAt(dir / slot->stateRef)))
            juce::Logger::writeToLog("Vesk Rack: failed to write plugin state for track " +
                                     slotText(track, ref));
    };

    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
    {
        auto& track = rack.track(i);
        if (track.voice.has_value())
            writeOne(i, SlotRef{SlotKind::Voice, 0}, vesk::host::voiceStatePrefix);
        for (size_t j = 0; j < track.fx.size(); ++j)
            writeOne(i, SlotRef{SlotKind::Fx, static_cast<int>(j)}, vesk::host::fxStatePrefix);
    }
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
    }
    return kept;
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
            // An empty block is a plug-in's default state: nothing to hand back.
            if (!held->second.state.isEmpty())
                find(track, ref)
                    ->instance->setStateInformation(held->second.state.getData(),
                                                    static_cast<int>(held->second.state.getSize()));
            setMacros(track, ref, held->second.macros);
        }
        else if (!slot->stateRef.empty())
        {
            if (vesk::host::isStateFileName(slot->stateRef))
                loadState(track, ref, fileAt(dir / slot->stateRef));
            else
                logIgnoredStateRef(track, ref, slot->stateRef);
        }
        for (const auto& [id, value] : loadedParameterValues(track, ref))
            slot->parameters[id] = value;
    };

    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
    {
        auto& track = rack.track(i);
        if (track.voice.has_value())
            restoreOne(i, SlotRef{SlotKind::Voice, 0});
        for (size_t j = 0; j < track.fx.size(); ++j)
            restoreOne(i, SlotRef{SlotKind::Fx, static_cast<int>(j)});
    }

    engine.rebuildGraph(*this, rack);
    engine.panic();
}

/*
 * Keeps the plug-in instances of the tracks, one record per voice or effect slot, and carries
 * parameters and state between them and the rest of the program. A plug-in is first prepared away
 * from the slots and then installed, so a failed load changes no slot. Parameters are addressed by
 * host ids made from their index, and the records map these to raw pointers owned by the instance.
 * A slot's record goes through displace before it is replaced or removed, because it may hold a
 * state its plug-in could not take. Effect slots are renumbered by taking a track's effects out of
 * the map and putting them back under new indices.
 */
#include "host/JucePluginHost.h"

#include "core/AtomicFile.h"
#include "host/Vst3Loader.h"
#include "host/Vst3State.h"

#include <algorithm>
#include <cmath>
#include <string_view>

using vesk::core::ParameterDescriptor;
using vesk::core::SlotKind;
using vesk::core::SlotRef;

namespace
{

// "p" + the decimal index. (Built by appending: GCC 12 at -O3 warns falsely about
// operator+ on a literal and a temporary string.)
std::string hostId(long long index)
{
    std::string id = "p";
    id += std::to_string(index);
    return id;
}

// Gives null for an unknown id and adds nothing to the map. The parameter belongs to the plug-in
// instance, so the pointer must not be kept beyond it.
juce::AudioProcessorParameter* lookup(const std::map<std::string, juce::AudioProcessorParameter*>& map,
                                      const std::string& id)
{
    const auto it = map.find(id);
    return it != map.end() ? it->second : nullptr;
}

} // namespace

// Folds a slot reference into one key per slot: a voice gets index 0 whatever fxIndex it came
// with, so two voice references on one track cannot name different records. A kind other than
// Voice becomes Fx.
JucePluginHost::SlotKey JucePluginHost::SlotKey::of(int track, SlotRef slot)
{
    const bool voice = slot.kind == SlotKind::Voice;
    return {track, voice ? SlotKind::Voice : SlotKind::Fx, voice ? 0 : slot.fxIndex};
}

// The way back from of(), without the track, which the caller must carry itself.
SlotRef JucePluginHost::SlotKey::ref() const
{
    SlotRef r;
    r.kind = kind;
    r.fxIndex = fxIndex;
    return r;
}

// The formats must be registered before preparePlugin hands them to createVst3Instance.
JucePluginHost::JucePluginHost()
{
    formats.addDefaultFormats();
}

JucePluginHost::~JucePluginHost() = default;

// The pointer leads into the slots map and is good until that entry is erased. takeEffects moves
// effect records out, so a pointer found before moveEffect or removeEffect must be looked up
// again.
JucePluginHost::LoadedPlugin* JucePluginHost::find(int track, SlotRef slot)
{
    const auto it = slots.find(SlotKey::of(track, slot));
    return it != slots.end() ? &it->second : nullptr;
}

const JucePluginHost::LoadedPlugin* JucePluginHost::find(int track, SlotRef slot) const
{
    const auto it = slots.find(SlotKey::of(track, slot));
    return it != slots.end() ? &it->second : nullptr;
}

// Describes a parameter in the normalised range 0 to 1. The default is the plug-in's own here;
// listParameters later writes the current value over it in its copies.
ParameterDescriptor JucePluginHost::describeParameter(int index, juce::AudioProcessorParameter* parameter)
{
    ParameterDescriptor d;
    d.id = hostId(index);
    // The 64 is a request to the plug-in, which may answer with a longer name; the cuts below
    // enforce the limits.
    const juce::String name = parameter->getName(64);
    d.name = name.substring(0, 64).toStdString();
    d.shortName = name.substring(0, 16).toStdString();
    d.min = 0.0f;
    d.max = 1.0f;
    d.defaultValue = parameter->getDefaultValue();
    d.unit = parameter->getLabel().toStdString();
    d.curve = "linear";
    d.automatable = true;
    d.lockable = true;
    return d;
}

// The slot is touched last: when preparing fails, the plug-in already there stays and the two
// outputs are left as they were.
bool JucePluginHost::loadPlugin(int track, SlotRef slot, const juce::String& path, std::string& outName,
                                std::vector<ParameterDescriptor>& outDescriptors)
{
    auto prepared = preparePlugin(path);
    if (!prepared)
        return false;
    // Both outputs are copied before install, which moves the record away.
    outName = prepared->name;
    outDescriptors = prepared->record.descriptors;
    install(track, slot, std::move(*prepared));
    return true;
}

// Builds a complete record without touching a slot. The lookup maps point at parameters owned by
// the instance, so the record takes the instance along and moving the record leaves them valid.
std::optional<JucePluginHost::PreparedPlugin> JucePluginHost::preparePlugin(const juce::String& path)
{
    auto result = createVst3Instance(formats, path, loadSampleRate, loadBlockSize);
    loadError = result.error;
    if (result.instance == nullptr)
    {
        juce::Logger::writeToLog("Vesk Rack: " + result.error);
        return std::nullopt;
    }

    PreparedPlugin prepared;
    auto& record = prepared.record;
    record.roles = vesk::host::readParameterRoles(*result.instance, path);
    const auto& parameters = result.instance->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        // Goes in for each parameter, listed or not: setParameter and the macros can reach one
        // that is hidden by its role or by the limit on the list.
        record.parametersByHostId[hostId(i)] = parameter;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            record.parametersByPluginId[hosted->getParameterID().toStdString()] = parameter;
        // The identifiers stay the plug-in's own indices, so a set saved before keeps
        // its values; only which parameters are listed changes.
        if (record.descriptors.size() < maxListedParameters &&
            record.roles[static_cast<size_t>(i)] == vesk::host::ParameterRole::User)
            record.descriptors.push_back(describeParameter(i, parameter));
    }

    prepared.name = result.name.toStdString();
    record.instance = std::shared_ptr<juce::AudioPluginInstance>(std::move(result.instance));
    return prepared;
}

// Puts the prepared record in the slot, new or occupied. displace has to run first, since
// insert_or_assign overwrites the old record. Macros set for the old plug-in go with it, so
// setMacros belongs after the load.
void JucePluginHost::install(int track, SlotRef slot, PreparedPlugin plugin)
{
    const auto key = SlotKey::of(track, slot);
    displace(key);
    slots.insert_or_assign(key, std::move(plugin.record));
}

// Moves an unapplied state from the slot's record to the displaced list, marked with the slot it
// came from. It does nothing for an empty slot or a record without such a state, and it leaves the
// record itself in place.
void JucePluginHost::displace(const SlotKey& key)
{
    // The only copy of a sound the plug-in could not take must outlive the slot's change: the
    // musician may have put in another instrument to get through the show.
    if (const auto it = slots.find(key); it != slots.end() && it->second.unapplied.has_value())
    {
        displaced.push_back(std::move(*it->second.unapplied));
        displaced.back().from = key;
        // Moving the contents out leaves the optional engaged; without the reset the emptied state
        // would count as unapplied still.
        it->second.unapplied.reset();
    }
}

// Refills the one shared placeholder on each call and returns the table by value, so a caller's
// table survives the next call for another kind.
std::vector<ParameterDescriptor> JucePluginHost::placeholderTable(SlotKind kind)
{
    placeholder.fillTable(kind);
    return placeholder.listParameters();
}

// Lists what the slot shows: the placeholder table when empty, the macros when at least one finds
// its parameter, otherwise the loaded descriptors. For a loaded plug-in, defaultValue carries the
// current value, which listedParameterValues relies on.
std::vector<ParameterDescriptor> JucePluginHost::listParameters(int track, SlotRef slot)
{
    const LoadedPlugin* record = find(track, slot);
    if (record == nullptr)
        return placeholderTable(SlotKey::of(track, slot).kind);

    std::vector<ParameterDescriptor> list;
    for (const auto& macro : record->macros)
    {
        // A macro's number is tried first as the plug-in's own parameter ID, then as an index: 7
        // looks for "7" among the plug-in IDs, then for "p7" among the host ids. A macro that
        // matches neither is left out.
        juce::AudioProcessorParameter* parameter =
            lookup(record->parametersByPluginId, std::to_string(macro.paramIndex));
        if (parameter == nullptr)
            parameter = lookup(record->parametersByHostId, hostId(macro.paramIndex));
        if (parameter == nullptr)
            continue;

        ParameterDescriptor d;
        // The id comes from the parameter's index even when the plug-in ID matched, because
        // setParameter and the value maps look up by host id.
        d.id = hostId(parameter->getParameterIndex());
        d.name = macro.label.empty() ? d.id : macro.label;
        d.shortName = d.name;
        d.defaultValue = parameter->getValue();
        list.push_back(std::move(d));
        if (list.size() >= maxListedParameters)
            break;
    }
    if (!list.empty())
        return list;

    const size_t count = std::min(maxListedParameters, record->descriptors.size());
    list.assign(record->descriptors.begin(),
                record->descriptors.begin() + static_cast<std::ptrdiff_t>(count));
    // Changes the copies alone; the record's descriptors keep the plug-in's defaults for
    // loadedParameters.
    for (auto& d : list)
        if (auto* parameter = lookup(record->parametersByHostId, d.id))
            d.defaultValue = parameter->getValue();
    return list;
}

// Unlike listParameters, ignores macros and gives the plug-in's default values, not the current
// ones.
std::vector<ParameterDescriptor> JucePluginHost::loadedParameters(int track, SlotRef slot)
{
    if (const LoadedPlugin* record = find(track, slot))
        return record->descriptors;
    return placeholderTable(SlotKey::of(track, slot).kind);
}

// Current values of what listParameters shows, by host id. Two macros on one parameter give one
// entry.
std::map<std::string, float> JucePluginHost::listedParameterValues(int track, SlotRef slot)
{
    std::map<std::string, float> values;
    // Needed because listParameters would answer an empty slot with the placeholder table, whose
    // values belong to no plug-in.
    if (find(track, slot) == nullptr)
        return values;
    for (const auto& d : listParameters(track, slot))
        values.insert_or_assign(d.id, d.defaultValue);
    return values;
}

// Reads the parameters listed at load, whatever macros are set, so a parameter that no macro shows
// is included. An empty slot gives an empty map.
std::map<std::string, float> JucePluginHost::loadedParameterValues(int track, SlotRef slot) const
{
    std::map<std::string, float> values;
    if (const LoadedPlugin* record = find(track, slot))
        for (const auto& d : record->descriptors)
            if (auto* parameter = lookup(record->parametersByHostId, d.id))
                values.insert_or_assign(d.id, parameter->getValue());
    return values;
}

bool JucePluginHost::hasPlugin(int track, SlotRef slot) const
{
    return find(track, slot) != nullptr;
}

// Shares ownership: a caller that holds the result keeps the plug-in alive after its slot is
// replaced or cleared. Null for an empty slot.
std::shared_ptr<juce::AudioPluginInstance> JucePluginHost::instance(int track, SlotRef slot) const
{
    const LoadedPlugin* record = find(track, slot);
    return record != nullptr ? record->instance : nullptr;
}

bool JucePluginHost::isSteppedParameter(int track, SlotRef slot, const std::string& id) const
{
    const LoadedPlugin* record = find(track, slot);
    if (record == nullptr)
        return false;
    const auto* parameter = lookup(record->parametersByHostId, id);
    return parameter != nullptr && (parameter->isDiscrete() || parameter->isBoolean());
}

// Gives the file's state to the slot's plug-in. False means an empty slot, a missing or unreadable
// file, or a state that was damaged or refused; lastState then keeps what it had.
bool JucePluginHost::loadState(int track, SlotRef slot, const juce::File& file)
{
    LoadedPlugin* record = find(track, slot);
    if (record == nullptr || !file.existsAsFile())
        return false;
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return false;
    if (!applyState(*record->instance, data))
    {
        // The processor may have read part of the state before it refused it. It has been handed
        // back the state it gave before (see vesk::host::applyState); one that gave none then gets
        // at least the values the host shows (the sound the musician hears until now) again.
        for (size_t i = 0; i < record->roles.size(); ++i)
            if (record->roles[i] == vesk::host::ParameterRole::User)
                if (auto* parameter = lookup(record->parametersByHostId, hostId(static_cast<long long>(i))))
                    parameter->setValueNotifyingHost(parameter->getValue());
        return false;
    }
    // A preset's whole state is the sound the slot has now: what a save writes when the plug-in
    // cannot give its processor's state then (a sampler still reading the preset's samples).
    if (!vesk::host::lacksProcessorPart(data))
        record->lastState = std::move(data);
    return true;
}

// Applies a state and logs the two failures, passing the outcome on unchanged for callers that
// must tell them apart.
vesk::host::StateOutcome JucePluginHost::handState(juce::AudioPluginInstance& instance,
                                                   const juce::MemoryBlock& state)
{
    // Named in full because the class's own applyState hides the free function here, and that one
    // calls this method.
    const auto outcome = vesk::host::applyState(instance, state);
    switch (outcome)
    {
        case vesk::host::StateOutcome::applied:
        case vesk::host::StateOutcome::withoutProcessorPart:
            break;
        case vesk::host::StateOutcome::damaged:
            juce::Logger::writeToLog("Vesk Rack: damaged state not handed to " + instance.getName());
            break;
        case vesk::host::StateOutcome::refused:
            juce::Logger::writeToLog("Vesk Rack: " + instance.getName() + " refused the state");
            break;
    }
    return outcome;
}

bool JucePluginHost::applyState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    // A preset of a plug-in that gives no processor state holds none either: that is all of it.
    const auto outcome = handState(instance, state);
    return outcome == vesk::host::StateOutcome::applied ||
           outcome == vesk::host::StateOutcome::withoutProcessorPart;
}

// Goes through the engine while it exists; the locked pointer keeps it alive during the call.
// Without an engine, each instance gets its changes in a silent block and the result is true.
bool JucePluginHost::deliverPendingChanges(std::span<juce::AudioPluginInstance* const> instances)
{
    // The processor writes the state: the edits made so far must have reached it. The engine
    // logs what it could not deliver.
    if (auto through = delivery.lock())
        return through->deliver(instances);
    for (auto* instance : instances)
        vesk::host::deliverInSilentBlock(*instance);
    return true;
}

// A plug-in that gives no state has its file deleted, so that a later load cannot bring back an
// older sound. That counts as success, also when there was no file.
bool JucePluginHost::writeState(juce::AudioPluginInstance& instance, const juce::File& file)
{
    juce::MemoryBlock block;
    instance.getStateInformation(block);
    if (block.isEmpty())
        return file.deleteFile();
    // The block goes to a temporary file beside the target, which then replaces it,
    // so a failed write never destroys the state saved before.
    const std::filesystem::path target{file.getFullPathName().toStdString()};
    // The size is passed explicitly because the state is binary and may contain zero bytes.
    return vesk::core::writeFileAtomically(
        target, std::string_view{static_cast<const char*>(block.getData()), block.getSize()});
}

// Delivers the pending changes before asking for the state; in the other order the file could lack
// the latest edits.
bool JucePluginHost::saveState(int track, SlotRef slot, const juce::File& file)
{
    LoadedPlugin* record = find(track, slot);
    if (record == nullptr)
        return false;
    juce::AudioPluginInstance* const one[] = {record->instance.get()};
    deliverPendingChanges(one);
    return writeState(*record->instance, file);
}

// Held weakly, so the host does not keep the engine alive; once it is gone, deliverPendingChanges
// falls back to silent blocks.
void JucePluginHost::deliverParametersThrough(std::weak_ptr<vesk::host::ParameterDelivery> engine)
{
    delivery = std::move(engine);
}

// Replaces the whole list; an empty one brings listParameters back to the loaded descriptors.
// Nothing is kept for an empty slot.
void JucePluginHost::setMacros(int track, SlotRef slot, std::vector<vesk::library::CardMacro> macros)
{
    if (LoadedPlugin* record = find(track, slot))
        record->macros = std::move(macros);
}

// Sets a parameter by host id, as one complete gesture. An empty slot, an unknown id, a read-only
// parameter or a value that is not a number leaves the plug-in untouched.
void JucePluginHost::setParameter(int track, const SlotRef& slot, const std::string& id, float value)
{
    LoadedPlugin* record = find(track, slot);
    if (record == nullptr)
        return;
    auto* parameter = lookup(record->parametersByHostId, id);
    if (parameter == nullptr)
        return;
    const auto index = static_cast<size_t>(parameter->getParameterIndex());
    if (index < record->roles.size() && record->roles[index] == vesk::host::ParameterRole::ReadOnly)
        return;
    // Set files and morphs can carry anything; a plug-in only ever sees 0..1.
    if (std::isnan(value))
        return;
    // Clamping would let a NaN through, hence the test before it. A value of 1.5 arrives as 1, and
    // -0.2 as 0.
    const float normalised = std::clamp(value, 0.0f, 1.0f);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(normalised);
    parameter->endChangeGesture();
}

// Empties the track's effect slots into a map keyed by index alone; the voice and other tracks
// stay. The caller must put back what it wants to keep.
std::map<int, JucePluginHost::LoadedPlugin> JucePluginHost::takeEffects(int track)
{
    std::map<int, LoadedPlugin> effects;
    for (auto it = slots.begin(); it != slots.end();)
    {
        if (it->first.track == track && it->first.kind == SlotKind::Fx)
        {
            effects.insert_or_assign(it->first.fxIndex, std::move(it->second));
            it = slots.erase(it);
        }
        else
        {
            ++it;
        }
    }
    return effects;
}

// Moves one effect and shifts those between by one. From 1 to 3, effect 1 becomes 3, 2 becomes 1
// and 3 becomes 2; from 3 to 1, effect 3 becomes 1, 1 becomes 2 and 2 becomes 3.
void JucePluginHost::moveEffect(int track, int from, int to)
{
    if (from == to)
        return;
    // All effects are out of the map before the first goes back, so none overwrites a neighbour
    // still waiting to move. The new indices never collide, so displace is not needed.
    auto effects = takeEffects(track);
    for (auto& [d, record] : effects)
    {
        int moved = d;
        if (d == from)
            moved = to;
        else if (from < to && d > from && d <= to)
            moved = d - 1;
        else if (from > to && d >= to && d < from)
            moved = d + 1;
        slots.insert_or_assign(SlotKey{track, SlotKind::Fx, moved}, std::move(record));
    }
}

// Closes the gap: with effects 0 to 3, removing 1 turns 2 into 1 and 3 into 2. displace comes
// first, while the record is still in its slot.
void JucePluginHost::removeEffect(int track, int index)
{
    displace(SlotKey{track, SlotKind::Fx, index});
    auto effects = takeEffects(track);
    effects.erase(index);
    for (auto& [d, record] : effects)
        slots.insert_or_assign(SlotKey{track, SlotKind::Fx, d > index ? d - 1 : d}, std::move(record));
}

// Saves an unapplied state before the record goes; a track without a voice is left as it is.
void JucePluginHost::unloadVoice(int track)
{
    const SlotKey key{track, SlotKind::Voice, 0};
    displace(key);
    slots.erase(key);
}

// Drops the displaced and unapplied states too, without putting anything aside, so whatever must
// survive has to be taken out before this call.
void JucePluginHost::clear()
{
    slots.clear();
    displaced.clear();
    notRestored.clear();
}

// The voice has no number, there being one per track; an effect shows its stored index, so the one
// at index 0 is "fx0".
juce::String JucePluginHost::slotLabel(SlotRef slot)
{
    if (slot.kind == SlotKind::Voice)
        return "voice";
    return "fx" + juce::String(slot.fxIndex);
}

// The plug-in host of the rack: owns every hosted VST3 instance, one per occupied
// slot, keyed by track, slot kind and effect index. It lists a slot's parameters as
// descriptors, is the rack controller's parameter sink, follows a card's macros,
// reads and restores plug-in state, keeps its keys in step when effects move or go,
// and hands instances to the track graph as shared pointers.
//
// Every operation runs on the message thread and throws nothing of its own; failures
// come back as false, an empty pointer or an empty map, with one "Vesk Rack: " log
// line where a load fails. The host never reads the rack: its callers keep the two
// in step. A slot without an entry here is an empty slot.
#pragma once

#include "core/ParameterSink.h"
#include "core/PluginHost.h"
#include "core/SetModel.h"
#include "host/ParameterDelivery.h"
#include "host/Vst3ParameterRoles.h"
#include "host/Vst3State.h"
#include "library/IndexRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <compare>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class JuceAudioEngine;

class JucePluginHost : public vesk::core::IParameterSink
{
public:
    // Key of one slot. The voice is always stored with effect index 0, so every
    // reference to the voice finds the same entry whatever effect index it carries.
    struct SlotKey
    {
        int track = 0;
        vesk::core::SlotKind kind = vesk::core::SlotKind::Voice;
        int fxIndex = 0;

        static SlotKey of(int track, vesk::core::SlotRef slot);
        vesk::core::SlotRef ref() const;
        auto operator<=>(const SlotKey&) const = default;
    };

    // One hosted plug-in. The parameter pointers belong to the instance and stay
    // valid while the record holds it.
    struct LoadedPlugin
    {
        std::shared_ptr<juce::AudioPluginInstance> instance; // never empty in a stored record
        // Every parameter under "p" + its index ("p0", "p1", ...).
        std::map<std::string, juce::AudioProcessorParameter*> parametersByHostId;
        // Every parameter under the identifier the plug-in reports for it; a repeated
        // identifier keeps the later parameter.
        std::map<std::string, juce::AudioProcessorParameter*> parametersByPluginId;
        // Load-time descriptors of the first eight user parameters: hidden, read-only,
        // program-change and bypass parameters are no controls for the musician.
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        // What each parameter is for, by index.
        std::vector<vesk::host::ParameterRole> roles;
        // Which parameters the slot shows and under which labels; empty after a load.
        std::vector<vesk::library::CardMacro> macros;
        // The last whole state block (with the processor's part) known for this instance: the
        // set's state file it took at the load, the state last written for it, or the state
        // kept for it while another set was tried. A save at which the plug-in cannot give its
        // processor's state writes this one instead.
        juce::MemoryBlock lastState;
        // A saved state this instance could not take at the set's load (damaged, from a newer
        // version of the plug-in, or a file that could not be read): the only copy of that sound.
        // Kept with the instance while it holds the slot; once another plug-in takes the slot or
        // the slot goes, the host keeps it for the set (see displacedStates).
        struct UnappliedState
        {
            juce::MemoryBlock original;   // the file's bytes (none while the file cannot be read)
            std::string name;             // the name it had in "plugin-states"
            std::filesystem::path folder; // the set folder it lies in
            bool read = true;             // false: the file is there but could not be read
            // What the instance's processor gave as its state right after the load (the stored
            // values set): while it still gives exactly this, the musician has not changed the
            // slot. The controller's part is left out: it holds the editor's size and page.
            juce::MemoryBlock afterLoad;
            // The slot it was saved for, once that slot has changed: how the musician knows it
            // when it cannot be kept.
            std::optional<SlotKey> from = std::nullopt;
        };
        std::optional<UnappliedState> unapplied;
    };

    using SlotMap = std::map<SlotKey, LoadedPlugin>;

    static constexpr double loadSampleRate = 44100.0;
    static constexpr int loadBlockSize = 512;
    static constexpr size_t maxListedParameters = 8;

    JucePluginHost();
    ~JucePluginHost() override;

    JucePluginHost(const JucePluginHost&) = delete;
    JucePluginHost& operator=(const JucePluginHost&) = delete;

    // A plug-in made and prepared for a slot but in none yet: nothing plays it, so it can
    // be given a state, and be checked, before it takes the place of what a slot holds.
    struct PreparedPlugin
    {
        LoadedPlugin record;
        std::string name;
    };

    // Loads the first plug-in type of the VST3 bundle at `path` into the slot,
    // replacing what it held (macros included). On failure logs one line and leaves
    // the slot and both outputs as they were.
    bool loadPlugin(int track, vesk::core::SlotRef slot, const juce::String& path, std::string& outName,
                    std::vector<vesk::core::ParameterDescriptor>& outDescriptors);
    // The first half of loadPlugin: creates and prepares the plug-in, for no slot yet.
    // Empty, with the log line and lastLoadError, when that fails.
    std::optional<PreparedPlugin> preparePlugin(const juce::String& path);
    // The second half: the prepared plug-in replaces what the slot held (macros included).
    void install(int track, vesk::core::SlotRef slot, PreparedPlugin plugin);
    // Why the last load failed, in the words of its log line without the "Vesk Rack: "
    // prefix (for a status line: "refused <name> — it has no audio output ..."); empty
    // after a load that succeeded.
    const juce::String& lastLoadError() const { return loadError; }

    // Up to eight descriptors with current values in defaultValue, following the
    // slot's macros when any resolve; an empty slot lists the placeholder table of
    // its kind.
    std::vector<vesk::core::ParameterDescriptor> listParameters(int track, vesk::core::SlotRef slot);
    // The descriptors built at load time (defaults, not current values); an empty
    // slot gives the placeholder table of its kind.
    std::vector<vesk::core::ParameterDescriptor> loadedParameters(int track, vesk::core::SlotRef slot);
    // Identifier to current value of every listed entry; empty for an empty slot.
    std::map<std::string, float> listedParameterValues(int track, vesk::core::SlotRef slot);
    // Identifier to current value of every load-time descriptor; empty for an empty slot.
    std::map<std::string, float> loadedParameterValues(int track, vesk::core::SlotRef slot) const;

    bool hasPlugin(int track, vesk::core::SlotRef slot) const;
    // A new reference to the slot's instance, or an empty pointer.
    std::shared_ptr<juce::AudioPluginInstance> instance(int track, vesk::core::SlotRef slot) const;
    // Whether the parameter under a "p" identifier is discrete or boolean.
    bool isSteppedParameter(int track, vesk::core::SlotRef slot, const std::string& id) const;

    // Hands the whole file to the plug-in as its state; false for an empty slot, a file
    // that is missing, a folder or unreadable, and a state that applyState does not apply
    // (then the processor, which may have read part of the state before it refused it, has its
    // state of before back, and the parameter values the host shows go to it again).
    bool loadState(int track, vesk::core::SlotRef slot, const juce::File& file);
    // What became of handing a state block to the instance (see vesk::host::applyState), with
    // one log line when it was damaged or refused.
    static vesk::host::StateOutcome handState(juce::AudioPluginInstance& instance,
                                              const juce::MemoryBlock& state);
    // Hands a state block (the bytes saveState writes) to the instance: false, with one
    // log line, when the block is damaged or the plug-in's processor refuses it; then nothing
    // but the processor has seen it, and the processor has its state of before back (see
    // vesk::host::applyState).
    static bool applyState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state);
    // Replaces the file with the plug-in's state block (an empty block removes the
    // file instead); false for an empty slot or a failed write. Parameter changes not
    // yet delivered to the plug-in's processor reach it first, so the block holds them:
    // through the audio engine the host was last given (see deliverParametersThrough),
    // else by a short block of silence on the message thread.
    bool saveState(int track, vesk::core::SlotRef slot, const juce::File& file);

    // The engine whose audio thread may run this host's instances: it decides how
    // pending parameter changes reach them before a state read. The engine rebuilding
    // the graph from this host passes itself; once it is gone the host runs blocks of
    // silence itself again.
    void deliverParametersThrough(std::weak_ptr<vesk::host::ParameterDelivery> engine);

    void setMacros(int track, vesk::core::SlotRef slot, std::vector<vesk::library::CardMacro> macros);

    // The rack controller's sink. The value is clamped to 0..1 before it reaches the
    // plug-in; NaN is ignored. Unknown slots and identifiers, and parameters the
    // plug-in marks read-only, are ignored.
    void setParameter(int track, const vesk::core::SlotRef& slot, const std::string& id,
                      float value) override;

    // Renumbers the track's effect entries as the chain's effect moves from `from` to `to`.
    void moveEffect(int track, int from, int to);
    // Drops the effect entry at `index` and moves the later ones down by one.
    void removeEffect(int track, int index);
    void unloadVoice(int track);
    // Drops every entry and everything kept for the set (the set is replaced).
    void clear();

    // "voice", or "fx" followed by the effect index ("fx0" for the first effect).
    static juce::String slotLabel(vesk::core::SlotRef slot);
    // "track 3 voice", "track 3 FX 2": a slot as the musician knows it.
    static juce::String slotName(const SlotKey& key);

    // Every occupied slot in key order (track, voice before effects, effect index):
    // what the set's state files and the track graph walk.
    const SlotMap& loadedSlots() const { return slots; }

    // What a loaded slot holds beyond its plug-in file, kept in memory: the state block
    // (parameter values included) and the macro layout.
    struct KeptState
    {
        juce::MemoryBlock state;
        std::vector<vesk::library::CardMacro> macros;
        // What the instance knew of its saved states (see LoadedPlugin), carried over to the
        // instance that takes its place.
        juce::MemoryBlock lastState;
        std::optional<LoadedPlugin::UnappliedState> unapplied;
    };
    using KeptStates = std::map<SlotKey, KeptState>;

    // What a save wrote of the plug-in states.
    struct StatesWritten
    {
        std::vector<std::string> files; // the fresh files in "plugin-states", by name
        // Whether every plug-in had taken the edits made before the save (false: an audio
        // thread that runs them did not come round within its bounded wait).
        bool editsDelivered = true;
        // The slots whose plug-in gave no processor state at the save (still reading samples,
        // say): their last state was written for them instead, without the latest edits.
        std::vector<SlotKey> keptLastState;
        // The slots whose plug-in gave no processor state at the save and never gave one before:
        // only the slot's stored values hold its sound. A processor that keeps no state of its own
        // (see vesk::host::keepsNoProcessorState) is none of them: its block is all there is.
        std::vector<SlotKey> gaveNoState;
        // The slots without a loaded plug-in whose saved state was already missing where the set
        // came from: the set names it as before, and the slot's stored values go with it.
        std::vector<SlotKey> missingStates;
        // State files of the folder written into that could not be read when their set was loaded
        // and that no slot names any more: kept, under their not-applied name
        // (see vesk::host::removeUnreferencedStates).
        std::vector<std::string> keepAside;
    };
    // Writes the state of every loaded slot into the set folder's "plugin-states" under a
    // fresh name (stateFileName) and names it in the slot's stateRef. A slot whose plug-in
    // gives a block without the processor's part gets its last state instead (listed in
    // keptLastState). A slot whose saved state its plug-in could not take at the load gets
    // that original state back while the plug-in still gives what it gave right after the
    // load; once the musician has changed it, its new state, and the original is kept beside
    // it as notAppliedStateName (written once per folder, never removed by a save). A slot without a
    // loaded plug-in (unresolved) keeps its stateRef; when `sourceFolder` is another folder
    // than the set folder (the set was loaded from or saved to it), the file it names there
    // is copied in under a fresh name, and a file that cannot be read there fails the write. No file an
    // earlier save wrote is touched: the set file written afterwards decides which files count
    // (removeUnreferencedStates clears the rest once it is in place). Throws
    // std::filesystem::filesystem_error when "plugin-states" cannot be created and std::runtime_error when a
    // state cannot be written or copied; then every file this call wrote is removed again and the rack is
    // left as it was. The what() of a std::runtime_error names the slot and the cause, in words for
    // the musician ("the saved state of track 2 voice could not be read: Permission denied").
    // Every saved state that a plug-in could not take, or whose plug-in could not be loaded, and
    // whose slot has since changed (see displacedStates) is kept in the folder under its
    // not-applied name, and when the set comes from another folder every such file of that folder
    // comes along; one that cannot be read there fails the write, naming the slot and the file. A slot whose
    // saved state could not be read at the load keeps naming that file while its plug-in is unchanged and the
    // set stays in that folder; into another folder it fails the write.
    StatesWritten writePluginStates(vesk::core::Rack& rack, const std::filesystem::path& setFolder,
                                    const std::filesystem::path& sourceFolder = {});
    // The state of every loaded slot as it is now, edits not yet delivered to the plug-ins
    // included: what restorePluginStates needs to bring these plug-ins back after they were
    // released, saved or not.
    KeptStates keepStates();
    // Clears the graph and the host, reloads every slot that names a plug-in file with
    // its state (the one in `kept` for a slot found there, else its file in the set folder),
    // reads the plug-ins' values back into the rack, rebuilds the graph and requests a panic.
    // A slot whose state file is missing or unreadable, or whose plug-in does not take it,
    // keeps the values the set stored, and they are set on its plug-in instead; a state the
    // plug-in does not take (damaged or refused) or that could not be read stays with the
    // instance as its unapplied state (see slotsWithUnappliedStates). The same holds for a kept
    // state without the processor's part. What the host keeps for the set (displacedStates)
    // stays: a load that fails puts the same set back.
    void restorePluginStates(JuceAudioEngine& engine, vesk::core::Rack& rack,
                             const std::filesystem::path& setFolder, const KeptStates& kept = {});

    // Why a slot did not get its saved state at the last restorePluginStates.
    enum class StateProblem
    {
        notApplied, // damaged, or refused by the plug-in
        missing,    // no such file (or a name that is no state file's)
        empty,      // an empty file: a state cut short
        unreadable, // the file is there but could not be read
        incomplete, // the file holds no processor's part, though the processor keeps a state
        noPlugin,   // the slot's plug-in could not be loaded: its state waits in the folder
    };
    struct StateNotRestored
    {
        SlotKey key;
        StateProblem problem;
        auto operator<=>(const StateNotRestored&) const = default;
    };
    // The slots, in key order, that did not get their saved state at the last restore; empty after
    // clear().
    const std::vector<StateNotRestored>& statesNotRestored() const { return notRestored; }

    // The loaded slots, in key order, that hold a saved state their plug-in could not take
    // at the set's load.
    std::vector<SlotKey> slotsWithUnappliedStates() const;

    // The saved states that a plug-in could not take at the set's load, or whose plug-in could not
    // be loaded, and whose slot has since changed (another plug-in or preset in it, a live input,
    // the slot gone): the next saves keep each beside the set's states under its not-applied
    // name. Dropped by clear() and forgetDisplacedStates().
    const std::vector<LoadedPlugin::UnappliedState>& displacedStates() const { return displaced; }
    // The set these belong to is replaced (another set loaded).
    void forgetDisplacedStates() { displaced.clear(); }
    // The slot is about to change (another plug-in, a live input, or nothing in it) while none of
    // its plug-in is loaded (this machine could not load it at the set's load): the saved state it
    // names is the only copy of that sound, and the set keeps it as it keeps displacedStates. The
    // file stays in the folder the set lies in, which the next save is told as the one the set
    // comes from. Nothing for a slot whose plug-in is loaded (its instance carries what it could
    // not take) or that names no state file.
    void displaceUnloaded(int track, vesk::core::SlotRef slot, const vesk::core::Slot& content);

private:
    // Brings the parameter changes made so far to the processors of the instances (see
    // deliverParametersThrough); false when that could not be made sure for some.
    bool deliverPendingChanges(std::span<juce::AudioPluginInstance* const> instances);
    // Writes the instance's state block as saveState does, without delivering first.
    static bool writeState(juce::AudioPluginInstance& instance, const juce::File& file);
    LoadedPlugin* find(int track, vesk::core::SlotRef slot);
    const LoadedPlugin* find(int track, vesk::core::SlotRef slot) const;
    static vesk::core::ParameterDescriptor describeParameter(int index,
                                                             juce::AudioProcessorParameter* parameter);
    std::map<int, LoadedPlugin> takeEffects(int track);
    std::vector<vesk::core::ParameterDescriptor> placeholderTable(vesk::core::SlotKind kind);

    // Keeps the unapplied state of the entry at `key`, if any, for the set: its slot changes.
    void displace(const SlotKey& key);

    // Destroyed in reverse: the placeholder, then every entry, then the format manager.
    juce::AudioPluginFormatManager formats;
    SlotMap slots;
    std::vector<LoadedPlugin::UnappliedState> displaced;
    std::vector<StateNotRestored> notRestored;
    DummyPluginHost placeholder;
    juce::String loadError;
    std::weak_ptr<vesk::host::ParameterDelivery> delivery;
};

// Loading plug-ins and presets into the slots of the selected track, with no window: what it needs
// of one (the status lines of the browsers, the library they show, a ".vst3" chooser, closing the
// plug-in editor window, going back to the rack after a load) it asks for through its hooks, which
// do nothing until set. A load that finishes later (a posted load, a chooser's answer) does nothing
// once this object is gone. A chooser's answer lands on the slot the chooser was opened for, found
// by the plug-in it held, or nowhere: the set and the chain stay usable while a chooser is open.
// A new plug-in, with its preset's state, takes a slot's place only once both are in hand: a
// failed load leaves the sound in use as it was. Message thread only.
#pragma once

#include "host/AppModel.h"
#include "host/PluginPathStore.h"
#include "library/IndexRecords.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class SlotLoading
{
public:
    struct Hooks
    {
        // The open plug-in editor may show the instance about to be replaced.
        std::function<void()> closeEditor = [] {};
        // A load's text for the status line of the browser it came from.
        std::function<void(const juce::String&)> presetStatus = [](const juce::String&) {};
        std::function<void(const juce::String&)> pluginStatus = [](const juce::String&) {};
        // The library the preset browser shows: a sidecar outside it is never applied.
        std::function<juce::File()> libraryRoot = [] { return juce::File(); };
        // Asks for a ".vst3" file (the title, then the answer: the file, or an empty file for a
        // cancel). Until set nothing is asked and nothing answered.
        std::function<void(const juce::String& title, std::function<void(const juce::File&)> done)>
            choosePluginFile = [](const juce::String&, std::function<void(const juce::File&)>) {};
        // A card's load that finished later put its plug-in in place.
        std::function<void()> loaded = [] {};
    };

    // Both must outlive this object.
    SlotLoading(AppModel& model, PluginPathStore& pluginPaths);

    SlotLoading(const SlotLoading&) = delete;
    SlotLoading& operator=(const SlotLoading&) = delete;

    // A plug-in card: its file, the one remembered for its identifier, or (with Alt) a chosen one.
    void doLoadPluginCard(const vesk::library::PluginCard& card, const juce::ModifierKeys& modifiers);
    // A ".vst3" file the user picks, into the selected slot.
    void doLoadPluginFile();
    // A preset card: true when its plug-in is in the target slot and its state applied.
    bool doLoadPreset(const vesk::library::BrowserCard& card, const juce::File& sidecar,
                      const juce::ModifierKeys& modifiers);
    bool loadPluginInto(int track, vesk::core::SlotRef target, const juce::File& file);
    // True when the plug-in loaded and the preset's state was applied.
    bool loadPresetInto(const vesk::library::BrowserCard& card, const juce::File& sidecar, int track,
                        vesk::core::SlotRef target, const juce::File& pluginFile);
    // Empty on success, else the failure text.
    juce::String applyPresetState(const vesk::library::BrowserCard& card, const juce::File& sidecar,
                                  int track, vesk::core::SlotRef target);
    juce::String presetMismatchText(const vesk::library::BrowserCard& card, int track,
                                    vesk::core::SlotRef target) const;
    // The voice, the selected effect, or a new effect slot appended when the voice is selected.
    vesk::core::SlotRef chooseLoadTarget(bool toEffect);
    static juce::String slotDisplayName(vesk::core::SlotRef slot);

    Hooks hooks;

private:
    AppModel& model;
    PluginPathStore& pluginPaths;

    // How putPlugin ended.
    enum class Put
    {
        loaded,
        noPlugin, // the target names no slot of the track, or the host refused the file
        noState,  // the plug-in would not take the state
    };
    // Makes the file's plug-in aside and, when a state is given, hands it that state; only when
    // both succeeded does it take the target's place and the slot get written. Otherwise nothing
    // is touched: the slot, its instance, its values, what the graph plays.
    Put putPlugin(int track, vesk::core::SlotRef target, const juce::File& file,
                  const juce::MemoryBlock* state);
    // The preset's name and the plug-in's values into the loaded slot, the card's macros to the host.
    void notePreset(const vesk::library::BrowserCard& card, int track, vesk::core::SlotRef target);

    // What a load was aimed at when it was asked for: the set then shown, the track and the slot,
    // which is known by the plug-in it held (or, holding none, by what it held).
    struct Aim
    {
        std::uint64_t set = 0;
        int track = 0;
        vesk::core::SlotRef slot;
        std::weak_ptr<juce::AudioPluginInstance> plugin;
        bool heldPlugin = false;
        std::optional<vesk::core::Slot> content; // without a plug-in: the slot as it was, if any
    };
    Aim aimAt(int track, vesk::core::SlotRef slot) const;
    bool sameSet(const Aim& aim) const { return aim.set == model.setGeneration; }
    // Where the aimed slot is now: the slot that holds its plug-in (an effect may have moved), or
    // the slot itself while it still holds what it held; nothing when the set was replaced or the
    // slot's plug-in or content changed.
    std::optional<vesk::core::SlotRef> whereNow(const Aim& aim) const;
    // Says in the status line, and in the log, that an answer was dropped because its aim is gone.
    void reportMissed(const Aim& aim, const std::function<void(const juce::String&)>& status) const;
    // The status text for a chosen item that cannot be a plug-in, or empty.
    static juce::String notAPluginText(const juce::File& chosen);
    // Whether the target already holds the card's plug-in: the same file, not a similar name.
    bool presetPluginIsLoaded(const vesk::library::BrowserCard& card, int track,
                              vesk::core::SlotRef target) const;
    // Why the preset's state could not be applied ("Unsupported preset state.", "Missing
    // sidecar."), or empty. Needs only the preset's files, so it runs before any slot is touched.
    juce::String presetStateProblem(const vesk::library::BrowserCard& card, const juce::File& sidecar) const;

    // A track as a load found it, before its target was chosen: an effect slot that the load
    // appended is taken back when no plug-in ends up in it.
    struct LoadStart
    {
        int track = 0;
        std::size_t effects = 0;
        vesk::core::SlotRef selection;
        int page = 0;
    };
    LoadStart loadStart(int track) const;
    // The target rule's two edits of a track: the voice selected, or a new effect slot appended
    // at the end of the chain and selected.
    static vesk::core::SlotRef selectVoice(vesk::core::Track& track);
    static vesk::core::SlotRef appendEffect(vesk::core::Track& track);
    void dropUnusedEffect(const LoadStart& start, vesk::core::SlotRef target);

    JUCE_DECLARE_WEAK_REFERENCEABLE(SlotLoading)
};

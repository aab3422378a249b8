// Loading plug-ins and presets into the slots of the selected track, with no window: what it needs
// of one (the status lines of the browsers, the library they show, a ".vst3" chooser, closing the
// plug-in editor window, going back to the rack after a load) it asks for through its hooks, which
// do nothing until set. A load that finishes later (a posted load, a chooser's answer) does nothing
// once this object is gone. Message thread only.
#pragma once

#include "host/AppModel.h"
#include "host/PluginPathStore.h"
#include "library/IndexRecords.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>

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

    // Loads the file into the target and writes the slot; false (nothing changed) when the
    // target names no slot of the track or the host refuses the file.
    bool writeLoadedPlugin(int track, vesk::core::SlotRef target, const juce::File& file);
    // Whether the target already holds the card's plug-in: the same file, not a similar name.
    bool presetPluginIsLoaded(const vesk::library::BrowserCard& card, int track,
                              vesk::core::SlotRef target) const;
    // Why the preset's state could not be applied ("Unsupported preset state.", "Missing
    // sidecar."), or empty. Needs only the preset's files, so it runs before any slot is touched.
    juce::String presetStateProblem(const vesk::library::BrowserCard& card, const juce::File& sidecar) const;

    // The selected track as a load found it, before its target was chosen: an effect slot that
    // the load appended is taken back when no plug-in ends up in it.
    struct LoadStart
    {
        int track = 0;
        std::size_t effects = 0;
        vesk::core::SlotRef selection;
        int page = 0;
    };
    LoadStart loadStart() const;
    void dropUnusedEffect(const LoadStart& start, vesk::core::SlotRef target);

    JUCE_DECLARE_WEAK_REFERENCEABLE(SlotLoading)
};

// The work behind the set actions of the main window: a new empty set, loading a set folder and
// saving into one. The main window adds what belongs to it (the chooser, the editor window, the
// MIDI lock, the current set folder and the refresh of its views).
//
// Loading commits the new set only when every step succeeded. When a step fails after the old
// set's plug-ins were released, the old set is put back with its plug-ins reloaded and given the
// states they had just before the load (kept in memory, so unsaved edits and a never-saved set
// come back as they were), and its folder stays the current set folder that Ctrl+S writes to.
#pragma once

#include "host/AppModel.h"
#include "sequencer/SequencerModel.h"

#include <juce_core/juce_core.h>

class SetActions
{
public:
    static constexpr const char* extension = ".veskrack";

    // What became of a load.
    enum class LoadOutcome
    {
        loaded,    // the folder's set is the current set
        unchanged, // nothing was touched (an empty folder argument, or the set file was unreadable)
        restored,  // a later step failed: the previous set is current again
        emptied,   // a later step failed and the previous set could not be put back: an empty set
    };

    explicit SetActions(AppModel& model);
    virtual ~SetActions() = default;

    SetActions(const SetActions&) = delete;
    SetActions& operator=(const SetActions&) = delete;

    // Releases every plug-in and replaces the set with an empty one with a new project
    // identifier; the morph state is cleared and the (empty) graph rebuilt.
    void newSet();

    // Loads the set in `folder`, naming it after the folder. `previousFolder` is the folder of
    // the set shown now (empty when it has none); a failure that comes after its plug-ins were
    // released reloads them with the states they had, and a plug-in that had none loaded (it
    // was unresolved) with its saved state from there. A failure is logged as
    // "Vesk Rack load failed: " and the exception's text.
    LoadOutcome loadSet(const juce::File& folder, const juce::File& previousFolder);

    // Saves the set into `folder` (given the ".veskrack" extension when it lacks one) and names
    // the set after it. Returns the folder written, or the empty file when the save failed
    // (logged as "Vesk Rack save failed: " and the exception's text).
    juce::File saveSet(const juce::File& folder);

    // `folder` with ".veskrack" appended unless its name already ends with it, in any case.
    static juce::File withSetExtension(const juce::File& folder);

    // Where "Save set as" starts: the folder holding the current set folder, else the sets
    // folder's child named after the set plus ".veskrack".
    static juce::File saveAsStart(const juce::File& currentSetFolder, const std::string& setName);

    // Whether Ctrl+S saves straight into the current set folder (its parent still exists) rather
    // than asking where.
    static bool savesInPlace(const juce::File& currentSetFolder);

protected:
    // Loads every slot's plug-in with its state: the one in `kept` for a slot found there, else
    // the saved one from `folder` (the empty file: no states).
    virtual void restorePlugins(vesk::core::Rack& rack, const juce::File& folder,
                                const JucePluginHost::KeptStates& kept);
    // Opens the live-input device a loaded set asks for.
    virtual void selectInputDevice(const juce::String& name);
    // Whether audio blocks run (then the sequencer hands its song over at the end of one).
    virtual bool audioBlocksRun() const;

    AppModel& model;

private:
    // The sequencer and the engine's play head go on from the set's song.
    void handOver(const vesk::SequencerSong& song);
};

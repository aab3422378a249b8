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

#include <filesystem>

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

    // A load's outcome, and for the status line what failed ("Not loaded: " and a few words;
    // empty when the set loaded).
    struct LoadResult
    {
        LoadOutcome outcome;
        juce::String notice;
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
    LoadResult loadSet(const juce::File& folder, const juce::File& previousFolder);

    // What became of a save.
    struct SaveOutcome
    {
        juce::File folder;   // the folder written; the empty file when the save failed
        juce::String notice; // for the status line: what failed, or what the saved set may lack
    };

    // Saves the set into exactly `folder` and names the set after it. A set on disk is always a
    // whole set: the plug-in states go to fresh files first, the new "project.json" replacing the
    // old one is the one point where the save takes effect, and only then are the states that
    // no set file names any more removed. `currentFolder` is the folder the set was loaded from
    // or last saved to (empty when none): a plug-in that is not loaded has its state copied from
    // there. A failure at any step (a state, the sequencer's song, "project.json") leaves the
    // set saved in the folder before as it was, and the set's name and state names as they
    // were; it is logged as "Vesk Rack save failed: " and the exception's text.
    // `madeForThisSave`: the folder, when it is there and empty, was made for this save alone (a
    // chooser makes the folder it answers with); a failure takes it away as a folder the save
    // made itself, so no empty set folder is left to be listed.
    SaveOutcome saveSet(const juce::File& folder, const juce::File& currentFolder,
                        bool madeForThisSave = false);

    // For the status line after a load: the slots whose plug-ins did not take their saved
    // states (their stored values are set, and the saves keep those states); empty when every
    // plug-in took its state.
    static juce::String unappliedStatesNotice(const JucePluginHost& host);
    // The same for the notice banner, which has room: every such slot with its reason, one line
    // for each reason ("Track 1 voice and track 3 FX 1: their saved states are missing") after a
    // line that says how many; the status line's text when there is one slot; empty when none.
    static juce::String unappliedStatesDetails(const JucePluginHost& host);

    // `folder` with ".veskrack" appended unless its name already ends with it, in any case.
    static juce::File withSetExtension(const juce::File& folder);

    // Whether a Save As answer must be asked about before anything is written: the set folder it
    // names (the extension added) holds something and is not the current set's own. No chooser's
    // question can be relied on: zenity in folder mode hands back an existing folder with none,
    // and a name typed without the extension was never compared with the folder it stands for.
    // An empty folder holds no set (the chooser may just have made it): nothing to ask about.
    static bool needsOverwriteQuestion(const juce::File& answer, const juce::File& currentSetFolder);

    // Whether `folder` is an empty folder last changed at `since` or later: with `since` the
    // moment a chooser opened, a folder the chooser made for its answer (zenity in folder mode
    // makes the folder it returns; any chooser lets the musician make one). A folder that was
    // there before, even an empty one, had its last change before the chooser opened.
    static bool emptyFolderMadeSince(const juce::File& folder, std::filesystem::file_time_type since);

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
    // The sequencer's song as the engine holds it now; throws when it cannot be had.
    void takeSong(vesk::SequencerSong& song);
};

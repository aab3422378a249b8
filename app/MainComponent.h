// The main window's content: the mode rail on the left and, to its right, the view of the
// mode or workspace shown. It owns the settings stores and turns the rail, the keyboard
// shortcuts and its poll into calls on the model and the engine.
#pragma once

#include "app/AppModel.h"
#include "app/ModeRail.h"
#include "app/MorphPump.h"
#include "app/RailModel.h"
#include "app/TrackAuxSource.h"
#include "host/MidiRoutingStore.h"
#include "host/PluginPathStore.h"
#include "ui/EditView.h"
#include "ui/PerformView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

// Whether the default library has been built: its "index/browser-index.json" exists as a file.
bool libraryIsBuilt();

class MainComponent : public juce::Component
{
public:
    // The built-in modes (MainComponent::setMode).
    enum Mode
    {
        performMode = 0,
        browseMode = 1,
        editMode = 2,
        setupMode = 3,
    };

    // The poll timer: runs its function, when set, on each tick.
    class UiPoll : public juce::Timer
    {
    public:
        std::function<void()> tick;
        void timerCallback() override
        {
            if (tick)
                tick();
        }
    };

    static constexpr int pollHz = 15;

    // `trackAux` and `header` may be null; `railModel` is the program's rail. None of the
    // three is owned; all must outlive this component.
    MainComponent(AppModel& model, harvo::rack::ui::TrackAuxSource* trackAux,
                  harvo::rack::ui::RailModel* railModel, juce::Component* header);
    ~MainComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress&) override;

    // The rail's selection: a built-in mode, an action, or a workspace of the rail model.
    void selectRail(const juce::String& id);
    void setMode(int newMode);
    void updateBrowserVisibility();
    // Opens the browsers on their presets tab with a kind filter ("instrument", "fx" or empty).
    void showBrowser(const std::string& filter);
    void toggleFullScreen();

    // Silences every track at the next audio block.
    void panic();
    // Middle C on the keyboard target track, released after two seconds.
    void playTestNote();

    // The 15 Hz tick and the refresh of the shown parameter values from the model.
    void pollUi();
    void refreshParameterValues();

    // Rack commands and the rack views (MainComponentDispatch.cpp).
    // Applies the command to the rack controller, then refreshes the track views.
    void dispatch(const vesk::core::RackCommand& command);
    // The one refresh after a change of the rack: the keyboard target and the mute and
    // solo word to the engine, the perform view, the morph bar and the edit view.
    void refreshTrackViews();
    // Locks the keyboard's MIDI to the selected track, or unlocks it on the locked track.
    void toggleMidiLock();
    // The MIDI-locked track, else the rack's selected track.
    int midiTargetTrack() const;
    // Moves the morph towards the position (held within 0-1) through the 30 Hz pump.
    void setMorphTarget(float position);
    // The slot caption of the selected track's selected slot.
    juce::String slotCaption() const;
    // The effect page index of a track: the selected effect, else 0 when the chain has
    // one, else -1.
    static int effectPageIndex(const vesk::core::Track& track);

    PerformView& getPerformView() { return performView; }
    EditView& getEditView() { return editView; }
    int getMidiLockedTrack() const { return midiLockedTrack; }
    const MorphPump& getMorphPump() const { return morphPump; }

    // The engine's sequencer-port predicate: whether the input has the sequencer role.
    bool isSequencerInput(const std::string& deviceId) const;

    int getMode() const { return mode; }
    bool isShowingPluginsTab() const { return showPluginsTab; }
    const juce::String& getCurrentView() const { return currentView; }
    const std::map<juce::String, juce::Component*>& getRailViews() const { return railViews; }
    ModeRail& getModeRail() { return modeRail; }
    const UiPoll& getUiPoll() const { return uiPoll; }
    const MidiRoutingStore& getMidiRouting() const { return midiRouting; }
    const PluginPathStore& getPluginPaths() const { return pluginPaths; }

private:
    AppModel& model;
    int mode = performMode;
    bool showPluginsTab = false;
    harvo::rack::ui::RailModel* railModel = nullptr;
    std::map<juce::String, juce::Component*> railViews; // not owned
    juce::String currentView;
    ModeRail modeRail;
    PerformView performView;
    // EMPTY PLACE: the preset browser and the plug-in browser.
    EditView editView;
    // EMPTY PLACE: the setup view, the source picker and the set panel.
    juce::TooltipWindow tooltipWindow{nullptr, 550};
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File currentSetFile;
    int midiLockedTrack = -1;
    // EMPTY PLACE: the open plug-in editor window.
    PluginPathStore pluginPaths;
    MidiRoutingStore midiRouting;
    // EMPTY PLACE: the library refresher (its thread is stopped, waiting up to 5 s, when
    // this component goes) and the controllers' pickup state.
    MorphPump morphPump{[this](float position) { applyMorph(position); }};
    UiPoll uiPoll;

    // The constructor's steps for the rack views (MainComponentDispatch.cpp).
    void addPerformView(harvo::rack::ui::TrackAuxSource* trackAux, juce::Component* header);
    void wirePerformView();
    void addEditView();
    // One step of the morph pump: the morph applied directly, then the parameter values.
    void applyMorph(float position);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};

// The main window's content: the mode rail on the left and, to its right, the view of the
// mode or workspace shown. It owns the settings stores and turns the rail, the keyboard
// shortcuts and its poll into calls on the model and the engine.
#pragma once

#include "app/ContentLayout.h"
#include "app/ControllerActionHandler.h"
#include "app/KeyHold.h"
#include "app/LibraryRefresher.h"
#include "app/ModeRail.h"
#include "app/MorphPump.h"
#include "app/NoticeBanner.h"
#include "app/PendingWindowEvents.h"
#include "app/PluginEditorWindow.h"
#include "app/ReplaceSetQuestion.h"
#include "app/SetPanel.h"
#include "app/SetupView.h"
#include "app/SlotActions.h"
#include "app/SlotLoading.h"
#include "app/SourcePicker.h"
#include "app/TooltipsOnDemand.h"
#include "host/AppModel.h"
#include "host/ControllerRouter.h"
#include "host/MidiRoutingStore.h"
#include "host/PluginPathStore.h"
#include "ui/EditView.h"
#include "ui/FrameTimer.h"
#include "ui/PerformView.h"
#include "ui/PluginBrowser.h"
#include "ui/PresetBrowserView.h"
#include "ui/RailModel.h"
#include "ui/TrackAuxSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Whether the default library has been built: its "index/browser-index.json" exists as a file.
bool libraryIsBuilt();

// The folder the ".vst3" choosers open in: the first of the framework's default VST3 folders
// that exists, else the first of them, else an empty file.
juce::File defaultVst3Folder();

class SetActions;

class MainComponent : public juce::Component, private juce::ChangeListener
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
    class UiPoll : public harvo::rack::ui::FrameTimer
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
    // A key let go (or pressed): the shortcuts that toggle act again at its next press.
    bool keyStateChanged(bool isKeyDown) override;
    // The window lost the keyboard: no key counts as held any more.
    void forgetHeldKeys() { keyHold.forget(); }

    // The rail's selection: a built-in mode, an action, or a workspace of the rail model.
    void selectRail(const juce::String& id);
    void setMode(int newMode);
    void updateBrowserVisibility();
    // Opens the browsers on their presets tab with a kind filter ("instrument", "fx" or empty).
    void showBrowser(const std::string& filter);
    // F11 and the rail's "Full": full screen or back, through `fullScreenToggle` where the window
    // sets it (the main window asks the window manager, app/WindowFit.h), else the framework's kiosk
    // mode.
    void toggleFullScreen();
    std::function<void()> fullScreenToggle;

    // Silences every track at the next audio block.
    void panic();
    // Middle C on the keyboard target track, released after two seconds.
    void playTestNote();

    // The 15 Hz tick and the refresh of the shown parameter values from the model.
    void pollUi();
    void refreshParameterValues();

    // Rack commands and the rack views (MainComponentDispatch.cpp).
    // Applies the command through the model's rack dispatch: the engine hears of it at once,
    // the track views at the next message-loop turn.
    void dispatch(const vesk::core::RackCommand& command);
    // The track views' refresh, run once per message-loop turn after changes of the rack (the
    // rack dispatch's change message): the keyboard target and the mute and solo word to the
    // engine once more, the perform view, the morph bar and the edit view.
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

    // Slot actions (forwarded to app/SlotActions.h), the source picker, the plug-in editor
    // window and the controllers' actions (MainComponentSlots.cpp). The slot actions act on the
    // selected track.
    // Pickup state of absolute controls, per (device index, control index).
    using TakeoverMap = ControllerActionHandler::TakeoverMap;
    // Opens the selected slot's plug-in editor, or brings its open window to the front.
    void doEditPlugin();
    // Deletes the open editor window, without reading its values back.
    void closeEditorWindow();
    // Makes the device's input pair starting at `firstChannel` the track's voice.
    void setLiveInput(int firstChannel, const juce::String& pairLabel, const juce::String& deviceName);
    void toggleBypass();
    void captureSnapshot(vesk::core::SnapshotSlot slot);
    // Moves the selected effect one place earlier (-1) or later (+1) in the chain.
    void moveSelectedFx(int delta);
    void removeSelectedFx();
    void removeVoice();
    void showSourcePicker();
    void handleControllerAction(vesk::app::ControllerRouter::Action action);
    // The engine's controller-action handler: calls handleControllerAction while this
    // component exists, and does nothing afterwards.
    std::function<void(vesk::app::ControllerRouter::Action)> controllerActionHook();

    SourcePicker& getSourcePicker() { return sourcePicker; }
    PluginEditorWindow* getEditorWindow() const { return editorWindow.get(); }
    const TakeoverMap& getTakeover() const { return controllerActions.getTakeover(); }

    PerformView& getPerformView() { return performView; }
    EditView& getEditView() { return editView; }
    int getMidiLockedTrack() const { return model.rackDispatch.midiLockedTrack(); }
    const MorphPump& getMorphPump() const { return morphPump; }

    // Loading plug-ins and presets into slots, forwarded to the slot loading (app/SlotLoading.h,
    // wired in MainComponentLoading.cpp). Each load targets the rack's selected track; its texts
    // go to the status line of the browser it came from.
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
    // When set, asked for a ".vst3" file instead of the native chooser (the title, then the
    // answer: the file, or an empty file for a cancel).
    std::function<void(const juce::String& title, std::function<void(const juce::File&)> done)>
        pluginFileChooser;
    PresetBrowserView& getPresetBrowser() { return presetBrowser; }
    PluginBrowser& getPluginBrowser() { return pluginBrowser; }

    // Sets, the setup page and the library refresh (MainComponentSets.cpp).
    // Asks for a set folder and loads it.
    void doLoad();
    // Replaces the current set with an empty one.
    void newSet();
    // Saves into the current set folder, or asks where when there is none.
    void saveSet();
    // Asks for a set folder and saves into it.
    void doSaveAs();
    // Loads the set in the folder; the empty file does nothing.
    void loadSetFrom(const juce::File& folder);
    // Saves the set into the folder a Save As named (with the ".veskrack" extension added when
    // missing).
    void saveSetTo(const juce::File& folder);
    // When set, asked for the Save As folder instead of the native chooser (where it starts,
    // then the answer: the folder, or an empty file for a cancel).
    std::function<void(const juce::File& start, std::function<void(const juce::File&)> done)> saveAsChooser;
    // When set, makes the set actions a load goes through in place of the plain ones (a test puts
    // a step in that fails).
    std::function<std::unique_ptr<SetActions>(AppModel&)> loadActions;
    // Fills the set panel with the current name and the saved sets, and shows it.
    void showSetPanel();
    // Refills the setup page from the engine, the default library and the MIDI roles, and asks
    // the engine for a scan of the audio devices, whose answer refills the device boxes.
    void refreshSetup();
    // The setup page's device choice: carried out once a fresh scan of the devices has
    // answered; refused while the last scan does not answer.
    void chooseAudioDevice(bool input, const juce::String& name);
    // The engine's scan answered (or did not answer in time).
    void audioDevicesScanned(bool answered);
    // The live inputs the set's tracks play that are not open while the audio runs, one line a
    // track (empty: none).
    juce::String liveInputsNotOpen();
    // Starts a library refresh unless one runs.
    void startRefresh(bool assetsOnly);
    // The refresher's result: the browsers reopen the library after a success.
    void refreshFinished(juce::String message, bool ok);
    SetupView& getSetupView() { return setupView; }
    SetPanel& getSetPanel() { return setPanel; }
    ReplaceSetQuestion& getReplaceQuestion() { return replaceQuestion; }
    // The last set action's notice, in front of every view and overlay.
    NoticeBanner& getNoticeBanner() { return noticeBanner; }
    LibraryRefresher& getRefresher() { return refresher; }
    const juce::File& getCurrentSetFile() const { return currentSetFile; }

    // The engine's sequencer-port predicate: whether the input has the sequencer role.
    bool isSequencerInput(const std::string& deviceId) const;

    // The page the views and overlays lie on and the viewport that scrolls it, and the rail's
    // viewport: they scroll where the window is smaller than its smallest size (a small screen) or
    // a view lists more than the window holds.
    juce::Component& getContentPage() { return content.getPage(); }
    juce::Viewport& getContentPort() { return content.getPort(); }
    juce::Viewport& getRailPort() { return railPort; }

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
    KeyHold keyHold;
    int mode = performMode;
    bool showPluginsTab = false;
    harvo::rack::ui::RailModel* railModel = nullptr;
    std::map<juce::String, juce::Component*> railViews; // not owned
    juce::String currentView;
    ModeRail modeRail;
    // The rail in a viewport of its own: on a screen too short for its entries it scrolls, beside
    // the views, which scroll in theirs.
    juce::Viewport railPort;
    PerformView performView;
    PresetBrowserView presetBrowser;
    PluginBrowser pluginBrowser;
    EditView editView;
    SetupView setupView;
    SourcePicker sourcePicker;
    SetPanel setPanel;
    ReplaceSetQuestion replaceQuestion;
    // What sayLiveInputsNotOpen said last.
    juce::String inputsNotice;
    bool sayInputsAgain = false; // the audio stopped since the inputs not open were last said
    NoticeBanner noticeBanner;
    // The views and overlays on their page, and the banner in front. After them: it goes first, and
    // lets go of them.
    ContentLayout content{*this, noticeBanner};
    TooltipsOnDemand tooltips{*this, 550};
    // One process, one connection to the X server: this window's frames keep every window of
    // the program, plug-in editors included, from leaving an event unhandled.
    PendingWindowEvents pendingWindowEvents{*this};
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File currentSetFile;
    std::unique_ptr<PluginEditorWindow> editorWindow;
    PluginPathStore pluginPaths;
    SlotLoading loading{model, pluginPaths};
    SlotActions slotActions{model};
    MidiRoutingStore midiRouting;
    // Its thread is stopped, waiting up to 5 s, when this component goes.
    LibraryRefresher refresher;
    ControllerActionHandler controllerActions{model.set.rack, model.controller};
    MorphPump morphPump{[this](float position) { applyMorph(position); }};
    UiPoll uiPoll;

    // The rack dispatch's change message: the track views' refresh.
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    // The constructor's steps for the rack views (MainComponentDispatch.cpp).
    void addPerformView(harvo::rack::ui::TrackAuxSource* trackAux, juce::Component* header);
    void wirePerformView();
    void addEditView();
    // One step of the morph pump: the morph applied directly, then the parameter values.
    void applyMorph(float position);

    // The slot actions' private steps (MainComponentSlots.cpp).
    void wireSourcePicker();
    // The editor window's close button: the plug-in's values into the slot, then the
    // window's deletion and a refresh, posted.
    void editorClosed(int track, vesk::core::SlotRef ref);
    // Gives the controller-action handler what it asks of this component.
    void wireControllerActions();

    // The loading steps (MainComponentLoading.cpp): the browsers and the slot loading's hooks.
    void wireBrowsers();
    void choosePluginFile(const juce::String& title, std::function<void(const juce::File&)> done);

    // The constructor's steps for the setup page, the refresher and the set panel, and what
    // the set actions and a finished refresh need of the editor window and the browsers
    // (MainComponentSets.cpp).
    void addSetupView();
    void wireRefresher(juce::Component::SafePointer<MainComponent> self);
    // The setup page without a new scan: all of it, or only its audio devices.
    void refreshSetupPage();
    void refreshSetupDevices();
    void addSetPanel();
    void reloadBrowsers();
    // Opens the Save As chooser at `start`; its answer counts only for the set shown now.
    void askSaveAs(const juce::File& start);
    // The chooser's answer: saved, or asked about first when it names another set's folder.
    // `chooserOpened`: an empty folder changed since then was made for the answer.
    void saveAsAnswered(const juce::File& answer, std::uint64_t setGeneration,
                        std::filesystem::file_time_type chooserOpened);
    // An answer for a set no longer shown: logged and said in a notice.
    void saveAsDropped();
    // Saves into exactly this folder; a failure, or what the saved set may lack, is said in a
    // notice. `madeForThisSave`: see SetActions::saveSet.
    void saveInto(const juce::File& folder, bool madeForThisSave = false);
    // What went wrong with the last set action (empty: nothing), one notice a line: in the
    // banner in front of whatever is shown, and in the perform view's status line.
    void showNotice(const juce::String& text);
    // The same, where the status line's one line says in short what the banner has room for.
    void showNotice(const juce::String& text, const juce::String& statusText);
    // Once the audio runs and no device waits to open, says in a notice which tracks' live inputs
    // did not open (the device is not there, or its server ended as it opened); takes the notice
    // back once they play.
    void sayLiveInputsNotOpen();
    // Lays the rail out in `area`, scrolled where the area is too short for its entries.
    void layOutRail(juce::Rectangle<int> area);
    // Lays the content out again if the room the views give a notice (while one shows) or the height
    // they need changed: a page of knobs come or gone, a MIDI input come or gone.
    void keepNoticeRoom();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};

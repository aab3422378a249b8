// The perform mode's page. From top to bottom: the status bar, the 16 track cards, a row
// with the header component (the sequencer's transport strip) and the morph bar, and the
// selected track's panel: a header row (monogram, slot caption, "M", "S", the auxiliary
// button, the MIDI lock and "Open editor"), the chain view, and either the voice and FX
// parameter pages or the auxiliary panel. It never changes the model, the engine or the
// plug-in host: every user action leaves through one of its callbacks.
#pragma once

#include "core/ParameterDescriptor.h"
#include "core/SetModel.h"
#include "ui/ChainView.h"
#include "ui/FrameTimer.h"
#include "ui/MorphBar.h"
#include "ui/NoticeRoom.h"
#include "ui/ParameterPage.h"
#include "ui/PluginIdentity.h"
#include "ui/StatusBar.h"
#include "ui/TrackAuxSource.h"
#include "ui/TrackCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the shell knows of the selected track beside the rack: the MIDI-locked track, the set's
// name, the selected slot's caption and whether it holds a plug-in instance, the voice's
// parameters and the effect page's (the selected effect, else the first; -1 none) with its
// parameters, as the plug-in host lists them; and the plug-in instances in the selected slot, the
// voice and the effect page's slot (none for a slot without one).
struct PerformViewFacts
{
    int midiLockedTrack = -1;
    juce::String setName;
    juce::String caption;
    bool hasInstance = false;
    std::vector<vesk::core::ParameterDescriptor> voiceParameters;
    int fxPage = -1;
    std::vector<vesk::core::ParameterDescriptor> fxParameters;
    harvo::rack::ui::PluginIdentity instance{};
    harvo::rack::ui::PluginIdentity voiceInstance{};
    harvo::rack::ui::PluginIdentity fxInstance{};
};

// Everything the perform view shows of the rack; made by makePerformViewState.
struct PerformViewState
{
    juce::String setName;
    std::array<TrackCardState, vesk::core::Rack::trackCount> cards;
    int selectedTrack = 0;
    // The selected track's header row.
    juce::String caption;
    bool hasInstance = false;
    bool muted = false;
    bool soloed = false;
    bool takesMidi = false;  // its voice is an instrument: the MIDI lock shows
    bool midiLocked = false; // it is the MIDI-locked track
    ChainViewState chain;
    // The pages: the voice's knobs (at most eight, none for a live input or without a voice)
    // and the effect page's.
    bool fxSelected = false;
    bool liveInput = false;
    bool voiceShown = false;
    std::vector<vesk::core::ParameterDescriptor> voiceParameters;
    bool hasFx = false;
    int fxPage = -1; // the effect the effect page shows, -1 none
    juce::String fxName;
    std::vector<vesk::core::ParameterDescriptor> fxParameters;
    // The instances the editor button and the two pages' knobs are tied to.
    harvo::rack::ui::PluginIdentity instance{};
    harvo::rack::ui::PluginIdentity voiceInstance{};
    harvo::rack::ui::PluginIdentity fxInstance{};

    bool operator==(const PerformViewState&) const = default;
};

// What a control of the selected track's panel acts on when it is clicked: the track shown and,
// for the editor button and the knobs, the slot and the plug-in instance in it.
struct PanelTap
{
    enum class Kind
    {
        midiLock,
        openEditor,
        voiceKnob,
        fxKnob,
    };
    Kind kind;
    int track;
    vesk::core::SlotRef slot;
    harvo::rack::ui::PluginIdentity plugin{};

    bool operator==(const PanelTap&) const = default;
};

PerformViewState makePerformViewState(const vesk::core::Rack& rack, PerformViewFacts facts);

// What the perform view asks for. Every callback is set (it does nothing until its owner says
// otherwise).
struct PerformViewActions
{
    // Before a chain tap or a control of the track's panel (mute, solo, the MIDI lock, the editor
    // button, a knob) is answered: brings the view up to the rack (see ChainViewActions). The
    // control then acts only if it still names the track or slot (and plug-in instance) it showed
    // when clicked; mute and solo always act, on the track they showed.
    std::function<void()> catchUp = [] {};
    std::function<void(int track)> selectTrack = [](int) {};
    std::function<void()> selectVoice = [] {};
    std::function<void()> addSource = [] {};
    std::function<void(int fxIndex)> selectFx = [](int) {};
    std::function<void()> addFx = [] {};
    std::function<void()> toggleBypass = [] {};
    // "M" and "S": the state the button offered (muted when it showed the track unmuted) for the
    // track it showed, whatever the rack holds by the time the click is answered.
    std::function<void(int track, bool muted)> setMute = [](int, bool) {};
    std::function<void(int track, bool soloed)> setSolo = [](int, bool) {};
    std::function<void()> toggleMidiLock = [] {};
    std::function<void()> moveFxEarlier = [] {};
    std::function<void()> moveFxLater = [] {};
    std::function<void()> removeFx = [] {};
    std::function<void()> removeVoice = [] {};
    std::function<void()> openEditor = [] {};
    std::function<void(const std::string& id, float value)> voiceParameter = [](const std::string&, float) {};
    std::function<void(const std::string& id, float value)> fxParameter = [](const std::string&, float) {};
    std::function<void(vesk::core::SnapshotSlot)> capture = [](vesk::core::SnapshotSlot) {};
    std::function<void(vesk::core::SnapshotSlot)> recall = [](vesk::core::SnapshotSlot) {};
    std::function<void(float position)> morph = [](float) {};
};

class PerformView : public juce::Component,
                    public harvo::rack::ui::NoticeRoom,
                    private harvo::rack::ui::FrameTimer
{
public:
    PerformView();
    ~PerformView() override;

    PerformViewActions actions;

    // Everything the view shows of the rack, after every change of the rack model; an
    // unchanged state changes and repaints nothing (the badges are still taken). Live
    // parameter values arrive through the pages' setValues.
    void setState(const PerformViewState& next);
    // The morph bar's state (the rack controller's snapshots and position).
    void setMorphState(bool hasA, bool hasB, float position) { morphBar.setState(hasA, hasB, position); }
    // The status bar's providers: CPU load (0-1), whether a MIDI input is open, tempo, and
    // whether the audio device makes blocks.
    void setStatusSources(std::function<double()> cpuLoad, std::function<bool()> midiActive,
                          std::function<double()> tempo, std::function<bool()> audioRunning = {});
    // The per-track auxiliary source (not owned): its toggle button, panel and card badges.
    void setTrackAux(harvo::rack::ui::TrackAuxSource* source);
    // The component shown left of the morph bar (not owned).
    void setHeaderComponent(juce::Component* component);

    void paint(juce::Graphics&) override;
    void resized() override;
    // An empty page (no source, no effect) first, then the padding below the panel, the room in
    // the header row and around the chain, then the pages' knobs or the auxiliary panel, then a
    // little of the track cards.
    int spareHeightIn(juce::Rectangle<int> full) const override;
    // The 4 Hz refresh of the cards' badges.
    void timerCallback() override;
    using FrameTimer::getTimerInterval;
    using FrameTimer::isTimerRunning;

    juce::Label titleLabel;
    juce::Label voiceCaption;
    juce::Label fxCaption;
    juce::Label noSourceLabel;
    juce::Label noEffectLabel;
    juce::TextButton openEditorButton{"Open editor"};
    juce::TextButton muteButton{"M"};
    juce::TextButton soloButton{"S"};
    juce::TextButton lockMidiButton{"LOCK MIDI"};
    StatusBar statusBar;
    MorphBar morphBar;
    juce::OwnedArray<TrackCard> cards;
    ChainView chain;
    ParameterPage voicePage;
    ParameterPage fxPage;
    juce::Rectangle<int> panelBounds;
    juce::Rectangle<int> monogramBounds;
    juce::String monogram;
    harvo::rack::ui::TrackAuxSource* trackAux = nullptr;
    juce::Component* header = nullptr;
    PerformViewState state;
    std::unique_ptr<juce::TextButton> auxButton;
    bool auxOpen = false;
    bool showVoicePage = false;
    bool showFxPage = false;
    int lastAuxTrack = -1;

    // Whether the auxiliary panel covers the page area now.
    bool auxCovers() const;

private:
    bool stateShown = false; // until the first setState the view shows no rack at all

    // What each part of the view gives of a notice's strip `strip` high in the whole room `full`.
    struct NoticeShares
    {
        int emptyPage = 0;
        int padding = 0;
        // The header row's and the chain's gaps.
        int rows = 0;
        int pages = 0;
        int cards = 0;
        // What none of them can give.
        int squeezed = 0;
    };
    NoticeShares noticeShares(juce::Rectangle<int> full, int strip) const;
    // The height of the two pages (or of the auxiliary panel in their place) in the whole room.
    static int pagesHeightIn(juce::Rectangle<int> full);
    // Their width, the panel's inside.
    static int pagesWidthIn(juce::Rectangle<int> full);
    bool voicePageEmpty() const;
    bool fxPageEmpty() const;

    // What the control names in the state shown now; none when it names nothing (the MIDI lock
    // of a track whose voice takes no MIDI, the editor of a slot without a plug-in, a page that
    // is not shown).
    std::optional<PanelTap> panelTap(PanelTap::Kind kind) const;
    // Runs `act` for a click of the control once the view has caught up with the rack, if the
    // control still names what it named at the click and, for a knob of `page` (null for a
    // button), the page still shows the knobs it showed.
    void tapped(PanelTap::Kind kind, const ParameterPage* page, const std::function<void()>& act);
    // Answers a click of "M" or "S", whose state on the track shown is `shownOn`: once the view
    // has caught up, `act` sets the other state on that track.
    void offered(bool shownOn, std::function<void(int, bool)> PerformViewActions::*act);
    void updatePanels();
    // The layout of resized(), which repaints the view when it moved what the view paints itself.
    void layOut();
    void closeAuxPanel();
    void refreshBadge(int track);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PerformView)
};

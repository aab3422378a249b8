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
#include "ui/MorphBar.h"
#include "ui/ParameterPage.h"
#include "ui/StatusBar.h"
#include "ui/TrackAuxSource.h"
#include "ui/TrackCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class PerformView : public juce::Component, private juce::Timer
{
public:
    PerformView();
    ~PerformView() override;

    std::function<void(int track)> onSelectTrack;
    std::function<void()> onSelectVoice;
    std::function<void()> onAddSource;
    std::function<void(int fxIndex)> onSelectFx;
    std::function<void()> onAddFx;
    std::function<void()> onToggleBypass;
    std::function<void()> onToggleMute;
    std::function<void()> onToggleSolo;
    std::function<void()> onToggleMidiLock;
    std::function<void()> onMoveFxEarlier;
    std::function<void()> onMoveFxLater;
    std::function<void()> onRemoveFx;
    std::function<void()> onRemoveVoice;
    std::function<void()> onOpenEditor;
    std::function<void(const std::string& id, float value)> onVoiceParameter;
    std::function<void(const std::string& id, float value)> onFxParameter;
    std::function<void(vesk::core::SnapshotSlot)> onCapture;
    std::function<void(vesk::core::SnapshotSlot)> onRecall;
    std::function<void(float position)> onMorph;

    // Everything the view shows of the rack, after every change of the rack model. The
    // two value maps are normally empty: live values arrive through the pages' setValues.
    void setRackState(const vesk::core::Rack& rack, int selectedTrack, int midiLockedTrack,
                      const juce::String& setName, const juce::String& caption, bool fxSelected,
                      bool hasInstance, bool hasVoice,
                      std::vector<vesk::core::ParameterDescriptor> voiceParameters,
                      const std::map<std::string, float>& voiceValues,
                      std::vector<vesk::core::ParameterDescriptor> fxParameters,
                      const std::map<std::string, float>& fxValues, const juce::String& fxName, bool hasFx);
    // The morph bar's state (the rack controller's snapshots and position).
    void setMorphState(bool hasA, bool hasB, float position) { morphBar.setState(hasA, hasB, position); }
    // The status bar's three providers: CPU load (0-1), whether a MIDI input is open, tempo.
    void setStatusSources(std::function<double()> cpuLoad, std::function<bool()> midiActive,
                          std::function<double()> tempo);
    // The per-track auxiliary source (not owned): its toggle button, panel and card badges.
    void setTrackAux(harvo::rack::ui::TrackAuxSource* source);
    // The component shown left of the morph bar (not owned).
    void setHeaderComponent(juce::Component* component);

    void paint(juce::Graphics&) override;
    void resized() override;
    // The 4 Hz refresh of the cards' badges.
    void timerCallback() override;
    using juce::Timer::getTimerInterval;
    using juce::Timer::isTimerRunning;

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
    std::unique_ptr<juce::TextButton> auxButton;
    bool auxOpen = false;
    bool showVoicePage = false;
    bool showFxPage = false;
    int lastAuxTrack = -1;

    // Whether the auxiliary panel covers the page area now.
    bool auxCovers() const;

private:
    void updatePanels();
    void closeAuxPanel();
    void refreshBadge(int track);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PerformView)
};

// The step editor of one track's sequencer part: machine buttons, the variation strip, the
// framed page strip, the step grid and the step inspector. Without a step editor for the
// track's machine, or for a track that is not the sequencer's selected one, a one-line
// placeholder takes the editor's place. Every action is one command into the bridge's ring;
// its effect shows when a later snapshot reports it.
#pragma once

#include "studio/PageStrip.h"
#include "studio/SeqStepGrid.h"
#include "studio/StepInspector.h"
#include "studio/StudioShared.h"
#include "studio/VariationStrip.h"
#include "ui/NoticeRoom.h"

#include <functional>

namespace harvo::studio
{

// The caption frame of the panel's "PAGES" box: a rounded outline whose top edge leaves room
// for the caption.
void drawCaptionFrame(juce::Graphics& g, juce::Rectangle<int> box, const juce::String& caption);

class SeqPanel : public juce::Component, public harvo::rack::ui::NoticeRoom
{
public:
    std::function<void(int step)> onStepSelected;
    std::function<void()> onToggleFollow;

    explicit SeqPanel(SeqToRackSource& source);

    // The track this panel edits; the children follow at the next update.
    void setSelectedTrack(int track);
    // Takes a snapshot into the panel and its children; called on every tick.
    void update(const vesk::SequencerSnapshot& snapshot, const StepEditorState& state);

    void paint(juce::Graphics&) override;
    void resized() override;
    // The step grid's room above its cells, then the room in its rows and between them, then a
    // quarter of the cells.
    int spareHeightIn(juce::Rectangle<int> full) const override;
    // The step grid's height above what its cells take, in a panel of that size.
    static int gridRoomIn(int width, int height);
    // What the panel gives from empty space alone: the grid's room above its cells and the room in
    // and between the rows.
    static int emptyHeightIn(int width, int height);

    static const char* placeholderText();

    juce::TextButton& getStepButton() { return stepButton; }
    juce::TextButton& getGenButton() { return genButton; }
    juce::TextButton& getArpButton() { return arpButton; }
    juce::Label& getPlaceholder() { return placeholderLabel; }
    VariationStrip& getVariationStrip() { return variationStrip; }
    PageStrip& getPageStrip() { return pageStrip; }
    SeqStepGrid& getGrid() { return grid; }
    StepInspector& getInspector() { return inspector; }
    juce::Rectangle<int> getPageBox() const { return pageBox; }
    int getTrack() const { return track; }
    int getSelectedStep() const { return selectedStep; }
    vesk::MachineType getEditorKind() const { return editorKind; }
    bool isShowingSelectedTrack() const { return isSelectedTrack; }

private:
    void setMachine(vesk::MachineType type);
    void sendStepProperty(StepInspector::Prop prop, int value);
    void send(vesk::SequencerCommandType type, int index = 0, float value = 0.0f);

    SeqToRackSource& source;
    juce::TextButton stepButton{"STEP"};
    juce::TextButton genButton{"GEN"};
    juce::TextButton arpButton{"ARP"};
    juce::Label placeholderLabel;
    VariationStrip variationStrip;
    PageStrip pageStrip;
    juce::Rectangle<int> pageBox;
    SeqStepGrid grid;
    StepInspector inspector;
    int track = 0;
    int selectedStep = 0;
    bool follow = false;
    bool playing = false;
    vesk::MachineType editorKind = vesk::MachineType::Generative;
    bool isSelectedTrack = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SeqPanel)
};

} // namespace harvo::studio

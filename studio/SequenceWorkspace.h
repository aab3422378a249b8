// The "sequence" mode: a transport strip, the overview of all 16 sequencer tracks and a
// framed step editor panel for the selected track. Choosing a row selects that track in
// the rack, in the studio and in the sequencer.
#pragma once

#include "host/AppModel.h"
#include "studio/SeqPanel.h"
#include "studio/SequenceOverview.h"
#include "studio/StudioShared.h"
#include "studio/TransportStrip.h"
#include "ui/NoticeRoom.h"

#include <functional>

namespace harvo::studio
{

class SequenceWorkspace : public juce::Component, public harvo::rack::ui::NoticeRoom
{
public:
    SequenceWorkspace(AppModel& model, SeqToRackSource& source, std::function<void(double)> onTempo,
                      std::function<void(int)> onSelectTrack, std::function<void()> onToggle);

    // Told after this workspace changed the rack's selected track through the rack dispatch
    // (which has moved the keyboard target already), before the studio's own selection follows.
    std::function<void()> onRackSelectionChanged;

    void update(const vesk::SequencerSnapshot& snapshot, const StepEditorState& state);
    void setSelectedTrack(int track);
    // A row chosen in the overview.
    void selectRow(int track);

    void paint(juce::Graphics&) override;
    void resized() override;
    // The panel's empty space, then a quarter of the overview's rows, then what else the panel
    // gives (SeqPanel).
    int spareHeightIn(juce::Rectangle<int> full) const override;

    TransportStrip& getTransportStrip() { return transportStrip; }
    SequenceOverview& getOverview() { return overview; }
    SeqPanel& getPanel() { return panel; }
    juce::Rectangle<int> getPanelArea() const { return panelArea; }
    int getSelectedTrack() const { return selectedTrack; }

private:
    // What the panel and the overview give of a notice's strip `strip` high in the whole room
    // `full`.
    struct NoticeShares
    {
        int panel = 0;
        int overview = 0;
    };
    NoticeShares noticeShares(juce::Rectangle<int> full, int strip) const;

    // The window colour with the panel's frame, as the workspace's size draws them.
    void drawBackground(juce::Graphics& g) const;

    AppModel* model;
    TransportStrip transportStrip;
    SequenceOverview overview;
    SeqPanel panel;
    std::function<void(int)> onSelectTrack;
    int selectedTrack = 0;
    juce::Rectangle<int> panelArea;
    // The background drawn once per size: a tick's few cells copy it instead of filling the
    // panel's rounded shape again.
    juce::Image background;
    std::array<OverviewRow, vesk::kSequencerTrackCount> rows{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SequenceWorkspace)
};

} // namespace harvo::studio

// The root of the studio layer. It owns every studio view (the transport strip and step
// editor panel that the perform view shows, and the "sequence" and "session" workspaces),
// runs the studio's one 30 Hz tick (on the screen's frames) that takes the sequencer's
// newest snapshot and feeds it to them, and sends the transport, track selection and
// page-follow commands. To the perform view it is the per-track auxiliary source: a "SEQ"
// button, a badge per track card, the step editor panel and the news of the rack's selected
// track.
#pragma once

#include "host/AppModel.h"
#include "studio/SeqPanel.h"
#include "studio/SequenceWorkspace.h"
#include "studio/SessionWorkspace.h"
#include "studio/StudioShared.h"
#include "studio/TransportStrip.h"
#include "ui/FrameTimer.h"
#include "ui/TrackAuxSource.h"

#include <functional>
#include <memory>

namespace harvo::studio
{

class SeqTrackAux : public harvo::rack::ui::TrackAuxSource, public harvo::rack::ui::FrameTimer
{
public:
    static constexpr int tickHz = 30;

    // `onTempo` receives every tempo the user drags on any transport strip.
    SeqTrackAux(SeqToRackSource& source, AppModel& model, std::function<void(double)> onTempo);
    ~SeqTrackAux() override;

    // Told after a workspace changed the rack's selected track. The change went through the
    // model's rack dispatch, which moved the keyboard target and tells the shell's views; this
    // is for whoever else must follow the selection, in that order.
    std::function<void()> onRackSelectionChanged;

    juce::String title() override { return "SEQ"; }
    harvo::rack::ui::TrackAuxBadge badge(int track) override;
    juce::Component* panel() override { return &stepPanel; }
    void selectTrack(int track) override;

    // Starts the transport, or stops it when the last snapshot says it plays.
    void togglePlay();

    void timerCallback() override;

    TransportStrip* transportStrip() { return &strip; }
    SequenceWorkspace* sequenceWorkspace() { return sequence.get(); }
    SessionWorkspace* sessionWorkspace() { return session.get(); }
    SeqPanel& getPanel() { return stepPanel; }
    const vesk::SequencerSnapshot& getSnapshot() const { return snapshot; }
    const StepEditorState& getEditState() const { return editState; }
    int getTrack() const { return track; }

private:
    void takeSnapshot();
    void followPage();
    void rackSelectionChanged();

    SeqToRackSource& source;
    TransportStrip strip;
    SeqPanel stepPanel;
    std::unique_ptr<SequenceWorkspace> sequence;
    std::unique_ptr<SessionWorkspace> session;
    vesk::SequencerSnapshot snapshot{};
    StepEditorState editState{};
    int track = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SeqTrackAux)
};

} // namespace harvo::studio

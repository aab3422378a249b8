/*
 * Connects the sequencer with the studio's views. Each tick takes one snapshot and hands it to the
 * strip, the step panel and both workspaces, so they show the same moment. User actions go the
 * other way: they change the shared edit state or send a command, and the views catch up on a
 * later tick.
 */
#include "studio/SeqTrackAux.h"

namespace harvo::studio
{

SeqTrackAux::SeqTrackAux(SeqToRackSource& bridge, AppModel& model, std::function<void(double)> onTempo)
    : source(bridge)
    , strip(bridge, onTempo, [this] { togglePlay(); })
    , stepPanel(bridge)
{
    sequence = std::make_unique<SequenceWorkspace>(
        model, bridge, onTempo, [this](int t) { selectTrack(t); }, [this] { togglePlay(); });
    // The last taker of onTempo, so it may move it; the strip and the sequence workspace got
    // copies before. Another user has to be created ahead of this line.
    session = std::make_unique<SessionWorkspace>(
        model, bridge, std::move(onTempo), [this](int t) { selectTrack(t); }, [this] { togglePlay(); });
    sequence->onRackSelectionChanged = [this] { rackSelectionChanged(); };
    session->onRackSelectionChanged = [this] { rackSelectionChanged(); };

    // Both panels share one selected step and one follow switch.
    for (auto* p : {&stepPanel, &sequence->getPanel()})
    {
        p->onStepSelected = [this](int step) { editState.selectedStep = step; };
        p->onToggleFollow = [this] { editState.follow = !editState.follow; };
    }

    // Filled before the first tick because badge() and togglePlay() read the snapshot and can be
    // called earlier.
    takeSnapshot();
    // The step panel sits in the window from the start, whichever view shows.
    followFramesOf(stepPanel);
    startTimerHz(tickHz);
}

SeqTrackAux::~SeqTrackAux()
{
    // No tick may reach the workspaces once they are being destroyed, so the timer stops first.
    stopTimer();
    // The timer, a base, outlives the step panel it follows, a member.
    stopFollowing();
    session.reset();
    sequence.reset();
}

void SeqTrackAux::rackSelectionChanged()
{
    if (onRackSelectionChanged)
        onRackSelectionChanged();
}

void SeqTrackAux::takeSnapshot()
{
    harvo::studio::takeSnapshot(source, snapshot);
}

void SeqTrackAux::timerCallback()
{
    takeSnapshot();
    strip.showTransport(snapshot.playing, snapshot.tempo);
    followPage();
    stepPanel.update(snapshot, editState);
    sequence->update(snapshot, editState);
    session->update(snapshot);
}

// Moves the edited page along with the played one, for a step machine on the sequencer's selected
// track. After selectTrack() the track check holds this back until a snapshot reports the new
// selection, so no page command is sent on the basis of the previous track.
void SeqTrackAux::followPage()
{
    if (!editState.follow || !snapshot.playing || track != snapshot.selectedTrack)
        return;
    if (snap::editorKind(snap::track(snapshot, track)) != vesk::MachineType::Step)
        return;
    const int playing = snap::playingPage(snapshot);
    // Sent only while the pages differ, and again on each tick until a snapshot shows the edited
    // page has caught up.
    if (playing != snap::editPage(snapshot))
        sendCommand(source, vesk::SequencerCommandType::SelectPage, playing);
}

harvo::rack::ui::TrackAuxBadge SeqTrackAux::badge(int t)
{
    if (t < 0 || t >= vesk::kSequencerTrackCount)
        return {};
    const auto& v = snapshot.tracks[t];
    const vesk::MachineType kind = snap::editorKind(v);
    // A step machine with nothing on in its edited page carries no badge.
    if (kind == vesk::MachineType::Step && (!v.isStepMachine || snap::editPageStepMask(v) == 0))
        return {};
    harvo::rack::ui::TrackAuxBadge b;
    b.label = machineKindName(kind);
    b.running = snapshot.playing;
    b.active = snapshot.playing && snap::activity(v) > 0;
    return b;
}

// The workspaces' row clicks also end here. The selected step returns to 0 because the edit state
// is shared by all tracks, and the views are switched at once while the sequencer follows through
// the command.
void SeqTrackAux::selectTrack(int t)
{
    track = t;
    editState.selectedStep = 0;
    stepPanel.setSelectedTrack(t);
    sequence->setSelectedTrack(t);
    sendCommand(source, vesk::SequencerCommandType::Pad, t);
}

void SeqTrackAux::togglePlay()
{
    sendCommand(source,
                snapshot.playing ? vesk::SequencerCommandType::Stop : vesk::SequencerCommandType::Start);
}

} // namespace harvo::studio

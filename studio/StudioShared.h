// What the studio's views share: the column geometry of the variation and
// page strips, the step-editing state of the two step editor panels, the machine kind
// names, the one way every view writes a command into the sequencer's ring, and the
// reading of the sequencer's snapshot under the names the views think in.
#pragma once

#include "core/SetModel.h"
#include "sequencer/SequencerCommand.h"
#include "sequencer/SequencerSnapshot.h"
#include "sequencer/bridge/SeqToRackSource.h"
#include "ui/AppLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>

namespace harvo::studio
{

// The studio shows rack track i beside sequencer track i, so one count serves both.
static_assert(vesk::kSequencerTrackCount == vesk::core::Rack::trackCount);

// The columns of a row of equal cells: cell i starts at x + i * (cellWidth + gap). The
// variation strip and the page strip share one so that their cells stand in columns.
struct CellRow
{
    int x = 0;
    int cellWidth = 40;
    int gap = 5;

    friend bool operator==(const CellRow&, const CellRow&) = default;
};

// The step-editing state that both step editor panels read: the step last selected in a
// step grid (clamped to 0-15 where used) and whether the edited page follows playback.
struct StepEditorState
{
    int selectedStep = 0;
    bool follow = false;
};

// The short name of a machine type: "EUC", "STEP", "GEN", "ARP"; empty for anything else.
juce::String machineKindName(vesk::MachineType type);

// Writes one command (reserved fields 0) into the bridge's ring. A full ring drops it: the
// views never wait or retry, the next snapshots show what arrived.
bool sendCommand(SeqToRackSource& source, vesk::SequencerCommandType type, int index = 0, float value = 0.0f);

// The bridge's newest published snapshot, copied whole (the same one again when nothing new
// was published).
void takeSnapshot(SeqToRackSource& source, vesk::SequencerSnapshot& into);

// Makes `shown` the UTF-8 text `utf8`; true when it changed. Equal text is left alone, so a
// tick that finds the same name allocates nothing.
bool refreshText(juce::String& shown, const std::string& utf8);

// The rack track's voice name (UTF-8), empty when the track has no voice.
const std::string& voiceNameOf(const vesk::core::Track& track);

// The view's font: the program's face at the given height, "Medium" when emphasised.
inline juce::Font studioFont(float height, bool medium = false)
{
    return AppLookAndFeel::font(height, medium);
}

// The snapshot read under the views' names. The sequencer's own record keeps the fields of
// the selected track in `focus` and calls the track views' fields by its own names.
namespace snap
{
using Snapshot = vesk::SequencerSnapshot;
using TrackView = vesk::SequencerTrackView;

// The snapshot numbers a machine kind from 0 (0 euclidean, 1 step, 2 generative, 3
// arpeggiator); the sequencer's types count from 1. A number past those gives no type the
// views name.
inline vesk::MachineType machineOfKind(std::uint8_t kind)
{
    return static_cast<vesk::MachineType>(static_cast<std::uint8_t>(kind + 1));
}

// The variations of the sequencer's selected track (the snapshot's focus record) or of one
// track (its view): the two records name these fields alike, so one accessor serves both.
inline const vesk::FocusView& variationsOf(const Snapshot& s)
{
    return s.focus;
}
inline const TrackView& variationsOf(const TrackView& v)
{
    return v;
}
template <typename Source>
concept WithVariations = requires(const Source& source)
{
    variationsOf(source);
};

inline int playingVariation(const WithVariations auto& source)
{
    return variationsOf(source).playing;
}
inline int editVariation(const WithVariations auto& source)
{
    return variationsOf(source).editing;
}
inline int queuedVariation(const WithVariations auto& source)
{
    return variationsOf(source).queued;
}
inline int variationsHoldingMusic(const WithVariations auto& source)
{
    return variationsOf(source).holdsMusicMask;
}
inline int variationsModified(const WithVariations auto& source)
{
    return variationsOf(source).modifiedMask;
}
inline int variationsWithNotes(const WithVariations auto& source)
{
    return variationsOf(source).soundingMask;
}

// Of the sequencer's selected track.
inline bool editingPlayingVariation(const Snapshot& s)
{
    return s.focus.editingPlaying;
}
// The machine of the edited variation (the live one while the playing variation is edited).
inline vesk::MachineType editorKind(const Snapshot& s)
{
    return machineOfKind(s.focus.editedMachine);
}
inline int editPage(const Snapshot& s)
{
    return s.focus.editPage;
}
inline int pageCount(const Snapshot& s)
{
    return s.pageCount;
}
inline int playingPage(const Snapshot& s)
{
    return s.playPage;
}
inline const std::uint16_t* pageStepMasks(const Snapshot& s)
{
    return s.pageMasks;
}
inline const auto& steps(const Snapshot& s)
{
    return s.focus.steps;
}

// Of one track.
inline const TrackView& track(const Snapshot& s, int t)
{
    return s.tracks[juce::jlimit(0, vesk::kSequencerTrackCount - 1, t)];
}
inline int stepPosition(const TrackView& v)
{
    return v.stepCounter;
}
inline int hitStep(const TrackView& v)
{
    return v.lastStep;
}
inline int activity(const TrackView& v)
{
    return v.hold;
}
// The track's live machine.
inline vesk::MachineType editorKind(const TrackView& v)
{
    return machineOfKind(v.machineIndex);
}
inline std::uint16_t editPageStepMask(const TrackView& v)
{
    return v.pageStepMask;
}
} // namespace snap

// Lays a workspace's transport strip along the top of `bounds` inside the workspace insets, and
// returns what lies below the strip and its gap.
juce::Rectangle<int> placeTransport(juce::Rectangle<int> bounds, juce::Component& transport);

} // namespace harvo::studio

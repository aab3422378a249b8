// The "session" mode: a transport strip, the launch grid of the 16 tracks' variations and a
// row of 16 mute buttons, one under each track's column. A tap on a cell plays that
// variation (at once when stopped, at the track's next page boundary while playing); a mute
// button mutes the rack's track in the audio while the pattern keeps playing.
#pragma once

#include "host/AppModel.h"
#include "studio/StudioShared.h"
#include "studio/TransportStrip.h"
#include "studio/VariationMatrix.h"
#include "ui/NoticeRoom.h"

#include <array>
#include <functional>

namespace harvo::studio
{

class SessionWorkspace : public juce::Component, public harvo::rack::ui::NoticeRoom
{
public:
    SessionWorkspace(AppModel& model, SeqToRackSource& source, std::function<void(double)> onTempo,
                     std::function<void(int)> onSelectTrack, std::function<void()> onToggle);

    // Told after a launch changed the rack's selected track through the rack dispatch (which
    // has moved the keyboard target already), before the studio's own selection follows.
    std::function<void()> onRackSelectionChanged;

    void update(const vesk::SequencerSnapshot& snapshot);
    // What a tap on a cell does: select the track, edit the variation, launch it.
    void launch(int track, int variation);
    // What mute button `track` does: `muted` is the state it offered, the opposite of the one it
    // showed at the last tick.
    void setMute(int track, bool muted);

    void paint(juce::Graphics&) override;
    void resized() override;
    // A quarter of the launch matrix's cells.
    int spareHeightIn(juce::Rectangle<int> full) const override;

    TransportStrip& getTransportStrip() { return transportStrip; }
    VariationMatrix& getMatrix() { return matrix; }
    juce::TextButton& getMuteButton(int track) { return muteButtons[static_cast<std::size_t>(track)]; }
    juce::Rectangle<int> getMatrixArea() const { return matrixArea; }

private:
    AppModel* model;
    SeqToRackSource* source;
    TransportStrip transportStrip;
    VariationMatrix matrix;
    std::array<juce::TextButton, vesk::kSequencerTrackCount> muteButtons;
    // Whether each button shows its track muted, as the last tick painted it.
    std::array<bool, vesk::kSequencerTrackCount> shownMuted{};
    std::function<void(int)> onSelectTrack;
    juce::Rectangle<int> matrixArea;
    std::array<juce::String, vesk::kSequencerTrackCount> names;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SessionWorkspace)
};

} // namespace harvo::studio

#include "studio/SessionWorkspace.h"

#include "ui/AppMetrics.h"

namespace harvo::studio
{

SessionWorkspace::SessionWorkspace(AppModel& appModel, SeqToRackSource& bridge,
                                   std::function<void(double)> onTempo, std::function<void(int)> selectTrack,
                                   std::function<void()> onToggle)
    : model(&appModel)
    , source(&bridge)
    , transportStrip(bridge, std::move(onTempo), std::move(onToggle))
    , onSelectTrack(std::move(selectTrack))
{
    // It fills its bounds: what repaints within it never repaints the window behind.
    setOpaque(true);
    addAndMakeVisible(transportStrip);
    matrix.onLaunch = [this](int track, int variation) { launch(track, variation); };
    addAndMakeVisible(matrix);
    for (int d = 0; d < vesk::kSequencerTrackCount; ++d)
    {
        auto& button = muteButtons[static_cast<std::size_t>(d)];
        button.setButtonText("M");
        button.setTooltip("Mute track " + juce::String(d + 1) +
                          " - the pattern keeps playing, you stop hearing it");
        // A tap sets the state the button offered on its own track. A toggle of whatever the rack
        // holds by then would undo a controller's mute of the same track made in the same turn, or
        // queued behind a load or a save, and leave sounding a track the musician silenced.
        button.onClick = [this, d] { setMute(d, !shownMuted[static_cast<std::size_t>(d)]); };
        addAndMakeVisible(button);
    }
}

void SessionWorkspace::setMute(int track, bool muted)
{
    // Silent (or sounding again) from the engine's next block; the button follows at the next tick.
    model->rackDispatch.setMute(track, muted);
}

void SessionWorkspace::launch(int track, int variation)
{
    model->rackDispatch.dispatch(vesk::core::commands::SelectTrack{track});
    if (onRackSelectionChanged)
        onRackSelectionChanged();
    if (onSelectTrack)
        onSelectTrack(track);
    sendCommand(*source, vesk::SequencerCommandType::EditVariation, variation);
    sendCommand(*source, vesk::SequencerCommandType::LaunchVariation);
}

void SessionWorkspace::update(const vesk::SequencerSnapshot& s)
{
    const auto& rack = model->set.rack;
    for (int i = 0; i < vesk::kSequencerTrackCount; ++i)
    {
        const auto& track = rack.track(i);
        refreshText(names[static_cast<std::size_t>(i)], voiceNameOf(track));
        auto& button = muteButtons[static_cast<std::size_t>(i)];
        shownMuted[static_cast<std::size_t>(i)] = track.muted;
        button.setColour(juce::TextButton::textColourOffId,
                         juce::Colour(track.muted ? AppPalette::alert : AppPalette::textQuiet));
        button.setColour(juce::TextButton::buttonColourId,
                         juce::Colour(track.muted ? AppPalette::raised : AppPalette::card));
    }
    transportStrip.showTransport(s.playing, s.tempo);
    matrix.update(s, names);
}

void SessionWorkspace::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(AppPalette::window));
}

namespace
{
constexpr int muteRowHeight = 26;
constexpr int muteRowGap = 6;
} // namespace

int SessionWorkspace::spareHeightIn(juce::Rectangle<int> full) const
{
    const auto cellAt = [](int height)
    {
        const int matrixHeight =
            std::max(0, height - 2 * AppMetrics::workspaceInsetY - AppMetrics::transportHeight -
                            AppMetrics::transportGap - muteRowHeight - muteRowGap);
        return VariationMatrix::cellHeightIn(matrixHeight);
    };
    return spareKeepingThreeQuarters(full.getHeight(), cellAt);
}

void SessionWorkspace::resized()
{
    auto area = placeTransport(getLocalBounds(), transportStrip);
    const auto muteRow = area.removeFromBottom(std::min(muteRowHeight, area.getHeight()));
    area.removeFromBottom(std::min(muteRowGap, area.getHeight()));
    matrix.setBounds(area);
    matrixArea = area;

    const int cw = matrix.cellWidth();
    for (int i = 0; i < vesk::kSequencerTrackCount; ++i)
        muteButtons[static_cast<std::size_t>(i)].setBounds(area.getX() + std::min(26, area.getWidth()) +
                                                               i * (cw + 5),
                                                           muteRow.getY(), cw, muteRow.getHeight());
}

} // namespace harvo::studio

#include "studio/SequenceWorkspace.h"

namespace harvo::studio
{

SequenceWorkspace::SequenceWorkspace(AppModel& appModel, SeqToRackSource& source,
                                     std::function<void(double)> onTempo,
                                     std::function<void(int)> selectTrack, std::function<void()> onToggle)
    : model(&appModel)
    , transportStrip(source, std::move(onTempo), std::move(onToggle))
    , panel(source)
    , onSelectTrack(std::move(selectTrack))
{
    // It fills its bounds: what repaints within it never repaints the window behind.
    setOpaque(true);
    addAndMakeVisible(transportStrip);
    overview.onSelect = [this](int track) { selectRow(track); };
    addAndMakeVisible(overview);
    addAndMakeVisible(panel);
}

void SequenceWorkspace::selectRow(int track)
{
    model->rackDispatch.dispatch(vesk::core::commands::SelectTrack{track});
    if (onRackSelectionChanged)
        onRackSelectionChanged();
    if (onSelectTrack)
        onSelectTrack(track);
}

void SequenceWorkspace::setSelectedTrack(int track)
{
    selectedTrack = track;
    panel.setSelectedTrack(track);
    repaint();
}

void SequenceWorkspace::update(const vesk::SequencerSnapshot& s, const StepEditorState& state)
{
    const auto& rack = model->set.rack;
    transportStrip.showTransport(s.playing, s.tempo);
    for (int i = 0; i < vesk::kSequencerTrackCount; ++i)
    {
        const auto& track = rack.track(i);
        const auto& view = s.tracks[i];
        auto& row = rows[static_cast<std::size_t>(i)];
        refreshText(row.name, voiceNameOf(track));
        row.muted = view.muted;
        row.isStepMachine = view.isStepMachine;
        row.stepMask = snap::editPageStepMask(view);
        row.stepPosition = static_cast<std::uint8_t>(snap::stepPosition(view));
        row.hitStep = static_cast<std::uint8_t>(snap::hitStep(view));
        row.active = snap::activity(view) > 0;
        row.editorKind = snap::editorKind(view);
        row.playing = s.playing;
    }
    overview.setRows(rows, selectedTrack);
    panel.update(s, state);
}

void SequenceWorkspace::paint(juce::Graphics& g)
{
    // Copied from the picture of it at the screen's own scale; drawn afresh at any other.
    const bool unscaled = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    if (unscaled && (background.getWidth() != getWidth() || background.getHeight() != getHeight()))
    {
        background = juce::Image(juce::Image::RGB, std::max(1, getWidth()), std::max(1, getHeight()), false);
        juce::Graphics bg(background);
        drawBackground(bg);
    }
    if (unscaled)
        g.drawImageAt(background, 0, 0);
    else
        drawBackground(g);
}

void SequenceWorkspace::drawBackground(juce::Graphics& g) const
{
    g.fillAll(juce::Colour(AppPalette::window));
    if (panelArea.getWidth() > 0 && panelArea.getHeight() > 0)
    {
        const auto p = panelArea.toFloat();
        g.setColour(juce::Colour(AppPalette::panel));
        g.fillRoundedRectangle(p, 12.0f);
        g.setColour(juce::Colour(AppPalette::outlineQuiet));
        g.drawRoundedRectangle(p.getX() + 0.5f, p.getY() + 0.5f, std::max(p.getWidth() - 1.0f, 0.0f),
                               std::max(p.getHeight() - 1.0f, 0.0f), 12.0f, 1.0f);
    }
}

void SequenceWorkspace::resized()
{
    auto area = placeTransport(getLocalBounds(), transportStrip);

    const int h = area.getHeight();
    const int panelHeight = std::min(h, juce::jlimit(233, 313, h / 2));
    panelArea = area.removeFromBottom(panelHeight);
    background = {};
    area.removeFromBottom(std::min(10, area.getHeight()));
    overview.setBounds(area);
    panel.setBounds(panelArea.getX() + 14, panelArea.getY() + 10, std::max(0, panelArea.getWidth() - 28),
                    std::max(0, panelArea.getHeight() - 20));
}

} // namespace harvo::studio

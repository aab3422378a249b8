/*
 * Lays out the transport strip, the track overview and the step editor panel, and feeds them from
 * the rack and the sequencer's snapshot. A click in the overview goes to the rack first and then
 * to the owner, which calls setSelectedTrack back. When a notice takes a strip of the height,
 * noticeShares decides how much the panel and the overview each give up, and both spareHeightIn
 * and resized build on that split.
 */
#include "studio/SequenceWorkspace.h"

#include "ui/AppMetrics.h"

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
    panel.onRoomChanged = [this] { roomChanged(); };
}

// The rack changes first, so both callbacks already find the new track selected there. The
// highlight does not move here: it waits for setSelectedTrack and the next update.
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

// Row i joins rack track i, which gives the name, with sequencer track i, which gives the rest;
// the mute shown is the sequencer's.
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
    // The picture is rebuilt when its size differs from the component's; resized() empties it to
    // force that.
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
    // Covers the whole area, which setOpaque(true) requires: nothing behind the workspace is
    // painted for it.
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

namespace
{

constexpr int overviewGap = 10;
// The panel's padding around the step editor.
constexpr int panelPadX = 14;
constexpr int panelPadY = 10;

// The height of the panel below the overview in a workspace area `h` high.
int panelHeightIn(int h)
{
    // Half the area, held between 233 and 313, and never more than there is: 500 gives 250, 400
    // gives 233, 800 gives 313 and 200 gives 200.
    return std::min(h, juce::jlimit(233, 313, h / 2));
}

} // namespace

// Splits the strip in order of least harm: the panel's empty space, then the overview's spare
// height, then the rest of the panel's spare, and last whatever is still open. The two shares add
// up to the strip. Say the strip is 40, the panel has 15 empty and 30 spare in all, and the
// overview can spare 20: the panel gives 15, the overview 20 and the panel 5 more, so 20 each.
SequenceWorkspace::NoticeShares SequenceWorkspace::noticeShares(juce::Rectangle<int> full, int strip) const
{
    const int area = std::max(0, full.getHeight() - 2 * AppMetrics::workspaceInsetY -
                                     AppMetrics::transportHeight - AppMetrics::transportGap);
    const int panelHeight = panelHeightIn(area);
    const int overviewHeight = std::max(0, area - panelHeight - overviewGap);
    const int editorWidth = std::max(0, full.getWidth() - 2 * AppMetrics::workspaceInsetX - 2 * panelPadX);
    const int editorHeight = std::max(0, panelHeight - 2 * panelPadY);
    // The same arithmetic as SequenceOverview's rowHeight() and pillBounds(), for a height it does
    // not have yet; they have to change together.
    const auto pillAt = [](int height)
    { return std::max(0, std::max(1, height / vesk::kSequencerTrackCount) - 4); };

    NoticeShares shares;
    int take = strip;
    const auto give = [&take](int most)
    {
        // A negative offer counts as 0, which happens below when the panel's total spare is less
        // than it has already given.
        const int given = std::clamp(most, 0, take);
        take -= given;
        return given;
    };
    shares.panel = give(SeqPanel::emptyHeightIn(editorWidth, editorHeight));
    shares.overview = give(spareKeepingThreeQuarters(overviewHeight, pillAt));
    shares.panel += give(panel.spareHeightIn({editorWidth, editorHeight}) - shares.panel);
    // What neither can give squeezes the panel: only in a window below its smallest size.
    shares.panel += take;
    return shares;
}

int SequenceWorkspace::spareHeightIn(juce::Rectangle<int> full) const
{
    const auto area = std::max(0, full.getHeight() - 2 * AppMetrics::workspaceInsetY -
                                      AppMetrics::transportHeight - AppMetrics::transportGap);
    // All but what would squeeze the panel.
    const auto shares = noticeShares(full, area);
    const int editorWidth = std::max(0, full.getWidth() - 2 * AppMetrics::workspaceInsetX - 2 * panelPadX);
    const int editorHeight = std::max(0, panelHeightIn(area) - 2 * panelPadY);
    return shares.overview + std::min(shares.panel, panel.spareHeightIn({editorWidth, editorHeight}));
}

void SequenceWorkspace::resized()
{
    auto area = placeTransport(getLocalBounds(), transportStrip);

    // Laid out as in its whole room, the workspace's bounds and the notice's strip below them, less
    // what the panel gives of the strip; the overview gives the rest.
    const auto full = getLocalBounds().withHeight(getHeight() + getStripHeight());
    const int h = area.getHeight();
    // With 460 left and a strip of 40, the full area is 500 and the panel's full height 250. If
    // its share is 20 it gets 230, and the overview gets 460 - 230 - 10 = 220 instead of 240.
    const int panelHeight =
        std::min(h, panelHeightIn(h + getStripHeight()) - noticeShares(full, getStripHeight()).panel);
    panelArea = area.removeFromBottom(panelHeight);
    // The panel's frame can move while the workspace keeps its size, which the size check in
    // paint() would not notice.
    background = {};
    area.removeFromBottom(std::min(overviewGap, area.getHeight()));
    overview.setBounds(area);
    // Tells the panel how much height it gave up, 20 in the example above, before setBounds can
    // start its own layout.
    panel.setStripHeight(panelHeightIn(h + getStripHeight()) - panelHeight);
    panel.setBounds(panelArea.getX() + panelPadX, panelArea.getY() + panelPadY,
                    std::max(0, panelArea.getWidth() - 2 * panelPadX),
                    std::max(0, panelArea.getHeight() - 2 * panelPadY));
}

} // namespace harvo::studio

/*
 * Connects the step editor's controls to the sequencer: their callbacks become commands sent
 * through the source, and update feeds each snapshot back into them. The controls thus show what
 * the snapshot says and not what was clicked. update also decides whether the step editor or the
 * placeholder is visible, and spareHeightIn depends on that. The layout constants and helpers are
 * shared by the size queries and resized, so that the room offered to a notice matches the room
 * the layout can give up.
 */
#include "studio/SeqPanel.h"

namespace harvo::studio
{

using Cmd = vesk::SequencerCommandType;

// Strokes a rounded frame as one open path and writes the caption into the gap in its top edge.
// The caption reaches 7 pixels above the box, so the caller must leave room there.
void drawCaptionFrame(juce::Graphics& g, juce::Rectangle<int> box, const juce::String& caption)
{
    const auto font = studioFont(11.5f);
    const float w = font.getStringWidthFloat(caption);
    // Half-pixel offsets centre the one-pixel stroke on pixels, which keeps the straight edges
    // sharp.
    const float left = static_cast<float>(box.getX()) + 0.5f;
    const float top = static_cast<float>(box.getY()) + 0.5f;
    const float right = left + std::max(static_cast<float>(box.getWidth()) - 1.0f, 0.0f);
    const float bottom = top + std::max(static_cast<float>(box.getHeight()) - 1.0f, 0.0f);
    constexpr float r = 8.0f;
    constexpr float quarter = juce::MathConstants<float>::halfPi;
    constexpr float pi = juce::MathConstants<float>::pi;

    // Clockwise from the end of the caption's gap round to its start: the top edge stays
    // open where the caption sits.
    juce::Path path;
    // The gap runs from left + 12 to left + 24 + w and the text starts at left + 18, leaving about
    // 6 pixels on either side. The min stops a long caption from pushing the start past the top
    // right corner.
    path.startNewSubPath(std::min(right - r, left + 24.0f + w), top);
    path.lineTo(right - r, top);
    // JUCE measures arc angles clockwise from twelve o'clock, so the top right corner runs from 0
    // to a quarter turn and each following corner continues where the last one ended.
    path.addCentredArc(right - r, top + r, r, r, 0.0f, 0.0f, quarter);
    path.lineTo(right, bottom - r);
    path.addCentredArc(right - r, bottom - r, r, r, 0.0f, quarter, pi);
    path.lineTo(left + r, bottom);
    path.addCentredArc(left + r, bottom - r, r, r, 0.0f, pi, pi + quarter);
    path.lineTo(left, top + r);
    path.addCentredArc(left + r, top + r, r, r, 0.0f, pi + quarter, 2.0f * pi);
    path.lineTo(left + 12.0f, top);
    g.setColour(juce::Colour(AppPalette::outlineQuiet));
    g.strokePath(path, juce::PathStrokeType(1.0f));

    g.setFont(font);
    g.setColour(juce::Colour(AppPalette::textSecondary));
    g.drawText(caption, juce::Rectangle<float>(left + 18.0f, top - 7.0f, w + 2.0f, 14.0f).toNearestInt(),
               juce::Justification::centredLeft, true);
}

const char* SeqPanel::placeholderText()
{
    return "plays generatively \xe2\x80\x94 this machine's editor arrives in a later slice";
}

SeqPanel::SeqPanel(SeqToRackSource& bridge) : source(bridge)
{
    stepButton.onClick = [this] { setMachine(vesk::MachineType::Step); };
    genButton.onClick = [this] { setMachine(vesk::MachineType::Generative); };
    arpButton.onClick = [this] { setMachine(vesk::MachineType::Arpeggiator); };

    variationStrip.onSelect = [this](int v) { send(Cmd::EditVariation, v); };
    variationStrip.onLaunch = [this] { send(Cmd::LaunchVariation); };

    pageStrip.onSelectPage = [this](int page)
    {
        // Choosing a page by hand ends following, or the next tick would take it away again.
        if (follow && onToggleFollow)
            onToggleFollow();
        send(Cmd::SelectPage, page);
    };
    pageStrip.onAdd = [this] { send(Cmd::AddPage); };
    pageStrip.onDuplicate = [this] { send(Cmd::DuplicatePage); };
    pageStrip.onClear = [this] { send(Cmd::ClearPage); };
    pageStrip.onRemove = [this] { send(Cmd::RemovePage); };
    // The direction travels in the float value; the index is unused and stays 0.
    pageStrip.onShift = [this](int direction) { send(Cmd::ShiftPage, 0, static_cast<float>(direction)); };
    pageStrip.onFollow = [this]
    {
        if (onToggleFollow)
            onToggleFollow();
    };

    grid.onSelect = [this](int step)
    {
        if (onStepSelected)
            onStepSelected(step);
    };
    grid.onToggle = [this](int step) { send(Cmd::ToggleStep, step); };

    inspector.onChange = [this](StepInspector::Prop prop, int value) { sendStepProperty(prop, value); };
    // Reset sends the same command as a change, with -1 as its value.
    inspector.onReset = [this](StepInspector::Prop prop) { sendStepProperty(prop, -1); };

    for (auto* b : {&stepButton, &genButton, &arpButton})
    {
        b->setColour(juce::TextButton::textColourOffId, juce::Colour(AppPalette::textSecondary));
        addAndMakeVisible(*b);
    }

    placeholderLabel.setJustificationType(juce::Justification::centred);
    placeholderLabel.setColour(juce::Label::textColourId, juce::Colour(AppPalette::textQuiet));
    placeholderLabel.setFont(studioFont(12.0f));
    addAndMakeVisible(placeholderLabel);

    addAndMakeVisible(variationStrip);
    addAndMakeVisible(pageStrip);
    addAndMakeVisible(grid);
    addAndMakeVisible(inspector);
}

void SeqPanel::send(Cmd type, int index, float value)
{
    sendCommand(source, type, index, value);
}

// Here the index carries the track and the value the machine type, unlike the step commands, whose
// index is a step.
void SeqPanel::setMachine(vesk::MachineType type)
{
    send(Cmd::SetMachine, track, static_cast<float>(static_cast<int>(type)));
}

void SeqPanel::sendStepProperty(StepInspector::Prop prop, int value)
{
    // The property's number is added to SetStepPitch to pick the command, so the five step
    // property commands must follow one another in the order of StepInspector::Prop. A property of
    // 2 sends the second command after SetStepPitch. Anything outside 0 to 4 falls back to
    // SetStepPitch itself.
    int offset = static_cast<int>(prop);
    if (offset < 0 || offset > 4)
        offset = 0;
    send(static_cast<Cmd>(static_cast<int>(Cmd::SetStepPitch) + offset),
         juce::jlimit(0, vesk::kStepsPerPage - 1, selectedStep), static_cast<float>(value));
}

void SeqPanel::setSelectedTrack(int newTrack)
{
    track = newTrack;
    // Cleared until the next update has compared the new track with the snapshot's selection.
    isSelectedTrack = false;
    repaint();
}

void SeqPanel::update(const vesk::SequencerSnapshot& s, const StepEditorState& state)
{
    const int t = track;
    // tc is for indexing, and t stays unclamped for comparing: a track out of range must not pass
    // for the selected one.
    const int tc = juce::jlimit(0, vesk::kSequencerTrackCount - 1, t);
    playing = s.playing;
    // The snapshot's editor data belongs to its selected track. While that is a different track,
    // the kind is read from this track's own entry instead.
    editorKind = s.selectedTrack == t ? snap::editorKind(s) : snap::editorKind(snap::track(s, tc));
    selectedStep = juce::jlimit(0, vesk::kStepsPerPage - 1, state.selectedStep);

    // Reads editorKind, so it has to come after the assignment above. The button of the current
    // machine gets the accent colour.
    const auto lit = [this](vesk::MachineType kind)
    { return juce::Colour(editorKind == kind ? AppPalette::accent : AppPalette::textSecondary); };
    stepButton.setColour(juce::TextButton::textColourOffId, lit(vesk::MachineType::Step));
    genButton.setColour(juce::TextButton::textColourOffId, lit(vesk::MachineType::Generative));
    arpButton.setColour(juce::TextButton::textColourOffId, lit(vesk::MachineType::Arpeggiator));

    isSelectedTrack = s.selectedTrack == t;
    variationStrip.setVisible(isSelectedTrack);
    if (isSelectedTrack)
        variationStrip.setState(snap::playingVariation(s), snap::editVariation(s), snap::queuedVariation(s),
                                snap::variationsHoldingMusic(s), snap::variationsModified(s),
                                snap::variationsWithNotes(s), playing);

    const bool showEditor = isSelectedTrack && editorKind == vesk::MachineType::Step;
    // The children repaint what changed in them; the panel itself draws only the frame round
    // the page strip, which comes and goes with it.
    const bool editorCameOrWent = grid.isVisible() != showEditor;
    if (pageStrip.isVisible() != showEditor)
        repaint(pageBox);
    pageStrip.setVisible(showEditor);
    grid.setVisible(showEditor);
    inspector.setVisible(showEditor);
    if (showEditor)
    {
        // The playing page is marked on the strip only while the edited variation is the one being
        // played; otherwise its number would refer to another variation's pages.
        const bool editingPlaying = snap::editingPlayingVariation(s);
        pageStrip.setState(snap::pageCount(s), snap::editPage(s), snap::playingPage(s),
                           playing && editingPlaying, state.follow, vesk::kPageCount, snap::pageStepMasks(s));
        // The grid is live under one condition more: the page being edited must also be the page
        // being played.
        const bool live = playing && editingPlaying && snap::playingPage(s) == snap::editPage(s);
        grid.setSteps(snap::steps(s), live, selectedStep);
        inspector.setStep(selectedStep, snap::steps(s)[selectedStep]);
    }

    // Kept for onSelectPage, which has to know whether following must be ended first.
    follow = state.follow;
    // The text is set once, on the first update. fromUTF8 is needed because its dash is a
    // multi-byte sequence.
    if (placeholderLabel.getText().isEmpty())
        placeholderLabel.setText(juce::String::fromUTF8(placeholderText()), juce::dontSendNotification);
    placeholderLabel.setVisible(!showEditor);
    // The placeholder leaves far more room for a notice than the editor does.
    if (editorCameOrWent)
        roomChanged();
}

void SeqPanel::paint(juce::Graphics& g)
{
    // The box is extended 8 pixels upwards for the clip test, since the caption sticks out above
    // it; a repaint that touches just the caption must still draw it.
    if (pageStrip.isVisible() && pageBox.getWidth() > 0 && pageBox.getHeight() > 0 &&
        g.clipRegionIntersects(pageBox.withTop(pageBox.getY() - 8).expanded(1)))
        drawCaptionFrame(g, pageBox, "PAGES");
}

namespace
{

// The panel's padding, the rows above the grid (the machine buttons, the variation strip and the
// framed page strip, whose caption stands in the gap above it) and the gaps between them.
constexpr int padY = 2;
constexpr int machineRowHeight = 32;
constexpr int machineButtonHeight = 26;
constexpr int gapAboveVariations = 4;
constexpr int variationsHeight = 30;
constexpr int gapAbovePages = 8;
constexpr int pagesHeight = 36;
constexpr int gapBelowPages = 4;
constexpr int gridGap = 4;
// 32 + 4 + 30 + 8 + 36 + 4 = 114 pixels.
constexpr int rowsAboveGrid =
    machineRowHeight + gapAboveVariations + variationsHeight + gapAbovePages + pagesHeight + gapBelowPages;
// What the rows' empty space gives a notice: the machine row's room around its buttons, and half
// of each gap but the one that holds the pages' caption.
constexpr int machineRowRoom = machineRowHeight - machineButtonHeight;
// 6 + 2 + 2 + 2 = 12 pixels. resized takes exactly these four shares, so a gap added here must be
// shrunk there too.
constexpr int gapsRoom = machineRowRoom + gapAboveVariations / 2 + gapBelowPages / 2 + gridGap / 2;

int inspectorHeightIn(int left)
{
    // A third of the height, held between 64 and 92 but not above what is left: 240 gives 80, 150
    // gives 64, and 40 gives 40.
    return std::min(left, juce::jlimit(64, 92, left / 3));
}

// The heights of the step grid and of the inspector in a panel `height` high.
std::pair<int, int> gridAndInspectorIn(int height)
{
    // For a height of 360, left is 360 - 4 - 114 = 242; the inspector gets 80 and the grid 242 -
    // 80 - 4 = 158. Both results stay at zero or above in a panel too low for its rows.
    const int left = std::max(0, height - 2 * padY - rowsAboveGrid);
    const int inspectorHeight = inspectorHeightIn(left);
    return {std::max(0, left - inspectorHeight - gridGap), inspectorHeight};
}

} // namespace

// The part of the grid's height that its cells leave unused. The 8 is the 4 pixel margin on each
// side, as in resized.
int SeqPanel::gridRoomIn(int width, int height)
{
    const int gridHeight = gridAndInspectorIn(height).first;
    return gridHeight - SeqStepGrid::cellHeightIn(std::max(0, width - 8), gridHeight);
}

int SeqPanel::emptyHeightIn(int width, int height)
{
    return gridRoomIn(width, height) + gapsRoom;
}

int SeqPanel::spareHeightIn(juce::Rectangle<int> full) const
{
    // Without a step editor, one line says why.
    if (!grid.isVisible())
        return std::max(0, full.getHeight() - 2 * padY - rowsAboveGrid - 22);
    const int gridWidth = std::max(0, full.getWidth() - 8);
    const int gridHeight = gridAndInspectorIn(full.getHeight()).first;
    // Beyond the gaps, the grid may give up height too; the lambda tells the helper how high the
    // cells would be at each grid height, with the width fixed.
    return gapsRoom + spareKeepingThreeQuarters(gridHeight, [gridWidth](int h)
                                                { return SeqStepGrid::cellHeightIn(gridWidth, h); });
}

void SeqPanel::resized()
{
    // Laid out as in its whole room, its bounds and the notice's strip below them: the strip comes
    // from the grid's room above its cells, then from the gaps, then from the grid.
    const int strip = getStripHeight();
    const int fullHeight = getHeight() + strip;
    // What the grid's unused room cannot cover comes from the gaps, up to gapsRoom. A strip of 30
    // with 22 unused leaves 8: the machine row gives 6, the gap above the variations 2, and the
    // others nothing.
    int fromGaps = std::clamp(strip - gridRoomIn(getWidth(), fullHeight), 0, gapsRoom);
    // Each call uses up part of fromGaps, so the order of the four calls below decides which gap
    // gives way first.
    const auto shrink = [&fromGaps](int gap, int most)
    {
        const int given = std::min(fromGaps, most);
        fromGaps -= given;
        return gap - given;
    };
    const int machineRow = shrink(machineRowHeight, machineRowRoom);
    const int aboveVariations = shrink(gapAboveVariations, gapAboveVariations / 2);
    const int belowPages = shrink(gapBelowPages, gapBelowPages / 2);
    const int aboveGrid = shrink(gridGap, gridGap / 2);

    auto area = getLocalBounds();
    area = juce::Rectangle<int>(area.getX() + 4, area.getY() + padY, std::max(0, area.getWidth() - 8),
                                std::max(0, area.getHeight() - 2 * padY));
    // Limited to the height that is left, so in a low panel the later rows shrink to nothing.
    const auto top = [&area](int n) { return area.removeFromTop(std::min(n, area.getHeight())); };

    auto machineRowArea = top(machineRow);
    const int rowH = machineRowArea.getHeight();
    int x = machineRowArea.getX();
    for (auto* b : {&stepButton, &genButton, &arpButton})
    {
        // Each 52 pixel button is centred in a 54 pixel slot with 3 pixels between slots, so the
        // buttons start 1, 58 and 115 pixels from the row's left edge. A row shrunk to 26 fits
        // them exactly.
        b->setBounds(x + (54 - 52) / 2, machineRowArea.getY() + (rowH - machineButtonHeight) / 2, 52,
                     machineButtonHeight);
        x += 54 + 3;
    }

    top(aboveVariations);
    variationStrip.setBounds(top(variationsHeight));
    top(gapAbovePages);
    pageBox = top(pagesHeight);
    // Takes 7 pixels off the top and bottom of the 36 pixel box, which leaves the 22 that the
    // strip's buttons need.
    pageStrip.setBounds(pageBox.getX() + 8, pageBox.getY() + 7, std::max(0, pageBox.getWidth() - 16),
                        std::max(0, pageBox.getHeight() - 14));

    const auto rightEdge = [](const juce::Rectangle<int>& r) { return r.getX() + std::max(0, r.getWidth()); };
    // One cell width serves both strips, so the tighter of the two limits applies: the page
    // operations or the launch button. It reads both strips' bounds, which must therefore be set
    // first.
    const int limit = std::min(rightEdge(pageStrip.getBounds()) - PageStrip::operationWidth,
                               rightEdge(variationStrip.getBounds()) - VariationStrip::launchWidth);
    const int cellWidth = juce::jlimit(
        12, 40, (limit - pageStrip.getX() - (vesk::kVariationCount - 1) * 5) / vesk::kVariationCount);
    // The page strip begins 8 pixels further right than the variation strip, so the 8 here lines
    // the cells of both rows up.
    variationStrip.setColumns({8, cellWidth, 5});
    pageStrip.setColumns({0, cellWidth, 5});

    top(belowPages);
    // Shares its place with the grid, which is hidden whenever the label is visible.
    placeholderLabel.setBounds(area.getX(), area.getY(), area.getWidth(), std::min(22, area.getHeight()));

    // The inspector keeps its height in the whole room; the grid gives what the gaps could not.
    inspector.setBounds(
        area.removeFromBottom(std::min(area.getHeight(), gridAndInspectorIn(fullHeight).second)));
    area.removeFromBottom(std::min(aboveGrid, area.getHeight()));
    grid.setBounds(area);
}

} // namespace harvo::studio

/*
 * Shows the rack for playing: track cards, a morph bar, and a panel with the selected track's
 * chain and two knob pages. makePerformViewState boils the rack down to a plain value; setState
 * compares it with the one shown and updates the children, rebuilding a knob page when its content
 * changed. Taps go back through `actions`, those on knobs and track buttons by way of tapped or
 * offered, which catch up with the rack first. layOut places the parts, using noticeShares to
 * split a notice's strip among them, and spareHeightIn asks the same function, so promise and
 * layout agree.
 */
#include "ui/PerformView.h"

#include "ui/AppLookAndFeel.h"
#include "ui/AppMetrics.h"
#include "ui/Utf8.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

using harvo::rack::ui::fromUtf8;
using vesk::core::TargetType;

constexpr juce::uint32 panelFill = AppPalette::panel;
constexpr juce::uint32 monogramFill = AppPalette::monogram;

// The rows from the top: the status bar, the two rows of track cards, the morph row; then the
// selected track's panel, with its margin outside and its padding inside, its header row, the
// chain and the two pages, each under a caption.
constexpr int statusHeight = 42;
// Two rows of cards inside an inset of 4 above and below: (152 - 8) / 2 = 72 pixels each, or 66
// once both have given cardRowSpare.
constexpr int cardsHeight = 152;
constexpr int cardsInsetY = 4;
constexpr int morphHeight = 48;
constexpr int panelMarginX = 12;
constexpr int panelMarginY = 6;
constexpr int panelPaddingX = 14;
constexpr int panelPaddingY = 10;
constexpr int chainGapAbove = 6;
constexpr int chainHeight = 54;
constexpr int chainGapBelow = 8;
constexpr int captionHeight = 18;
// What an empty page keeps of its height for a notice: its caption and the line saying it is empty.
constexpr int emptyPageHeight = captionHeight + 22;
// How much a row of track cards can give: a card keeps the height its number, its name and the
// icons along its foot need apart.
constexpr int cardRowSpare = 6;
// What the header row and the gaps around the chain give: the row keeps the monogram's height,
// each gap half of its own.
constexpr int headerRoom = AppMetrics::viewHeaderHeight - 42;
// 3 pixels from above the chain and 4 from below, 7 in all; layOut splits them the same way.
constexpr int chainGapsRoom = chainGapAbove / 2 + chainGapBelow / 2;

bool isInstrument(const vesk::core::Track& track)
{
    // A live audio input is a voice but not an instrument, so it gets no MIDI lock button and no
    // keyboard mark.
    return track.voice.has_value() && (track.voice->targetType == TargetType::VstInstrument ||
                                       track.voice->targetType == TargetType::AuInstrument);
}

// A w x h box centred in a cell; its size is kept even when the cell is smaller.
juce::Rectangle<int> centredIn(juce::Rectangle<int> cell, int w, int h)
{
    return {cell.getX() + (cell.getWidth() - w) / 2, cell.getY() + (cell.getHeight() - h) / 2, w, h};
}

void setTextColour(juce::Button& button, juce::uint32 colour)
{
    button.setColour(juce::TextButton::textColourOffId, juce::Colour(colour));
}

void setTextColour(juce::Label& label, juce::uint32 colour)
{
    label.setColour(juce::Label::textColourId, juce::Colour(colour));
}

} // namespace

PerformView::PerformView() : FrameTimer(static_cast<juce::Component&>(*this))
{
    // The view paints every pixel of its bounds, so nothing behind it needs painting.
    setOpaque(true);
    titleLabel.setFont(AppLookAndFeel::font(15.0f, true));
    setTextColour(titleLabel, AppPalette::text);

    addAndMakeVisible(statusBar);
    addAndMakeVisible(morphBar);
    morphBar.onCapture = [this](vesk::core::SnapshotSlot slot) { actions.capture(slot); };
    morphBar.onRecall = [this](vesk::core::SnapshotSlot slot) { actions.recall(slot); };
    morphBar.onMorph = [this](float position) { actions.morph(position); };

    addAndMakeVisible(titleLabel);

    // The header row's buttons and the knobs act on the track and slot shown when clicked.
    using Kind = PanelTap::Kind;
    setTextColour(openEditorButton, AppPalette::textSecondary);
    openEditorButton.onClick = [this]
    { tapped(Kind::openEditor, nullptr, [this] { actions.openEditor(); }); };
    addChildComponent(openEditorButton);

    // Mute and solo are the exception: they belong to the track they showed, which always
    // exists, and set the state they offered. A toggle of whatever is current would undo a mute
    // a controller made in the same turn, and a tap dropped because the selection moved meanwhile
    // would leave a track sounding that the musician silenced on stage.
    setTextColour(muteButton, AppPalette::textSecondary);
    // state.muted is copied into the call here, before offered catches up, so it is the value the
    // button showed when clicked.
    muteButton.onClick = [this] { offered(state.muted, &PerformViewActions::setMute); };
    addAndMakeVisible(muteButton);

    setTextColour(soloButton, AppPalette::textSecondary);
    soloButton.onClick = [this] { offered(state.soloed, &PerformViewActions::setSolo); };
    addAndMakeVisible(soloButton);

    setTextColour(lockMidiButton, AppPalette::textSecondary);
    lockMidiButton.onClick = [this]
    { tapped(Kind::midiLock, nullptr, [this] { actions.toggleMidiLock(); }); };
    addChildComponent(lockMidiButton);

    for (auto* caption : {&voiceCaption, &fxCaption})
    {
        caption->setFont(AppLookAndFeel::font(11.0f));
        setTextColour(*caption, AppPalette::textSecondary);
        addAndMakeVisible(*caption);
    }

    noSourceLabel.setText(juce::CharPointer_UTF8("No source \xe2\x80\x94 tap + source to add one"),
                          juce::dontSendNotification);
    noEffectLabel.setText(juce::CharPointer_UTF8("No effect \xe2\x80\x94 tap + FX to add one"),
                          juce::dontSendNotification);
    for (auto* label : {&noSourceLabel, &noEffectLabel})
    {
        label->setJustificationType(juce::Justification::centred);
        setTextColour(*label, AppPalette::textQuiet);
        label->setFont(AppLookAndFeel::font(12.5f));
        addChildComponent(*label);
    }

    // The chain's actions that leave the page close the auxiliary panel first.
    chain.actions.selectVoice = [this]
    {
        closeAuxPanel();
        actions.selectVoice();
    };
    chain.actions.addSource = [this]
    {
        closeAuxPanel();
        actions.addSource();
    };
    chain.actions.selectFx = [this](int fxIndex)
    {
        closeAuxPanel();
        actions.selectFx(fxIndex);
    };
    chain.actions.addFx = [this]
    {
        closeAuxPanel();
        actions.addFx();
    };
    chain.actions.catchUp = [this] { actions.catchUp(); };
    chain.actions.toggleBypass = [this] { actions.toggleBypass(); };
    chain.actions.moveEarlier = [this] { actions.moveFxEarlier(); };
    chain.actions.moveLater = [this] { actions.moveFxLater(); };
    chain.actions.removeFx = [this] { actions.removeFx(); };
    chain.actions.removeVoice = [this] { actions.removeVoice(); };
    addAndMakeVisible(chain);

    // The inner lambda may capture by reference because tapped runs it before returning. `id` is
    // the knob's own string, which survives a rebuild during the catch-up since retired knobs are
    // deleted later.
    voicePage.onChange = [this](const std::string& id, float value)
    { tapped(Kind::voiceKnob, &voicePage, [&] { actions.voiceParameter(id, value); }); };
    fxPage.onChange = [this](const std::string& id, float value)
    { tapped(Kind::fxKnob, &fxPage, [&] { actions.fxParameter(id, value); }); };
    addAndMakeVisible(voicePage);
    addAndMakeVisible(fxPage);

    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
    {
        auto* card = cards.add(new TrackCard());
        card->actions.select = [this, i] { actions.selectTrack(i); };
        addAndMakeVisible(card);
    }
}

PerformView::~PerformView()
{
    // No tick may come while the cards and the source's panel are being taken apart.
    stopTimer();
    // The auxiliary panel belongs to its source, which outlives this view.
    if (trackAux != nullptr)
        if (auto* panel = trackAux->panel(); panel != nullptr && panel->getParentComponent() == this)
            removeChildComponent(panel);
    if (header != nullptr && header->getParentComponent() == this)
        removeChildComponent(header);
}

// Gathers what the view shows into one comparable value, so setState can tell by == whether
// anything changed. It touches no component. `facts` comes by value, and its strings and parameter
// lists are moved out.
PerformViewState makePerformViewState(const vesk::core::Rack& rack, PerformViewFacts facts)
{
    PerformViewState state;
    const int selectedTrack = rack.selectedTrack;
    const int midiLockedTrack = facts.midiLockedTrack;
    state.setName = std::move(facts.setName);
    state.selectedTrack = selectedTrack;

    bool anySoloed = false;
    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
        anySoloed = anySoloed || rack.track(i).soloed;
    // A negative midiLockedTrack means no lock, and the keyboard then follows the selection.
    const int keyboardTarget = midiLockedTrack >= 0 ? midiLockedTrack : selectedTrack;

    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
    {
        const auto& track = rack.track(i);
        const bool voice = track.voice.has_value();
        // With a solo anywhere, a track sounds if it is soloed and not muted; otherwise it sounds
        // if it is not muted. So with track 1 soloed and track 2 both soloed and muted, track 1
        // alone sounds.
        const bool silenced = anySoloed ? (!track.soloed || track.muted) : track.muted;
        // Filled by position, so the order must match the card state's fields: several neighbours
        // are bools, and a swap would still compile.
        state.cards[static_cast<size_t>(i)] = {i,
                                               voice ? fromUtf8(track.voice->name) : juce::String(),
                                               voice ? fromUtf8(track.voice->presetName) : juce::String(),
                                               voice,
                                               i == selectedTrack,
                                               track.muted,
                                               track.soloed,
                                               silenced,
                                               i == keyboardTarget && isInstrument(track),
                                               i == midiLockedTrack};
    }

    const auto& track = rack.track(selectedTrack);
    state.caption = std::move(facts.caption);
    state.hasInstance = facts.hasInstance;
    state.instance = facts.instance;
    state.muted = track.muted;
    state.soloed = track.soloed;
    state.takesMidi = isInstrument(track);
    state.midiLocked = midiLockedTrack == selectedTrack;
    state.chain = makeChainViewState(track);

    // Eight is one full row of a ParameterPage, so each page here stays a single row.
    constexpr size_t maxKnobs = 8;
    state.fxSelected = track.selectedSlot.kind == vesk::core::SlotKind::Fx;
    state.liveInput = track.voice.has_value() && track.voice->targetType == TargetType::AudioInput;
    // A live input has a voice but shows no knobs. voiceShown stays false, and the voice
    // parameters and instance keep their defaults, so leftovers in `facts` cannot make two such
    // states differ.
    state.voiceShown = track.voice.has_value() && !state.liveInput;
    if (state.voiceShown)
    {
        state.voiceParameters = std::move(facts.voiceParameters);
        if (state.voiceParameters.size() > maxKnobs)
            state.voiceParameters.resize(maxKnobs);
        state.voiceInstance = facts.voiceInstance;
    }
    state.hasFx = facts.fxPage >= 0;
    state.fxPage = facts.fxPage;
    if (state.hasFx)
    {
        if (const auto* fxSlot = track.slot(vesk::core::SlotRef{vesk::core::SlotKind::Fx, facts.fxPage}))
            state.fxName = fromUtf8(fxSlot->name);
        state.fxParameters = std::move(facts.fxParameters);
        if (state.fxParameters.size() > maxKnobs)
            state.fxParameters.resize(maxKnobs);
        state.fxInstance = facts.fxInstance;
    }
    return state;
}

void PerformView::setState(const PerformViewState& next)
{
    // Comes before the early return: badges are not part of the compared state and can change
    // while it stays equal.
    if (trackAux != nullptr)
    {
        for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
            refreshBadge(i);
        if (next.selectedTrack != lastAuxTrack)
        {
            lastAuxTrack = next.selectedTrack;
            trackAux->selectTrack(next.selectedTrack);
        }
    }
    // stateShown lets the first call through even when `next` equals the default state.
    if (stateShown && next == state)
        return;
    // The pages are rebuilt only when what they show changed: a rebuild drops a knob the
    // user is turning. Knobs of another plug-in instance are other knobs, however alike.
    const bool voicePageChanged = next.voiceShown && (!stateShown || !state.voiceShown ||
                                                      next.voiceParameters != state.voiceParameters ||
                                                      next.voiceInstance != state.voiceInstance);
    const bool fxPageChanged =
        next.hasFx && (!stateShown || !state.hasFx || next.fxParameters != state.fxParameters ||
                       next.fxInstance != state.fxInstance);
    stateShown = true;
    // Overwritten after the two comparisons above, which need the old state. A page that was
    // hidden is rebuilt when it comes back, since its knobs were left as they were while hidden.
    state = next;

    statusBar.setText(state.setName);
    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
        cards[i]->setState(state.cards[static_cast<size_t>(i)]);

    setTextColour(muteButton, state.muted ? AppPalette::alert : AppPalette::textSecondary);
    setTextColour(soloButton, state.soloed ? AppPalette::accent : AppPalette::textSecondary);
    muteButton.repaint();
    soloButton.repaint();
    lockMidiButton.setVisible(state.takesMidi);
    const bool locked = state.midiLocked;
    lockMidiButton.setButtonText(locked ? "MIDI LOCKED" : "LOCK MIDI");
    setTextColour(lockMidiButton, locked ? AppPalette::accent : AppPalette::textSecondary);

    chain.setState(state.chain);

    const auto& caption = state.caption;
    const bool hasInstance = state.hasInstance;
    titleLabel.setText(caption, juce::dontSendNotification);
    // Empty without an instance or a caption, which is how paint knows to draw no badge.
    monogram = hasInstance && caption.isNotEmpty() ? caption.substring(0, 1).toUpperCase() : juce::String();
    openEditorButton.setVisible(hasInstance);

    const bool fxSelected = state.fxSelected;
    const bool hasFx = state.hasFx;
    voiceCaption.setText("VOICE", juce::dontSendNotification);
    setTextColour(voiceCaption, fxSelected ? AppPalette::textSecondary : AppPalette::accent);
    fxCaption.setText(hasFx ? juce::String(juce::CharPointer_UTF8("FX   \xc2\xb7   ")) + state.fxName
                            : juce::String("FX"),
                      juce::dontSendNotification);
    setTextColour(fxCaption, fxSelected ? AppPalette::accent : AppPalette::textSecondary);

    const bool liveInput = state.liveInput;
    noSourceLabel.setText(
        liveInput ? juce::String(juce::CharPointer_UTF8("Live input \xe2\x80\x94 no source macros yet"))
                  : juce::String(juce::CharPointer_UTF8("No source \xe2\x80\x94 tap + source to add one")),
        juce::dontSendNotification);

    // The empty title leaves out the title strip, and with an empty map the knobs start at their
    // descriptors' defaults.
    if (voicePageChanged)
        voicePage.setParameters({}, state.voiceParameters, {});
    if (fxPageChanged)
        fxPage.setParameters({}, state.fxParameters, {});

    showVoicePage = state.voiceShown;
    showFxPage = hasFx;
    // The layout asks which pages and buttons are shown, and whether the pages hold knobs, so it
    // comes after all of that is settled. It is called by hand because the bounds have not
    // changed.
    updatePanels();
    resized();
    repaint();
}

// Describes what a tap would act on right now: the track, and where it matters the slot and the
// plug-in instance. Nothing is returned when the state shown does not offer the control. tapped
// asks before and after the catch-up and compares.
std::optional<PanelTap> PerformView::panelTap(PanelTap::Kind kind) const
{
    using Kind = PanelTap::Kind;
    const int track = state.selectedTrack;
    switch (kind)
    {
        case Kind::midiLock:
            return state.takesMidi ? std::optional<PanelTap>(PanelTap{kind, track, {}}) : std::nullopt;
        case Kind::openEditor:
            return state.hasInstance
                       ? std::optional<PanelTap>(PanelTap{kind, track, state.chain.selection, state.instance})
                       : std::nullopt;
        case Kind::voiceKnob:
            return state.voiceShown ? std::optional<PanelTap>(PanelTap{kind, track, {}, state.voiceInstance})
                                    : std::nullopt;
        case Kind::fxKnob:
            return state.hasFx ? std::optional<PanelTap>(PanelTap{
                                     kind, track, {vesk::core::SlotKind::Fx, state.fxPage}, state.fxInstance})
                               : std::nullopt;
    }
    return std::nullopt;
}

// Runs `act` only if the catch-up leaves the tap's target as it was. If the selection moves from
// track 2 to 5 meanwhile, the two PanelTaps differ and the tap is dropped. For a knob the page's
// build count must match too, as a rebuild with the same track and instance still replaces the
// knob that moved.
void PerformView::tapped(PanelTap::Kind kind, const ParameterPage* page, const std::function<void()>& act)
{
    const auto seen = panelTap(kind);
    if (!seen)
        return;
    const int knobs = page != nullptr ? page->builds : 0;
    // The catch-up may show a newer state; a page it rebuilds retires the knob that moved, which
    // lives on until the posted deletion.
    actions.catchUp();
    if (panelTap(kind) == seen && (page == nullptr || page->builds == knobs))
        act();
}

// Sets a state rather than toggling one, on the track shown at the click, which is read before the
// catch-up can change it. Say track 3 shows unmuted and a controller mutes it just before the
// catch-up: setMute(3, true) leaves it muted.
void PerformView::offered(bool shownOn, std::function<void(int, bool)> PerformViewActions::*act)
{
    // A button that never showed a track offers nothing.
    if (!stateShown)
        return;
    const int track = state.selectedTrack;
    actions.catchUp();
    (actions.*act)(track, !shownOn);
}

void PerformView::setStatusSources(std::function<double()> cpuLoad, std::function<bool()> midiActive,
                                   std::function<double()> tempo, std::function<bool()> audioRunning)
{
    statusBar.cpuLoad = std::move(cpuLoad);
    statusBar.midiActive = std::move(midiActive);
    statusBar.tempo = std::move(tempo);
    statusBar.audioRunning = std::move(audioRunning);
}

void PerformView::setTrackAux(harvo::rack::ui::TrackAuxSource* source)
{
    trackAux = source;
    if (source == nullptr)
        return;

    auxButton = std::make_unique<juce::TextButton>(source->title());
    setTextColour(*auxButton, AppPalette::textSecondary);
    auxButton->onClick = [this]
    {
        auxOpen = !auxOpen;
        updatePanels();
        resized();
    };
    addAndMakeVisible(*auxButton);
    if (auto* panel = source->panel())
        addChildComponent(panel);
    updatePanels();
    // The badges can change without a new state, so they are polled every 250 ms.
    startTimerHz(4);
}

void PerformView::setHeaderComponent(juce::Component* component)
{
    // A plain pointer: the view does not delete the component, and layOut gives it the morph row's
    // free space to the left of the bar.
    header = component;
    if (component == nullptr)
        return;
    addAndMakeVisible(component);
    resized();
}

bool PerformView::auxCovers() const
{
    return auxOpen && trackAux != nullptr;
}

// Shows either the auxiliary panel or, for each half, the page or its empty label. It sets
// visibility alone; a switch between the two also needs resized, as layOut places different
// children in each case.
void PerformView::updatePanels()
{
    const bool covers = auxCovers();
    voiceCaption.setVisible(!covers);
    fxCaption.setVisible(!covers);
    voicePage.setVisible(!covers && showVoicePage);
    noSourceLabel.setVisible(!covers && !showVoicePage);
    fxPage.setVisible(!covers && showFxPage);
    noEffectLabel.setVisible(!covers && !showFxPage);
    if (trackAux != nullptr)
        if (auto* panel = trackAux->panel())
            panel->setVisible(covers);
    if (auxButton != nullptr)
    {
        setTextColour(*auxButton, covers ? AppPalette::accent : AppPalette::textSecondary);
        auxButton->repaint();
    }
}

void PerformView::closeAuxPanel()
{
    if (!auxOpen)
        return;
    auxOpen = false;
    updatePanels();
    resized();
}

void PerformView::refreshBadge(int track)
{
    const auto badge = trackAux->badge(track);
    cards[track]->setBadge(badge.label, badge.running, badge.active);
}

void PerformView::timerCallback()
{
    if (trackAux == nullptr)
        return;
    for (int i = 0; i < cards.size(); ++i)
        refreshBadge(i);
}

// The height both pages share, captions included, when no notice shows: the full height less 342
// pixels of fixed rows, margins, padding and gaps, and less the header row. It must follow the
// same constants as layOut, or the shares given would not match the room there is.
int PerformView::pagesHeightIn(juce::Rectangle<int> full)
{
    return std::max(0, full.getHeight() - statusHeight - cardsHeight - morphHeight - 2 * panelMarginY -
                           2 * panelPaddingY - AppMetrics::viewHeaderHeight - chainGapAbove - chainHeight -
                           chainGapBelow);
}

// Margins and padding on both sides take 52 pixels: a room 800 wide leaves 748.
int PerformView::pagesWidthIn(juce::Rectangle<int> full)
{
    return std::max(0, full.getWidth() - 2 * panelMarginX - 2 * panelPaddingX);
}

bool PerformView::voicePageEmpty() const
{
    return !showVoicePage || voicePage.knobs.isEmpty();
}

bool PerformView::fxPageEmpty() const
{
    return !showFxPage || fxPage.knobs.isEmpty();
}

// Splits the strip among the parts in a fixed order: empty pages, padding, rows, knob pages,
// cards. The shares and squeezed add up to `strip`, which must not be negative. With 40 pixels and
// knobs on both pages, the padding gives 16, and 24 are left for the header row and gaps, the
// pages and the cards in turn.
PerformView::NoticeShares PerformView::noticeShares(juce::Rectangle<int> full, int strip) const
{
    NoticeShares shares;
    int take = strip;
    const auto give = [&take](int most)
    {
        const int given = std::clamp(most, 0, take);
        take -= given;
        return given;
    };
    const int pages = pagesHeightIn(full);
    const int voiceHeight = pages / 2;
    const int fxHeight = pages - voiceHeight;
    auto* panel = trackAux != nullptr ? trackAux->panel() : nullptr;
    if (auxCovers())
    {
        // A panel that is no NoticeRoom, or no panel at all, gives nothing: the cast of a null
        // pointer is null.
        const auto* room = dynamic_cast<const NoticeRoom*>(panel);
        shares.padding = give(panelMarginY + panelPaddingY);
        shares.rows = give(headerRoom + chainGapsRoom);
        shares.pages = give(room != nullptr ? room->spareHeightIn({pagesWidthIn(full), pages}) : 0);
    }
    else
    {
        const bool voiceEmpty = voicePageEmpty();
        const bool fxEmpty = fxPageEmpty();
        // An empty FX page 120 high can give 80, keeping the 40 of emptyPageHeight.
        shares.emptyPage = give((fxEmpty ? std::max(0, fxHeight - emptyPageHeight) : 0) +
                                (voiceEmpty ? std::max(0, voiceHeight - emptyPageHeight) : 0));
        shares.padding = give(panelMarginY + panelPaddingY);
        shares.rows = give(headerRoom + chainGapsRoom);
        // Two pages of knobs give alike.
        const int pageWidth = pagesWidthIn(full);
        const int voiceSpare =
            voiceEmpty ? 0 : voicePage.spareHeightIn({pageWidth, std::max(0, voiceHeight - captionHeight)});
        const int fxSpare =
            fxEmpty ? 0 : fxPage.spareHeightIn({pageWidth, std::max(0, fxHeight - captionHeight)});
        // Twice the smaller spare, since layOut takes the same from both: spares of 10 and 14 give
        // 20, not 24. With one page of knobs the other spare is 0, and the sum is that page's own.
        shares.pages =
            give(!voiceEmpty && !fxEmpty ? 2 * std::min(voiceSpare, fxSpare) : voiceSpare + fxSpare);
    }
    shares.cards = give(2 * cardRowSpare);
    // What none can give squeezes the pages: only in a window below its smallest size.
    shares.squeezed = take;
    return shares;
}

// Asks with the whole height as the strip, so that each part gives its most. squeezed is left out,
// being what the parts could not give.
int PerformView::spareHeightIn(juce::Rectangle<int> full) const
{
    const auto shares = noticeShares(full, full.getHeight());
    return shares.emptyPage + shares.padding + shares.rows + shares.pages + shares.cards;
}

void PerformView::resized()
{
    // The panel and the monogram are painted by the view itself: a layout that moves them (the
    // auxiliary panel opened or closed, a notice's strip) repaints the view, as the framework only
    // repaints what moved of its children.
    const auto paintedBefore = std::make_pair(panelBounds, monogramBounds);
    layOut();
    if (std::make_pair(panelBounds, monogramBounds) != paintedBefore)
        repaint();
}

void PerformView::layOut()
{
    // Laid out as in its whole room, the view's bounds and the notice's strip below them, less
    // what each part gives of the strip.
    const auto shares =
        noticeShares(getLocalBounds().withHeight(getHeight() + getStripHeight()), getStripHeight());
    auto r = getLocalBounds();

    statusBar.setBounds(r.removeFromTop(statusHeight).reduced(16, 4));

    const auto cardArea = r.removeFromTop(cardsHeight - shares.cards).reduced(12, cardsInsetY);
    const int columnWidth = cardArea.getWidth() / 8;
    const int rowHeight = cardArea.getHeight() / 2;
    for (int i = 0; i < cards.size(); ++i)
        cards[i]->setBounds(cardArea.getX() + (i % 8) * columnWidth, cardArea.getY() + (i / 8) * rowHeight,
                            columnWidth, rowHeight);

    auto morphRow = r.removeFromTop(morphHeight).reduced(12, 4);
    // 42 percent of the row, held between 320 and 560 and then to the row itself: a row of 1000
    // gives 420, one of 600 gives 320, one of 300 gives 300.
    const int morphWidth =
        std::min(morphRow.getWidth(), juce::jlimit(320, 560, static_cast<int>(morphRow.getWidth() * 0.42)));
    morphBar.setBounds(morphRow.removeFromRight(morphWidth));
    if (header != nullptr)
        header->setBounds(morphRow.withTrimmedRight(16));

    // The padding inside the panel gives first, then the margin outside: a share of 13 takes 10
    // and 3. Both come off the bottom edge, so the spacing above the header row stays.
    const int paddingGiven = std::min(shares.padding, panelPaddingY);
    const int marginGiven = shares.padding - paddingGiven;
    panelBounds =
        r.withTrimmedTop(panelMarginY).withTrimmedBottom(panelMarginY - marginGiven).reduced(panelMarginX, 0);
    auto content = panelBounds.reduced(panelPaddingX, 0)
                       .withTrimmedTop(panelPaddingY)
                       .withTrimmedBottom(panelPaddingY - paddingGiven);

    // The header row gives before the gaps and keeps at least the 42 pixels the monogram needs.
    const int fromHeader = std::min(shares.rows, headerRoom);
    const int fromGaps = shares.rows - fromHeader;
    auto headerRow = content.removeFromTop(AppMetrics::viewHeaderHeight - fromHeader);
    monogramBounds = centredIn(headerRow.removeFromLeft(AppMetrics::badgeColumn), 42, 42);
    headerRow.removeFromLeft(AppMetrics::badgeGap);

    const int textWidth = static_cast<int>(
        std::ceil(AppLookAndFeel::font(15.0f, true).getStringWidthFloat(titleLabel.getText())));
    // The inner std::max keeps the upper limit from falling below the lower one, 60. In a row of
    // 400, a title 350 wide gets 280, which leaves 120 for the controls after it.
    const int titleWidth = std::min(
        headerRow.getWidth(), juce::jlimit(60, std::max(60, headerRow.getWidth() - 120), textWidth + 6));
    titleLabel.setBounds(headerRow.removeFromLeft(titleWidth));
    headerRow.removeFromLeft(16);

    muteButton.setBounds(centredIn(headerRow.removeFromLeft(30), 28, 26));
    headerRow.removeFromLeft(3);
    soloButton.setBounds(centredIn(headerRow.removeFromLeft(30), 28, 26));

    if (auxButton != nullptr)
    {
        headerRow.removeFromLeft(16);
        auxButton->setBounds(centredIn(headerRow.removeFromLeft(52), 50, 26));
    }
    if (lockMidiButton.isVisible())
    {
        headerRow.removeFromLeft(16);
        lockMidiButton.setBounds(centredIn(headerRow.removeFromLeft(90), 88, 26));
    }
    if (openEditorButton.isVisible())
    {
        headerRow.removeFromLeft(lockMidiButton.isVisible() ? 3 : 16);
        openEditorButton.setBounds(centredIn(headerRow.removeFromLeft(98), 98, 28));
    }

    // The gap above gives up to 3 and the one below the rest: with fromGaps at 5, they become 3
    // and 6.
    content.removeFromTop(chainGapAbove - std::min(fromGaps, chainGapAbove / 2));
    chain.setBounds(content.removeFromTop(chainHeight));
    content.removeFromTop(chainGapBelow - (fromGaps - std::min(fromGaps, chainGapAbove / 2)));

    auto* panel = trackAux != nullptr ? trackAux->panel() : nullptr;
    if (auxOpen && panel != nullptr)
    {
        // The strip goes in before setBounds, so the panel knows it when the new size makes it lay
        // itself out. The hidden pages are skipped, and closing the panel lays them out again.
        if (auto* room = dynamic_cast<NoticeRoom*>(panel))
            room->setStripHeight(shares.pages + shares.squeezed);
        panel->setBounds(content);
        return;
    }

    // The pages share their whole room alike; an empty page gives first, then the knobs alike.
    const int pages = content.getHeight() + shares.emptyPage + shares.pages + shares.squeezed;
    // Adding the shares back has restored the height the pages have without a notice, so these
    // halves are the ones noticeShares worked with.
    int voiceHeight = pages / 2;
    int fxHeight = pages - voiceHeight;
    int fromEmpty = shares.emptyPage;
    // Shrinks an empty side, but not below emptyPageHeight, and lowers what is still owed: a side
    // of 120 with 30 owed becomes 90.
    const auto giveEmpty = [&fromEmpty](int& side)
    {
        const int given = std::clamp(side - emptyPageHeight, 0, fromEmpty);
        side -= given;
        fromEmpty -= given;
    };
    if (fxPageEmpty())
        giveEmpty(fxHeight);
    if (voicePageEmpty())
        giveEmpty(voiceHeight);
    const int fromKnobs = shares.pages + shares.squeezed + fromEmpty;
    if (!voicePageEmpty() && !fxPageEmpty())
    {
        // With 21 to give, the voice page loses 10 and the FX page 11, so no pixel is lost to the
        // division.
        voiceHeight -= fromKnobs / 2;
        fxHeight -= fromKnobs - fromKnobs / 2;
    }
    else if (!voicePageEmpty())
        voiceHeight -= fromKnobs;
    else
        fxHeight -= fromKnobs;
    // An FX side that fell below zero passes the shortage on: 50 and -10 become 40 and nothing.
    if (fxHeight < 0)
        voiceHeight += fxHeight;

    auto voiceSide = content.removeFromTop(std::clamp(voiceHeight, 0, content.getHeight()));
    auto fxSide = content;
    voiceCaption.setBounds(
        voiceSide.removeFromTop(std::min(captionHeight, voiceSide.getHeight())).reduced(4, 0));
    // The page and its label share a rectangle, as updatePanels shows one of them at most.
    voicePage.setBounds(voiceSide);
    noSourceLabel.setBounds(voiceSide);
    fxCaption.setBounds(fxSide.removeFromTop(std::min(captionHeight, fxSide.getHeight())).reduced(4, 0));
    fxPage.setBounds(fxSide);
    noEffectLabel.setBounds(fxSide);
}

void PerformView::paint(juce::Graphics& g)
{
    const bool hasPanel = panelBounds.getWidth() > 0 && panelBounds.getHeight() > 0;
    {
        // The panel covers its inside except the rounded corners: the window colour is
        // only filled around it.
        juce::Graphics::ScopedSaveState outside(g);
        // Together the two rectangles spare four 12 by 12 corner squares, matching the corner
        // radius of 12. Those squares get the window colour too, as the view is opaque and must
        // paint what the rounded corners leave open.
        if (hasPanel)
        {
            g.excludeClipRegion(panelBounds.reduced(12, 0));
            g.excludeClipRegion(panelBounds.reduced(0, 12));
        }
        g.fillAll(juce::Colour(AppPalette::window));
    }
    // The saved clip is restored by now; under the narrowed one the panel's inside could not be
    // drawn.
    if (hasPanel)
    {
        const auto panel = panelBounds.toFloat();
        g.setColour(juce::Colour(panelFill));
        g.fillRoundedRectangle(panel, 12.0f);
        g.setColour(juce::Colour(AppPalette::outlineQuiet));
        // Half a pixel in, so a stroke of 1 pixel falls on whole pixels inside the panel.
        g.drawRoundedRectangle(panel.getX() + 0.5f, panel.getY() + 0.5f,
                               std::max(0.0f, panel.getWidth() - 1.0f),
                               std::max(0.0f, panel.getHeight() - 1.0f), 12.0f, 1.0f);
    }
    if (monogram.isNotEmpty() && monogramBounds.getWidth() > 0 && monogramBounds.getHeight() > 0)
    {
        g.setColour(juce::Colour(monogramFill));
        g.fillRoundedRectangle(monogramBounds.toFloat(), AppMetrics::badgeCorner);
        g.setColour(juce::Colour(AppPalette::accentLight));
        g.setFont(AppLookAndFeel::font(16.0f, true));
        g.drawText(monogram, monogramBounds, juce::Justification::centred, false);
    }
}

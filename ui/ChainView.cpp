/*
 * Shows a track as a row of block buttons and turns clicks on them into calls on actions.
 * makeChainViewState flattens the track into blocks, each with the tap it stands for; setState
 * keeps that as shown, rebuilds or refills the buttons and lays them out. A click reads its tap
 * from shown, lets actions catch up and is answered if stillMeans agrees. The voice and effects
 * lie inside flow, which scrolls; the last two blocks lie in the view itself and stay put. resized
 * works out the scroll range and the edges that both paint methods read, so it must run after each
 * change of blocks or scroll.
 */
#include "ui/ChainView.h"

#include "ui/AppLookAndFeel.h"
#include "ui/Utf8.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{

using harvo::rack::ui::fromUtf8;

constexpr juce::uint32 blockSelected = AppPalette::raised;

void strokeChevron(juce::Graphics& g, float cx, float cy)
{
    juce::Path chevron;
    chevron.startNewSubPath(cx - 2.5f, cy - 3.5f);
    chevron.lineTo(cx + 1.5f, cy);
    chevron.lineTo(cx - 2.5f, cy + 3.5f);
    g.strokePath(chevron, juce::PathStrokeType(1.4f));
}

} // namespace

// Example: a track with a voice and two effects, the second selected, gives five blocks: voice,
// effect 0, effect 1, "+ FX", "out". selectedBlock is then 2, canMoveEarlier is true and
// canMoveLater false. setState and resized count on the last two blocks being the fixed tail.
ChainViewState makeChainViewState(const vesk::core::Track& track)
{
    using Tap = ChainTap;
    ChainViewState state;
    const auto selection = track.selectedSlot;
    const bool voiceSelected = selection.kind == vesk::core::SlotKind::Voice;
    const int fxCount = static_cast<int>(track.fx.size());
    state.track = track.index;
    state.hasVoice = track.voice.has_value();
    state.fxCount = fxCount;
    state.selection = selection;

    juce::String voiceText = "+ source";
    if (track.voice.has_value())
    {
        voiceText = fromUtf8(track.voice->name);
        // Just an audio input shows its preset name after its own name; other sources show the
        // name alone.
        if (track.voice->targetType == vesk::core::TargetType::AudioInput && !track.voice->presetName.empty())
            voiceText << " " << fromUtf8(track.voice->presetName);
    }
    state.blocks.reserve(static_cast<size_t>(fxCount) + 3);
    state.blocks.push_back(
        {voiceText, voiceSelected, false, false,
         Tap{track.voice.has_value() ? Tap::Kind::selectVoice : Tap::Kind::addSource, track.index, 0}});

    for (int i = 0; i < fxCount; ++i)
    {
        const auto& fxSlot = track.fx[static_cast<size_t>(i)];
        const bool isSelected = selection.kind == vesk::core::SlotKind::Fx && selection.fxIndex == i;
        // The first tap on an effect selects it, a tap on the selected one toggles its bypass.
        state.blocks.push_back(
            {fromUtf8(fxSlot.name), isSelected, fxSlot.bypassed, false,
             Tap{isSelected ? Tap::Kind::toggleBypass : Tap::Kind::selectFx, track.index, i}});
    }

    state.blocks.push_back({"+ FX", false, false, false, Tap{Tap::Kind::addFx, track.index, 0}});
    // This block has no tap, so showBlock disables its button.
    state.blocks.push_back({"out", false, false, true, std::nullopt});

    // A voice selection without a voice, or an effect index out of range, takes neither branch,
    // and selectedBlock keeps its default.
    if (voiceSelected && track.voice.has_value())
    {
        state.selectionIsVoice = true;
        state.selectedBlock = 0;
    }
    else if (!voiceSelected && selection.fxIndex >= 0 && selection.fxIndex < fxCount)
    {
        // Block 0 is the voice or "+ source", so effect i is block i + 1.
        state.selectedBlock = selection.fxIndex + 1;
        state.canMoveEarlier = selection.fxIndex > 0;
        state.canMoveLater = selection.fxIndex != fxCount - 1;
    }
    return state;
}

ChainView::ChainView()
{
    const auto setUp = [this](juce::TextButton& button, const char* utf8Text, juce::uint32 textColour,
                              const char* tooltip, std::function<void()> click)
    {
        button.setButtonText(juce::String(juce::CharPointer_UTF8(utf8Text)));
        button.setColour(juce::TextButton::buttonColourId, juce::Colour(blockSelected));
        button.setColour(juce::TextButton::textColourOffId, juce::Colour(textColour));
        button.setTooltip(tooltip);
        button.onClick = std::move(click);
        // Added as a hidden child; resized shows the button when a block is selected.
        addChildComponent(button);
    };
    // Like a block, a small button acts on the selection shown when it is clicked, and only if
    // the view still shows it once it has caught up.
    const auto tapSelection = [this](Tap::Kind kind)
    {
        // The tap is a copy of the selection at this moment, which tapped can compare with what is
        // shown after the catch-up.
        if (const auto tap = selectionTap(kind))
            tapped(*tap);
    };
    setUp(earlierButton, "\xe2\x80\xb9", AppPalette::textSecondary, "Move this effect earlier in the chain",
          [tapSelection] { tapSelection(Tap::Kind::moveEarlier); });
    setUp(laterButton, "\xe2\x80\xba", AppPalette::textSecondary, "Move this effect later in the chain",
          [tapSelection] { tapSelection(Tap::Kind::moveLater); });
    // One button serves both cases, so the kind is chosen at the click and not when the button is
    // set up.
    setUp(removeButton, "\xc3\x97", AppPalette::alert, "Remove the selected block from this track",
          [this, tapSelection]
          { tapSelection(shown.selectionIsVoice ? Tap::Kind::removeVoice : Tap::Kind::removeFx); });
    addAndMakeVisible(flow);
}

ChainView::~ChainView()
{
    blocks.clear();
    retired.clear();
}

int ChainView::naturalWidth(const juce::String& text)
{
    // Rounded up so the text is not cut, plus 12 px a side: a text 60.2 wide gives 61 + 24 = 85,
    // and one 20.3 wide gives the minimum of 54.
    const auto width = static_cast<int>(std::ceil(AppLookAndFeel::font(12.5f).getStringWidthFloat(text)));
    return std::max(54, width + 24);
}

std::optional<ChainTap> ChainView::selectionTap(Tap::Kind kind) const
{
    // A selected voice can be removed but not moved, so the move kinds give no tap.
    if (shown.selectionIsVoice)
        return kind == Tap::Kind::removeVoice ? std::optional<Tap>(Tap{kind, shown.track, 0}) : std::nullopt;
    // Block 0 is not an effect and a negative index means no selection; past this check the
    // selection is an effect.
    if (shown.selectedBlock <= 0)
        return std::nullopt;
    return Tap{kind, shown.track, shown.selection.fxIndex};
}

void ChainView::tapped(const Tap& tap)
{
    // The catch-up may show a newer state (the block clicked may be retired by it; it lives on
    // until the posted deletion). The tap is answered only if it still means what was seen.
    actions.catchUp();
    if (stillMeans(tap))
        answer(tap);
}

bool ChainView::stillMeans(const Tap& tap) const
{
    const auto& state = shown;
    // A catch-up may have switched to another track, where the same index would mean another
    // block.
    if (tap.track != state.track)
        return false;
    const bool effectSelected = tap.fxIndex < state.fxCount &&
                                state.selection == vesk::core::SlotRef{vesk::core::SlotKind::Fx, tap.fxIndex};
    switch (tap.kind)
    {
        case Tap::Kind::selectVoice:
            return state.hasVoice;
        case Tap::Kind::addSource:
            return !state.hasVoice;
        case Tap::Kind::selectFx:
            // Selecting goes by position, so it is enough that the position still exists.
            return tap.fxIndex < state.fxCount;
        case Tap::Kind::toggleBypass:
        case Tap::Kind::moveEarlier:
        case Tap::Kind::moveLater:
        case Tap::Kind::removeFx:
            // The bypass, the move or the removal belongs to the effect that was selected when it
            // was tapped.
            return effectSelected;
        case Tap::Kind::removeVoice:
            return state.hasVoice && state.selectionIsVoice;
        case Tap::Kind::addFx:
            return true;
    }
    // Reached only by a value outside the enum, as each kind returns above.
    return false;
}

// The bypass, moves and removals are passed on without an index, so they rely on stillMeans having
// checked that the tapped effect is the selected one.
void ChainView::answer(const Tap& tap)
{
    switch (tap.kind)
    {
        case Tap::Kind::selectVoice:
            actions.selectVoice();
            break;
        case Tap::Kind::addSource:
            actions.addSource();
            break;
        case Tap::Kind::selectFx:
            actions.selectFx(tap.fxIndex);
            break;
        case Tap::Kind::toggleBypass:
            actions.toggleBypass();
            break;
        case Tap::Kind::addFx:
            actions.addFx();
            break;
        case Tap::Kind::moveEarlier:
            actions.moveEarlier();
            break;
        case Tap::Kind::moveLater:
            actions.moveLater();
            break;
        case Tap::Kind::removeVoice:
            actions.removeVoice();
            break;
        case Tap::Kind::removeFx:
            actions.removeFx();
            break;
    }
}

// Appends, so a block's index matches its place in blocks only when blocks are added in order from
// 0 to an empty list. The captured self is compared, not followed. An index past the end of blocks
// reads as null, so a retired block beyond a shorter chain turns away too.
void ChainView::addBlock(int index, bool inFlow)
{
    auto* block = new juce::TextButton();
    // What the click means is read from the state shown when it comes, and answered at once,
    // inside the click: a later refresh can neither lose nor repeat it. The answer may refresh
    // the view at once and change its shape; then this button is retired, not deleted, and
    // nothing here touches it or the view after the answer.
    block->onClick = [this, index, self = block]
    {
        // A block of the view is one of `blocks`, as many as the state shown has.
        if (blocks[index] != self)
            return; // retired
        // The tap is copied because the catch-up inside tapped may replace shown, and with it the
        // block this tap came from, while tapped still uses its reference.
        if (const auto tap = shown.blocks[static_cast<size_t>(index)].tap)
            tapped(*tap);
    };
    (inFlow ? static_cast<juce::Component&>(flow) : *this).addAndMakeVisible(block);
    blocks.add(block);
}

// On return blocks must be empty, since setState then adds the new ones from index 0.
void ChainView::retireBlocks()
{
    // The click handler of a retired block is left in place (it may be the one running) and
    // turns away by itself, as the block is no longer one of `blocks`.
    retired.retire(blocks,
                   [](juce::Component& block)
                   {
                       // The parent is flow for the voice and effects and the view for the last
                       // two, so it is asked for, not assumed.
                       if (auto* parent = block.getParentComponent())
                           parent->removeChildComponent(&block);
                       block.setVisible(false);
                       block.setEnabled(false);
                   });
}

void ChainView::showBlock(int index, const ChainViewState::Block& shownBlock)
{
    auto* block = static_cast<juce::TextButton*>(blocks[index]);
    const bool isSelected = shownBlock.selected;
    const bool bypassed = shownBlock.bypassed;
    const bool dim = shownBlock.dim;
    block->setName(shownBlock.text);
    block->setButtonText(shownBlock.text);
    // Bypass wins over selection: a selected effect that is bypassed gets the plain plate and
    // quiet text, not the accent colour.
    if (bypassed || !isSelected)
    {
        block->setColour(juce::TextButton::buttonColourId, juce::Colour(AppPalette::card));
        block->setColour(juce::TextButton::textColourOffId,
                         juce::Colour(bypassed || dim ? AppPalette::textQuiet : AppPalette::text));
    }
    else
    {
        block->setColour(juce::TextButton::buttonColourId, juce::Colour(blockSelected));
        block->setColour(juce::TextButton::textColourOffId, juce::Colour(AppPalette::accent));
    }
    block->setEnabled(shownBlock.tap.has_value());
}

void ChainView::setState(const ChainViewState& next)
{
    // An equal state leaves everything alone, including the place the wheel has scrolled to.
    if (next == shown)
        return;
    // Must be compared before shown is overwritten, or the shapes would match every time.
    const bool sameShape = next.blocks.size() == shown.blocks.size();
    // The blocks' clicks read their taps from this.
    shown = next;

    const int count = static_cast<int>(next.blocks.size());
    if (!sameShape)
    {
        retireBlocks();
        // Of five blocks, 0 to 2 go into flow and 3 and 4 into the view.
        for (int i = 0; i < count; ++i)
            addBlock(i, i < count - 2);
    }
    // With an unchanged count the same buttons are refilled, so one being clicked survives a
    // change of name, selection or bypass.
    for (int i = 0; i < count; ++i)
        showBlock(i, next.blocks[static_cast<size_t>(i)]);

    selectedBlock = next.selectedBlock;
    selectionIsVoice = next.selectionIsVoice;
    earlierButton.setEnabled(next.canMoveEarlier);
    laterButton.setEnabled(next.canMoveLater);

    // Scrolling to the selection is asked for when its index changes, not on each refresh, so a
    // bypass does not undo the user's scrolling. The flag must be set before resized, which uses
    // it up.
    if (selectedBlock != shownSelection)
    {
        shownSelection = selectedBlock;
        scrollToSelection = true;
    }

    resized();
    repaint();
}

// Tries three fits in turn. If everything fits at natural width, the tail follows the chain
// directly. Otherwise the tail is pinned to the right edge and the chain gets the rest, with
// narrower blocks and gaps. When the blocks reach their minimum width and still do not fit, the
// chain scrolls.
void ChainView::resized()
{
    const auto bounds = getLocalBounds();
    const int x = bounds.getX();
    const int y = bounds.getY();
    const int W = bounds.getWidth();
    const int H = bounds.getHeight();

    // Leaves 24 px below the blocks for the small buttons: height 60 gives a row of 36 with blocks
    // of 32 set 2 px down. At height 40 the row stays at 30 and the buttons get just 10.
    const int rowHeight = std::min(H, std::max(30, H - 24));
    const int blockHeight = std::min(32, rowHeight);
    const int blocksTop = y + (rowHeight - blockHeight) / 2;
    const int buttonsTop = y + rowHeight;

    const int count = blocks.size();
    const int chainCount = std::max(0, count - 2);

    std::vector<int> natural(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        auto* button = dynamic_cast<juce::TextButton*>(blocks[i]);
        natural[static_cast<size_t>(i)] =
            naturalWidth(button != nullptr ? button->getButtonText() : juce::String());
    }

    int tailNatural = 0;
    for (int i = chainCount; i < count; ++i)
        tailNatural += natural[static_cast<size_t>(i)];
    if (count - chainCount > 1)
        tailNatural += tightGap * (count - chainCount - 1);
    // The tail shrinks only when it alone is wider than the view: a natural 125 in a width of 100
    // gives 0.8.
    const double tailScale = (tailNatural > 0 && W < tailNatural)
                                 ? static_cast<double>(W) / static_cast<double>(tailNatural)
                                 : 1.0;

    int chainNatural = 0;
    for (int i = 0; i < chainCount; ++i)
        chainNatural += natural[static_cast<size_t>(i)];

    // One gap per chain block: those between the blocks and one before the tail.
    const int total = chainCount == 0 ? tailNatural : chainNatural + chainGap * chainCount + tailNatural;

    int available = W;
    int gap = chainGap;
    double scale = 1.0;
    int tailStart = x;
    bool tailAfterChain = false;

    if (total <= W)
    {
        tailAfterChain = true;
    }
    else
    {
        available = W - std::min(W, static_cast<int>(std::lround(tailNatural * tailScale)));
        tailStart = x + available;
        // Keeps a gap free between chain and tail, unless the chain would have no room left.
        if (chainCount > 0 && available > chainGap)
            available -= chainGap;
        if (chainCount > 0)
        {
            int naturalWithGaps = chainGap * (chainCount - 1);
            for (int i = 0; i < chainCount; ++i)
                naturalWithGaps += std::max(minChainBlockWidth, natural[static_cast<size_t>(i)]);
            if (available < naturalWithGaps)
            {
                gap = tightGap;
                // The gaps are taken off first, as they do not scale. If tightGap were 4, three
                // blocks of 100 in 220 px would get (220 - 8) / 300, about 0.707, or 71 px each.
                scale = chainNatural > 0 ? static_cast<double>(available - tightGap * (chainCount - 1)) /
                                               static_cast<double>(chainNatural)
                                         : 0.0;
                scale = std::clamp(scale, 0.0, 1.0);
            }
        }
    }

    std::vector<int> widths(static_cast<size_t>(count));
    // Sums the widths before rounding. In the example above the rounded widths add up to 213 but
    // the exact ones to 212, so the content is 220 and fits; the rounded sum would make the chain
    // scroll by 1 px.
    double contentExact = 0.0;
    for (int i = 0; i < chainCount; ++i)
    {
        const double scaled = natural[static_cast<size_t>(i)] * scale;
        widths[static_cast<size_t>(i)] = std::max(minChainBlockWidth, static_cast<int>(std::lround(scaled)));
        contentExact += std::max(static_cast<double>(minChainBlockWidth), scaled);
    }
    for (int i = chainCount; i < count; ++i)
        widths[static_cast<size_t>(i)] =
            std::max(1, static_cast<int>(std::lround(natural[static_cast<size_t>(i)] * tailScale)));

    const int content = static_cast<int>(std::lround(contentExact)) + gap * std::max(0, chainCount - 1);
    maxScroll = std::max(0, content - available);
    // A wider view or a shorter chain lowers maxScroll, so an old scroll value is pulled back into
    // range.
    scroll = std::clamp(scroll, 0, maxScroll);

    auto leftOf = [&](int block)
    {
        int left = 0;
        for (int i = 0; i < block; ++i)
            left += widths[static_cast<size_t>(i)] + gap;
        return left;
    };

    if (scrollToSelection && maxScroll > 0 && selectedBlock >= 0 && selectedBlock < chainCount)
    {
        const int left = leftOf(selectedBlock);
        const int right = left + widths[static_cast<size_t>(selectedBlock)];
        // Moves no further than needed. With 200 px available and scroll 0, a block from 180 to
        // 260 gives 60; with scroll 100, a block starting at 40 gives 40. For a block wider than
        // the room, the left edge wins.
        const int target = right > scroll + available ? right - available : scroll;
        scroll = std::clamp(std::min(target, left), 0, maxScroll);
    }
    // Cleared even when nothing had to move, as the wheel calls resized too and must not be pulled
    // back to the selection.
    scrollToSelection = false;

    flow.setBounds(x, blocksTop, available, blockHeight);
    // These positions are relative to flow, which cuts off whatever is scrolled past its edges.
    for (int i = 0; i < chainCount; ++i)
        blocks[i]->setBounds(-scroll + leftOf(i), 0, widths[static_cast<size_t>(i)], blockHeight);

    chainBlockCount = chainCount;
    if (chainCount > 0)
    {
        // The visible end of the chain, held at flow's right edge, is where paint starts the first
        // chevron of the tail.
        const int lastRight = leftOf(chainCount - 1) + widths[static_cast<size_t>(chainCount - 1)] - scroll;
        flowRight = std::min(x + available, x + lastRight);
    }
    else
        flowRight = x;

    // The tail's place could not be known earlier, as it depends on the final widths of the chain.
    if (tailAfterChain)
        tailStart = chainCount > 0
                        ? x + leftOf(chainCount - 1) + widths[static_cast<size_t>(chainCount - 1)] + chainGap
                        : x;
    int tailX = tailStart;
    for (int i = chainCount; i < count; ++i)
    {
        blocks[i]->setBounds(tailX, blocksTop, widths[static_cast<size_t>(i)], blockHeight);
        tailX += widths[static_cast<size_t>(i)] + tightGap;
    }

    // The small buttons sit under the selected block.
    juce::Rectangle<int> selectedArea;
    if (selectedBlock >= 0 && selectedBlock < count)
    {
        auto* block = blocks[selectedBlock];
        // A chain block's bounds are relative to flow, so they are converted to the view's
        // coordinates before the buttons are placed.
        selectedArea = getLocalArea(block->getParentComponent(), block->getBounds());
    }
    if (selectedBlock >= 0 && !selectedArea.isEmpty())
    {
        const bool moves = !selectionIsVoice;
        // Three buttons of 30 with two gaps of 4 make 98, and the lone remove button 30; 49 and 15
        // are their halves. The limit keeps the group inside the view even when the selected block
        // lies at an edge or is scrolled out: a centre at 20 gives -29, which becomes 0.
        const int groupWidth = moves ? 98 : 30;
        const int left = juce::jlimit(0, std::max(0, getWidth() - groupWidth),
                                      selectedArea.getCentreX() - (moves ? 49 : 15));
        removeButton.setVisible(true);
        earlierButton.setVisible(moves);
        laterButton.setVisible(moves);
        if (moves)
        {
            earlierButton.setBounds(left, buttonsTop, 30, 22);
            laterButton.setBounds(left + 34, buttonsTop, 30, 22);
            removeButton.setBounds(left + 68, buttonsTop, 30, 22);
        }
        else
            removeButton.setBounds(left, buttonsTop, 30, 22);
    }
    else
    {
        removeButton.setVisible(false);
        earlierButton.setVisible(false);
        laterButton.setVisible(false);
    }
}

void ChainView::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(AppPalette::textQuiet));
    int previousRight = flowRight;
    // Draws the chevrons before the tail blocks only. Those between chain blocks belong to
    // Flow::paint, where they are clipped along with the blocks.
    for (int i = chainBlockCount; i < blocks.size(); ++i)
    {
        const auto b = blocks[i]->getBounds();
        strokeChevron(g, static_cast<float>(previousRight + b.getX()) / 2.0f,
                      static_cast<float>(b.getCentreY()));
        previousRight = b.getRight();
    }
}

void ChainView::Flow::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(AppPalette::textQuiet));
    // With fewer than two chain blocks there is no pair and nothing is drawn.
    for (int i = 0; i + 1 < chain.chainBlockCount; ++i)
    {
        const auto a = chain.blocks[i]->getBounds();
        const auto b = chain.blocks[i + 1]->getBounds();
        strokeChevron(g, static_cast<float>(a.getRight() + b.getX()) / 2.0f,
                      static_cast<float>(a.getCentreY()));
    }
}

void ChainView::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // The wheel scrolls the blocks while the chain holds more than it shows and they can move that
    // way; else it goes on to what the chain lies in (the page of views, which scrolls on a small
    // screen).
    const float delta = wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY;
    // A positive delta moves back towards the start: 0.25 is 30 px, so scroll 50 becomes 20. A
    // delta below 1/120 is cut to 0 and is passed on like a wheel at the end of its range.
    const int next =
        maxScroll > 0 ? std::clamp(scroll - static_cast<int>(delta * 120.0f), 0, maxScroll) : scroll;
    if (next == scroll)
    {
        juce::Component::mouseWheelMove(event, wheel);
        return;
    }
    scroll = next;
    // The blocks get their new places from resized, which reads scroll.
    resized();
    repaint();
}

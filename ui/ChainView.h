// The signal chain of the selected track as a row of blocks: the voice (or "+ source"),
// one block per effect, "+ FX" and a disabled "out". Under the row, small buttons move the
// selected effect or remove the selected block. Effect blocks shrink, then scroll sideways
// when they do not fit. Everything the user does leaves through the callbacks.
#pragma once

#include "core/SetModel.h"
#include "ui/RetiredParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// What a tap on a chain block or a small button means: the track shown and the slot the block or
// the selection names.
struct ChainTap
{
    enum class Kind
    {
        selectVoice,
        addSource,
        selectFx,
        toggleBypass,
        addFx,
        // The small buttons under the selected block.
        moveEarlier,
        moveLater,
        removeVoice,
        removeFx,
    };
    Kind kind;
    int track;
    int fxIndex;

    bool operator==(const ChainTap&) const = default;
};

// What the chain view shows of a track; made by makeChainViewState.
struct ChainViewState
{
    struct Block
    {
        juce::String text;
        bool selected = false;
        bool bypassed = false;
        bool dim = false;
        std::optional<ChainTap> tap; // none: the block is disabled

        bool operator==(const Block&) const = default;
    };

    int track = -1;
    bool hasVoice = false;
    int fxCount = 0;
    vesk::core::SlotRef selection;
    // Voice, effects, "+ FX", "out", in that order.
    std::vector<Block> blocks;
    int selectedBlock = -1; // 0 the voice, i + 1 effect i, -1 none
    bool selectionIsVoice = false;
    bool canMoveEarlier = false;
    bool canMoveLater = false;

    bool operator==(const ChainViewState&) const = default;
};

ChainViewState makeChainViewState(const vesk::core::Track& track);

// What the chain view asks for. Every callback is set (it does nothing until its owner says
// otherwise).
struct ChainViewActions
{
    // Brings the view up to the rack before a tap (on a block or a small button) is answered: the
    // rack may have changed since the view was last shown (a controller chose another track or
    // slot), and a tap must only do what the musician saw.
    std::function<void()> catchUp = [] {};
    std::function<void()> selectVoice = [] {};
    std::function<void()> addSource = [] {};
    std::function<void(int fxIndex)> selectFx = [](int) {};
    std::function<void()> addFx = [] {};
    std::function<void()> toggleBypass = [] {};
    std::function<void()> moveEarlier = [] {};
    std::function<void()> moveLater = [] {};
    std::function<void()> removeFx = [] {};
    std::function<void()> removeVoice = [] {};
};

class ChainView : public juce::Component
{
public:
    ChainView();
    ~ChainView() override;

    ChainViewActions actions;

    // Shows the state: when the chain keeps its shape (the same number of effects) the blocks
    // are updated in place, else rebuilt; then lays out and repaints. An unchanged state does
    // nothing. A rebuild retires the old blocks rather than deleting them, so it may come from
    // within a block's own click (an answer that refreshes the chain at once).
    void setState(const ChainViewState& next);
    // Shows the track: setState(makeChainViewState(track)).
    void set(const vesk::core::Track& track) { setState(makeChainViewState(track)); }

    void resized() override;
    void paint(juce::Graphics&) override;
    // Scrolls a chain longer than the view shows; the wheel goes on to the page where the chain
    // cannot move.
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // The clipping strip that holds the voice and effect blocks.
    class Flow : public juce::Component
    {
    public:
        explicit Flow(ChainView& owner) : chain(owner) {}
        void paint(juce::Graphics&) override;

    private:
        ChainView& chain;
    };

    Flow flow{*this};
    // Voice, effects, "+ FX", "out", in that order.
    juce::OwnedArray<juce::Component> blocks;
    juce::TextButton earlierButton;
    juce::TextButton laterButton;
    juce::TextButton removeButton;
    int scroll = 0;
    int maxScroll = 0;
    int shownSelection = -2;
    bool scrollToSelection = false;
    int selectedBlock = -1; // 0 the voice, i + 1 effect i, -1 none
    bool selectionIsVoice = false;
    int chainBlockCount = 0;
    int flowRight = 0;

    static constexpr int chainGap = 19;
    static constexpr int tightGap = 7;
    static constexpr int minChainBlockWidth = 46;

private:
    using Tap = ChainTap;

    // Adds block `index` (its place decides its parent: the strip or the tail); its click
    // answers the block's tap in the state shown when it is clicked, at once.
    void addBlock(int index, bool inFlow);
    void showBlock(int index, const ChainViewState::Block& block);
    // Takes every block out of the view into `retired`, where it takes no more clicks.
    void retireBlocks();
    // What a small button's tap names in the state shown now: the selected effect (or for the
    // remove button the selected voice); none while nothing is selected.
    std::optional<Tap> selectionTap(Tap::Kind kind) const;
    // Answers a tap read from the state shown at the click, once the view has caught up, if it
    // still means what was seen.
    void tapped(const Tap& tap);
    // Whether the slot the tap names is still shown the way it was tapped.
    bool stillMeans(const Tap& tap) const;
    void answer(const Tap& tap);
    static int naturalWidth(const juce::String& text);

    // What the view shows now; a block's click reads its tap from it.
    ChainViewState shown;
    // Blocks of an earlier shape, out of the view, kept until the posted deletion or the view's
    // end: one of them may be the button whose click is still running.
    RetiredParts<juce::Component> retired{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChainView)
};

// The signal chain of the selected track as a row of blocks: the voice (or "+ source"),
// one block per effect, "+ FX" and a disabled "out". Under the row, small buttons move the
// selected effect or remove the selected block. Effect blocks shrink, then scroll sideways
// when they do not fit. Everything the user does leaves through the callbacks.
#pragma once

#include "core/SetModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class ChainView : public juce::Component
{
public:
    ChainView();
    ~ChainView() override;

    std::function<void()> onSelectVoice;
    std::function<void()> onAddSource;
    std::function<void(int fxIndex)> onSelectFx;
    std::function<void()> onAddFx;
    std::function<void()> onToggleBypass;
    std::function<void()> onMoveEarlier;
    std::function<void()> onMoveLater;
    std::function<void()> onRemoveFx;
    std::function<void()> onRemoveVoice;

    // Shows the track: rebuilds every block, updates the selection, lays out, repaints.
    void set(const vesk::core::Track& track);

    void resized() override;
    void paint(juce::Graphics&) override;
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
    // A tap on a block, kept by what it means: the track shown and the slot the block names.
    struct Tap
    {
        enum class Kind
        {
            selectVoice,
            addSource,
            selectFx,
            toggleBypass,
            addFx,
        };
        Kind kind;
        int track;
        int fxIndex;
    };
    // What the view shows now; the taps still queued read it to know whether they still mean
    // anything.
    struct Shown
    {
        bool alive = true;
        int track = -1;
        bool hasVoice = false;
        int fxCount = 0;
        vesk::core::SlotRef selection;
    };

    juce::TextButton& makeBlock(const juce::String& text, bool isSelected, bool bypassed, bool dim,
                                juce::Component& parent, std::optional<Tap> tap);
    // Answers a block's tap once the click that fired it has fully returned: the answer
    // usually leads to set(), which deletes the very button being clicked.
    void answerAfterClick(Tap tap);
    // Whether the slot the tap names is still shown the way it was tapped.
    bool stillMeans(const Tap& tap) const;
    void answer(const Tap& tap);
    static int naturalWidth(const juce::String& text);

    std::shared_ptr<Shown> shown = std::make_shared<Shown>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChainView)
};

// The pages of the edited variation, 1 to N, and the page operations: add, duplicate,
// clear, remove, shift earlier or later, and FOLLOW. Tapping a page selects it for
// editing while playback goes on; the strip only reports, its owner sends.
#pragma once

#include "studio/PageIconButton.h"
#include "studio/StudioShared.h"

#include <array>
#include <cstdint>
#include <functional>

namespace harvo::studio
{

class PageStrip : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int operationWidth = 252;

    std::function<void(int page)> onSelectPage;
    std::function<void()> onAdd;
    std::function<void()> onDuplicate;
    std::function<void()> onClear;
    std::function<void()> onRemove;
    std::function<void()> onFollow;
    std::function<void(int direction)> onShift;

    PageStrip();

    // Stores the state and repaints when any of it changed; enables add and duplicate below
    // the page limit and remove above one page, and lights FOLLOW while following.
    void setState(int pageCount, int editPage, int playingPage, bool showPlaying, bool follow, int maxPages,
                  const std::uint16_t pageStepMasks[8]);
    void setColumns(const CellRow& row);
    juce::Rectangle<int> cellBounds(int i) const;

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;

    PageIconButton& button(int kind);
    juce::TextButton& getFollowButton() { return followButton; }
    const CellRow& getColumns() const { return columns; }
    int getPageCount() const { return pageCount; }
    int getEditPage() const { return editPage; }

private:
    PageIconButton addButton{PageIconButton::Add};
    PageIconButton duplicateButton{PageIconButton::Duplicate};
    PageIconButton clearButton{PageIconButton::Clear};
    PageIconButton removeButton{PageIconButton::Remove};
    PageIconButton shiftEarlierButton{PageIconButton::ShiftEarlier};
    PageIconButton shiftLaterButton{PageIconButton::ShiftLater};
    juce::TextButton followButton{"FOLLOW"};
    CellRow columns{};
    std::array<std::uint16_t, 8> pageStepMasks{};
    int pageCount = 1;
    int editPage = 0;
    int playingPage = 0;
    int maxPages = 8;
    bool showPlaying = false;
    bool follow = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PageStrip)
};

} // namespace harvo::studio

// The set overlay: the current set's name, four action cards (new, load, save, save as) and the
// list of saved sets in the sets folder. A tap outside the cards and the list dismisses it.
#pragma once

#include "ui/NoticeRoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class SetPanel : public juce::Component, public juce::ListBoxModel, public harvo::rack::ui::NoticeRoom
{
public:
    struct Entry
    {
        juce::String name; // the folder's name without its extension
        juce::File folder;
    };

    struct ActionCard
    {
        juce::String title;
        juce::String subtitle;
        juce::String buttonText;
        int action = 0;
        juce::Rectangle<int> bounds;
    };

    static constexpr int rowHeight = 48;

    SetPanel();
    ~SetPanel() override;

    std::function<void()> onNewSet;
    std::function<void()> onLoadSet;
    std::function<void()> onSaveSet;
    std::function<void()> onSaveSetAs;
    std::function<void()> onDismiss;
    std::function<void(juce::File)> onOpenSet;

    // The saved sets in `setsFolder` ("*.veskrack", files and folders, hidden ones too, not
    // recursing), sorted by name in code-point order. None when the folder does not exist.
    static std::vector<Entry> savedSetsIn(const juce::File& setsFolder);

    // Shows the current set's name and the saved sets; the cards are built again.
    void setSets(const juce::String& currentName, std::vector<Entry> newEntries);

    void paint(juce::Graphics&) override;
    void resized() override;
    // A quarter of the list of saved sets, which scrolls.
    int spareHeightIn(juce::Rectangle<int> full) const override;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;

    // The card under a point, -1 for none.
    int cardIndexAt(juce::Point<int> point) const;

    const juce::String& getCurrentName() const { return currentName; }
    const std::vector<Entry>& getEntries() const { return entries; }
    const std::vector<ActionCard>& getCards() const { return cards; }
    int getHoverIndex() const { return hoverIndex; }
    juce::Rectangle<int> getHeaderBounds() const { return headerBounds; }
    juce::Rectangle<int> getListBounds() const { return listBounds; }
    juce::ListBox& getList() { return list; }

private:
    void rebuildCards();
    void paintCard(juce::Graphics&, const ActionCard&, bool highlighted) const;
    void runAction(int action) const;

    juce::String currentName;
    std::vector<Entry> entries;
    std::vector<ActionCard> cards;
    int hoverIndex = -1;
    juce::Rectangle<int> headerBounds;
    juce::Rectangle<int> labelBounds;
    juce::Rectangle<int> listBounds;
    int dividerY = 0;
    juce::ListBox list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SetPanel)
};

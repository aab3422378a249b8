// The "Presets" page of the browse mode: the preset cards of one library as rows with art,
// texts, a favourite star and LOAD, narrowed by the main window's kind filter and four filters
// the user picks. LOAD hands the card and its sidecar file to the main window.
#pragma once

#include "library/IndexRecords.h"
#include "ui/BrowserFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

// The tags of a character text: the pieces between " · " separators, empty pieces dropped.
std::vector<std::string> splitCharacterTags(const std::string& character);

class PresetBrowserView : public BrowserFrame
{
public:
    std::function<void()> onShowPlugins;
    std::function<void(const vesk::library::BrowserCard&, const juce::File&, juce::ModifierKeys)>
        onLoadPreset;

    // Opens the default library when it holds a preset index.
    PresetBrowserView();

    // The card kind to show ("instrument", "fx"; empty for all); resets the user's filters.
    void setFilter(const std::string& kind);

    void paint(juce::Graphics&) override;

    int getNumRows() override;
    void paintListBoxItem(int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;

    // The right-most part of a row, at its full height, that counts as LOAD.
    static constexpr int loadHitWidth = 76;

    // For tests and the main window: what is shown.
    const std::vector<vesk::library::BrowserCard>& getCards() const { return cards; }
    int getSelectedCard() const { return selectedCard; }
    const std::string& getKindFilter() const { return kindFilter; }
    juce::ListBox& getList() { return list; }
    // 0 category, 1 vendor, 2 product, 3 character.
    juce::ComboBox& getFilterBox(int index);

private:
    void readIndex(const vesk::library::LibraryPaths& paths) override;
    void dropCards() override { cards.clear(); }
    void cardsRead() override;
    void applyFilters() override;
    void clearFilters() override;
    void showOtherPage() override;
    void layOutHeader(juce::Rectangle<int> rest) override;
    void layOutFilters(juce::Rectangle<int> row, int width) override;
    void rebuildFilterOptions();

    std::vector<vesk::library::BrowserCard> cards;
    int selectedCard = -1;
    int rowWidth = 0;
    juce::String categoryFilter;
    juce::String vendorFilter;
    juce::String productFilter;
    juce::String characterFilter;
    std::string kindFilter;
    juce::ComboBox categoryBox;
    juce::ComboBox vendorBox;
    juce::ComboBox productBox;
    juce::ComboBox characterBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserView)
};

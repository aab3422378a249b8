// The "Presets" page of the browse mode: the preset cards of one library as rows with art,
// texts, a favourite star and LOAD, narrowed by the main window's kind filter and four filters
// the user picks. LOAD hands the card and its sidecar file to the main window.
#pragma once

#include "library/IndexRecords.h"
#include "ui/BrowseTabs.h"
#include "ui/EmptyState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The tags of a character text: the pieces between " · " separators, empty pieces dropped.
std::vector<std::string> splitCharacterTags(const std::string& character);

class PresetBrowserView : public juce::Component, public juce::ListBoxModel
{
public:
    std::function<void()> onBack;
    std::function<void()> onShowPlugins;
    std::function<void(const vesk::library::BrowserCard&, const juce::File&, juce::ModifierKeys)>
        onLoadPreset;

    // Opens the default library when it holds a preset index.
    PresetBrowserView();
    ~PresetBrowserView() override;

    // Shows the library at root. An index that cannot be read shows no cards and says so in
    // the status line.
    void openLibrary(const juce::File& root);
    // The card kind to show ("instrument", "fx"; empty for all); resets the user's filters.
    void setFilter(const std::string& kind);
    void showStatus(const juce::String& text);

    void paint(juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem(int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;

    // The right-most part of a row, at its full height, that counts as LOAD.
    static constexpr int loadHitWidth = 76;

    // For tests and the main window: what is shown.
    const std::vector<vesk::library::BrowserCard>& getCards() const { return cards; }
    const std::vector<int>& getVisible() const { return visible; }
    const juce::File& getLibraryRoot() const { return libraryRoot; }
    int getSelectedCard() const { return selectedCard; }
    const std::string& getKindFilter() const { return kindFilter; }
    juce::String getCountText() const { return countLabel.getText(); }
    juce::String getStatusText() const { return statusLabel.getText(); }
    const EmptyState& getEmptyState() const { return emptyState; }
    juce::ListBox& getList() { return list; }
    // 0 category, 1 vendor, 2 product, 3 character.
    juce::ComboBox& getFilterBox(int index);
    BrowseTabs& getTabs() { return tabs; }
    juce::Button& getBackButton() { return backButton; }
    void clickEmptyStateAction() { clearFilters(); }

private:
    void chooseLibrary();
    void applyFilters();
    void rebuildFilterOptions();
    void clearFilters();

    juce::File libraryRoot;
    std::vector<vesk::library::BrowserCard> cards;
    std::vector<int> visible;
    int selectedCard = -1;
    int rowWidth = 0;
    juce::String categoryFilter;
    juce::String vendorFilter;
    juce::String productFilter;
    juce::String characterFilter;
    std::string kindFilter;
    BrowseTabs tabs;
    juce::TextButton backButton{juce::CharPointer_UTF8("\xe2\x86\x90 RACK")};
    juce::TextButton openLibraryButton{juce::CharPointer_UTF8("Open Library\xe2\x80\xa6")};
    juce::Label countLabel;
    juce::Label statusLabel;
    juce::ComboBox categoryBox;
    juce::ComboBox vendorBox;
    juce::ComboBox productBox;
    juce::ComboBox characterBox;
    juce::ListBox list;
    EmptyState emptyState;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserView)
};

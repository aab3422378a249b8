// The "Plugins" page of the browse mode: one card per plug-in of a library's plug-in index in
// a grid, narrowed by type, vendor and the wrapper rule. It reports choices through its
// callbacks and never loads a plug-in or writes a file itself.
#pragma once

#include "library/IndexRecords.h"
#include "ui/BrowseTabs.h"
#include "ui/EmptyState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PluginBrowser : public juce::Component, public juce::ListBoxModel
{
public:
    std::function<void()> onBack;
    std::function<void()> onShowPresets;
    std::function<void()> onLoadFile;
    std::function<void(const vesk::library::PluginCard&, juce::ModifierKeys)> onLoadPlugin;

    // Opens the default library when it holds a plug-in index.
    PluginBrowser();
    ~PluginBrowser() override;

    // Shows the library at root. An index that cannot be read shows no cards and says so in
    // the status line.
    void openLibrary(const juce::File& root);
    // Fixes the type filter to "instrument" or "fx", or frees it with an empty type.
    void setFilter(const std::string& type);
    void showStatus(const juce::String& text);

    // Whether a product names a plug-in that only hosts others.
    static bool isWrapperPlugin(const std::string& product);

    void paint(juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem(int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;

    // For tests and the main window: what is shown.
    const std::vector<vesk::library::PluginCard>& getCards() const { return cards; }
    const std::vector<int>& getVisible() const { return visible; }
    const juce::File& getLibraryRoot() const { return libraryRoot; }
    int getColumns() const { return columns; }
    int getRowHeight() const { return rowHeight; }
    juce::String getCountText() const { return countLabel.getText(); }
    juce::String getStatusText() const { return statusLabel.getText(); }
    const EmptyState& getEmptyState() const { return emptyState; }
    juce::ListBox& getGrid() { return grid; }
    juce::ComboBox& getVendorBox() { return vendorBox; }
    juce::Button& getTypeButton(int index)
    {
        return index == 0 ? allButton : index == 1 ? instrumentButton : fxButton;
    }
    juce::Button& getWrappersButton() { return wrappersButton; }
    juce::Button& getBackButton() { return backButton; }
    juce::Button& getLoadFileButton() { return loadFileButton; }
    BrowseTabs& getTabs() { return tabs; }
    void clickEmptyStateAction() { clearFilters(); }

private:
    void chooseLibrary();
    void rebuildVendorList();
    void applyFilters();
    void clearFilters();
    void drawCard(juce::Graphics&, juce::Rectangle<int> cell, const vesk::library::PluginCard&);

    juce::File libraryRoot;
    std::vector<vesk::library::PluginCard> cards;
    std::vector<char> wrapper; // isWrapperPlugin of each card, worked out when the cards are read
    std::vector<int> visible;
    juce::String typeFilter;
    juce::String vendorFilter;
    bool typeLocked = false;
    bool showWrappers = false;
    BrowseTabs tabs;
    juce::TextButton backButton{juce::CharPointer_UTF8("\xe2\x86\x90 RACK")};
    juce::TextButton openLibraryButton{juce::CharPointer_UTF8("Open Library\xe2\x80\xa6")};
    juce::TextButton loadFileButton{juce::CharPointer_UTF8("Load .vst3 file\xe2\x80\xa6")};
    juce::TextButton allButton{"All"};
    juce::TextButton instrumentButton{"Instrument"};
    juce::TextButton fxButton{"FX"};
    juce::TextButton wrappersButton{"Show wrappers"};
    juce::Label countLabel;
    juce::Label statusLabel;
    juce::ComboBox vendorBox;
    juce::ListBox grid;
    EmptyState emptyState;
    int columns = 4;
    int rowHeight = 200;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginBrowser)
};

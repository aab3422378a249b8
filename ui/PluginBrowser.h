// The "Plugins" page of the browse mode: one card per plug-in of a library's plug-in index in
// a grid, narrowed by type, vendor and the wrapper rule. It reports choices through its
// callbacks and never loads a plug-in or writes a file itself.
#pragma once

#include "library/IndexRecords.h"
#include "ui/BrowserFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

class PluginBrowser : public BrowserFrame
{
public:
    std::function<void()> onShowPresets;
    std::function<void()> onLoadFile;
    std::function<void(const vesk::library::PluginCard&, juce::ModifierKeys)> onLoadPlugin;

    // Opens the default library when it holds a plug-in index.
    PluginBrowser();

    // Fixes the type filter to "instrument" or "fx", or frees it with an empty type.
    void setFilter(const std::string& type);

    // Whether a product names a plug-in that only hosts others.
    static bool isWrapperPlugin(const std::string& product);

    void paint(juce::Graphics&) override;

    int getNumRows() override;
    void paintListBoxItem(int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;

    // For tests and the main window: what is shown.
    const std::vector<vesk::library::PluginCard>& getCards() const { return cards; }
    int getColumns() const { return columns; }
    int getRowHeight() const { return rowHeight; }
    juce::ListBox& getGrid() { return grid; }
    juce::ComboBox& getVendorBox() { return vendorBox; }
    juce::Button& getTypeButton(int index)
    {
        return index == 0 ? allButton : index == 1 ? instrumentButton : fxButton;
    }
    juce::Button& getWrappersButton() { return wrappersButton; }
    juce::Button& getLoadFileButton() { return loadFileButton; }

private:
    void readIndex(const vesk::library::LibraryPaths& paths) override;
    void dropCards() override { cards.clear(); }
    void cardsRead() override;
    void applyFilters() override;
    void clearFilters() override;
    void showOtherPage() override;
    void layOutHeader(juce::Rectangle<int> rest) override;
    void layOutFilters(juce::Rectangle<int> row, int width) override;
    void listResized(int width) override;
    void rebuildVendorList();
    void drawCard(juce::Graphics&, juce::Rectangle<int> cell, const vesk::library::PluginCard&);

    std::vector<vesk::library::PluginCard> cards;
    std::vector<char> wrapper; // isWrapperPlugin of each card, worked out when the cards are read
    juce::String typeFilter;
    juce::String vendorFilter;
    bool typeLocked = false;
    bool showWrappers = false;
    juce::TextButton loadFileButton{juce::CharPointer_UTF8("Load .vst3 file\xe2\x80\xa6")};
    juce::TextButton allButton{"All"};
    juce::TextButton instrumentButton{"Instrument"};
    juce::TextButton fxButton{"FX"};
    juce::TextButton wrappersButton{"Show wrappers"};
    juce::ComboBox vendorBox;
    // The frame's list, showing the cards as a grid of `columns` a row.
    juce::ListBox& grid = list;
    int columns = 4;
    int rowHeight = 200;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginBrowser)
};

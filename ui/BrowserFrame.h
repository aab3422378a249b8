// What the two pages of the browse mode share: the header that starts with back, the page
// tabs and "Open Library"; the count and status lines; the list of cards with the empty
// state in its place when nothing is shown; opening a library whose damaged index shows as
// no cards; and which card of the visible ones stands at a place of the list. Each page
// brings its cards, its filters and how a card looks.
#pragma once

#include "library/LibraryPaths.h"
#include "ui/BrowseTabs.h"
#include "ui/EmptyState.h"
#include "ui/NoticeRoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class BrowserFrame : public juce::Component, public juce::ListBoxModel, public harvo::rack::ui::NoticeRoom
{
public:
    std::function<void()> onBack;

    ~BrowserFrame() override;

    // Shows the library at root. An index that cannot be read shows no cards and says so in
    // the status line.
    void openLibrary(const juce::File& root);
    void showStatus(const juce::String& text);

    void resized() override;
    // A quarter of the list, which scrolls to the cards it no longer shows.
    int spareHeightIn(juce::Rectangle<int> full) const override;

    // For tests and the main window: what is shown.
    const std::vector<int>& getVisible() const { return visible; }
    const juce::File& getLibraryRoot() const { return libraryRoot; }
    juce::String getCountText() const { return countLabel.getText(); }
    juce::String getStatusText() const { return statusLabel.getText(); }
    const EmptyState& getEmptyState() const { return emptyState; }
    BrowseTabs& getTabs() { return tabs; }
    juce::Button& getBackButton() { return backButton; }
    void clickEmptyStateAction() { clearFilters(); }

protected:
    // The page's own words: what its log line calls the index, what the count counts, and
    // what its empty state says when the library has no cards or none passes the filters.
    struct Words
    {
        const char* index;
        const char* counted;
        const char* noCards;
        const char* noMatch;
        const char* noMatchMessage;
    };

    // `ownTab` is the page's tab, `statusHeight` the height of its status line.
    BrowserFrame(int ownTab, int statusHeight, Words words);

    // Opens the default library when it holds the index file of this name.
    void openDefaultLibrary(const char* indexFile);

    // Shows the cards in `visible` out of `total`: the count, and the list or the empty state.
    void showVisible(std::size_t total);

    // Fills a filter's choices: "all" first (id 1), then the values in order.
    static void fillChoices(juce::ComboBox& box, const char* allText, const std::set<std::string>& values);

    // The number of list rows for the visible cards, `columns` a row.
    int rowCount(int columns) const;
    // The index in the page's cards of the visible card at this row and column, or -1.
    int visibleCardAt(int row, int column, int columns) const;

    // Reads the library's index into the page's cards; may throw for a damaged index.
    virtual void readIndex(const vesk::library::LibraryPaths& paths) = 0;
    virtual void dropCards() = 0;
    // The cards are new: the filters' choices follow them.
    virtual void cardsRead() = 0;
    virtual void applyFilters() = 0;
    virtual void clearFilters() = 0;
    // The other tab was pressed.
    virtual void showOtherPage() = 0;
    // The header right of "Open Library" and the filter row below it.
    virtual void layOutHeader(juce::Rectangle<int> rest) = 0;
    virtual void layOutFilters(juce::Rectangle<int> row, int width) = 0;
    // The list has its bounds.
    virtual void listResized(int) {}

    juce::File libraryRoot;
    std::vector<int> visible;
    BrowseTabs tabs;
    juce::TextButton backButton{juce::CharPointer_UTF8("\xe2\x86\x90 RACK")};
    juce::TextButton openLibraryButton{juce::CharPointer_UTF8("Open Library\xe2\x80\xa6")};
    juce::Label countLabel;
    juce::Label statusLabel;
    juce::ListBox list;
    EmptyState emptyState;

private:
    void chooseLibrary();

    const int statusHeight;
    const Words words;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrowserFrame)
};

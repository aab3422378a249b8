/*
 * Carries the parts a browser page needs whatever its cards are: loading a library, switching
 * between list and empty state, and the layout. The subclass supplies cards, filters and words
 * through pure virtual calls. openLibrary drives them in a fixed order: read the index, refresh
 * the filters' choices, apply the filters, lay out. Because of those calls, a library can be
 * opened only once the subclass part exists, not from this constructor. The list of indices in
 * visible is the state that ties the filters to the count, the rows and the card lookup.
 */
#include "ui/BrowserFrame.h"

#include "host/UserDataFolder.h"
#include "ui/BrowserText.h"
#include "ui/LibraryFolderChooser.h"
#include "ui/Utf8.h"

#include <exception>

BrowserFrame::BrowserFrame(int ownTab, int statusLineHeight, Words pageWords)
    : statusHeight(statusLineHeight)
    , words(pageWords)
{
    tabs.setSelected(ownTab);
    tabs.onSelect = [this, ownTab](int index)
    {
        // A press on the page's own tab does nothing, as that page is already shown.
        if (index != ownTab)
            showOtherPage();
    };
    addAndMakeVisible(tabs);

    backButton.onClick = [this]
    {
        if (onBack)
            onBack();
    };
    openLibraryButton.onClick = [this] { chooseLibrary(); };
    addAndMakeVisible(backButton);
    addAndMakeVisible(openLibraryButton);

    countLabel.setJustificationType(juce::Justification::centredRight);
    emptyState.onAction = [this] { clearFilters(); };
}

BrowserFrame::~BrowserFrame()
{
    // The list member outlives this body, while the subclass part of the model is already gone, so
    // the list must let go of the model first.
    list.setModel(nullptr);
}

void BrowserFrame::openDefaultLibrary(const char* indexFile)
{
    const auto library = defaultLibraryFolder();
    // Without the index file the page is left as it is, so a first start shows no read error.
    if (library.getChildFile("index").getChildFile(indexFile).existsAsFile())
        openLibrary(library);
}

void BrowserFrame::openLibrary(const juce::File& root)
{
    libraryRoot = root;
    bool readable = true;
    try
    {
        readIndex(vesk::library::LibraryPaths(root.getFullPathName().toStdString()));
    }
    catch (const std::exception& error)
    {
        // A damaged index must not stop the program: the browser shows no cards and says why.
        juce::Logger::writeToLog("Vesk Rack: " + juce::String(words.index) +
                                 " index unreadable: " + logSafeText(error.what()));
        // readIndex may have stored some cards before it threw; dropping them gives the steps
        // below an empty page, not half a library.
        dropCards();
        readable = false;
    }
    cardsRead();
    applyFilters();
    resized();
    // Set last, because showVisible clears the status line and would wipe a message set before the
    // filtering.
    if (!readable)
        showStatus("Couldn't read the library index.");
}

void BrowserFrame::showStatus(const juce::String& text)
{
    statusLabel.setText(text, juce::dontSendNotification);
}

void BrowserFrame::showVisible(std::size_t total)
{
    showStatus({});
    countLabel.setText(juce::String(static_cast<int>(visible.size())) + " / " +
                           juce::String(static_cast<int>(total)) + " " + words.counted,
                       juce::dontSendNotification);
    list.setVisible(!visible.empty());
    emptyState.setVisible(visible.empty());
    if (visible.empty())
    {
        // With no cards at all there is nothing to clear, so the action text is empty; with cards
        // but no match the action offers to clear the filters.
        if (total == 0)
            emptyState.setContent(words.noCards,
                                  "Run Refresh Library in Setup to scan your installed plugins.", {});
        else
            emptyState.setContent(words.noMatch, words.noMatchMessage, "Clear filters");
    }
    list.updateContent();
    list.repaint();
}

void BrowserFrame::fillChoices(juce::ComboBox& box, const char* allText, const std::set<std::string>& values)
{
    box.clear(juce::dontSendNotification);
    box.addItem(allText, 1);
    // A combo box keeps id 0 for "nothing selected". The value at position i of the sorted set
    // gets id i + 2.
    int id = 2;
    for (const auto& value : values)
        box.addItem(harvo::rack::ui::fromUtf8(value), id++);
}

int BrowserFrame::rowCount(int columns) const
{
    if (columns < 1)
        return 0;
    // Rounds up so a part-filled last row counts: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows.
    return (static_cast<int>(visible.size()) + columns - 1) / columns;
}

int BrowserFrame::visibleCardAt(int row, int column, int columns) const
{
    if (row < 0 || column < 0 || column >= columns)
        return -1;
    const auto position =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
    // The last row may be short: with 7 cards in 3 columns, row 2 column 0 is position 6, but
    // column 1 is position 7 and gives -1.
    return position < visible.size() ? visible[position] : -1;
}

void BrowserFrame::chooseLibrary()
{
    // The SafePointer turns null when the page is deleted, so a late answer from the chooser does
    // nothing.
    juce::Component::SafePointer<BrowserFrame> self(this);
    chooseLibraryFolder(chooser, libraryRoot,
                        [self](const juce::File& folder)
                        {
                            if (self != nullptr)
                                self->openLibrary(folder);
                        });
}

namespace
{
constexpr int inset = 10;
constexpr int headerHeight = 40;
constexpr int filterGap = 8;
constexpr int filterHeight = 32;
constexpr int listGap = 8;
constexpr int statusGap = 6;
} // namespace

int BrowserFrame::spareHeightIn(juce::Rectangle<int> full) const
{
    using harvo::rack::ui::NoticeRoom;
    // Must take off the same heights as resized does. The fixed parts add up to 114; with a status
    // line of 20, a page 600 high has a list of 466.
    const auto listHeight = [this](int height)
    {
        return std::max(0, height - 2 * inset - headerHeight - filterGap - filterHeight - listGap -
                               statusHeight - statusGap);
    };
    return NoticeRoom::spareKeepingThreeQuarters(full.getHeight(), listHeight);
}

void BrowserFrame::resized()
{
    auto area = getLocalBounds().reduced(inset);
    auto header = area.removeFromTop(headerHeight);
    backButton.setBounds(header.removeFromLeft(100));
    header.removeFromLeft(12);
    tabs.setBounds(header.removeFromLeft(184).withSizeKeepingCentre(184, 30));
    header.removeFromLeft(12);
    openLibraryButton.setBounds(header.removeFromLeft(140));
    layOutHeader(header);

    area.removeFromTop(filterGap);
    const auto filterRow = area.removeFromTop(filterHeight);
    layOutFilters(filterRow, area.getWidth());

    area.removeFromTop(listGap);
    statusLabel.setBounds(area.removeFromBottom(statusHeight));
    area.removeFromBottom(statusGap);
    list.setBounds(area);
    // The empty state shares the list's bounds, as showVisible shows just one of the two.
    emptyState.setBounds(area);
    listResized(area.getWidth());
}

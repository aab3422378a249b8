#include "ui/PluginBrowser.h"
#include "ui/LibraryFolderChooser.h"

#include "host/UserDataFolder.h"
#include "library/CardFilters.h"
#include "library/IndexFiles.h"
#include "ui/AppLookAndFeel.h"
#include "ui/BrowserText.h"
#include "ui/CardDrawing.h"
#include "ui/Utf8.h"

#include <cmath>
#include <exception>

namespace
{

constexpr juce::uint32 background = AppPalette::editorWindow;
constexpr int radioGroup = 11;

} // namespace

PluginBrowser::PluginBrowser()
{
    tabs.setSelected(1);
    tabs.onSelect = [this](int index)
    {
        if (index == 0 && onShowPresets)
            onShowPresets();
    };
    addAndMakeVisible(tabs);

    backButton.onClick = [this]
    {
        if (onBack)
            onBack();
    };
    openLibraryButton.onClick = [this] { chooseLibrary(); };
    loadFileButton.setColour(juce::TextButton::buttonColourId, juce::Colour(AppPalette::teal));
    loadFileButton.onClick = [this]
    {
        if (onLoadFile)
            onLoadFile();
    };
    addAndMakeVisible(backButton);
    addAndMakeVisible(openLibraryButton);
    addAndMakeVisible(loadFileButton);

    const auto setUpType = [this](juce::TextButton& button, bool on, const char* type)
    {
        button.setClickingTogglesState(true);
        button.setToggleState(on, juce::dontSendNotification);
        button.setRadioGroupId(radioGroup);
        button.onClick = [this, type]
        {
            typeFilter = type;
            applyFilters();
        };
        addAndMakeVisible(button);
    };
    setUpType(allButton, true, "");
    setUpType(instrumentButton, false, "instrument");
    setUpType(fxButton, false, "fx");

    wrappersButton.setClickingTogglesState(true);
    wrappersButton.setToggleState(false, juce::dontSendNotification);
    wrappersButton.onClick = [this]
    {
        showWrappers = wrappersButton.getToggleState();
        applyFilters();
    };
    addAndMakeVisible(wrappersButton);

    countLabel.setJustificationType(juce::Justification::centredRight);
    countLabel.setColour(juce::Label::textColourId, juce::Colour(AppPalette::textSecondary));
    addAndMakeVisible(countLabel);
    statusLabel.setColour(juce::Label::textColourId, juce::Colour(AppPalette::text));
    addAndMakeVisible(statusLabel);

    vendorBox.setTextWhenNothingSelected("All vendors");
    vendorBox.onChange = [this]
    {
        vendorFilter = vendorBox.getSelectedId() > 1 ? vendorBox.getText() : juce::String();
        applyFilters();
    };
    addAndMakeVisible(vendorBox);

    grid.setModel(this);
    grid.setColour(juce::ListBox::backgroundColourId, juce::Colour(background));
    grid.setColour(juce::ListBox::outlineColourId, juce::Colour(AppPalette::transparent));
    grid.setRowHeight(rowHeight);
    addAndMakeVisible(grid);

    emptyState.onAction = [this] { clearFilters(); };
    addChildComponent(emptyState);

    const auto library = defaultLibraryFolder();
    if (library.getChildFile("index").getChildFile("plugin-index.json").existsAsFile())
        openLibrary(library);
}

PluginBrowser::~PluginBrowser()
{
    grid.setModel(nullptr);
}

void PluginBrowser::openLibrary(const juce::File& root)
{
    libraryRoot = root;
    bool readable = true;
    try
    {
        cards =
            vesk::library::readPluginIndex(vesk::library::LibraryPaths(root.getFullPathName().toStdString()));
    }
    catch (const std::exception& error)
    {
        // A damaged index must not stop the program: the browser shows no cards and says why.
        juce::Logger::writeToLog("Vesk Rack: plug-in index unreadable: " + logSafeText(error.what()));
        cards.clear();
        readable = false;
    }
    wrapper = vesk::library::wrapperFlags(cards);
    rebuildVendorList();
    applyFilters();
    resized();
    if (!readable)
        showStatus("Couldn't read the library index.");
}

void PluginBrowser::setFilter(const std::string& type)
{
    typeLocked = !type.empty();
    typeFilter = harvo::rack::ui::fromUtf8(type);
    allButton.setToggleState(type.empty(), juce::dontSendNotification);
    instrumentButton.setToggleState(type == "instrument", juce::dontSendNotification);
    fxButton.setToggleState(type == "fx", juce::dontSendNotification);
    for (auto* button : {&allButton, &instrumentButton, &fxButton})
        button->setVisible(!typeLocked);
    resized();
    applyFilters();
}

void PluginBrowser::showStatus(const juce::String& text)
{
    statusLabel.setText(text, juce::dontSendNotification);
}

bool PluginBrowser::isWrapperPlugin(const std::string& product)
{
    return vesk::library::isWrapperProduct(product);
}

void PluginBrowser::rebuildVendorList()
{
    vendorBox.clear(juce::dontSendNotification);
    vendorBox.addItem("All vendors", 1);
    int id = 2;
    for (const auto& vendor : vesk::library::collectPluginVendors(cards))
        vendorBox.addItem(harvo::rack::ui::fromUtf8(vendor), id++);
    vendorFilter = {};
}

void PluginBrowser::applyFilters()
{
    vesk::library::PluginCardFilter filter;
    filter.showWrappers = showWrappers;
    filter.type = typeFilter.toStdString();
    filter.vendor = vendorFilter.toStdString();
    vesk::library::filterPluginCards(cards, wrapper, filter, visible);

    showStatus({});
    countLabel.setText(juce::String(static_cast<int>(visible.size())) + " / " +
                           juce::String(static_cast<int>(cards.size())) + " plugins",
                       juce::dontSendNotification);
    grid.setVisible(!visible.empty());
    emptyState.setVisible(visible.empty());
    if (visible.empty())
    {
        if (cards.empty())
            emptyState.setContent("No plugins yet",
                                  "Run Refresh Library in Setup to scan your installed plugins.", {});
        else
            emptyState.setContent("No plugins match these filters",
                                  "Adjust or clear your filters to see more plugins.", "Clear filters");
    }
    grid.updateContent();
    grid.repaint();
}

void PluginBrowser::clearFilters()
{
    vendorBox.setSelectedId(1, juce::dontSendNotification);
    vendorFilter = {};
    if (!typeLocked)
    {
        typeFilter = {};
        allButton.setToggleState(true, juce::dontSendNotification);
    }
    applyFilters();
}

void PluginBrowser::chooseLibrary()
{
    juce::Component::SafePointer<PluginBrowser> self(this);
    chooseLibraryFolder(chooser, libraryRoot,
                        [self](const juce::File& folder)
                        {
                            if (self != nullptr)
                                self->openLibrary(folder);
                        });
}

void PluginBrowser::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(background));
}

void PluginBrowser::resized()
{
    auto area = getLocalBounds().reduced(10);
    const int contentWidth = area.getWidth();

    auto header = area.removeFromTop(40);
    backButton.setBounds(header.removeFromLeft(100));
    header.removeFromLeft(12);
    tabs.setBounds(header.removeFromLeft(184).withSizeKeepingCentre(184, 30));
    header.removeFromLeft(12);
    openLibraryButton.setBounds(header.removeFromLeft(140));
    header.removeFromLeft(8);
    loadFileButton.setBounds(header.removeFromLeft(150));
    countLabel.setBounds(header.removeFromRight(150));
    header.removeFromRight(8);
    vendorBox.setBounds(header.removeFromRight(180));

    area.removeFromTop(8);
    auto filterRow = area.removeFromTop(32);
    wrappersButton.setBounds(filterRow.removeFromRight(140));
    if (!typeLocked)
    {
        allButton.setBounds(filterRow.removeFromLeft(70));
        filterRow.removeFromLeft(6);
        instrumentButton.setBounds(filterRow.removeFromLeft(120));
        filterRow.removeFromLeft(6);
        fxButton.setBounds(filterRow.removeFromLeft(70));
    }

    area.removeFromTop(8);
    statusLabel.setBounds(area.removeFromBottom(28));
    area.removeFromBottom(6);
    grid.setBounds(area);
    emptyState.setBounds(area);

    columns = std::max(1, contentWidth / 200);
    const int cellWidth = contentWidth / columns;
    rowHeight = static_cast<int>(std::nearbyint(static_cast<float>(cellWidth) * 1.15f));
    grid.setRowHeight(std::max(1, rowHeight));
    grid.updateContent();
}

int PluginBrowser::getNumRows()
{
    if (columns < 1)
        return 0;
    return (static_cast<int>(visible.size()) + columns - 1) / columns;
}

void PluginBrowser::paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool)
{
    if (columns < 1)
        return;
    const int cellWidth = width / columns;
    for (int i = 0; i < columns; ++i)
    {
        const auto position = static_cast<std::size_t>(rowNumber) * static_cast<std::size_t>(columns) +
                              static_cast<std::size_t>(i);
        if (rowNumber < 0 || position >= visible.size())
            break;
        drawCard(g, {i * cellWidth, 0, cellWidth, height},
                 cards[static_cast<std::size_t>(visible[position])]);
    }
}

void PluginBrowser::listBoxItemClicked(int row, const juce::MouseEvent& event)
{
    // The painter divides the width of the row it is given, which leaves out a vertical
    // scroll bar; the click uses the same width so it lands on the card under the pointer.
    const int cellWidth = columns > 0 ? grid.getVisibleRowWidth() / columns : 0;
    const int column = cellWidth > 0 ? event.x / cellWidth : 0;
    if (column < 0 || column >= columns || row < 0)
        return;
    const auto position =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
    if (position >= visible.size() || !onLoadPlugin)
        return;
    onLoadPlugin(cards[static_cast<std::size_t>(visible[position])], event.mods);
}

void PluginBrowser::drawCard(juce::Graphics& g, juce::Rectangle<int> cell,
                             const vesk::library::PluginCard& card)
{
    juce::Rectangle<int> imageArea;
    juce::Rectangle<int> textArea;
    drawCardBackground(g, cell, false, imageArea, textArea);
    drawCardArt(g, imageArea, loadCardImage(libraryRoot, card.imageRef), card.product, card.pluginId);

    if (isWrapperPlugin(card.product))
    {
        const auto badge = imageArea.reduced(6).removeFromTop(18).removeFromRight(74).toFloat();
        g.setColour(juce::Colour(AppPalette::artShade));
        g.fillRoundedRectangle(badge, 4.0f);
        g.setColour(juce::Colour(AppPalette::gold));
        g.setFont(AppLookAndFeel::font(10.5f, true));
        g.drawText("WRAPPER", badge, juce::Justification::centred, false);
    }

    const auto line = [&](int height, const juce::String& text, juce::uint32 colour, juce::Font font)
    {
        g.setColour(juce::Colour(colour));
        g.setFont(font);
        g.drawText(text, textArea.removeFromTop(height), juce::Justification::topLeft, true);
    };
    line(20, harvo::rack::ui::fromUtf8(card.product), AppPalette::text, AppLookAndFeel::font(15.0f, true));
    line(16, harvo::rack::ui::fromUtf8(card.vendor), AppPalette::textSecondary, AppLookAndFeel::font(12.0f));
    line(15,
         juce::String(card.presetCount) + juce::String(juce::CharPointer_UTF8(" presets \xc2\xb7 ")) +
             harvo::rack::ui::fromUtf8(card.type),
         AppPalette::textQuiet, AppLookAndFeel::font(11.5f));
}

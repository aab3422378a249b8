/*
 * Opens a folder picker without blocking and passes on its result only if that is an existing
 * folder.
 */
#include "ui/LibraryFolderChooser.h"

void chooseLibraryFolder(std::unique_ptr<juce::FileChooser>& chooser, const juce::File& current,
                         std::function<void(const juce::File&)> opened)
{
    const auto start =
        current.isDirectory() ? current : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // launchAsync returns at once, so the caller's pointer must hold the chooser; assigning here
    // destroys an earlier one.
    chooser =
        std::make_unique<juce::FileChooser>("Select a Vesk Library folder", start, juce::String(), true);
    chooser->launchAsync(juce::FileBrowserComponent::openMode |
                             juce::FileBrowserComponent::canSelectDirectories,
                         [opened = std::move(opened)](const juce::FileChooser& done)
                         {
                             const auto result = done.getResult();
                             // A cancel gives an empty File, which is no directory.
                             if (result.isDirectory())
                                 opened(result);
                         });
}

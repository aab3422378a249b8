/*
 * Maps a chooser's answer to the set or plug-in folder it stands for, and gives the flags and
 * patterns to open a chooser with. The mapping looks at the disk, so its answer depends on what
 * exists at the time of the call.
 */
#include "app/FileChoices.h"

#include "host/PluginPathStore.h"

namespace
{

bool isSetFolder(const juce::File& folder)
{
    return folder.isDirectory() &&
           (folder.hasFileExtension(".veskrack") || folder.getChildFile("project.json").existsAsFile());
}

} // namespace

juce::File setFolderForChoice(const juce::File& chosen)
{
    if (chosen == juce::File() || chosen.isDirectory())
        return chosen;
    // Only the direct parent is tested, not the folders above it.
    const auto parent = chosen.getParentDirectory();
    return isSetFolder(parent) ? parent : chosen;
}

juce::File pluginBundleForChoice(const juce::File& chosen)
{
    for (auto item = chosen; item != juce::File(); item = item.getParentDirectory())
    {
        // The name alone is not enough: the walk goes on past a ".vst3" folder that is no bundle.
        if (item.hasFileExtension(".vst3") && isPluginBundle(item))
            return item;
        // The root is its own parent.
        if (item.getParentDirectory() == item)
            break;
    }
    return chosen;
}

bool mayBePlugin(const juce::File& chosen)
{
    return !chosen.isDirectory() || isPluginBundle(chosen);
}

FolderItemChooser folderItemChooser(bool desktopChooser, const juce::String& itemPattern,
                                    const juce::String& insidePatterns)
{
    using Browser = juce::FileBrowserComponent;
    if (desktopChooser)
        return {Browser::openMode | Browser::canSelectDirectories, "*"};
    return {Browser::openMode | Browser::canSelectFiles | Browser::canSelectDirectories,
            itemPattern + ";" + insidePatterns};
}

int saveSetChooserFlags()
{
    using Browser = juce::FileBrowserComponent;
    return Browser::saveMode | Browser::canSelectDirectories;
}

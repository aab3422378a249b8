// What a file chooser's answer stands for, and how to ask for an item that is a folder (a set,
// a ".vst3" bundle) so that every chooser can pick it. zenity and kdialog, the desktop choosers
// the framework runs on Linux, pick either files or folders, never both; the framework's own
// chooser picks both.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The set a chosen path stands for: a chosen folder is the set folder itself; a file directly
// inside a set folder (named "*.veskrack" or holding "project.json") stands for that folder. Any
// other choice is returned as it is, so loading it fails as a folder without a set does. The
// empty file (a cancelled chooser) stays empty.
juce::File setFolderForChoice(const juce::File& chosen);

// The plug-in a chosen path stands for: the nearest ".vst3" bundle folder that holds it (or is
// it), since a Linux VST3 plug-in is a folder and the desktop choosers may only hand over a file
// inside it. Only a folder with "Contents" inside is a bundle (isPluginBundle): the per-user
// "~/.vst3" folder, which a desktop chooser hands over when OK is pressed without a pick, is none.
// Any other choice is returned as it is; the empty file stays empty.
juce::File pluginBundleForChoice(const juce::File& chosen);

// Whether a chosen item may be loaded as a plug-in: anything but a folder that is no bundle. Such
// a folder holds plug-ins at most; loading it can only fail.
bool mayBePlugin(const juce::File& chosen);

// How to launch a chooser for a folder item.
struct FolderItemChooser
{
    int flags = 0;         // juce::FileBrowserComponent flags
    juce::String patterns; // the chooser's file patterns
};

// The desktop choosers are asked for a folder, with no pattern (a pattern would hide the folders
// that lead to the item as well). The framework's own chooser takes folders and files, and shows
// the item's pattern and the files inside an item that stand for it.
FolderItemChooser folderItemChooser(bool desktopChooser, const juce::String& itemPattern,
                                    const juce::String& insidePatterns);

// The flags of the Save As chooser for a set folder. The chooser is not asked to warn before it
// overwrites: the main window asks itself before a set is replaced (ReplaceSetQuestion), since
// zenity in folder mode asks nothing, and a chooser that asked too would ask twice.
int saveSetChooserFlags();

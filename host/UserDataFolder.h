#pragma once

// The folders of user data. The settings and the default content library live in the user data
// folder "Harvo" inside the user's application-data folder; sets live under the music folder.
// The first computation of the user data folder in a run moves the entries of the older folder
// "Harvo Rack" over (once per process, whoever asks first).

#include <juce_core/juce_core.h>

// The user data folder: application-data folder + "Harvo". Not created here.
juce::File appDataFolder();

// The default content library: user data folder + "Library".
juce::File defaultLibraryFolder();

// The sets folder: music folder + "Harvo Rack" + "Sets". Does not touch the user data folder.
juce::File setsFolder();

// Moves every direct entry of appData + "Harvo Rack" whose name does not yet exist in newFolder into
// newFolder (creating it), then deletes "Harvo Rack" once it is empty. Entries that cannot move, and
// entries whose name already exists, stay where they are. Nothing happens when "Harvo Rack" is not
// a folder. Always returns true.
bool migrateLegacyFolder(const juce::File& appData, const juce::File& newFolder);

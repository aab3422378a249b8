// The "Open Library" chooser both browsers show: a folder chooser that starts in the library
// the browser shows (else the home folder) and reports the folder the musician picked.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Launches the chooser into `chooser`, which keeps it alive while it is open. `opened` is called
// on the message thread with the chosen folder, never for a cancel or something not a folder;
// the caller guards against being gone by then.
void chooseLibraryFolder(std::unique_ptr<juce::FileChooser>& chooser, const juce::File& current,
                         std::function<void(const juce::File&)> opened);

#pragma once

// The refresh itself: the library folders, the plug-in scan into the registry, the artwork
// import and the two index files, reporting progress as it goes.

#include <filesystem>
#include <functional>
#include <string>

namespace vesk::refresh
{

struct RefreshSummary
{
    int presets = 0;        // cards in the browser index
    int plugins = 0;        // entries in the plug-in index
    int scannedPlugins = 0; // plug-in classes found by this scan (0 for assets only)
    int imagesImported = 0; // artwork images written
    int imagesSkipped = 0;  // artwork images that could not be converted
};

// percent 0-100 and a short text for each step.
using ProgressReport = std::function<void(int percent, const std::string& text)>;

// A full refresh scans the installed VST3 plug-ins into the registry first; an assets-only
// refresh imports the artwork and rewrites the index files from the records already there.
// Any failure throws; the files written before it stay whole.
RefreshSummary runRefresh(const std::filesystem::path& libraryRoot, bool assetsOnly,
                          const ProgressReport& progress);

} // namespace vesk::refresh

#pragma once

// Finding the installed VST3 plug-ins: every bundle below the VST3 folders, and every plug-in
// class each bundle offers.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vesk::refresh
{

// One plug-in class found in a bundle.
struct ScannedPlugin
{
    std::string registryId; // stable identifier of the class in this file
    std::string path;       // the bundle
    std::string vendor;
    std::string product;
    std::string uniqueId;
    std::string version;
    std::string kind; // "instrument", "fx", or "midi" for a plug-in without audio output
    std::string category;
};

// The folders to scan: the list in the environment variable VESK_VST3_PATH when it is set
// (separated by ':' or, on Windows, ';'; an empty value scans nothing), else the platform's
// default VST3 folders.
std::vector<std::filesystem::path> vst3SearchFolders();

// The bundles below the folders, sorted by path.
std::vector<std::filesystem::path> findVst3Bundles(const std::vector<std::filesystem::path>& folders);

// The plug-in classes of one bundle; none when the bundle cannot be loaded.
std::vector<ScannedPlugin> scanVst3Bundle(const std::filesystem::path& bundle);

} // namespace vesk::refresh

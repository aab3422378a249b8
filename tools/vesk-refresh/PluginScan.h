#pragma once

// Finding the installed VST3 plug-ins: every bundle below the VST3 folders, and the plug-in
// each bundle offers. A slot loads the first plug-in a bundle lists, so of a bundle that holds
// several plug-ins only that one is offered: a card of any other would load the first.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk::refresh
{

// The plug-in class a slot loads from a bundle.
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

// The plug-in a slot loads from the bundle, found by the same listing the slot uses; none when
// the bundle lists none or cannot be listed.
std::optional<ScannedPlugin> scanVst3Bundle(const std::filesystem::path& bundle);

} // namespace vesk::refresh

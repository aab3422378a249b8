#pragma once

// The index builder: turns a library folder's record files (presets, their control templates,
// the asset manifest and the plug-in registry) into the lists of the two index files. It
// writes nothing itself; the refresh tool hands its result to the index writers.

#include "library/IndexRecords.h"
#include "library/LibraryPaths.h"

#include <map>
#include <string>
#include <vector>

namespace vesk::library
{

struct LibraryIndex
{
    std::vector<BrowserCard> cards;
    std::vector<PluginCard> plugins;
};

// Plug-in identifier (or its versionless form) to the image reference "assets/<ref>".
using ArtworkMap = std::map<std::string, std::string>;

// One card per readable preset record (records that cannot be read are skipped; the presets
// are taken in byte order of their file names) and one entry per plug-in named by the presets
// or the registry, sorted by vendor and product. A malformed asset manifest or registry
// throws the JSON library's error. References that would lead outside the library folder (a
// template reference that is not a plain identifier, a load reference or asset reference
// resolving outside the root) are treated as missing.
LibraryIndex buildLibraryIndex(const LibraryPaths& paths);

// Adds the registry's plug-ins to the list, or marks those already there as "both".
void mergeRegistryPlugins(std::vector<PluginCard>& plugins, const LibraryPaths& paths, const ArtworkMap& byId,
                          const ArtworkMap& byVersionlessId);

// The image of a plug-in identifier, trying the versionless form second; empty when neither
// map knows it.
std::string findArtworkRef(const ArtworkMap& byId, const ArtworkMap& byVersionlessId,
                           const std::string& pluginId);

// "acme__synth-v2" -> "acme__synth-v": trailing digits that follow a "v" are dropped.
std::string versionlessId(const std::string& pluginId);

// The items joined by " · ".
std::string joinWithMiddleDot(const std::vector<std::string>& items);

} // namespace vesk::library

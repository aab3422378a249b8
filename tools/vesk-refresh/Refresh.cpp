/*
 * Runs a whole refresh in a fixed order: folders, plug-in scan, artwork, then the index. The scan
 * hands its result on through the registry file, which is read again when the index is tidied, so
 * an assets-only run works with the registry already on disk. Progress goes out through the
 * caller's callback as each step begins, and a missing folder path or a folder that cannot be
 * created ends the run with an exception.
 */
#include "tools/vesk-refresh/Refresh.h"

#include "library/ArtworkImport.h"
#include "library/IndexBuilder.h"
#include "library/IndexFiles.h"
#include "library/LibraryPaths.h"
#include "library/records/RegistryFile.h"
#include "tools/vesk-refresh/JuceImageWriter.h"
#include "tools/vesk-refresh/PluginScan.h"
#include "tools/vesk-refresh/RegistryUpdate.h"

#include <set>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace vesk::refresh
{
namespace
{

void prepareFolders(const library::LibraryPaths& paths)
{
    library::ensureLibraryFolders(paths.root);
    for (const auto& folder : {paths.presets, paths.templates, paths.pluginStates, paths.assets / "plugins",
                               paths.index, paths.registry})
    {
        // Checks the outcome on disk, so a folder that is absent, or a plain file in its place,
        // stops the run here with its path in the message.
        std::error_code error;
        if (!fs::is_directory(folder, error))
            throw std::runtime_error("cannot create the library folder " + folder.string());
    }
}

int scanPlugins(const library::LibraryPaths& paths, const ProgressReport& progress, int from, int to)
{
    progress(from, "Looking for VST3 plug-ins");
    const auto bundles = findVst3Bundles(vst3SearchFolders());
    std::vector<ScannedPlugin> scanned;
    // Every bundle tried goes in, also one that yields no plug-in, so the registry update can tell
    // a bundle that was examined from one this scan never reached.
    std::set<std::string> lookedAt;
    for (std::size_t i = 0; i < bundles.size(); ++i)
    {
        // Spreads the bundles over the range: from 5 to 50 with four bundles, the third (i = 2)
        // reports 5 + 22 = 27. Without bundles the loop does not run, so there is no division by
        // zero.
        const int percent = from + static_cast<int>((to - from) * static_cast<double>(i) /
                                                    static_cast<double>(bundles.size()));
        progress(percent, "Scanning " + bundles[i].filename().string());
        lookedAt.insert(bundles[i].string());
        if (auto plugin = scanVst3Bundle(bundles[i]))
        {
            // The plug-in may name a file path other than the bundle's, so both spellings count as
            // looked at.
            lookedAt.insert(plugin->path);
            scanned.push_back(std::move(*plugin));
        }
    }
    progress(to, "Writing the plug-in registry");
    const fs::path registryFile = paths.registry / "plugins.json";
    auto registry = updateRegistry(library::readRegistry(registryFile), scanned, lookedAt, utcTimestamp());
    library::writeRegistry(registry, registryFile);
    return static_cast<int>(scanned.size());
}

} // namespace

RefreshSummary runRefresh(const fs::path& libraryRoot, bool assetsOnly, const ProgressReport& progress)
{
    if (libraryRoot.empty())
        throw std::runtime_error("no library folder given");
    const library::LibraryPaths paths(libraryRoot);
    RefreshSummary summary;

    progress(0, "Preparing the library folders");
    prepareFolders(paths);

    // Where the artwork step starts on the progress scale: 10 without a scan, 55 after one, which
    // itself ends at 50.
    int next = 10;
    if (!assetsOnly)
    {
        summary.scannedPlugins = scanPlugins(paths, progress, 5, 50);
        next = 55;
    }

    progress(next, "Importing plug-in artwork");
    JuceImageWriter writer;
    library::importArtworkPack(library::findArtworkRoots(), paths.assets, writer, summary.imagesImported,
                               summary.imagesSkipped);

    progress(70, "Building the library index");
    auto index = library::buildLibraryIndex(paths);
    // Tidying has to come before the files are written and the summary is counted, so that both
    // reflect the tidied lists. The callback can run several times, each time at 80 percent.
    tidyPluginIndex(index.plugins, index.cards, library::readRegistry(paths.registry / "plugins.json"),
                    [&](const std::string& product, const std::string& why)
                    { progress(80, "Leaving " + product + " out of the plug-in index: " + why); });

    progress(90, "Writing the index files");
    library::writePluginIndex(index.plugins, paths);
    library::writeBrowserIndex(index.cards, paths);
    summary.presets = static_cast<int>(index.cards.size());
    summary.plugins = static_cast<int>(index.plugins.size());
    return summary;
}

} // namespace vesk::refresh

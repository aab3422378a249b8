/*
 * Copies found plug-in images through the caller's writer into the assets folder and records them
 * in a manifest. importArtworkPack starts with an empty manifest, lets importArtworkHits fill it
 * and stores the file last, so an entry appears there only after the writer has reported its image
 * as written.
 */
#include "library/ArtworkImport.h"

#include "library/PluginId.h"

#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace vesk::library
{

void importArtworkHits(const std::vector<ArtworkHit>& hits, const fs::path& assetsFolder,
                       ArtworkImageWriter& writer, AssetManifest& manifest, int& imported, int& skipped)
{
    imported = 0;
    skipped = 0;
    std::error_code ignored;
    // A folder that cannot be created raises no error here; the writer then decides image by
    // image, and its failures show up in skipped.
    fs::create_directories(assetsFolder / "plugins", ignored);

    std::set<std::string> knownRefs;
    for (const auto& entry : manifest.assets)
        knownRefs.insert(entry.ref);

    for (const auto& hit : hits)
    {
        const std::string ref = "plugins/" + makePluginId(hit.vendor, hit.product) + ".png";
        if (knownRefs.count(ref) != 0)
            continue;
        bool written = false;
        try
        {
            written = writer.write(hit.file, assetsFolder / ref, 512);
        }
        catch (...)
        {
            written = false;
        }
        if (!written)
        {
            // The reference is not remembered, so a later hit of the same plug-in gets another
            // try; one plug-in can count here twice, or in both counts.
            ++skipped;
            continue;
        }
        knownRefs.insert(ref);
        AssetEntry entry;
        entry.vendor = hit.vendor;
        entry.product = hit.product;
        entry.kind = hit.kind;
        entry.ref = ref;
        entry.sourcePath = hit.file.string();
        entry.sourceHash = hashFileContents(hit.file);
        manifest.assets.push_back(std::move(entry));
        ++imported;
    }
}

AssetManifest importArtworkPack(const std::vector<ArtworkRoot>& roots, const fs::path& assetsFolder,
                                ArtworkImageWriter& writer, int& imported, int& skipped)
{
    AssetManifest manifest;
    manifest.schemaVersion = 1;
    importArtworkHits(findProductArtwork(roots), assetsFolder, writer, manifest, imported, skipped);
    writeAssetManifest(manifest, assetsFolder / "manifest.json");
    return manifest;
}

} // namespace vesk::library

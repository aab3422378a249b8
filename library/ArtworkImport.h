#pragma once

// Importing found plug-in images into the library's assets folder: one PNG per plug-in in
// "plugins", named by the plug-in identifier, listed in the asset manifest "manifest.json".

#include "library/Artwork.h"
#include "library/records/AssetManifest.h"

#include <filesystem>
#include <vector>

namespace vesk::library
{

// Turns a PNG or JPEG image into the PNG file named by target. Supplied by the caller of the
// import (the refresh tool decodes and scales with its image library).
class ArtworkImageWriter
{
public:
    virtual ~ArtworkImageWriter() = default;

    // Returns whether the target file was written; maxSize is always 512.
    virtual bool write(const std::filesystem::path& source, const std::filesystem::path& target,
                       int maxSize) = 0;
};

// Writes each hit's image as "plugins/<plug-in identifier>.png" below assetsFolder and adds
// its entry to the manifest; the first hit of an identifier (or an identifier the manifest
// already lists) wins. imported and skipped count the images written and those the writer
// could not write (a writer that throws counts as not writing).
void importArtworkHits(const std::vector<ArtworkHit>& hits, const std::filesystem::path& assetsFolder,
                       ArtworkImageWriter& writer, AssetManifest& manifest, int& imported, int& skipped);

// Imports every product image found below the roots into a new manifest and stores it as
// "manifest.json" in assetsFolder, replacing the file; a failed write throws and leaves the
// previous manifest in place.
AssetManifest importArtworkPack(const std::vector<ArtworkRoot>& roots,
                                const std::filesystem::path& assetsFolder, ArtworkImageWriter& writer,
                                int& imported, int& skipped);

} // namespace vesk::library

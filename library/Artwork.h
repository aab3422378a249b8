#pragma once

// Finding the plug-in images that vendors install on the machine, and fingerprinting them.
// The import into the library's assets folder is in ArtworkImport.h.

#include <filesystem>
#include <string>
#include <vector>

namespace vesk::library
{

// A folder of vendor images and the vendor that images directly in its product folders
// belong to.
struct ArtworkRoot
{
    std::string vendor;
    std::filesystem::path folder;

    bool operator==(const ArtworkRoot&) const = default;
};

// One image found for a product: "product_art" for a vendor's product image, "screenshot"
// for a splash or folder image.
struct ArtworkHit
{
    std::string vendor;
    std::string product;
    std::string kind;
    std::filesystem::path file;

    bool operator==(const ArtworkHit&) const = default;
};

// The vendor image folders: "<PUBLIC>/NI Resources/image" and
// "<USERPROFILE>/Documents/Native Instruments/NI Resources/image", for each variable that is
// set and not empty. Where "USERPROFILE" is not set at all (every platform but Windows) the
// home folder ("HOME") stands in for it. Whether the folders exist is not tested.
std::vector<ArtworkRoot> findArtworkRoots();

// The same from explicit folder values; an empty value adds no root.
std::vector<ArtworkRoot> findArtworkRoots(const std::string& publicFolder, const std::string& userProfile);

// folder/"MST_plugin.png" or else folder/"MST_artwork.png", whichever is a regular file first;
// an empty path when neither is.
std::filesystem::path findProductImage(const std::filesystem::path& folder);

// One image per product below the roots, in listing order. A root of the vendor "Native
// Instruments" is read as product folders (or vendor folders of product folders) holding
// "MST_plugin.png"/"MST_artwork.png"; any other root as product folders with ".jpg"/".jpeg"
// files in an "instrument_splash" folder at any depth. Folders that are missing or cannot be
// listed, and entries whose kind cannot be read, contribute nothing; nothing is thrown.
std::vector<ArtworkHit> findProductArtwork(const std::vector<ArtworkRoot>& roots);

// A folder of vendor folders holding ".png", ".jpg" and ".jpeg" images, one per product
// (named by the file's stem), kind "screenshot".
std::vector<ArtworkHit> scanArtworkFolder(const std::filesystem::path& folder);

// FNV-1a of the file's bytes as 16 lower-case hexadecimal digits; empty when the file cannot
// be read.
std::string hashFileContents(const std::filesystem::path& file);

} // namespace vesk::library

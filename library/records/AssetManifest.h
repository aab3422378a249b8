#pragma once

// The asset manifest "assets/manifest.json": the assets imported into the library's assets
// folder (plug-in images), with the file each came from and a fingerprint of it.

#include <filesystem>
#include <string>
#include <vector>

namespace vesk::library
{

struct AssetEntry
{
    std::string vendor;
    std::string product;
    std::string kind;
    std::string ref;        // relative to the assets folder, e.g. "plugins/<pluginId>.png"
    std::string sourcePath; // "source_path": the file the asset was imported from
    std::string sourceHash; // "source_hash": hexadecimal fingerprint of that file

    bool operator==(const AssetEntry&) const = default;
};

struct AssetManifest
{
    int schemaVersion = 1;
    std::vector<AssetEntry> assets;

    bool operator==(const AssetManifest&) const = default;
};

// The manifest in the file; a file that cannot be opened gives version 1 and no entries. Text
// that is not JSON throws the JSON library's parse error, values of the wrong JSON type its type
// error. A version beyond the int range is clamped (a huge version stays newest).
AssetManifest readAssetManifest(const std::filesystem::path& file);

// Writes the manifest; folders are not created. The text is built first and replaces the file
// through a temporary file, so a failure leaves the previous file in place; it throws
// std::runtime_error "cannot write asset manifest <path>" (the assets folder missing, for
// example), or the JSON library's type error for text that is not valid UTF-8.
void writeAssetManifest(const AssetManifest& manifest, const std::filesystem::path& file);

} // namespace vesk::library

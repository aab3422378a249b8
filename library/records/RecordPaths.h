#pragma once

// Where each record file of a library lives. Identifiers and references come from library files
// and are never trusted: an identifier that could name a file outside its folder is refused, and
// a reference that leads outside the library is treated as missing.

#include "library/LibraryPaths.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vesk::library
{

// presets / "<presetId>.json". Throws std::runtime_error "invalid preset identifier \"<id>\""
// for an empty, ".", ".." or absolute identifier or one holding a path separator.
std::filesystem::path presetFilePath(const LibraryPaths& paths, const std::string& presetId);

// templates / "<templateId>.json". Throws std::runtime_error "invalid template identifier
// \"<id>\"" like presetFilePath.
std::filesystem::path templateFilePath(const LibraryPaths& paths, const std::string& templateId);

// The template file a preset's or chain member's "template_ref" names, or nothing when the
// reference is empty or not a safe identifier (a missing template). Does not look at the disk.
std::optional<std::filesystem::path> templateFileForRef(const LibraryPaths& paths,
                                                        const std::string& templateRef);

// registry / "plugins.json".
std::filesystem::path registryFilePath(const LibraryPaths& paths);

// assets / "manifest.json".
std::filesystem::path assetManifestFilePath(const LibraryPaths& paths);

// The file an asset entry's "ref" names inside the assets folder, or nothing when the reference
// is empty, absolute or leads outside the assets folder. Does not look at the disk.
std::optional<std::filesystem::path> assetFileForRef(const LibraryPaths& paths, const std::string& assetRef);

} // namespace vesk::library

#pragma once

// The layout of a content library folder and the rules that keep names taken from library
// files inside it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesk::library
{

// The library root and its six sub-folders. Building one reads nothing from disk.
struct LibraryPaths
{
    std::filesystem::path root;
    std::filesystem::path presets;      // one preset record per preset: <presetId>.json
    std::filesystem::path templates;    // one control template per template: <templateId>.json
    std::filesystem::path pluginStates; // the library's plug-in state files
    std::filesystem::path assets;       // "manifest.json" and the artwork folder "plugins"
    std::filesystem::path index;        // "plugin-index.json" and "browser-index.json"
    std::filesystem::path registry;     // the plug-in registry "plugins.json"

    LibraryPaths() : LibraryPaths(std::filesystem::path{}) {}
    explicit LibraryPaths(const std::filesystem::path& libraryRoot);
};

// Creates the six folders (and "assets/plugins") with any missing parents. Reports nothing:
// a folder that cannot be created is passed over and the later writes fail.
void ensureLibraryFolders(const std::filesystem::path& root);

// The identifiers of the presets in the presets folder: the stems of the entries whose
// extension is exactly ".json", in the file system's order. An unreadable folder gives what
// was gathered so far; names that are not safe identifiers are left out.
std::vector<std::string> listJsonFiles(const LibraryPaths& paths);

// An identifier that names a file inside a library folder (preset, template): not empty, not
// "." or "..", no path separator ("/" or "\"), no NUL byte, not absolute.
bool isSafeIdentifier(const std::string& identifier);

// Throws std::runtime_error "invalid <what> identifier \"<identifier>\"" unless the
// identifier is safe.
void requireSafeIdentifier(const std::string& identifier, const std::string& what);

// Whether a library-relative reference stays inside the library: not empty, not absolute, no
// NUL byte, and not leading outside the root once "." and ".." are resolved.
bool isLibraryRef(const std::string& reference);

// The file that a library-relative reference names (a card's load reference or image, an
// asset reference), or nothing when the reference is empty, absolute, holds a NUL byte or
// leads outside the library root once "." and ".." are resolved. Nothing is read from disk.
std::optional<std::filesystem::path> resolveLibraryRef(const std::filesystem::path& root,
                                                       const std::string& reference);

} // namespace vesk::library

// The layout is used by its plain name across the program.
using LibraryPaths = vesk::library::LibraryPaths;

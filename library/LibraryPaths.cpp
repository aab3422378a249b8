/*
 * Lays out the library's folders below one root and decides which names and references may be
 * joined to them. Identifiers are single file names, while references may have several parts and
 * are judged after "." and ".." are resolved. The listing of presets applies the identifier test
 * to what it finds on disk, and resolving a reference applies the reference test before joining it
 * to the root.
 */
#include "library/LibraryPaths.h"

#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace vesk::library
{

LibraryPaths::LibraryPaths(const fs::path& libraryRoot)
    : root(libraryRoot)
    , presets(libraryRoot / "presets")
    , templates(libraryRoot / "templates")
    , pluginStates(libraryRoot / "plugin-states")
    , assets(libraryRoot / "assets")
    , index(libraryRoot / "index")
    , registry(libraryRoot / "registry")
{
}

void ensureLibraryFolders(const fs::path& root)
{
    const LibraryPaths paths(root);
    const fs::path folders[] = {paths.presets, paths.templates, paths.pluginStates, paths.assets / "plugins",
                                paths.index,   paths.registry};
    // The overload with an error code does not throw for a folder that fails, so the loop still
    // tries the remaining ones.
    std::error_code ignored;
    for (const auto& folder : folders)
        fs::create_directories(folder, ignored);
}

std::vector<std::string> listJsonFiles(const LibraryPaths& paths)
{
    std::vector<std::string> identifiers;
    std::error_code error;
    fs::directory_iterator it(paths.presets, error);
    if (error)
        return identifiers;
    for (; it != fs::directory_iterator(); it.increment(error))
    {
        if (error)
            break;
        const fs::path& entry = it->path();
        if (entry.extension() != ".json")
            continue;
        // Only the last extension is cut off: "lead.v2.json" gives "lead.v2". A file named just
        // ".json" has no extension and was passed over above.
        std::string identifier = entry.stem().string();
        if (isSafeIdentifier(identifier))
            identifiers.push_back(std::move(identifier));
    }
    return identifiers;
}

bool isSafeIdentifier(const std::string& identifier)
{
    if (identifier.empty() || identifier == "." || identifier == "..")
        return false;
    // The length 3 is needed to get the NUL into the set; without it the string would end after
    // the backslash.
    if (identifier.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return false;
    const fs::path asPath(identifier);
    return !asPath.has_root_name() && !asPath.has_root_directory();
}

void requireSafeIdentifier(const std::string& identifier, const std::string& what)
{
    if (!isSafeIdentifier(identifier))
        throw std::runtime_error("invalid " + what + " identifier \"" + identifier + "\"");
}

bool isLibraryRef(const std::string& reference)
{
    if (reference.empty() || reference.find('\0') != std::string::npos)
        return false;
    // The common case, a plain relative path without "..", needs no path arithmetic.
    if (reference.front() != '/' && reference.find("..") == std::string::npos &&
        reference.find_first_of(":\\") == std::string::npos &&
        reference.find_first_not_of("./") != std::string::npos)
        return true;
    // Names that merely contain two dots, such as "a..b", also come this way and are accepted
    // below.
    const fs::path relative(reference);
    if (relative.has_root_name() || relative.has_root_directory())
        return false;
    // "a/../b" becomes "b" and passes, "a/.." becomes ".", the root itself, and is refused, and
    // "a/../../b" becomes "../b", whose first part gives it away.
    const fs::path normal = relative.lexically_normal();
    if (normal.empty() || normal == ".")
        return false;
    return *normal.begin() != "..";
}

std::optional<fs::path> resolveLibraryRef(const fs::path& root, const std::string& reference)
{
    if (!isLibraryRef(reference))
        return std::nullopt;
    return root / fs::path(reference).lexically_normal();
}

} // namespace vesk::library

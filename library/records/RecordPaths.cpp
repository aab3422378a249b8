/*
 * Joins file names to the folders of LibraryPaths. The identifier functions leave a bad identifier
 * to requireSafeIdentifier, while templateFileForRef answers it with nothing, so its callers have
 * to handle an empty result.
 */
#include "library/records/RecordPaths.h"

namespace fs = std::filesystem;

namespace vesk::library
{

fs::path presetFilePath(const LibraryPaths& paths, const std::string& presetId)
{
    // Checked before joining, since the path operator / drops the left side when the right side is
    // absolute.
    requireSafeIdentifier(presetId, "preset");
    return paths.presets / (presetId + ".json");
}

fs::path templateFilePath(const LibraryPaths& paths, const std::string& templateId)
{
    requireSafeIdentifier(templateId, "template");
    return paths.templates / (templateId + ".json");
}

std::optional<fs::path> templateFileForRef(const LibraryPaths& paths, const std::string& templateRef)
{
    if (!isSafeIdentifier(templateRef))
        return std::nullopt;
    return paths.templates / (templateRef + ".json");
}

fs::path registryFilePath(const LibraryPaths& paths)
{
    return paths.registry / "plugins.json";
}

fs::path assetManifestFilePath(const LibraryPaths& paths)
{
    return paths.assets / "manifest.json";
}

std::optional<fs::path> assetFileForRef(const LibraryPaths& paths, const std::string& assetRef)
{
    return resolveLibraryRef(paths.assets, assetRef);
}

} // namespace vesk::library

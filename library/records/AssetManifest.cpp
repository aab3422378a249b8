/*
 * Loads the asset manifest into plain records and stores it again as one JSON object holding a
 * version and an array of entries. Reading fills absent members with defaults but lets values of
 * the wrong type throw. Both directions spell out the same six entry keys, so a new field has to
 * be added to each.
 */
#include "library/records/AssetManifest.h"

#include "core/JsonFile.h"
#include "library/records/RecordJson.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace vesk::library
{

AssetManifest readAssetManifest(const fs::path& file)
{
    AssetManifest manifest;
    const auto bytes = vesk::core::readFileBytes(file);
    if (!bytes)
        return manifest;

    const json root = vesk::core::parseJsonText(*bytes, false);
    if (root.is_object())
        if (const auto version = root.find("schema_version"); version != root.end())
            manifest.schemaVersion = records::toInt32(*version);

    // A root that is not an object gets past the version step, but value() throws the type error
    // for it here.
    const json assets = root.value("assets", json::array());
    for (const json& element : assets)
    {
        AssetEntry entry;
        // The empty string stands in for a missing key only; a null or a number under the key
        // throws.
        entry.vendor = element.value("vendor", std::string());
        entry.product = element.value("product", std::string());
        entry.kind = element.value("kind", std::string());
        entry.ref = element.value("ref", std::string());
        entry.sourcePath = element.value("source_path", std::string());
        entry.sourceHash = element.value("source_hash", std::string());
        manifest.assets.push_back(std::move(entry));
    }
    return manifest;
}

void writeAssetManifest(const AssetManifest& manifest, const fs::path& file)
{
    json assets = json::array();
    for (const auto& entry : manifest.assets)
    {
        assets.push_back({
            {"vendor", entry.vendor},
            {"product", entry.product},
            {"kind", entry.kind},
            {"ref", entry.ref},
            {"source_path", entry.sourcePath},
            {"source_hash", entry.sourceHash},
        });
    }
    // The version held in the manifest is written, not a fixed number, so reading and saving do
    // not reset it to 1.
    const json root = {{"schema_version", manifest.schemaVersion}, {"assets", std::move(assets)}};
    records::writeRecordFile(file, root, "cannot write asset manifest ");
}

} // namespace vesk::library

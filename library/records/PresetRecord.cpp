/*
 * Turns presets into JSON and back, and stores them as files. On reading, the document is parsed
 * once; presetFromJson migrates its own copy and fills a Preset, while readPreset sets aside the
 * top-level members that knownPresetKeys does not list. On writing, presetToJson builds the known
 * members and the extras are laid over them. The key names in presetToJson, presetFromJson and
 * knownPresetKeys therefore have to change together.
 */
#include "library/records/PresetRecord.h"

#include "core/JsonFile.h"

#include <stdexcept>

namespace fs = std::filesystem;
using nlohmann::json;

namespace vesk::library
{

using records::optionalStringMember;
using records::requireObject;

std::string presetKindName(PresetKind kind)
{
    return kind == PresetKind::Fx ? "fx" : "instrument";
}

PresetKind presetKindFromName(const std::string& name)
{
    // The match is exact and everything else falls back: "FX", an empty text or an unknown kind
    // gives Instrument, and is later written as "instrument".
    return name == "fx" ? PresetKind::Fx : PresetKind::Instrument;
}

json pluginIdentityToJson(const PluginIdentity& identity)
{
    return {{"format", identity.format},      {"vendor", identity.vendor},   {"product", identity.product},
            {"unique_id", identity.uniqueId}, {"version", identity.version}, {"path", identity.path}};
}

PluginIdentity pluginIdentityFromJson(const json& value)
{
    // value() uses its fallback only for an absent key. A member that is present but null or a
    // number throws a type error, so one wrong member refuses the whole identity.
    requireObject(value);
    PluginIdentity identity;
    identity.format = value.value("format", std::string());
    identity.vendor = value.value("vendor", std::string());
    identity.product = value.value("product", std::string());
    identity.uniqueId = value.value("unique_id", std::string());
    identity.version = value.value("version", std::string());
    identity.path = value.value("path", std::string());
    return identity;
}

bool presetMetadataIsEmpty(const PresetMetadata& m)
{
    // presetToJson leaves the metadata block out when this is true, so each field has to be tested
    // here; a field missing from the test would be lost whenever it is the only one set.
    return m.category.empty() && m.subcategory.empty() && m.categories.empty() && m.description.empty() &&
           m.vendor.empty() && m.product.empty() && m.bank.empty() && m.pack.empty() && m.author.empty() &&
           m.tags.empty() && m.character.empty();
}

json presetMetadataToJson(const PresetMetadata& m)
{
    json categories = json::array();
    for (const auto& entry : m.categories)
        categories.push_back({{"category", entry.category}, {"subcategory", entry.subcategory}});
    return {{"category", m.category},
            {"subcategory", m.subcategory},
            {"categories", std::move(categories)},
            {"description", m.description},
            {"vendor", m.vendor},
            {"product", m.product},
            {"bank", m.bank},
            {"pack", m.pack},
            {"author", m.author},
            {"tags", json(m.tags)},
            {"character", json(m.character)}};
}

bool presetBrowserInfoIsEmpty(const PresetBrowserInfo& b)
{
    return b.displayName.empty() && b.hardwareLabel.empty() && b.artworkRef.empty() &&
           b.previewAudioRef.empty() && !b.favorite;
}

json presetBrowserInfoToJson(const PresetBrowserInfo& b)
{
    return {{"display_name", b.displayName},
            {"hardware_label", b.hardwareLabel},
            {"artwork_ref", optionalStringToJson(b.artworkRef)},
            {"preview_audio_ref", optionalStringToJson(b.previewAudioRef)},
            {"favorite", b.favorite}};
}

json presetProvenanceToJson(const PresetProvenance& p)
{
    // The stored number is the exact float widened to double: 0.9f is written as about 0.89999998,
    // and narrowing that on reading gives the same float back.
    return {{"importer", p.importer},
            {"importer_version", p.importerVersion},
            {"imported_at", optionalStringToJson(p.importedAt)},
            {"confidence", static_cast<double>(p.confidence)}};
}

json presetToJson(const Preset& preset)
{
    json value = {
        {"schema_version", 1},
        {"preset_id", preset.presetId},
        {"name", preset.name},
        {"kind", presetKindName(preset.kind)},
        {"plugin_identity", pluginIdentityToJson(preset.pluginIdentity)},
        {"source",
         {{"type", preset.source.type},
          {"source_ref", optionalStringToJson(preset.source.sourceRef)},
          {"resolved", preset.source.resolved}}},
        {"load",
         {{"mechanism", preset.load.mechanism},
          {"ref", optionalStringToJson(preset.load.ref)},
          {"source_dependent", preset.load.sourceDependent}}},
        {"template_ref", optionalStringToJson(preset.templateRef)},
    };
    if (!presetMetadataIsEmpty(preset.metadata))
        value["metadata"] = presetMetadataToJson(preset.metadata);
    if (!presetBrowserInfoIsEmpty(preset.browser))
        value["browser"] = presetBrowserInfoToJson(preset.browser);
    // The importer name decides for the whole block: with it empty, the version, import time and
    // confidence are not written either and read back as defaults, confidence as 1.
    if (!preset.provenance.importer.empty())
        value["provenance"] = presetProvenanceToJson(preset.provenance);
    return value;
}

std::string presetToJsonText(const Preset& preset)
{
    // The strict handler throws on text that is not valid UTF-8 instead of replacing or dropping
    // the bad bytes.
    return presetToJson(preset).dump(2, ' ', false, json::error_handler_t::strict);
}

void migratePresetJson(json& value)
{
    records::migrateSchemaVersion(value, "preset");
}

namespace
{

PresetMetadata metadataFromJson(const json& value)
{
    requireObject(value);
    PresetMetadata m;
    m.category = value.value("category", std::string());
    m.subcategory = value.value("subcategory", std::string());
    m.description = value.value("description", std::string());
    // Anything but an array under "categories" is passed over and leaves the list empty, whereas
    // "tags" and "character" throw when present and not arrays of strings. Inside the array, one
    // element that is not an object refuses the whole preset.
    if (const auto categories = value.find("categories"); categories != value.end() && categories->is_array())
    {
        for (const json& element : *categories)
        {
            requireObject(element);
            m.categories.push_back(
                {element.value("category", std::string()), element.value("subcategory", std::string())});
        }
    }
    m.vendor = value.value("vendor", std::string());
    m.product = value.value("product", std::string());
    m.bank = value.value("bank", std::string());
    m.pack = value.value("pack", std::string());
    m.author = value.value("author", std::string());
    m.tags = value.value("tags", std::vector<std::string>());
    m.character = value.value("character", std::vector<std::string>());
    return m;
}

} // namespace

Preset presetFromJson(json value)
{
    // Has to come first: it refuses a document that is not an object or is too new before any
    // member is interpreted. It writes into the value, which is why the parameter is a copy and
    // the caller's document stays as it was.
    migratePresetJson(value);

    Preset preset;
    preset.presetId = value.value("preset_id", std::string());
    preset.name = value.value("name", std::string());
    preset.kind = presetKindFromName(value.value("kind", std::string("instrument")));
    // An absent block keeps the defaults of its struct, for example resolved = true, but a block
    // that is present must be an object, so null throws. The same holds for the other blocks
    // below.
    if (const auto it = value.find("plugin_identity"); it != value.end())
        preset.pluginIdentity = pluginIdentityFromJson(*it);
    if (const auto it = value.find("source"); it != value.end())
    {
        requireObject(*it);
        preset.source.type = it->value("type", std::string());
        preset.source.sourceRef = optionalStringMember(*it, "source_ref");
        preset.source.resolved = it->value("resolved", true);
    }
    if (const auto it = value.find("load"); it != value.end())
    {
        requireObject(*it);
        // The fallbacks repeat the struct's defaults, so a missing member and a missing block give
        // the same value.
        preset.load.mechanism = it->value("mechanism", std::string("vesk_state"));
        preset.load.ref = optionalStringMember(*it, "ref");
        preset.load.sourceDependent = it->value("source_dependent", false);
    }
    preset.templateRef = optionalStringMember(value, "template_ref");
    if (const auto it = value.find("metadata"); it != value.end())
        preset.metadata = metadataFromJson(*it);
    if (const auto it = value.find("browser"); it != value.end())
    {
        requireObject(*it);
        preset.browser.displayName = it->value("display_name", std::string());
        preset.browser.hardwareLabel = it->value("hardware_label", std::string());
        preset.browser.artworkRef = optionalStringMember(*it, "artwork_ref");
        preset.browser.previewAudioRef = optionalStringMember(*it, "preview_audio_ref");
        preset.browser.favorite = it->value("favorite", false);
    }
    if (const auto it = value.find("provenance"); it != value.end())
    {
        requireObject(*it);
        preset.provenance.importer = it->value("importer", std::string());
        preset.provenance.importerVersion = it->value("importer_version", std::string());
        preset.provenance.importedAt = optionalStringMember(*it, "imported_at");
        if (const auto confidence = it->find("confidence"); confidence != it->end())
            preset.provenance.confidence = records::toFloat(*confidence);
    }
    return preset;
}

Preset presetFromJsonText(const std::string& text)
{
    // Members the reader does not know are dropped on this path; readPreset is the one that keeps
    // them.
    return presetFromJson(vesk::core::parseJsonText(text, true));
}

const std::set<std::string>& knownPresetKeys()
{
    // "schema_version" is listed although Preset has no field for it: otherwise the old number,
    // say 0, would land in the extras and overwrite the 1 that presetToJson writes. A newly
    // written top-level member needs an entry here for the same reason.
    static const std::set<std::string> keys = {"schema_version",  "preset_id", "name",      "kind",
                                               "plugin_identity", "source",    "load",      "template_ref",
                                               "metadata",        "browser",   "provenance"};
    return keys;
}

StoredPreset readPreset(const fs::path& file)
{
    const auto bytes = vesk::core::readFileBytes(file);
    if (!bytes)
        throw std::runtime_error("no preset at " + file.string());
    const json parsed = vesk::core::parseJsonText(*bytes, true);

    StoredPreset stored;
    stored.preset = presetFromJson(parsed);
    const auto& known = knownPresetKeys();
    // Only top-level names are compared. With "name" and "color" in the file, "color" goes to the
    // extras with its value; an unknown member inside "source" is not collected.
    for (const auto& [key, member] : parsed.items())
        if (!known.contains(key))
            stored.extras.emplace(key, member);
    return stored;
}

void writePreset(const StoredPreset& stored, const fs::path& file)
{
    json value = presetToJson(stored.preset);
    // Extras go in last and replace a member of the same name, so they must not hold a known key;
    // readPreset ensures that for what it returns.
    for (const auto& [key, member] : stored.extras)
        value[key] = member;
    records::writeRecordFile(file, value, "cannot write preset ");
}

} // namespace vesk::library

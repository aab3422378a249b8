#pragma once

// The preset record: one JSON file per preset in the library's "presets" folder, named by the
// preset's identifier and ".json". The refresh side writes them; the index builder reads them
// into preset cards. Texts are UTF-8; "empty = none" texts are written as null when empty.

#include "library/records/RecordJson.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vesk::library
{

enum class PresetKind : std::int32_t
{
    Instrument = 0,
    Fx = 1,
};

// The plug-in the preset is for.
struct PluginIdentity
{
    std::string format;
    std::string vendor;
    std::string product;
    std::string uniqueId; // "unique_id"
    std::string version;
    std::string path;

    bool operator==(const PluginIdentity&) const = default;
};

// Where the preset was found.
struct PresetSource
{
    std::string type;
    std::string sourceRef; // "source_ref", empty = none
    bool resolved = true;

    bool operator==(const PresetSource&) const = default;
};

// How the preset's sound is restored.
struct PresetLoad
{
    std::string mechanism = "vesk_state";
    std::string ref; // empty = none; the sidecar state file, relative to the library folder
    bool sourceDependent = false;

    bool operator==(const PresetLoad&) const = default;
};

struct PresetCategory
{
    std::string category;
    std::string subcategory;

    bool operator==(const PresetCategory&) const = default;
};

struct PresetMetadata
{
    std::string category;
    std::string subcategory;
    std::vector<PresetCategory> categories;
    std::string description;
    std::string vendor;
    std::string product;
    std::string bank;
    std::string pack;
    std::string author;
    std::vector<std::string> tags;
    std::vector<std::string> character;

    bool operator==(const PresetMetadata&) const = default;
};

// How the browser shows the preset.
struct PresetBrowserInfo
{
    std::string displayName;     // "display_name"
    std::string hardwareLabel;   // "hardware_label"
    std::string artworkRef;      // "artwork_ref", empty = none
    std::string previewAudioRef; // "preview_audio_ref", empty = none
    bool favorite = false;

    bool operator==(const PresetBrowserInfo&) const = default;
};

// Which importer produced the preset; written only when importer is not empty.
struct PresetProvenance
{
    std::string importer;
    std::string importerVersion; // "importer_version"
    std::string importedAt;      // "imported_at", empty = none
    float confidence = 1.0f;

    bool operator==(const PresetProvenance&) const = default;
};

struct Preset
{
    std::string presetId; // "preset_id"
    std::string name;
    PresetKind kind = PresetKind::Instrument;
    PluginIdentity pluginIdentity; // "plugin_identity"
    PresetSource source;
    PresetLoad load;
    std::string templateRef; // "template_ref", empty = none: the control template's identifier
    PresetMetadata metadata;
    PresetBrowserInfo browser;
    PresetProvenance provenance;

    bool operator==(const Preset&) const = default;
};

// A preset as stored: the record plus the top-level members of a read file that the reader does
// not know, written back at their place in key order.
struct StoredPreset
{
    Preset preset;
    std::map<std::string, nlohmann::json> extras;

    bool operator==(const StoredPreset&) const = default;
};

// Reads a preset file. Throws std::runtime_error "no preset at <path>" when it cannot be opened,
// "preset schema_version <n> is newer than supported" for a newer file, and the JSON library's
// parse and type errors for malformed content.
StoredPreset readPreset(const std::filesystem::path& file);

// Writes a preset file with its extras. The text is built first and replaces the file through a
// temporary file, so a failure never destroys the previous file; throws std::runtime_error
// "cannot write preset <path>" (folders are not created), or the JSON library's type error for
// text that is not valid UTF-8.
void writePreset(const StoredPreset& stored, const std::filesystem::path& file);

nlohmann::json presetToJson(const Preset& preset);
Preset presetFromJson(nlohmann::json value);
// presetToJson as text: two-space indent, single line feeds, no line break at the end.
std::string presetToJsonText(const Preset& preset);
Preset presetFromJsonText(const std::string& text);
void migratePresetJson(nlohmann::json& value);
const std::set<std::string>& knownPresetKeys();

std::string presetKindName(PresetKind kind);
PresetKind presetKindFromName(const std::string& name);
nlohmann::json pluginIdentityToJson(const PluginIdentity& identity);
PluginIdentity pluginIdentityFromJson(const nlohmann::json& value);
nlohmann::json presetMetadataToJson(const PresetMetadata& metadata);
bool presetMetadataIsEmpty(const PresetMetadata& metadata);
nlohmann::json presetBrowserInfoToJson(const PresetBrowserInfo& browser);
bool presetBrowserInfoIsEmpty(const PresetBrowserInfo& browser);
nlohmann::json presetProvenanceToJson(const PresetProvenance& provenance);

} // namespace vesk::library

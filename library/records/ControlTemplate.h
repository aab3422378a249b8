#pragma once

// The control template: one JSON file per template in the library's "templates" folder, named by
// the template's identifier and ".json". It maps the system's controls onto a plug-in or a chain
// of effects: encoder pages, macros, a normalisation to named concepts, performance hints, the
// raw source it was made from and its provenance. A preset names it in "template_ref".

#include "core/ParameterDescriptor.h"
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

enum class TemplateKind : std::int32_t
{
    Instrument = 0,
    Fx = 1,
    FxChain = 2,
};

// The plug-in a template or a chain member is for.
struct TemplateIdentity
{
    std::string format;
    std::string vendor;
    std::string name;
    std::string uniqueId; // "unique_id"
    std::string version;

    bool operator==(const TemplateIdentity&) const = default;
};

struct SemanticMetadata
{
    std::string category;
    std::string subcategory;
    std::vector<std::string> tags;
    std::vector<std::string> character;

    bool operator==(const SemanticMetadata&) const = default;
};

// One plug-in parameter tied to a named concept.
struct NormalizationMapping
{
    std::string concept_;        // "concept" (a keyword in C++20)
    std::string sourceParamId;   // "source_param_id", empty = none
    std::string sourceParamName; // "source_param_name", empty = none
    float confidence = 1.0f;

    bool operator==(const NormalizationMapping&) const = default;
};

struct Normalization
{
    std::vector<NormalizationMapping> mappings;

    bool operator==(const Normalization&) const = default;
};

// One control of a page: its position, the chain member it acts on (-1 = none) and the
// parameter it is bound to.
struct TemplateEncoder
{
    std::int32_t index = 0;
    std::int32_t memberIndex = -1; // "member_index"
    vesk::core::ParameterDescriptor parameter;
};

bool operator==(const TemplateEncoder& a, const TemplateEncoder& b);

struct ControlPage
{
    std::string name;
    std::string shortName; // "short_name"
    std::vector<TemplateEncoder> encoders;

    bool operator==(const ControlPage&) const = default;
};

struct MacroTarget
{
    std::string paramId; // "param_id"
    float depth = 1.0f;

    bool operator==(const MacroTarget&) const = default;
};

struct TemplateMacro
{
    std::string name;
    std::vector<MacroTarget> targets;

    bool operator==(const TemplateMacro&) const = default;
};

struct ControlMapping
{
    std::vector<ControlPage> voicePages; // "voice_pages"
    std::vector<ControlPage> fxPages;    // "fx_pages"
    std::vector<ControlPage> chainPages; // "chain_pages"
    std::vector<TemplateMacro> macros;

    bool operator==(const ControlMapping&) const = default;
};

struct PerformanceHints
{
    std::vector<std::string> favorites;
    std::vector<std::string> suggestedPlockLanes; // "suggested_plock_lanes"

    bool operator==(const PerformanceHints&) const = default;
};

struct TemplateProvenance
{
    std::string source = "manual";
    std::string sourceVersion; // "source_version", empty = none
    std::string importedAt;    // "imported_at", empty = none
    float confidence = 1.0f;

    bool operator==(const TemplateProvenance&) const = default;
};

// One effect of a chain template, with the identifier of its own template.
struct ChainMember
{
    TemplateIdentity identity;
    std::string templateRef; // "template_ref", empty = none

    bool operator==(const ChainMember&) const = default;
};

struct ControlTemplate
{
    std::string templateId; // "template_id"
    TemplateKind kind = TemplateKind::Instrument;
    std::string publicName; // "public_name"
    TemplateIdentity identity;
    std::string rawSource;     // "raw_source": JSON text, empty = none
    SemanticMetadata semantic; // "semantic_metadata"
    Normalization normalization;
    ControlMapping controlMapping;     // "control_mapping"
    PerformanceHints performanceHints; // "performance_hints"
    TemplateProvenance provenance;
    std::vector<ChainMember> chain;

    bool operator==(const ControlTemplate&) const = default;
};

// A template as stored: the record plus the top-level members of a read file that the reader
// does not know, written back at their place in key order.
struct StoredTemplate
{
    ControlTemplate tmpl;
    std::map<std::string, nlohmann::json> extras;

    bool operator==(const StoredTemplate&) const = default;
};

// Reads a template file. Throws std::runtime_error "no template at <path>" when it cannot be
// opened, "template schema_version <n> is newer than supported" for a newer file, and the JSON
// library's parse and type errors for malformed content.
StoredTemplate readTemplate(const std::filesystem::path& file);

// Writes a template file with its extras. The text is built first and replaces the file through
// a temporary file, so a failure never destroys the previous file; throws std::runtime_error
// "cannot write template <path>" (folders are not created), or the JSON library's type error for
// text that is not valid UTF-8.
void writeTemplate(const StoredTemplate& stored, const std::filesystem::path& file);

nlohmann::json templateToJson(const ControlTemplate& tmpl);
ControlTemplate templateFromJson(nlohmann::json value);
// templateToJson as text: two-space indent, single line feeds, no line break at the end.
std::string templateToJsonText(const ControlTemplate& tmpl);
ControlTemplate templateFromJsonText(const std::string& text);
void migrateTemplateJson(nlohmann::json& value);
const std::set<std::string>& knownTemplateKeys();

std::string templateKindName(TemplateKind kind);
TemplateKind templateKindFromName(const std::string& name);
nlohmann::json templateIdentityToJson(const TemplateIdentity& identity);
TemplateIdentity templateIdentityFromJson(const nlohmann::json& value);
// The "raw_source" value: null for an empty text, the parsed value when the text is JSON, else
// the text as a JSON string.
nlohmann::json rawSourceToJson(const std::string& rawSource);
nlohmann::json normalizationToJson(const Normalization& normalization);
std::vector<NormalizationMapping> normalizationFromJson(const nlohmann::json& value);
nlohmann::json controlMappingToJson(const ControlMapping& mapping);
ControlMapping controlMappingFromJson(const nlohmann::json& value);
nlohmann::json controlPagesToJson(const std::vector<ControlPage>& pages);
std::vector<ControlPage> controlPagesFromJson(const nlohmann::json& value);
nlohmann::json templateEncoderToJson(const TemplateEncoder& encoder);
TemplateEncoder templateEncoderFromJson(const nlohmann::json& value);
// The one JSON form of a parameter description: ten members, the numbers widened to double.
nlohmann::json parameterDescriptorToJson(const vesk::core::ParameterDescriptor& descriptor);
vesk::core::ParameterDescriptor parameterDescriptorFromJson(const nlohmann::json& value);
nlohmann::json chainToJson(const std::vector<ChainMember>& chain);
std::vector<ChainMember> chainFromJson(const nlohmann::json& value);

} // namespace vesk::library

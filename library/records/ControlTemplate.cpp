/*
 * Converts control templates between their records and JSON, and loads and saves them as files.
 * Each section has a pair of functions that must agree on its keys. On reading, the text is
 * parsed, its schema version is migrated, and the sections are then taken over one by one, absent
 * members getting defaults. Top-level members with unknown keys are set aside and merged back on
 * writing, so the set of known keys has to match the keys the writer produces.
 */
#include "library/records/ControlTemplate.h"

#include "core/JsonFile.h"

#include <stdexcept>

namespace fs = std::filesystem;
using nlohmann::json;

namespace vesk::library
{

using records::optionalStringMember;
using records::requireObject;

namespace
{

// Widening is exact, so 0.1f appears in the file as 0.10000000149011612 and narrowing that number
// gives the same float again.
json floatToJson(float value)
{
    return static_cast<double>(value);
}

// The absent value is used only when the key is missing. A member that is present, even as null,
// goes to the conversion. The integer version below works the same way.
float floatMember(const json& holder, const char* key, float absent)
{
    const auto found = holder.find(key);
    return found == holder.end() ? absent : records::toFloat(*found);
}

std::int32_t intMember(const json& holder, const char* key, std::int32_t absent)
{
    const auto found = holder.find(key);
    return found == holder.end() ? absent : records::toInt32(*found);
}

} // namespace

// Compares the same ten parameter members that parameterDescriptorToJson writes, floats exactly. A
// member added to the descriptor is ignored here until it is listed, and the defaulted comparison
// of pages, mappings and whole templates rests on this one.
bool operator==(const TemplateEncoder& a, const TemplateEncoder& b)
{
    const auto& p = a.parameter;
    const auto& q = b.parameter;
    return a.index == b.index && a.memberIndex == b.memberIndex && p.id == q.id && p.name == q.name &&
           p.shortName == q.shortName && p.min == q.min && p.max == q.max &&
           p.defaultValue == q.defaultValue && p.unit == q.unit && p.curve == q.curve &&
           p.automatable == q.automatable && p.lockable == q.lockable;
}

std::string templateKindName(TemplateKind kind)
{
    switch (kind)
    {
        case TemplateKind::Fx:
            return "fx";
        case TemplateKind::FxChain:
            return "fx_chain";
        default:
            return "instrument";
    }
}

// The comparison is case-sensitive and any unknown name falls back to Instrument, so such a
// template is written back with the kind "instrument".
TemplateKind templateKindFromName(const std::string& name)
{
    if (name == "fx")
        return TemplateKind::Fx;
    if (name == "fx_chain")
        return TemplateKind::FxChain;
    return TemplateKind::Instrument;
}

json templateIdentityToJson(const TemplateIdentity& identity)
{
    return {{"format", identity.format},
            {"vendor", identity.vendor},
            {"name", identity.name},
            {"unique_id", identity.uniqueId},
            {"version", identity.version}};
}

TemplateIdentity templateIdentityFromJson(const json& value)
{
    requireObject(value);
    TemplateIdentity identity;
    identity.format = value.value("format", std::string());
    identity.vendor = value.value("vendor", std::string());
    identity.name = value.value("name", std::string());
    identity.uniqueId = value.value("unique_id", std::string());
    identity.version = value.value("version", std::string());
    return identity;
}

// Stores the source as real JSON where possible, so the text {"a":1} becomes a nested object and
// not a quoted string.
json rawSourceToJson(const std::string& rawSource)
{
    if (rawSource.empty())
        return nullptr;
    try
    {
        // Any JSON value counts, not just objects: the text 42 becomes a number. A parse failure
        // is an expected outcome here and only selects the string form.
        return vesk::core::parseJsonText(rawSource, true);
    }
    catch (...)
    {
        return rawSource; // not JSON: kept as a string
    }
}

// Two keys differ from the field names: id is stored as "param_id" and name as "display_name".
json parameterDescriptorToJson(const vesk::core::ParameterDescriptor& d)
{
    return {{"param_id", d.id},
            {"short_name", d.shortName},
            {"display_name", d.name},
            {"min", floatToJson(d.min)},
            {"max", floatToJson(d.max)},
            {"default", floatToJson(d.defaultValue)},
            {"unit", d.unit},
            {"curve", d.curve},
            {"automatable", d.automatable},
            {"lockable", d.lockable}};
}

vesk::core::ParameterDescriptor parameterDescriptorFromJson(const json& value)
{
    requireObject(value);
    vesk::core::ParameterDescriptor d;
    d.id = value.value("param_id", std::string());
    d.shortName = value.value("short_name", std::string());
    d.name = value.value("display_name", std::string());
    // These defaults make a description holding only "param_id" a linear parameter from 0 to 1
    // with default 0, automatable and lockable.
    d.min = floatMember(value, "min", 0.0f);
    d.max = floatMember(value, "max", 1.0f);
    d.defaultValue = floatMember(value, "default", 0.0f);
    d.unit = value.value("unit", std::string());
    d.curve = value.value("curve", std::string("linear"));
    d.automatable = value.value("automatable", true);
    d.lockable = value.value("lockable", true);
    return d;
}

json templateEncoderToJson(const TemplateEncoder& encoder)
{
    // The encoder has no nested parameter object: its own members sit beside the ten of the
    // parameter. No parameter key may therefore be called "index" or "member_index".
    json value = parameterDescriptorToJson(encoder.parameter);
    value["index"] = encoder.index;
    // A negative index means no chain member and leaves the key out; the reader turns the missing
    // key back into -1.
    if (encoder.memberIndex >= 0)
        value["member_index"] = encoder.memberIndex;
    return value;
}

TemplateEncoder templateEncoderFromJson(const json& value)
{
    requireObject(value);
    TemplateEncoder encoder;
    encoder.index = intMember(value, "index", 0);
    encoder.memberIndex = intMember(value, "member_index", -1);
    // The whole encoder object is passed on, since the parameter's members lie at the same level;
    // the parameter reader takes no notice of the two index keys.
    encoder.parameter = parameterDescriptorFromJson(value);
    return encoder;
}

json controlPagesToJson(const std::vector<ControlPage>& pages)
{
    // Has to start as an array: a default-constructed JSON value is null and would stay null when
    // there are no pages, instead of giving []. The other lists in this code start the same way.
    json array = json::array();
    for (const auto& page : pages)
    {
        json encoders = json::array();
        for (const auto& encoder : page.encoders)
            encoders.push_back(templateEncoderToJson(encoder));
        array.push_back(
            {{"name", page.name}, {"short_name", page.shortName}, {"encoders", std::move(encoders)}});
    }
    return array;
}

// Lists read "by elements" ("macros", "targets", "mappings", "encoders") take whatever stands
// there: iterating a JSON value visits an array's elements, an object's member values in key
// order, nothing for null and any other value once. Every element must be an object.

std::vector<ControlPage> controlPagesFromJson(const json& value)
{
    std::vector<ControlPage> pages;
    // The page list itself is lenient, unlike the lists inside it: null, an object or a number
    // gives no pages and no error. Within an array, each element must be an object.
    if (!value.is_array())
        return pages;
    for (const json& element : value)
    {
        requireObject(element);
        ControlPage page;
        page.name = element.value("name", std::string());
        page.shortName = element.value("short_name", std::string());
        // Encoders stay in file order. Their "index" is stored as read and is not used here to
        // sort them or to detect repeats.
        if (const auto encoders = element.find("encoders"); encoders != element.end())
            for (const json& encoder : *encoders)
                page.encoders.push_back(templateEncoderFromJson(encoder));
        pages.push_back(std::move(page));
    }
    return pages;
}

json controlMappingToJson(const ControlMapping& mapping)
{
    json macros = json::array();
    for (const auto& macro : mapping.macros)
    {
        json targets = json::array();
        for (const auto& target : macro.targets)
            targets.push_back({{"param_id", target.paramId}, {"depth", floatToJson(target.depth)}});
        macros.push_back({{"name", macro.name}, {"targets", std::move(targets)}});
    }
    return {{"voice_pages", controlPagesToJson(mapping.voicePages)},
            {"fx_pages", controlPagesToJson(mapping.fxPages)},
            {"chain_pages", controlPagesToJson(mapping.chainPages)},
            {"macros", std::move(macros)}};
}

// A value that is not an object gives an empty mapping, and each missing list stays empty. The
// three page lists share one reader; macros are read here.
ControlMapping controlMappingFromJson(const json& value)
{
    ControlMapping mapping;
    if (!value.is_object())
        return mapping;
    if (const auto it = value.find("voice_pages"); it != value.end())
        mapping.voicePages = controlPagesFromJson(*it);
    if (const auto it = value.find("fx_pages"); it != value.end())
        mapping.fxPages = controlPagesFromJson(*it);
    if (const auto it = value.find("chain_pages"); it != value.end())
        mapping.chainPages = controlPagesFromJson(*it);
    if (const auto macros = value.find("macros"); macros != value.end())
    {
        // Null gives no macros. An object in place of the array, say {"name":"x"}, is walked by
        // its member values, so the string "x" is met and fails the object check.
        for (const json& element : *macros)
        {
            requireObject(element);
            TemplateMacro macro;
            macro.name = element.value("name", std::string());
            if (const auto targets = element.find("targets"); targets != element.end())
            {
                for (const json& target : *targets)
                {
                    requireObject(target);
                    // A target without "depth" gets 1.0, the same value as a default-constructed
                    // target.
                    macro.targets.push_back(
                        {target.value("param_id", std::string()), floatMember(target, "depth", 1.0f)});
                }
            }
            mapping.macros.push_back(std::move(macro));
        }
    }
    return mapping;
}

json normalizationToJson(const Normalization& normalization)
{
    json mappings = json::array();
    for (const auto& m : normalization.mappings)
        mappings.push_back({{"concept", m.concept_},
                            {"source_param_id", optionalStringToJson(m.sourceParamId)},
                            {"source_param_name", optionalStringToJson(m.sourceParamName)},
                            {"confidence", floatToJson(m.confidence)}});
    return {{"mappings", std::move(mappings)}};
}

// Returns the bare list, which the caller puts into the Normalization record. Anything but an
// object, or an object without "mappings", gives an empty list; an element that is not an object
// throws.
std::vector<NormalizationMapping> normalizationFromJson(const json& value)
{
    std::vector<NormalizationMapping> mappings;
    if (!value.is_object())
        return mappings;
    const auto found = value.find("mappings");
    if (found == value.end())
        return mappings;
    for (const json& element : *found)
    {
        requireObject(element);
        NormalizationMapping m;
        m.concept_ = element.value("concept", std::string());
        // A missing confidence counts as full confidence, 1.0, matching the record's own default.
        m.confidence = floatMember(element, "confidence", 1.0f);
        m.sourceParamId = optionalStringMember(element, "source_param_id");
        m.sourceParamName = optionalStringMember(element, "source_param_name");
        mappings.push_back(std::move(m));
    }
    return mappings;
}

json chainToJson(const std::vector<ChainMember>& chain)
{
    json array = json::array();
    for (const auto& member : chain)
        array.push_back({{"identity", templateIdentityToJson(member.identity)},
                         {"template_ref", optionalStringToJson(member.templateRef)}});
    return array;
}

std::vector<ChainMember> chainFromJson(const json& value)
{
    std::vector<ChainMember> chain;
    if (!value.is_array())
        return chain;
    for (const json& element : value)
    {
        // An element that is not an object still adds an empty member, so later ones keep their
        // positions: [A, null, B] gives three members with B at position 2. Skipping it would
        // shift what an encoder's member index points to.
        ChainMember member;
        if (element.is_object())
        {
            // Inside an object the check is stricter: an identity that is present must itself be
            // an object.
            if (const auto identity = element.find("identity"); identity != element.end())
                member.identity = templateIdentityFromJson(*identity);
            member.templateRef = optionalStringMember(element, "template_ref");
        }
        chain.push_back(std::move(member));
    }
    return chain;
}

json templateToJson(const ControlTemplate& t)
{
    // The version is the fixed number 1 because the record has no version field; reading migrates
    // older data before it becomes a record. The order of the members here does not matter, as the
    // JSON library keeps object keys sorted.
    json value = {
        {"schema_version", 1},
        {"template_id", t.templateId},
        {"kind", templateKindName(t.kind)},
        {"public_name", t.publicName},
        {"identity", templateIdentityToJson(t.identity)},
        {"raw_source", rawSourceToJson(t.rawSource)},
        {"semantic_metadata",
         {{"category", t.semantic.category},
          {"subcategory", t.semantic.subcategory},
          {"tags", json(t.semantic.tags)},
          {"character", json(t.semantic.character)}}},
        {"normalization", normalizationToJson(t.normalization)},
        {"control_mapping", controlMappingToJson(t.controlMapping)},
        {"performance_hints",
         {{"favorites", json(t.performanceHints.favorites)},
          {"suggested_plock_lanes", json(t.performanceHints.suggestedPlockLanes)}}},
        {"provenance",
         {{"source", t.provenance.source},
          {"source_version", optionalStringToJson(t.provenance.sourceVersion)},
          {"imported_at", optionalStringToJson(t.provenance.importedAt)},
          {"confidence", floatToJson(t.provenance.confidence)}}},
    };
    // An effect chain gets the key even when it is empty, written as []. Other kinds get it only
    // when they hold members. Reading treats a missing key as an empty chain, so leaving it out
    // loses nothing.
    if (t.kind == TemplateKind::FxChain || !t.chain.empty())
        value["chain"] = chainToJson(t.chain);
    return value;
}

std::string templateToJsonText(const ControlTemplate& tmpl)
{
    return templateToJson(tmpl).dump(2, ' ', false, json::error_handler_t::strict);
}

void migrateTemplateJson(json& value)
{
    records::migrateSchemaVersion(value, "template");
}

// Takes the value by copy because migration changes it in place; the caller's JSON stays as it was
// parsed.
ControlTemplate templateFromJson(json value)
{
    // Must come before the first member is read, so that the code below deals with one layout
    // only.
    migrateTemplateJson(value);

    ControlTemplate t;
    t.templateId = value.value("template_id", std::string());
    t.kind = templateKindFromName(value.value("kind", std::string("instrument")));
    t.publicName = value.value("public_name", std::string());
    // Sections differ in strictness. Identity, semantic metadata, performance hints and provenance
    // must be objects when present, while normalization, control mapping and chain read as empty
    // when they have the wrong type.
    if (const auto it = value.find("identity"); it != value.end())
        t.identity = templateIdentityFromJson(*it);
    // The text is not kept letter for letter: spacing is dropped and keys are sorted. A source
    // stored as the string hello comes back as "hello" with its quotes, which rawSourceToJson
    // parses to the same string, so the value in the file stays stable over further saves.
    if (const auto it = value.find("raw_source"); it != value.end() && !it->is_null())
        t.rawSource = it->dump();
    if (const auto it = value.find("semantic_metadata"); it != value.end())
    {
        requireObject(*it);
        t.semantic.category = it->value("category", std::string());
        t.semantic.subcategory = it->value("subcategory", std::string());
        // A missing list is empty, but a list with an element that is not a string, such as [1],
        // throws.
        t.semantic.tags = it->value("tags", std::vector<std::string>());
        t.semantic.character = it->value("character", std::vector<std::string>());
    }
    if (const auto it = value.find("normalization"); it != value.end())
        t.normalization.mappings = normalizationFromJson(*it);
    if (const auto it = value.find("control_mapping"); it != value.end())
        t.controlMapping = controlMappingFromJson(*it);
    if (const auto it = value.find("performance_hints"); it != value.end())
    {
        requireObject(*it);
        t.performanceHints.favorites = it->value("favorites", std::vector<std::string>());
        t.performanceHints.suggestedPlockLanes =
            it->value("suggested_plock_lanes", std::vector<std::string>());
    }
    if (const auto it = value.find("provenance"); it != value.end())
    {
        requireObject(*it);
        // The fallbacks repeat the record's defaults, so an empty provenance object reads the same
        // as none at all.
        t.provenance.source = it->value("source", std::string("manual"));
        t.provenance.confidence = floatMember(*it, "confidence", 1.0f);
        t.provenance.sourceVersion = optionalStringMember(*it, "source_version");
        t.provenance.importedAt = optionalStringMember(*it, "imported_at");
    }
    if (const auto it = value.find("chain"); it != value.end())
        t.chain = chainFromJson(*it);
    return t;
}

ControlTemplate templateFromJsonText(const std::string& text)
{
    return templateFromJson(vesk::core::parseJsonText(text, true));
}

// Has to contain every top-level key that templateToJson can write. A key left out would be
// collected as an extra on reading and, on writing, its old value would replace the current one.
// The set is built on the first call and the reference stays valid afterwards.
const std::set<std::string>& knownTemplateKeys()
{
    static const std::set<std::string> keys = {"schema_version",    "template_id",   "kind",
                                               "public_name",       "identity",      "raw_source",
                                               "semantic_metadata", "normalization", "control_mapping",
                                               "performance_hints", "provenance",    "chain"};
    return keys;
}

StoredTemplate readTemplate(const fs::path& file)
{
    const auto bytes = vesk::core::readFileBytes(file);
    // Unlike a missing asset manifest, a missing template is an error, since there is no sensible
    // default to return.
    if (!bytes)
        throw std::runtime_error("no template at " + file.string());
    const json parsed = vesk::core::parseJsonText(*bytes, true);

    StoredTemplate stored;
    stored.tmpl = templateFromJson(parsed);
    const auto& known = knownTemplateKeys();
    // Walks the JSON as parsed, not the migrated copy. A top-level "note": 5 ends up in the
    // extras; unknown members inside a section such as "identity" are not collected.
    for (const auto& [key, member] : parsed.items())
        if (!known.contains(key))
            stored.extras.emplace(key, member);
    return stored;
}

void writeTemplate(const StoredTemplate& stored, const fs::path& file)
{
    json value = templateToJson(stored.tmpl);
    // Extras are put in last and would win over a member of the same name. Those gathered by
    // readTemplate cannot collide, so code that fills extras itself must keep to unknown keys.
    for (const auto& [key, member] : stored.extras)
        value[key] = member;
    records::writeRecordFile(file, value, "cannot write template ");
}

} // namespace vesk::library

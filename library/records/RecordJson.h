#pragma once

// What the library's record files (presets, control templates, the plug-in registry and the
// asset manifest) share: the null-for-empty text form, reading numbers without narrowing overflow,
// and the crash-safe CR LF file writer. Reading and parsing a file are the core's
// (core/JsonFile.h).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

namespace vesk::library
{

// JSON null for an empty text, else the text.
nlohmann::json optionalStringToJson(const std::string& text);

namespace records
{

// A number or boolean as a 32-bit integer: fractions are cut toward zero and values beyond the
// range are clamped (never wrapped). Anything else throws the JSON library's type error
// "type must be number, but is <type>".
std::int32_t toInt32(const nlohmann::json& value);

// A number or boolean as a 32-bit float; finite values beyond the float range are clamped to the
// largest float. Anything else throws like toInt32.
float toFloat(const nlohmann::json& value);

// Serialises value first, then replaces file through a temporary file and a rename, so a failure
// never destroys the previous file. Throws std::runtime_error(failurePrefix + path) when the file
// cannot be written.
void writeRecordFile(const std::filesystem::path& file, const nlohmann::json& value,
                     const std::string& failurePrefix);

// Throws the JSON library's type error "cannot use value() with <type>" unless value is an object:
// the error a member that must be an object gives.
void requireObject(const nlohmann::json& value);

// A member whose absence or null means "none": the empty text then, else the member as a string
// ("type must be string, but is <type>" otherwise). The holder must be an object.
std::string optionalStringMember(const nlohmann::json& holder, const char* key);

// The schema rule of the preset and template files: "schema_version" (0 when absent) is read
// without narrowing, a version below 1 becomes 1, a newer one throws std::runtime_error
// "<what> schema_version <version> is newer than supported". Leaves "schema_version" at 1.
void migrateSchemaVersion(nlohmann::json& value, const std::string& what);

} // namespace records
} // namespace vesk::library

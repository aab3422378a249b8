#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "core/SetModel.h"

namespace vesk::core
{

// Current "schema_version" of "project.json".
inline constexpr int setSchemaVersion = 1;

// Why a set could not be read, as far as the musician can do something about it: the folder holds
// no "project.json" (or it cannot be opened), or the file was written by a newer program that
// this one must not half-understand. Everything else a read throws means a damaged file.
struct NoSetFileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
struct NewerSetFileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Reads folder/"project.json" into a new set model, upgrading older files on the way.
// Throws NoSetFileError ("no project.json in ..."), NewerSetFileError (newer schema), and the
// JSON library's errors.
SetModel loadSetFolder(const std::filesystem::path& folder);

// A new random project identifier: 36 characters, lower-case version-4 UUID text.
std::string generateUuid();

// Upgrades a parsed "project.json" of an older schema in place; throws NewerSetFileError for a
// newer one.
void migrateProjectJson(nlohmann::json& project);

// The names of slot kinds and target types in "project.json".
std::string slotKindName(SlotKind kind);
SlotKind parseSlotKind(const std::string& name);
const char* targetTypeName(TargetType type);
TargetType parseTargetType(const std::string& name);

// The exact text of "project.json" for a model (indentation 2, UTF-8 as is, one trailing line feed).
std::string setToText(const SetModel& set);

} // namespace vesk::core

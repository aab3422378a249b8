#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/SetModel.h"

namespace vesk::core
{

// Current "schema_version" of "project.json".
inline constexpr int setSchemaVersion = 1;

// Reads folder/"project.json" into a new set model, upgrading older files on the way.
// Throws std::runtime_error ("no project.json in ...", newer schema) and the JSON library's errors.
SetModel loadSetFolder(const std::filesystem::path& folder);

// A new random project identifier: 36 characters, lower-case version-4 UUID text.
std::string generateUuid();

// Upgrades a parsed "project.json" of an older schema in place; throws std::runtime_error for a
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

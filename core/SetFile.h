#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

// Codec of "project.json".
void migrateProjectJson(nlohmann::json& project);
void trackFromJson(const nlohmann::json& j, Track& track);
nlohmann::json trackToJson(const Track& track);
Slot slotFromJson(const nlohmann::json& j, SlotKind kind);
nlohmann::json slotToJson(const Slot& slot);
Snapshots snapshotsFromJson(const nlohmann::json& j);
nlohmann::json snapshotsToJson(const Snapshots& snapshots);
std::vector<SnapshotEntry> snapshotEntriesFromJson(const nlohmann::json& j);
nlohmann::json snapshotEntriesToJson(const std::vector<SnapshotEntry>& entries);
std::string slotKindName(SlotKind kind);
SlotKind parseSlotKind(const std::string& name);
const char* targetTypeName(TargetType type);
TargetType parseTargetType(const std::string& name);

// The whole "project.json" object of a model, as saveSetFolder writes it.
nlohmann::json setToJson(const SetModel& set);

// The exact text of "project.json" for a model (indentation 2, UTF-8 as is, one trailing line feed).
std::string setToText(const SetModel& set);

} // namespace vesk::core

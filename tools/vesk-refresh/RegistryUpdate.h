#pragma once

// Folding one scan's plug-ins into what the plug-in registry already knows.

#include "library/records/RegistryFile.h"
#include "tools/vesk-refresh/PluginScan.h"

#include <string>
#include <vector>

namespace vesk::refresh
{

// The registry after a scan at time `now`: a scanned plug-in that the registry knows (same
// registry identifier, or same path and unique identifier, or the same class moved away from a
// file that is gone) is updated in place and keeps its discovery time; a new one is appended.
// Entries the scan did not find are kept; a scan entry whose file is gone is marked
// unresolved. Entries of other sources are left as they are.
std::vector<library::RegistryEntry> updateRegistry(std::vector<library::RegistryEntry> known,
                                                   const std::vector<ScannedPlugin>& scanned,
                                                   const std::string& now);

// The current time as "YYYY-MM-DDTHH:MM:SSZ" (UTC).
std::string utcTimestamp();

// The processor architecture this tool was built for ("x86_64", "arm64", ...).
std::string buildArchitecture();

} // namespace vesk::refresh

#pragma once

// Folding one scan's plug-ins into what the plug-in registry already knows.

#include "library/IndexRecords.h"
#include "library/records/RegistryFile.h"
#include "tools/vesk-refresh/PluginScan.h"

#include <functional>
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

// Registry kind of a plug-in that has no audio output (arpeggiators, chord tools): it cannot
// sound in a slot.
inline constexpr const char* midiOnlyKind = "midi";

// Readies the plug-in index built from the registry for the browser. A plug-in known only from
// the scan is left out when none of its registry entries can be loaded into a slot: every file
// of it is gone (unresolved) or it is MIDI only; `leftOut` is told the plug-in's product and
// why. The VST3 sub-categories of a scanned plug-in, which the registry keeps as the plug-in
// gives them ("Fx|Delay"), become categories of their own, without the kind words "Fx" and
// "Instrument" when anything else is named.
void tidyPluginIndex(std::vector<library::PluginCard>& plugins,
                     const std::vector<library::RegistryEntry>& registry,
                     const std::function<void(const std::string& product, const std::string& why)>& leftOut);

// The current time as "YYYY-MM-DDTHH:MM:SSZ" (UTC).
std::string utcTimestamp();

// The processor architecture this tool was built for ("x86_64", "arm64", ...).
std::string buildArchitecture();

} // namespace vesk::refresh

#pragma once

// Folding one scan's plug-ins into what the plug-in registry already knows.

#include "library/IndexRecords.h"
#include "library/records/RegistryFile.h"
#include "tools/vesk-refresh/PluginScan.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vesk::refresh
{

// The registry after a scan at time `now` that looked at the bundles `lookedAt` and found in them
// `scanned`, the plug-in a slot loads from each bundle that has one. A scanned plug-in that the
// registry knows (same registry identifier, or same path and unique identifier, or the same class
// moved away from a file that is gone) is updated in place and keeps its discovery time; a new
// one is appended. Entries the scan did not find are kept, unresolved when a slot cannot load
// them: their file is gone, or the scan looked at their bundle and a slot loads another plug-in
// from it, or none. An entry whose bundle the scan did not look at counts again while its file
// is there, unless other plug-ins' entries name the same bundle: then it keeps what the last scan
// that looked at the bundle said. Entries of other sources are left as they are.
std::vector<library::RegistryEntry> updateRegistry(std::vector<library::RegistryEntry> known,
                                                   const std::vector<ScannedPlugin>& scanned,
                                                   const std::set<std::string>& lookedAt,
                                                   const std::string& now);

// Registry kind of a plug-in that has no audio output (arpeggiators, chord tools): it cannot
// sound in a slot.
inline constexpr const char* midiOnlyKind = "midi";

// Readies the index built from the registry for the browser, so that every card loads the
// plug-in it names or names no file. A registry entry counts when it is resolved and its bundle is
// named by no other plug-in's resolved entry (an older registry may hold every plug-in of a
// bundle, of which a slot loads only the first, and nothing tells which one that is). A plug-in
// known only from the scan is left out when none of its counting entries can be loaded into a
// slot (a MIDI-only one cannot); `leftOut` is told the plug-in's product and why. A plug-in known
// from presets too points at a counting entry, or at no file when none counts. Preset cards take
// the file of their plug-in again. The VST3 sub-categories of a scanned plug-in, which the
// registry keeps as the plug-in gives them ("Fx|Delay"), become categories of their own, without
// the kind words "Fx" and "Instrument" when anything else is named.
void tidyPluginIndex(std::vector<library::PluginCard>& plugins, std::vector<library::BrowserCard>& cards,
                     const std::vector<library::RegistryEntry>& registry,
                     const std::function<void(const std::string& product, const std::string& why)>& leftOut);

// The current time as "YYYY-MM-DDTHH:MM:SSZ" (UTC).
std::string utcTimestamp();

// The processor architecture this tool was built for ("x86_64", "arm64", ...).
std::string buildArchitecture();

} // namespace vesk::refresh

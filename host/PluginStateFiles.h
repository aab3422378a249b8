#pragma once

// Names of the plug-in state files of a set: "voice-" or "fx-", 32 lower-case hexadecimal digits
// and ".vststate", inside the set folder's "plugin-states". The files themselves are written and
// restored by JucePluginHost::writePluginStates and JucePluginHost::restorePluginStates.

#include "core/SetModel.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::host
{

inline constexpr const char* pluginStatesFolderName = "plugin-states";
inline constexpr const char* voiceStatePrefix = "voice-";
inline constexpr const char* fxStatePrefix = "fx-";
inline constexpr const char* stateFileExtension = ".vststate";

// prefix + the 16 bytes of a fresh random version-4 UUID as 32 lower-case hex digits + ".vststate".
std::string stateFileName(const std::string& prefix);

// True only for a bare name of the form above ("voice-" or "fx-", exactly 32 digits 0-9 a-f,
// ".vststate"): no folder part, no "..", nothing absolute. A state reference read from a set file
// is used only when it passes, so a set file can never make a save or load touch a file outside
// its "plugin-states" folder.
bool isStateFileName(std::string_view name);

// The name under which a saved state that its plug-in could not take at the set's load is kept
// once the slot has a new state: the state's own name with ".not-applied" before ".vststate"
// ("voice-<32 digits>.not-applied.vststate"). It is no state file name: nothing removes it.
// Empty for a name that is not a state file name.
std::string notAppliedStateName(std::string_view stateName);
bool isNotAppliedStateName(std::string_view name);

// A save commits when its set file replaces the old one; the state files are settled afterwards.
// Removes from the set folder's "plugin-states" every state file (a name of the form above) that
// no slot of the rack names: what earlier saves wrote for slots that are gone or have newer
// states. Call it only once the set file naming exactly these states is in place. The names in
// `keepAside` (states that could not be read, so could not be copied) are not removed but take
// their not-applied name, where nothing removes them. A file that cannot be opened for reading is
// never removed: it may be the only copy of a sound on a stick that failed for a moment. Other
// files are left alone; a file that cannot be removed or renamed stays.
void removeUnreferencedStates(const vesk::core::Rack& rack, const std::filesystem::path& setFolder,
                              const std::vector<std::string>& keepAside = {});

// What the musician reads when a plug-in state cannot be saved: names the slot and the cause.
class PluginStateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Removes the named state files (and kept unapplied states) from the set folder's
// "plugin-states": what a save that failed before its set file was written had written.
void removeStates(const std::vector<std::string>& names, const std::filesystem::path& setFolder);

} // namespace vesk::host

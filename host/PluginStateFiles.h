#pragma once

// Names of the plug-in state files of a set: "voice-" or "fx-", 32 lower-case hexadecimal digits
// and ".vststate", inside the set folder's "plugin-states". The files themselves are written and
// restored by JucePluginHost::writePluginStates and JucePluginHost::restorePluginStates.

#include <string>
#include <string_view>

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

} // namespace vesk::host

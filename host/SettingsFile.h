#pragma once

// What the two hand-written settings files share: their string escaping, their writing and their
// reading.

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vesk::host::settings
{

// Appends text as a JSON string: in double quotes, with a quote and a backslash escaped by a
// backslash, backspace, tab, line feed, form feed and carriage return as \b \t \n \f \r, every other
// byte below 32 as \u00xx (lower-case hex), and everything else, non-ASCII UTF-8 included, as it is.
void appendJsonString(std::string& out, std::string_view text);

// Writes text (lines ended by line feeds) to file with every line feed turned into CR LF, creating
// the parent folder when it is missing. The old file stays whole when the write fails.
bool writeWithCrLf(const juce::File& file, std::string_view text);

// The file's whole text parsed by the system's own JSON reading, which limits nesting and checks
// numbers, so a damaged or hostile file can never crash the program; nothing when the file is not a
// readable file or its text is not JSON.
std::optional<nlohmann::json> readJson(const juce::File& file);

// The member of a parsed file's top-level object that holds its list; null when the file gave no JSON,
// its top level is no object, or the member is missing or no array.
const nlohmann::json* arrayMember(const std::optional<nlohmann::json>& parsed, const char* name);

// Moves a settings file that could not be read out of the way before a new one replaces it: to the
// first free name beside it of the form "<name>.bad" ("<name>(2).bad", ...), so a hand edit with one
// stray comma loses nothing. Logs where the file went. False, with the file left where it is, when
// it cannot be moved.
bool keepAside(const juce::File& file);

// A member of a JSON object as UTF-8 text: empty when the value is not an object or the member is
// missing or null; a string as it is, true and false as "1" and "0", any other value its JSON text.
std::string textMember(const nlohmann::json& object, const char* name);

} // namespace vesk::host::settings

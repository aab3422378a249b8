#pragma once

// Reading and writing the system's JSON files: a whole file's bytes, parsing with a nesting limit
// and with every failure reported as the JSON library's parse error, and the CR LF text form.
// Every file the system reads may be damaged or hostile, so nothing here can exhaust the stack or
// read without end.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::core
{

// Deepest nesting of arrays and objects a file may hold. Deeper text is refused while it is parsed:
// every later step that walks a document (copying, comparing, writing) recurses once per level.
inline constexpr int maxJsonNestingDepth = 512;

// The whole file as bytes, or nothing when it is not a regular file that can be opened and read
// (missing, refused, a folder, a pipe or a device).
std::optional<std::string> readFileBytes(const std::filesystem::path& file);

// Parses JSON text, skipping a UTF-8 byte-order mark, without comments. With wholeText anything but
// white space after the value is an error; without it whatever follows the first complete value is
// ignored. Nesting deeper than maxJsonNestingDepth and numbers beyond the range of a double are
// errors too. Every error is thrown as the JSON library's parse error.
nlohmann::json parseJsonText(std::string_view text, bool wholeText);

// Pretty form with two spaces per level, keys in byte order, UTF-8 kept as it is, every line ended
// by CR LF, the last one included. Throws the JSON library's type error for text that is not valid
// UTF-8.
std::string toCrLfText(const nlohmann::json& value);

} // namespace vesk::core

#pragma once

// Helpers shared by the library's index files: reading a file whole, parsing its first JSON
// value, the CR LF text form of written files, and replacing a file without ever losing it.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::library::jsontext
{

// The whole file as bytes, or nothing when it is not a regular file that can be opened
// (missing, refused, a folder, a pipe or device).
std::optional<std::string> readFileBytes(const std::filesystem::path& file);

// Parses the first complete JSON value of text; whatever follows it is ignored. Comments are
// not allowed, nor nesting deeper than the record files allow. Throws the JSON library's parse
// error.
nlohmann::json parseFirstValue(std::string_view text);

// Pretty form with two spaces per level, UTF-8 kept as it is, every line ended by CR LF, the
// last one included. Throws the JSON library's type error for text that is not valid UTF-8.
std::string toCrLfText(const nlohmann::json& value);

// Replaces file with bytes through a temporary file and a rename; throws std::runtime_error
// "cannot write <name> in <folder>" when that fails, leaving the previous file in place.
void replaceFile(const std::filesystem::path& file, std::string_view bytes);

// Throws the JSON library's type error 302 "<where>: <message>" for value.
[[noreturn]] void throwTypeError(const std::string& where, const std::string& message,
                                 const nlohmann::json& value);

} // namespace vesk::library::jsontext

#pragma once

// Helpers shared by the library's index files: replacing a file without ever losing it and the
// type error of a field. Reading, parsing and the CR LF text form are the core's (core/JsonFile.h).

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace vesk::library::jsontext
{

// Replaces file with bytes through a temporary file and a rename; throws std::runtime_error
// "cannot write <name> in <folder>" when that fails, leaving the previous file in place.
void replaceFile(const std::filesystem::path& file, std::string_view bytes);

// Throws the JSON library's type error 302 "<where>: <message>" for value.
[[noreturn]] void throwTypeError(const std::string& where, const std::string& message,
                                 const nlohmann::json& value);

} // namespace vesk::library::jsontext

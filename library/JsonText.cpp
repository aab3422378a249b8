/*
 * Turns two failures into exceptions: a file that could not be replaced becomes a runtime error
 * naming it and its folder, and a misfit value becomes a type error whose text says where it
 * stood.
 */
#include "library/JsonText.h"

#include "core/AtomicFile.h"

#include <stdexcept>

namespace fs = std::filesystem;
using nlohmann::json;

namespace vesk::library::jsontext
{

void replaceFile(const fs::path& file, std::string_view bytes)
{
    if (!vesk::core::writeFileAtomically(file, bytes))
        throw std::runtime_error("cannot write " + file.filename().string() + " in " +
                                 file.parent_path().string());
}

void throwTypeError(const std::string& where, const std::string& message, const json& value)
{
    throw json::type_error::create(302, where + ": " + message, &value);
}

} // namespace vesk::library::jsontext

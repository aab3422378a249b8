#include "library/JsonText.h"

#include "core/AtomicFile.h"
#include "library/records/RecordJson.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;
using nlohmann::json;

namespace vesk::library::jsontext
{

std::optional<std::string> readFileBytes(const fs::path& file)
{
    // Only a regular file (or a link to one) is read: a folder, a pipe or a device in its place
    // counts as a file that cannot be opened, never as endless input.
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    const auto size = fs::file_size(file, error);
    if (!error)
        bytes.reserve(static_cast<std::size_t>(size));
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    return bytes;
}

json parseFirstValue(std::string_view text)
{
    // The same nesting limit as the record files: a damaged index is refused as it is parsed.
    return records::parseJson(text, false);
}

std::string toCrLfText(const json& value)
{
    return records::toFileText(value);
}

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

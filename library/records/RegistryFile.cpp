/*
 * Loads and saves the list of plug-in entries as one JSON document, and separately reduces a
 * vendor name to its form without company suffixes. readRegistry and writeRegistry use the same
 * member names under "plugins", so a name changed in one has to change in the other. Neither calls
 * normaliseVendor; vendor texts are read and written as they stand.
 */
#include "library/records/RegistryFile.h"

#include "core/AtomicFile.h"
#include "core/JsonFile.h"
#include "library/records/RecordJson.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;
using nlohmann::json;

namespace vesk::library
{

std::vector<RegistryEntry> readRegistry(const fs::path& file)
{
    std::vector<RegistryEntry> entries;
    const auto bytes = vesk::core::readFileBytes(file);
    // Without file content the result is an empty list, not an error as in readPreset.
    if (!bytes)
        return entries;

    const json root = vesk::core::parseJsonText(*bytes, false);
    const json plugins = root.value("plugins", json::array());
    // Iterating a JSON value visits an array's elements, an object's member values in key order,
    // nothing for null and any other value once; every element must then be an object.
    for (const json& element : plugins)
    {
        // Fallbacks cover absent members only, so an element {} becomes a "vst3" entry of kind
        // "unknown" that counts as resolved. A member of the wrong type, null included, throws,
        // and no entries are returned.
        RegistryEntry entry;
        entry.registryId = element.value("registryId", std::string());
        entry.format = element.value("format", std::string("vst3"));
        entry.path = element.value("path", std::string());
        entry.vendor = element.value("vendor", std::string());
        entry.product = element.value("product", std::string());
        entry.uniqueId = element.value("uniqueId", std::string());
        entry.version = element.value("version", std::string());
        entry.kind = element.value("kind", std::string("unknown"));
        entry.architecture = element.value("architecture", std::string());
        entry.category = element.value("category", std::string());
        entry.discoveredAt = element.value("discoveredAt", std::string());
        entry.updatedAt = element.value("updatedAt", std::string());
        entry.resolved = element.value("resolved", true);
        entry.source = element.value("source", std::string("vst3_scan"));
        entries.push_back(std::move(entry));
    }
    return entries;
}

void writeRegistry(const std::vector<RegistryEntry>& entries, const fs::path& file)
{
    // An array from the start, so that an empty list is written as [] and not as null.
    json plugins = json::array();
    for (const auto& entry : entries)
    {
        plugins.push_back({
            {"registryId", entry.registryId},
            {"format", entry.format},
            {"path", entry.path},
            {"vendor", entry.vendor},
            {"product", entry.product},
            {"uniqueId", entry.uniqueId},
            {"version", entry.version},
            {"kind", entry.kind},
            {"architecture", entry.architecture},
            {"category", entry.category},
            {"discoveredAt", entry.discoveredAt},
            {"updatedAt", entry.updatedAt},
            {"resolved", entry.resolved},
            {"source", entry.source},
        });
    }
    const json root = {{"schema_version", 1}, {"plugins", std::move(plugins)}};

    // The whole text first: a failure to serialise must not touch the file or the folders.
    const std::string text = vesk::core::toCrLfText(root);
    // A failure to create the folders is not reported here; it shows when the write below fails. A
    // bare file name has no parent path and skips this step.
    std::error_code ignored;
    if (file.has_parent_path())
        fs::create_directories(file.parent_path(), ignored);
    if (!vesk::core::writeFileAtomically(file, text))
        throw std::runtime_error("cannot write plug-in registry " + file.string());
}

namespace
{

bool isTrailingJunk(char c)
{
    return c == ' ' || c == ',' || c == '.' || c == '\t';
}

void trimEnd(std::string& text)
{
    while (!text.empty() && isTrailingJunk(text.back()))
        text.pop_back();
}

bool isCompanySuffix(std::string_view word)
{
    // Words are compared whole and after lowering, so an entry must be in lower case and hold no
    // space or comma, where the caller splits.
    static constexpr std::array<std::string_view, 15> suffixes = {
        "gmbh", "inc",   "inc.",    "ltd",    "ltd.",  "llc",  "co",      "co.",
        "corp", "corp.", "limited", "s.a.s.", "s.a.s", "b.v.", "software"};
    for (const auto suffix : suffixes)
        if (word == suffix)
            return true;
    return false;
}

} // namespace

// Removes suffix words from the end until the last word is not one. "Acme Audio, Inc." is trimmed
// to "Acme Audio, Inc", then "Inc" is cut and the comma trimmed; "Audio" is no suffix, so "Acme
// Audio" is returned.
std::string normaliseVendor(const std::string& vendor)
{
    std::string text = vendor;
    const auto start = text.find_first_not_of(" \t");
    // A text of blanks alone has no start and is erased whole.
    text.erase(0, start == std::string::npos ? text.size() : start);
    trimEnd(text);

    while (!text.empty())
    {
        const auto separator = text.find_last_of(" ,");
        // With no space or comma left the word stays, so a vendor called "Software" keeps its
        // name.
        if (separator == std::string::npos)
            break;
        std::string tail = text.substr(separator + 1);
        // Only this copy is lowered, and only A to Z, so the returned name keeps its case.
        for (char& c : tail)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (!isCompanySuffix(tail))
            break;
        text.erase(separator);
        trimEnd(text);
    }
    return text;
}

} // namespace vesk::library

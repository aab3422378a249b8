#pragma once

// The plug-in registry "registry/plugins.json": one entry per plug-in file a scan found. The
// refresh tool writes it; the index builder reads it and compares vendors through
// normaliseVendor.

#include <filesystem>
#include <string>
#include <vector>

namespace vesk::library
{

// One plug-in of the registry. The texts are stored as the writing side gives them.
struct RegistryEntry
{
    std::string registryId;
    std::string format = "vst3";
    std::string path;
    std::string vendor;
    std::string product;
    std::string uniqueId;
    std::string version;
    std::string kind; // empty in a new entry; "unknown" when a read entry has no "kind"
    std::string architecture;
    std::string category;
    std::string discoveredAt;
    std::string updatedAt;
    bool resolved = true;
    std::string source = "vst3_scan";

    bool operator==(const RegistryEntry&) const = default;
};

// The entries of the registry file in file order. A file that cannot be opened gives an empty
// list. Text that is not JSON throws the JSON library's parse error; values of the wrong JSON
// type throw its type error. "schema_version" and unknown members are ignored.
std::vector<RegistryEntry> readRegistry(const std::filesystem::path& file);

// Writes the entries with "schema_version" 1, creating the parent folders. The text is built
// first and replaces the file through a temporary file, so a failure leaves the previous file
// in place; it throws std::runtime_error "cannot write plug-in registry <path>", or the JSON
// library's type error for text that is not valid UTF-8.
void writeRegistry(const std::vector<RegistryEntry>& entries, const std::filesystem::path& file);

// The vendor name without blanks around it and without trailing company forms ("GmbH", "Inc.",
// "Co., Ltd.", ...): "Acme Audio GmbH" gives "Acme Audio".
std::string normaliseVendor(const std::string& vendor);

} // namespace vesk::library

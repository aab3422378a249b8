#include "tools/vesk-refresh/RegistryUpdate.h"

#include <ctime>
#include <filesystem>
#include <system_error>

namespace vesk::refresh
{
namespace
{

bool fileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

} // namespace

std::vector<library::RegistryEntry> updateRegistry(std::vector<library::RegistryEntry> known,
                                                   const std::vector<ScannedPlugin>& scanned,
                                                   const std::string& now)
{
    const std::size_t knownCount = known.size();
    std::vector<bool> seen(knownCount, false);
    const std::string architecture = buildArchitecture();

    for (const auto& plugin : scanned)
    {
        std::size_t match = knownCount;
        for (std::size_t i = 0; i < knownCount && match == knownCount; ++i)
            if (known[i].source == "vst3_scan" && !seen[i] && known[i].registryId == plugin.registryId)
                match = i;
        for (std::size_t i = 0; i < knownCount && match == knownCount; ++i)
            if (known[i].source == "vst3_scan" && !seen[i] && known[i].path == plugin.path &&
                known[i].uniqueId == plugin.uniqueId)
                match = i;
        // A plug-in that was moved: the same class whose old file is gone.
        for (std::size_t i = 0; i < knownCount && match == knownCount; ++i)
            if (known[i].source == "vst3_scan" && !seen[i] && known[i].uniqueId == plugin.uniqueId &&
                known[i].vendor == plugin.vendor && known[i].product == plugin.product &&
                !fileExists(known[i].path))
                match = i;

        library::RegistryEntry* entry = nullptr;
        if (match < knownCount)
        {
            seen[match] = true;
            entry = &known[match];
            if (entry->discoveredAt.empty())
                entry->discoveredAt = now;
        }
        else
        {
            entry = &known.emplace_back();
            entry->discoveredAt = now;
        }
        entry->registryId = plugin.registryId;
        entry->format = "vst3";
        entry->path = plugin.path;
        entry->vendor = plugin.vendor;
        entry->product = plugin.product;
        entry->uniqueId = plugin.uniqueId;
        entry->version = plugin.version;
        entry->kind = plugin.kind;
        entry->architecture = architecture;
        entry->category = plugin.category;
        entry->updatedAt = now;
        entry->resolved = true;
        entry->source = "vst3_scan";
    }

    for (std::size_t i = 0; i < knownCount; ++i)
    {
        if (seen[i] || known[i].source != "vst3_scan")
            continue;
        if (!fileExists(known[i].path))
            known[i].resolved = false;
    }
    return known;
}

std::string utcTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#if defined(_WIN32)
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string buildArchitecture()
{
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#else
    return "unknown";
#endif
}

} // namespace vesk::refresh

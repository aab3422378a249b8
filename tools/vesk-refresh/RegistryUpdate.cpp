#include "tools/vesk-refresh/RegistryUpdate.h"

#include "library/PluginId.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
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

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> splitSubCategories(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t end = std::min(text.find('|', start), text.size());
        const std::string part = trimmed(text.substr(start, end - start));
        if (!part.empty() && std::find(parts.begin(), parts.end(), part) == parts.end())
            parts.push_back(part);
        start = end + 1;
    }
    std::vector<std::string> named;
    for (const auto& part : parts)
        if (part != "Fx" && part != "Instrument")
            named.push_back(part);
    return named.empty() ? parts : named;
}

} // namespace

void tidyPluginIndex(std::vector<library::PluginCard>& plugins,
                     const std::vector<library::RegistryEntry>& registry,
                     const std::function<void(const std::string&, const std::string&)>& leftOut)
{
    // Under the identifier the index builder gives a registry-only plug-in: whether any entry
    // can be loaded, else why not.
    struct Usability
    {
        std::vector<const library::RegistryEntry*> usable;
        bool midiOnly = false;
    };
    std::map<std::string, Usability> byId;
    for (const auto& entry : registry)
    {
        auto& usability = byId[library::makePluginId(library::normaliseVendor(entry.vendor), entry.product)];
        if (entry.kind == midiOnlyKind)
            usability.midiOnly = true;
        else if (entry.resolved)
            usability.usable.push_back(&entry);
    }

    std::vector<library::PluginCard> kept;
    kept.reserve(plugins.size());
    for (auto& plugin : plugins)
    {
        if (plugin.source == "vst3_scan")
        {
            const auto found = byId.find(plugin.pluginId);
            if (found != byId.end() && found->second.usable.empty())
            {
                leftOut(plugin.product, found->second.midiOnly ? "it has no audio output (MIDI only)"
                                                               : "its plug-in file is gone");
                continue;
            }
            // The index takes the first registry entry of a plug-in found in several places;
            // when that copy is gone, point at one that is still there.
            if (found != byId.end())
            {
                const auto& usable = found->second.usable;
                const bool pointsAtUsable = std::any_of(usable.begin(), usable.end(),
                                                        [&](const library::RegistryEntry* entry)
                                                        { return entry->path == plugin.path; });
                if (!pointsAtUsable)
                {
                    plugin.path = usable.front()->path;
                    plugin.format = usable.front()->format;
                    plugin.uniqueId = usable.front()->uniqueId;
                }
            }
            if (plugin.categories.size() == 1)
                plugin.categories = splitSubCategories(plugin.categories.front());
        }
        kept.push_back(std::move(plugin));
    }
    plugins = std::move(kept);
}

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
        // A file that came back (or was never scanned from here) counts again.
        known[i].resolved = fileExists(known[i].path);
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

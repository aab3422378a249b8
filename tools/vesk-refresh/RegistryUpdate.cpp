#include "tools/vesk-refresh/RegistryUpdate.h"

#include "library/PluginId.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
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

bool isScanEntry(const library::RegistryEntry& entry)
{
    return entry.source == "vst3_scan";
}

bool sameClass(const library::RegistryEntry& a, const library::RegistryEntry& b)
{
    return a.uniqueId == b.uniqueId && a.product == b.product;
}

// The bundles that scan entries of more than one plug-in name, of the entries `counted` accepts.
// A slot loads one plug-in from a bundle: the registry cannot tell which one of these it is.
template <typename Counted>
std::set<std::string> bundlesOfSeveral(const std::vector<library::RegistryEntry>& registry, Counted counted)
{
    std::map<std::string, const library::RegistryEntry*> firstByPath;
    std::set<std::string> several;
    for (const auto& entry : registry)
    {
        if (!isScanEntry(entry) || entry.path.empty() || !counted(entry))
            continue;
        const auto [found, added] = firstByPath.emplace(entry.path, &entry);
        if (!added && !sameClass(*found->second, entry))
            several.insert(entry.path);
    }
    return several;
}

} // namespace

void tidyPluginIndex(std::vector<library::PluginCard>& plugins, std::vector<library::BrowserCard>& cards,
                     const std::vector<library::RegistryEntry>& registry,
                     const std::function<void(const std::string&, const std::string&)>& leftOut)
{
    const auto unclear =
        bundlesOfSeveral(registry, [](const library::RegistryEntry& entry) { return entry.resolved; });

    // Under the merge key the index builder gives a registry plug-in: the entries that count,
    // those a slot can load, and else why none can.
    struct Usability
    {
        std::vector<const library::RegistryEntry*> counting;
        std::vector<const library::RegistryEntry*> usable;
        bool midiOnly = false;
        bool unclearBundle = false;
        bool otherPluginOfBundle = false; // unresolved while its bundle is there
    };
    std::map<std::string, Usability> byId;
    for (const auto& entry : registry)
    {
        auto& usability = byId[library::makePluginId(library::normaliseVendor(entry.vendor), entry.product)];
        const bool counts = entry.resolved && unclear.count(entry.path) == 0;
        if (counts)
            usability.counting.push_back(&entry);
        if (entry.kind == midiOnlyKind)
            usability.midiOnly = true;
        else if (counts)
            usability.usable.push_back(&entry);
        else if (entry.resolved)
            usability.unclearBundle = true;
        else if (fileExists(entry.path))
            usability.otherPluginOfBundle = true;
    }
    const auto pointsAtOneOf =
        [](const library::PluginCard& plugin, const std::vector<const library::RegistryEntry*>& entries)
    {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const library::RegistryEntry* entry) { return entry->path == plugin.path; });
    };
    const auto pointAt = [](library::PluginCard& plugin, const library::RegistryEntry& entry)
    {
        plugin.path = entry.path;
        plugin.format = entry.format;
        plugin.uniqueId = entry.uniqueId;
    };

    std::vector<library::PluginCard> kept;
    kept.reserve(plugins.size());
    for (auto& plugin : plugins)
    {
        if (plugin.source == "vst3_scan")
        {
            const auto found = byId.find(plugin.pluginId);
            if (found != byId.end() && found->second.usable.empty())
            {
                const auto& usability = found->second;
                leftOut(plugin.product, usability.midiOnly ? "it has no audio output (MIDI only)"
                                        : usability.unclearBundle
                                            ? "its bundle holds other plug-ins and no scan has told which "
                                              "one a slot loads"
                                        : usability.otherPluginOfBundle
                                            ? "a slot loads another plug-in, or none, from its bundle"
                                            : "its plug-in file is gone");
                continue;
            }
            // The index takes the first registry entry of a plug-in found in several places;
            // when that copy is gone, point at one that is still there.
            if (found != byId.end() && !pointsAtOneOf(plugin, found->second.usable))
                pointAt(plugin, *found->second.usable.front());
            if (plugin.categories.size() == 1)
                plugin.categories = splitSubCategories(plugin.categories.front());
        }
        else if (plugin.source == "both")
        {
            // Known from presets as well: it stays, pointing at an entry that counts, or at no
            // file.
            const auto found =
                byId.find(library::makePluginId(library::normaliseVendor(plugin.vendor), plugin.product));
            if (found != byId.end() && !pointsAtOneOf(plugin, found->second.counting))
            {
                if (!found->second.counting.empty())
                    pointAt(plugin, *found->second.counting.front());
                else
                {
                    plugin.path.clear();
                    plugin.format.clear();
                    plugin.uniqueId.clear();
                }
            }
        }
        kept.push_back(std::move(plugin));
    }
    plugins = std::move(kept);

    // A preset card takes the file of its plug-in as the index builder gave it, from the
    // plug-ins as they are now: the later of two with the same identifier wins.
    std::map<std::string, const library::PluginCard*> pluginById;
    for (const auto& plugin : plugins)
        pluginById[plugin.pluginId] = &plugin;
    for (auto& card : cards)
    {
        const auto found = pluginById.find(library::makePluginId(card.vendor, card.product));
        card.pluginPath = found != pluginById.end() ? found->second->path : std::string();
        card.pluginFormat = found != pluginById.end() ? found->second->format : std::string();
        card.pluginUniqueId = found != pluginById.end() ? found->second->uniqueId : std::string();
    }
}

std::vector<library::RegistryEntry> updateRegistry(std::vector<library::RegistryEntry> known,
                                                   const std::vector<ScannedPlugin>& scanned,
                                                   const std::set<std::string>& lookedAt,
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

    const auto shared = bundlesOfSeveral(known, [](const library::RegistryEntry&) { return true; });
    for (std::size_t i = 0; i < knownCount; ++i)
    {
        if (seen[i] || !isScanEntry(known[i]))
            continue;
        auto& entry = known[i];
        if (lookedAt.count(entry.path) != 0)
            // The bundle is there, but a slot loads another plug-in from it, or none.
            entry.resolved = false;
        else if (!fileExists(entry.path))
            entry.resolved = false;
        else if (shared.count(entry.path) == 0)
            // A file that came back (or was never scanned from here) counts again.
            entry.resolved = true;
        // Otherwise the bundle holds other plug-ins of the registry too, and which of them a slot
        // loads was decided by the last scan that looked at it.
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

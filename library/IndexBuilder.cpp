/*
 * Joins a library folder's records into preset cards and plug-in cards, with the identifier from
 * makePluginId as the join key. buildLibraryIndex maps the artwork first, then turns presets into
 * cards while counting them per plug-in, makes plug-in cards from the counts, merges the registry,
 * sorts, and copies path, format and unique id back onto the preset cards. The order matters: the
 * copying needs the merged registry data and holds pointers into the plug-in list, which must not
 * move any more.
 */
#include "library/IndexBuilder.h"

#include "library/PluginId.h"
#include "library/records/AssetManifest.h"
#include "library/records/ControlTemplate.h"
#include "library/records/PresetRecord.h"
#include "library/records/RegistryFile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace vesk::library
{
namespace
{

// Limits the macros kept, not the encoders looked at; encoders that give no macro do not count
// towards it.
constexpr std::size_t maxCardMacros = 8;

// What the presets of one plug-in add up to, gathered while the cards are built and turned into a
// PluginCard afterwards. Vendor, product and image come from the first preset counted, and
// instruments plus fx equals presets.
struct Tally
{
    std::string vendor;
    std::string product;
    std::string imageRef;
    int presets = 0;
    int instruments = 0;
    int fx = 0;
    std::vector<std::string> categories;
};

void addCategory(std::vector<std::string>& categories, const std::string& category)
{
    // A search in a vector keeps the categories in the order they were first met, which a sorted
    // set would lose.
    if (!category.empty() && std::find(categories.begin(), categories.end(), category) == categories.end())
        categories.push_back(category);
}

// The leading base-10 number of text (blanks and a sign allowed in front); nothing when the
// text does not begin with a number or the number does not fit an int.
std::optional<int> leadingInt(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    // One sign at most is consumed, so "--5" fails the digit test that follows.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        // The limit is one above INT_MAX so that 2147483648, the magnitude of INT_MIN, can still
        // receive its minus sign. Stopping here also keeps value from overflowing on a long run of
        // digits.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    // Turns away a positive 2147483648, which the test in the loop let through.
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    // Text after the digits is ignored: "12abc" gives 12.
    return static_cast<int>(value);
}

// The card's macros from the first page of the preset's template; none when the reference
// is not a plain identifier, the template is missing, or it cannot be read.
std::vector<CardMacro> macrosFromTemplate(const LibraryPaths& paths, const std::string& templateRef, bool fx)
{
    std::vector<CardMacro> macros;
    // The reference becomes part of a path, so it has to pass this check before the path is built.
    if (templateRef.empty() || !isSafeIdentifier(templateRef))
        return macros;
    try
    {
        const fs::path file = paths.templates / (templateRef + ".json");
        std::error_code error;
        if (!fs::exists(file, error) || error)
            return macros;
        const auto stored = readTemplate(file);
        const auto& pages = fx ? stored.tmpl.controlMapping.fxPages : stored.tmpl.controlMapping.voicePages;
        if (pages.empty())
            return macros;
        for (const auto& encoder : pages.front().encoders)
        {
            if (macros.size() >= maxCardMacros)
                break;
            // Such an encoder takes no place on the card; the macros after it move up.
            if (encoder.parameter.id.empty())
                continue;
            if (const auto index = leadingInt(encoder.parameter.id))
                macros.push_back(CardMacro{*index, encoder.parameter.name});
        }
    }
    catch (...)
    {
        // An unreadable template costs the card its macros, not its place in the index.
        macros.clear();
    }
    return macros;
}

// The presets folder's ".json" files in byte order of their names; an error opening or
// advancing the listing ends it quietly.
std::vector<fs::path> presetFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, and so an index without preset cards.
    fs::directory_iterator it(folder, error);
    if (error)
        return files;
    // Advanced with an error code, since the iterator's own ++ would throw.
    for (; it != fs::directory_iterator(); it.increment(error))
    {
        if (error)
            break;
        if (it->path().extension() == ".json")
            files.push_back(it->path());
    }
    // The order of a directory listing is unspecified, so sorting makes the index repeatable. It
    // also settles which preset comes first for a plug-in and thereby supplies its vendor, product
    // and category order.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b)
              { return a.filename().string() < b.filename().string(); });
    return files;
}

BrowserCard cardFromPreset(const Preset& preset, const LibraryPaths& paths, const ArtworkMap& byId,
                           const ArtworkMap& byVersionlessId)
{
    BrowserCard card;
    card.presetId = preset.presetId;
    card.title = preset.browser.displayName.empty() ? preset.name : preset.browser.displayName;
    // Vendor and product fall back separately, so a card can pair the identity's vendor with the
    // metadata's product.
    card.vendor =
        preset.pluginIdentity.vendor.empty() ? preset.metadata.vendor : preset.pluginIdentity.vendor;
    card.product =
        preset.pluginIdentity.product.empty() ? preset.metadata.product : preset.pluginIdentity.product;
    if (!card.vendor.empty() && !card.product.empty())
        card.subtitle = card.vendor + " \xC2\xB7 " + card.product;
    else if (card.vendor.empty())
        card.subtitle = card.product;
    else
        card.subtitle = card.vendor;
    // Looked up by the card's own vendor and product, after the fallbacks, which gives the same
    // identifier that buildLibraryIndex later counts the card under.
    card.imageRef = findArtworkRef(byId, byVersionlessId, makePluginId(card.vendor, card.product));
    card.category = preset.metadata.category;
    card.character = joinWithMiddleDot(preset.metadata.character);
    card.favorite = preset.browser.favorite;
    const bool fx = preset.kind == PresetKind::Fx;
    card.kind = fx ? "fx" : "instrument";
    card.bank = preset.metadata.bank;
    card.pack = preset.metadata.pack;
    card.author = preset.metadata.author;
    card.loadMechanism = preset.load.mechanism;
    // A state file outside the library folder is never handed to the program.
    if (isLibraryRef(preset.load.ref))
        card.loadRef = preset.load.ref;
    card.sourceDependent = preset.load.sourceDependent;
    card.macros = macrosFromTemplate(paths, preset.templateRef, fx);
    return card;
}

void countInTally(std::map<std::string, Tally>& tally, const std::string& pluginId, const BrowserCard& card,
                  const Preset& preset)
{
    // try_emplace leaves an existing tally alone, and isNew tells whether this is the plug-in's
    // first preset.
    auto [it, isNew] = tally.try_emplace(pluginId);
    Tally& entry = it->second;
    if (isNew)
    {
        entry.vendor = card.vendor;
        entry.product = card.product;
        entry.imageRef = card.imageRef;
    }
    ++entry.presets;
    if (card.kind == "fx")
        ++entry.fx;
    else
        ++entry.instruments;
    // The single category is a fallback; once the preset has a categories list, that list alone
    // counts.
    if (preset.metadata.categories.empty())
        addCategory(entry.categories, preset.metadata.category);
    else
        for (const auto& category : preset.metadata.categories)
            addCategory(entry.categories, category.category);
}

} // namespace

std::string versionlessId(const std::string& pluginId)
{
    // Walks back over the trailing digits; they count as a version only with a "v" directly before
    // them. "acme__synth-2" comes back whole because of the "-", while "acme__rev2" becomes
    // "acme__rev".
    std::size_t digits = pluginId.size();
    while (digits > 0 && pluginId[digits - 1] >= '0' && pluginId[digits - 1] <= '9')
        --digits;
    if (digits == pluginId.size() || digits == 0 || pluginId[digits - 1] != 'v')
        return pluginId;
    return pluginId.substr(0, digits);
}

std::string joinWithMiddleDot(const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items)
    {
        // Tests the text so far, not the position: an empty first item leaves no separator, but an
        // empty item further on does. forEachCharacterTag skips the empty piece this makes.
        if (!text.empty())
            text += " \xC2\xB7 ";
        text += item;
    }
    return text;
}

std::string findArtworkRef(const ArtworkMap& byId, const ArtworkMap& byVersionlessId,
                           const std::string& pluginId)
{
    if (const auto it = byId.find(pluginId); it != byId.end())
        return it->second;
    // With an image for "acme__synth-v2" alone, "acme__synth-v3" misses above and finds it here
    // under "acme__synth-v".
    if (const auto it = byVersionlessId.find(versionlessId(pluginId)); it != byVersionlessId.end())
        return it->second;
    return {};
}

void mergeRegistryPlugins(std::vector<PluginCard>& plugins, const LibraryPaths& paths, const ArtworkMap& byId,
                          const ArtworkMap& byVersionlessId)
{
    const auto registry = readRegistry(paths.registry / "plugins.json");
    if (registry.empty())
        return;

    // Holds positions, not pointers, because the push_back below can move the elements; positions
    // stay right since the list only grows at its end. The vendor is normalised as for the
    // registry entries, so both sides form comparable keys.
    std::map<std::string, std::size_t> positionByKey;
    for (std::size_t i = 0; i < plugins.size(); ++i)
        positionByKey[makePluginId(normaliseVendor(plugins[i].vendor), plugins[i].product)] = i;

    std::set<std::string> added;
    for (const auto& entry : registry)
    {
        const std::string vendor = normaliseVendor(entry.vendor);
        const std::string key = makePluginId(vendor, entry.product);
        if (key == "__")
            continue; // a plug-in without vendor and product cannot be named in the index
        if (const auto found = positionByKey.find(key); found != positionByKey.end())
        {
            // Only the source and the registry's path, format and unique id are taken over; type,
            // image, categories and preset count stay as the presets gave them. If several
            // registry entries share the key, the last one stands.
            PluginCard& plugin = plugins[found->second];
            plugin.source = "both";
            plugin.path = entry.path;
            plugin.format = entry.format;
            plugin.uniqueId = entry.uniqueId;
            continue;
        }
        // For a plug-in the presets do not name, the first registry entry wins and repeats are
        // dropped.
        if (!added.insert(key).second)
            continue;
        PluginCard plugin;
        plugin.pluginId = key;
        plugin.vendor = vendor;
        plugin.product = entry.product;
        plugin.type = entry.kind.empty() ? "unknown" : entry.kind;
        plugin.imageRef = findArtworkRef(byId, byVersionlessId, key);
        plugin.presetCount = 0;
        if (!entry.category.empty())
            plugin.categories.push_back(entry.category);
        plugin.source = "vst3_scan";
        plugin.path = entry.path;
        plugin.format = entry.format;
        plugin.uniqueId = entry.uniqueId;
        plugins.push_back(std::move(plugin));
    }
}

LibraryIndex buildLibraryIndex(const LibraryPaths& paths)
{
    ArtworkMap byId;
    ArtworkMap byVersionlessId;
    for (const auto& asset : readAssetManifest(paths.assets / "manifest.json").assets)
    {
        const std::string imageRef = "assets/" + asset.ref;
        if (!isLibraryRef(imageRef))
            continue;
        const std::string id = makePluginId(asset.vendor, asset.product);
        // try_emplace keeps the first manifest entry of an identifier. In the versionless map that
        // is the first entry of any version, so the manifest's order decides which version's image
        // stands in for the others.
        byId.try_emplace(id, imageRef);
        byVersionlessId.try_emplace(versionlessId(id), imageRef);
    }

    LibraryIndex index;
    std::map<std::string, Tally> tally;
    for (const auto& file : presetFiles(paths.presets))
    {
        std::optional<Preset> preset;
        try
        {
            preset = readPreset(file).preset;
        }
        catch (...)
        {
            continue;
        }
        BrowserCard card = cardFromPreset(*preset, paths, byId, byVersionlessId);
        const std::string pluginId = makePluginId(card.vendor, card.product);
        // A preset that names no plug-in at all still gets its card, but no nameless entry.
        if (pluginId != "__")
            countInTally(tally, pluginId, card, *preset);
        // The card is moved away here, so its vendor and product had to be used for the identifier
        // and the tally first.
        index.cards.push_back(std::move(card));
    }

    // The texts are moved out of the tally, which is not read again after this loop.
    for (auto& [pluginId, entry] : tally)
    {
        PluginCard plugin;
        plugin.pluginId = pluginId;
        plugin.vendor = std::move(entry.vendor);
        plugin.product = std::move(entry.product);
        plugin.imageRef = std::move(entry.imageRef);
        plugin.presetCount = entry.presets;
        // A tie counts as an instrument: 2 fx and 2 instrument presets give "instrument".
        plugin.type = entry.fx > entry.instruments ? "fx" : "instrument";
        plugin.categories = std::move(entry.categories);
        plugin.source = "nks";
        index.plugins.push_back(std::move(plugin));
    }

    mergeRegistryPlugins(index.plugins, paths, byId, byVersionlessId);

    // Compares bytes, so upper-case letters sort before lower-case ones. Being stable, it keeps
    // entries with equal vendor and product in their earlier order, those from presets before
    // those from the registry.
    std::stable_sort(index.plugins.begin(), index.plugins.end(),
                     [](const PluginCard& a, const PluginCard& b)
                     {
                         if (a.vendor != b.vendor)
                             return a.vendor < b.vendor;
                         return a.product < b.product;
                     });

    // Takes addresses inside index.plugins, so it has to come after the merge and the sort; adding
    // or reordering plug-ins while the map is in use would leave the pointers wrong.
    std::map<std::string, const PluginCard*> pluginById;
    for (const auto& plugin : index.plugins)
        pluginById[plugin.pluginId] = &plugin;
    for (auto& card : index.cards)
    {
        const auto found = pluginById.find(makePluginId(card.vendor, card.product));
        // A card with neither vendor nor product ends here, as its identifier "__" was kept out of
        // the plug-in list.
        if (found == pluginById.end())
            continue;
        card.pluginPath = found->second->path;
        card.pluginFormat = found->second->format;
        card.pluginUniqueId = found->second->uniqueId;
    }
    return index;
}

} // namespace vesk::library

/*
 * Loads and saves two JSON lists in the index folder, one of browser cards and one of plug-in
 * cards. A read fetches the whole file and tries the single pass first; only when that gives
 * nothing is a JSON document built and walked element by element through a converter. Both routes
 * then empty the references that isLibraryRef refuses. A write turns each record into a JSON
 * object, puts the list under its top-level key and hands the finished text to replaceFile. The
 * converters for reading and writing must agree on member names and types, and no state is kept
 * between calls.
 */
#include "library/IndexFiles.h"

#include "core/JsonFile.h"
#include "library/IndexFastRead.h"
#include "library/JsonText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace fs = std::filesystem;
using nlohmann::json;

namespace vesk::library
{
namespace
{

// The reader, the writer and the error texts share these names, so a change here also stops files
// saved under the old name from being found.
const char* const browserIndexName = "browser-index.json";
const char* const pluginIndexName = "plugin-index.json";

// Positions count from 0, so a bad title in the third card is reported as card 2, "title".
std::string where(const char* element, std::size_t position, const std::string& key)
{
    return std::string(element) + " " + std::to_string(position) + ", \"" + key + "\"";
}

// The library's own type name ends the message: a string where a flag is wanted gives "type must
// be boolean, but is string".
std::string typeMessage(const char* wanted, const json& value)
{
    return std::string("type must be ") + wanted + ", but is " + value.type_name();
}

// Moves the text out of the document instead of copying it, so the document must be mutable and
// this value must not be read again afterwards. Null counts as a wrong type here, while a missing
// member never gets this far and leaves the field at its default.
void takeString(std::string& field, json& value, const char* element, std::size_t position,
                const std::string& key)
{
    if (!value.is_string())
        jsontext::throwTypeError(where(element, position, key), typeMessage("string", value), value);
    field = std::move(value.get_ref<std::string&>());
}

// Strict, unlike takeInt: the numbers 0 and 1 and the string "true" are all refused.
void takeBool(bool& field, const json& value, const char* element, std::size_t position,
              const std::string& key)
{
    if (!value.is_boolean())
        jsontext::throwTypeError(where(element, position, key), typeMessage("boolean", value), value);
    field = value.get<bool>();
}

// Any number (a fraction cut toward zero) or true/false; out-of-range values saturate.
void takeInt(int& field, const json& value, const char* element, std::size_t position, const std::string& key)
{
    switch (value.type())
    {
        // The parser stores negative whole numbers under this type and the others as unsigned.
        // Clamping happens in the wide type before the cast, so with a 32-bit int -3000000000
        // becomes INT_MIN instead of wrapping to an unrelated value.
        case json::value_t::number_integer:
        {
            const auto v = value.get<json::number_integer_t>();
            field = static_cast<int>(std::clamp<json::number_integer_t>(v, INT_MIN, INT_MAX));
            return;
        }
        // Only the upper bound needs a test. INT_MAX is converted to the unsigned type so that
        // both sides compare without a sign change: 3000000000 gives INT_MAX, 12 stays 12.
        case json::value_t::number_unsigned:
        {
            const auto v = value.get<json::number_unsigned_t>();
            field = v > static_cast<json::number_unsigned_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
            return;
        }
        case json::value_t::number_float:
        {
            // Truncation drops the fraction on either side of zero: 2.9 gives 2 and -2.9 gives -2.
            const double v = std::trunc(value.get<double>());
            // NaN compares false with both bounds and would fall through to the cast, so it is
            // tested first. The bounds come before the cast because converting a double that does
            // not fit an int is undefined behaviour.
            if (std::isnan(v))
                field = 0;
            else if (v >= static_cast<double>(INT_MAX))
                field = INT_MAX;
            else if (v <= static_cast<double>(INT_MIN))
                field = INT_MIN;
            else
                field = static_cast<int>(v);
            return;
        }
        case json::value_t::boolean:
            field = value.get<bool>() ? 1 : 0;
            return;
        // Null, strings, arrays and objects end here; a string of digits is not converted.
        default:
            jsontext::throwTypeError(where(element, position, key), typeMessage("number", value), value);
    }
}

// The result refers to the map inside the document, not to a copy. Callers move strings out
// through it, and it is valid only as long as the document lives.
json::object_t& requireObject(json& value, const std::string& whereText)
{
    if (!value.is_object())
        jsontext::throwTypeError(whereText, typeMessage("object", value), value);
    return value.get_ref<json::object_t&>();
}

// Accepts arrays only. Null or an object is an error for nested lists such as macros and
// categories, although forEachElement allows both for the top-level list.
json::array_t& requireArray(json& value, const std::string& whereText)
{
    if (!value.is_array())
        jsontext::throwTypeError(whereText, typeMessage("array", value), value);
    return value.get_ref<json::array_t&>();
}

// Calls take(element, position) for every element of the top-level list member: an array in
// order, an object member by member in key order, null or a missing member as no elements.
template <typename Take>
void forEachElement(json& root, const char* listKey, const char* fileName, Take take)
{
    auto& top = requireObject(root, std::string(fileName) + " top level");
    const auto found = top.find(listKey);
    // A file holding just {} therefore reads as an empty index, not as an error.
    if (found == top.end() || found->second.is_null())
        return;
    json& list = found->second;
    std::size_t position = 0;
    if (list.is_array())
    {
        for (auto& element : list.get_ref<json::array_t&>())
            take(element, position++);
    }
    else if (list.is_object())
    {
        // The member names are dropped and positions follow the sorted keys, not the file: {"b":
        // x, "a": y} passes y as 0 and x as 1.
        for (auto& member : list.get_ref<json::object_t&>())
            take(member.second, position++);
    }
    else
    {
        jsontext::throwTypeError(std::string(fileName) + ", \"" + listKey + "\"", typeMessage("array", list),
                                 list);
    }
}

// Only the reference is emptied; the card that holds it stays in the list. An empty reference
// already means none and skips the check.
void dropRefOutsideLibrary(std::string& reference)
{
    if (!reference.empty() && !isLibraryRef(reference))
        reference.clear();
}

// Consumes the element, since its strings are moved into the card. Members with unknown names are
// ignored and missing ones keep the defaults of BrowserCard, so only a wrong type is an error. A
// new field needs its branch under the case of its first letter, and its counterpart in
// cardToJson.
BrowserCard cardFromJson(json& element, std::size_t position)
{
    static const char* const card = "card";
    BrowserCard result;
    for (auto& [key, value] : requireObject(element, "card " + std::to_string(position)))
    {
        // Keys are compared by their first letters before the whole text: a card has twenty.
        switch (key.empty() ? '\0' : key[0])
        {
            case 'a':
                if (key == "author")
                    takeString(result.author, value, card, position, key);
                break;
            case 'b':
                if (key == "bank")
                    takeString(result.bank, value, card, position, key);
                break;
            case 'c':
                if (key == "category")
                    takeString(result.category, value, card, position, key);
                else if (key == "character")
                    takeString(result.character, value, card, position, key);
                break;
            case 'f':
                if (key == "favorite")
                    takeBool(result.favorite, value, card, position, key);
                break;
            case 'i':
                if (key == "imageRef")
                    takeString(result.imageRef, value, card, position, key);
                break;
            case 'k':
                if (key == "kind")
                    takeString(result.kind, value, card, position, key);
                break;
            case 'l':
                if (key == "loadMechanism")
                    takeString(result.loadMechanism, value, card, position, key);
                else if (key == "loadRef")
                    takeString(result.loadRef, value, card, position, key);
                break;
            case 'm':
                if (key == "macros")
                {
                    auto& macros = requireArray(value, where(card, position, key));
                    result.macros.reserve(macros.size());
                    for (auto& macroValue : macros)
                    {
                        CardMacro macro;
                        // Each turn adds exactly one macro, so the current size is the index of
                        // the one being read: the second macro of card 4 is reported as card 4,
                        // "macros" macro 1.
                        const std::string macroWhere =
                            where(card, position, key) + " macro " + std::to_string(result.macros.size());
                        for (auto& [macroKey, member] : requireObject(macroValue, macroWhere))
                        {
                            if (macroKey == "label")
                                takeString(macro.label, member, card, position, "macros/label");
                            else if (macroKey == "paramIndex")
                                takeInt(macro.paramIndex, member, card, position, "macros/paramIndex");
                        }
                        // Added even when neither member was present, which keeps the count and
                        // order of the macros as in the file.
                        result.macros.push_back(std::move(macro));
                    }
                }
                break;
            case 'p':
                if (key == "pack")
                    takeString(result.pack, value, card, position, key);
                else if (key == "pluginFormat")
                    takeString(result.pluginFormat, value, card, position, key);
                else if (key == "pluginPath")
                    takeString(result.pluginPath, value, card, position, key);
                else if (key == "pluginUniqueId")
                    takeString(result.pluginUniqueId, value, card, position, key);
                else if (key == "presetId")
                    takeString(result.presetId, value, card, position, key);
                else if (key == "product")
                    takeString(result.product, value, card, position, key);
                break;
            case 's':
                if (key == "sourceDependent")
                    takeBool(result.sourceDependent, value, card, position, key);
                else if (key == "subtitle")
                    takeString(result.subtitle, value, card, position, key);
                break;
            case 't':
                if (key == "title")
                    takeString(result.title, value, card, position, key);
                break;
            case 'v':
                if (key == "vendor")
                    takeString(result.vendor, value, card, position, key);
                break;
            // An empty key arrives here as '\0', along with names whose first letter no field
            // uses.
            default:
                break;
        }
    }
    return result;
}

// Consumes the element as cardFromJson does, with the same treatment of unknown and missing
// members.
PluginCard pluginFromJson(json& element, std::size_t position)
{
    static const char* const plugin = "plug-in";
    PluginCard result;
    // Set before the loop so that they stand only when the entry lacks the member. A value in the
    // file replaces them, even an empty string.
    result.type = "instrument";
    result.source = "nks";
    for (auto& [key, value] : requireObject(element, "plug-in " + std::to_string(position)))
    {
        if (key == "categories")
        {
            auto& categories = requireArray(value, where(plugin, position, key));
            result.categories.reserve(categories.size());
            for (auto& category : categories)
            {
                // The text is checked and moved into a local first, so the list receives only
                // entries that really are strings. An error names the plug-in and "categories",
                // not the index of the category.
                std::string text;
                takeString(text, category, plugin, position, key);
                result.categories.push_back(std::move(text));
            }
        }
        else if (key == "format")
            takeString(result.format, value, plugin, position, key);
        else if (key == "imageRef")
            takeString(result.imageRef, value, plugin, position, key);
        else if (key == "path")
            takeString(result.path, value, plugin, position, key);
        else if (key == "pluginId")
            takeString(result.pluginId, value, plugin, position, key);
        else if (key == "presetCount")
            takeInt(result.presetCount, value, plugin, position, key);
        else if (key == "product")
            takeString(result.product, value, plugin, position, key);
        else if (key == "source")
            takeString(result.source, value, plugin, position, key);
        else if (key == "type")
            takeString(result.type, value, plugin, position, key);
        else if (key == "uniqueId")
            takeString(result.uniqueId, value, plugin, position, key);
        else if (key == "vendor")
            takeString(result.vendor, value, plugin, position, key);
    }
    return result;
}

// Writes every field, including empty and false ones, under the names that cardFromJson looks for.
json cardToJson(const BrowserCard& card)
{
    // Must start as an array: a default json value is null, so a card without macros would be
    // saved as null, which requireArray refuses on the next document read.
    json macros = json::array();
    for (const auto& macro : card.macros)
        macros.push_back(json{{"label", macro.label}, {"paramIndex", macro.paramIndex}});
    return json{{"author", card.author},
                {"bank", card.bank},
                {"category", card.category},
                {"character", card.character},
                {"favorite", card.favorite},
                {"imageRef", card.imageRef},
                {"kind", card.kind},
                {"loadMechanism", card.loadMechanism},
                {"loadRef", card.loadRef},
                {"macros", std::move(macros)},
                {"pack", card.pack},
                {"pluginFormat", card.pluginFormat},
                {"pluginPath", card.pluginPath},
                {"pluginUniqueId", card.pluginUniqueId},
                {"presetId", card.presetId},
                {"product", card.product},
                {"sourceDependent", card.sourceDependent},
                {"subtitle", card.subtitle},
                {"title", card.title},
                {"vendor", card.vendor}};
}

// The list of categories converts to a JSON array by itself, and an empty one becomes [] rather
// than null.
json pluginToJson(const PluginCard& plugin)
{
    return json{{"categories", plugin.categories},
                {"format", plugin.format},
                {"imageRef", plugin.imageRef},
                {"path", plugin.path},
                {"pluginId", plugin.pluginId},
                {"presetCount", plugin.presetCount},
                {"product", plugin.product},
                {"source", plugin.source},
                {"type", plugin.type},
                {"uniqueId", plugin.uniqueId},
                {"vendor", plugin.vendor}};
}

} // namespace

// Gives an empty list when no bytes can be had from the file. On the document route nothing is
// caught here, so an exception over one bad element leaves the function without a partial list.
std::vector<BrowserCard> readBrowserIndex(const LibraryPaths& paths)
{
    std::vector<BrowserCard> cards;
    const auto bytes = vesk::core::readFileBytes(paths.index / browserIndexName);
    if (!bytes)
        return cards;
    // The single pass reads every well-formed index; the document reader below takes the rest
    // and gives the errors.
    if (auto fast = fastread::browserCards(*bytes))
    {
        for (auto& card : *fast)
        {
            // The single pass returns cards with unchecked references, so the filter has to run
            // here as well as in the document route below.
            dropRefOutsideLibrary(card.loadRef);
            dropRefOutsideLibrary(card.imageRef);
        }
        // The vector sits inside the optional, so a plain return would copy every card; the move
        // hands it over whole.
        return std::move(*fast);
    }
    // Kept non-const because the converters move strings out of it. It is spent once the walk is
    // done.
    json root = vesk::core::parseJsonText(*bytes, false);
    forEachElement(root, "cards", browserIndexName,
                   [&](json& element, std::size_t position)
                   {
                       BrowserCard card = cardFromJson(element, position);
                       dropRefOutsideLibrary(card.loadRef);
                       dropRefOutsideLibrary(card.imageRef);
                       cards.push_back(std::move(card));
                   });
    return cards;
}

// Takes the same two routes as readBrowserIndex. Of a plug-in's fields only imageRef goes through
// the reference filter.
std::vector<PluginCard> readPluginIndex(const LibraryPaths& paths)
{
    std::vector<PluginCard> plugins;
    const auto bytes = vesk::core::readFileBytes(paths.index / pluginIndexName);
    if (!bytes)
        return plugins;
    if (auto fast = fastread::pluginCards(*bytes))
    {
        for (auto& plugin : *fast)
            dropRefOutsideLibrary(plugin.imageRef);
        return std::move(*fast);
    }
    json root = vesk::core::parseJsonText(*bytes, false);
    forEachElement(root, "plugins", pluginIndexName,
                   [&](json& element, std::size_t position)
                   {
                       PluginCard plugin = pluginFromJson(element, position);
                       dropRefOutsideLibrary(plugin.imageRef);
                       plugins.push_back(std::move(plugin));
                   });
    return plugins;
}

// Saves the cards in the order given and replaces the whole index, so the caller must pass the
// full list, not just the changed cards. References are written as they stand, since filtering
// happens on reading.
void writeBrowserIndex(const std::vector<BrowserCard>& cards, const LibraryPaths& paths)
{
    json list = json::array();
    // json has no reserve of its own, so the underlying array is reached directly to avoid
    // regrowing while a large library is added.
    list.get_ref<json::array_t&>().reserve(cards.size());
    for (const auto& card : cards)
        list.push_back(cardToJson(card));
    // An empty vector still gives "cards": []. The document route of the reader looks up only the
    // list, so changing the number here does not alter what that route accepts.
    const json root{{"cards", std::move(list)}, {"schema_version", 5}};
    // The text is complete before replaceFile is called, so a failure while building it leaves the
    // existing index as it was.
    jsontext::replaceFile(paths.index / browserIndexName, vesk::core::toCrLfText(root));
}

// Works as writeBrowserIndex does and likewise needs the full list. The schema number is separate
// from that of the browser index, so each can change alone.
void writePluginIndex(const std::vector<PluginCard>& plugins, const LibraryPaths& paths)
{
    json list = json::array();
    list.get_ref<json::array_t&>().reserve(plugins.size());
    for (const auto& plugin : plugins)
        list.push_back(pluginToJson(plugin));
    const json root{{"plugins", std::move(list)}, {"schema_version", 1}};
    jsontext::replaceFile(paths.index / pluginIndexName, vesk::core::toCrLfText(root));
}

} // namespace vesk::library

/*
 * Holds the conversions that record readers and writers share. optionalStringToJson and
 * optionalStringMember are a pair: empty text is written as null, and null or an absent member is
 * read as empty text. The number functions look at the stored JSON type before narrowing, and
 * migrateSchemaVersion does the same for the version, refusing a newer document before changing
 * it.
 */
#include "library/records/RecordJson.h"

#include "core/AtomicFile.h"
#include "core/JsonFile.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace fs = std::filesystem;
using nlohmann::json;

namespace vesk::library
{

json optionalStringToJson(const std::string& text)
{
    return text.empty() ? json(nullptr) : json(text);
}

namespace records
{

std::int32_t toInt32(const json& value)
{
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    switch (value.type())
    {
        case json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case json::value_t::number_integer:
        {
            const auto n = value.get<std::int64_t>();
            return n < lowest ? lowest : n > highest ? highest : static_cast<std::int32_t>(n);
        }
        case json::value_t::number_unsigned:
        {
            // The parser stores non-negative integers as unsigned, so 3000000000 arrives here and
            // becomes 2147483647. Read as signed 64-bit, a value above that type's range would
            // turn negative and be clamped to the wrong end.
            const auto n = value.get<std::uint64_t>();
            return n > static_cast<std::uint64_t>(highest) ? highest : static_cast<std::int32_t>(n);
        }
        case json::value_t::number_float:
        {
            const double d = std::trunc(value.get<double>());
            // Comparisons with NaN are false, so without this test NaN would pass both limits and
            // reach a cast that is undefined for it.
            if (std::isnan(d))
                return 0;
            return d < lowest ? lowest : d > highest ? highest : static_cast<std::int32_t>(d);
        }
        default:
            return value.get<std::int32_t>(); // throws "type must be number, but is ..."
    }
}

float toFloat(const json& value)
{
    if (value.is_number_float())
    {
        const double d = value.get<double>();
        constexpr double largest = std::numeric_limits<float>::max();
        // Casting a finite double beyond the float range is undefined, so 1e39 is replaced by the
        // largest float, about 3.4e38. Infinity and NaN have float forms and are cast as they are.
        if (std::isfinite(d) && std::fabs(d) > largest)
            return static_cast<float>(d < 0 ? -largest : largest);
        return static_cast<float>(d);
    }
    return value.get<float>(); // integers and booleans convert; anything else throws
}

void writeRecordFile(const fs::path& file, const json& value, const std::string& failurePrefix)
{
    const std::string text = vesk::core::toCrLfText(value);
    if (!vesk::core::writeFileAtomically(file, text))
        throw std::runtime_error(failurePrefix + file.string());
}

void requireObject(const json& value)
{
    if (!value.is_object())
        throw json::type_error::create(306, std::string("cannot use value() with ") + value.type_name(),
                                       &value);
}

std::string optionalStringMember(const json& holder, const char* key)
{
    // find() on a value that is not an object reports nothing found, so without this check a wrong
    // holder would pass as a missing member.
    requireObject(holder);
    const auto found = holder.find(key);
    if (found == holder.end() || found->is_null())
        return {};
    return found->get<std::string>();
}

void migrateSchemaVersion(json& value, const std::string& what)
{
    // Without this check a null document would pass, because the assignment at the end would turn
    // it into an object.
    requireObject(value);

    bool newer = false;
    std::string versionText;
    if (const auto found = value.find("schema_version"); found != value.end())
    {
        const json& version = *found;
        switch (version.type())
        {
            // true and false count as 1 and 0, so neither is newer.
            case json::value_t::boolean:
                break;
            case json::value_t::number_integer:
                newer = version.get<std::int64_t>() > 1;
                versionText = std::to_string(version.get<std::int64_t>());
                break;
            case json::value_t::number_unsigned:
                newer = version.get<std::uint64_t>() > 1;
                versionText = std::to_string(version.get<std::uint64_t>());
                break;
            case json::value_t::number_float:
            {
                // Compared as a double: a huge version must not wrap round to an old one.
                const double whole = std::trunc(version.get<double>());
                // The fraction is already cut: 1.9 counts as 1 and passes, 2.5 is refused as 2.
                // The cast below is limited to 9.0e18 because a signed 64-bit integer ends near
                // 9.22e18.
                newer = whole > 1;
                if (std::isinf(whole))
                    versionText = whole > 0 ? "inf" : "-inf";
                else if (std::fabs(whole) < 9.0e18)
                    versionText = std::to_string(static_cast<std::int64_t>(whole));
                else
                    versionText = json(whole).dump(); // e.g. "1e+20"
                break;
            }
            default:
                (void)version.get<std::int32_t>(); // throws "type must be number, but is ..."
        }
    }
    if (newer)
        throw std::runtime_error(what + " schema_version " + versionText + " is newer than supported");
    value["schema_version"] = 1;
}

} // namespace records
} // namespace vesk::library

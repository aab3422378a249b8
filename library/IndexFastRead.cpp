/*
 * Reads the card and plug-in lists straight from JSON text in one forward pass, without building a
 * document tree. browserCards and pluginCards give readList a list name and an entry reader, and
 * these share one Cursor that moves through the text; the callbacks they pass must each consume
 * exactly one value. Where the text is not what the pass takes, false travels up through all
 * callers and becomes an empty optional. That result means "not read here", not that the text is
 * malformed, since valid fractions, for example, end the pass too.
 */
#include "library/IndexFastRead.h"

#include <climits>
#include <cstdint>
#include <string>

namespace vesk::library::fastread
{
namespace
{

// Nesting the pass follows itself; deeper text goes to the document reader, which has the
// limit and the error for it.
constexpr int deepestNesting = 256;

// A forward-only reader over JSON text. Every operation returns false where the text is not
// what the pass takes, and the caller then gives up on the whole text.
class Cursor
{
public:
    // Keeps pointers into the text, not a copy, so the text must outlive the cursor.
    explicit Cursor(std::string_view text) : p(text.data()), end(text.data() + text.size())
    {
        // The JSON library skips a UTF-8 byte-order mark at the start.
        if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
            p += 3;
    }

    void skipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }

    // Consumes c if it comes next after blanks. Otherwise nothing but blanks is consumed, so the
    // caller can go on to try another character.
    bool take(char c)
    {
        skipSpace();
        if (p < end && *p == c)
        {
            ++p;
            return true;
        }
        return false;
    }

    // Like take, but leaves the character in place for the operation that reads the value.
    bool next(char c)
    {
        skipSpace();
        return p < end && *p == c;
    }

    bool null()
    {
        skipSpace();
        return literal("null");
    }

    // Decodes one string into out, first as a plain run and then, from the first byte that needs
    // care, piece by piece. After a false result out can hold part of the text.
    bool string(std::string& out)
    {
        skipSpace();
        if (p >= end || *p != '"')
            return false;
        const char* start = ++p;
        // The common case: plain ASCII up to the closing quote, copied at once.
        while (p < end)
        {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"')
            {
                out.assign(start, p);
                ++p;
                return true;
            }
            // Leaves p on the byte in question; the loop below decides whether it is decoded or
            // refused.
            if (c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++p;
        }
        // Keeps the plain run found so far: for "ab\n" the next loop starts with ab in out and p
        // on the backslash.
        out.assign(start, p);
        while (p < end)
        {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"')
            {
                ++p;
                return true;
            }
            // JSON allows control characters in a string only as escapes.
            if (c < 0x20)
                return false;
            if (c == '\\')
            {
                if (!escape(out))
                    return false;
            }
            else if (c < 0x80)
            {
                out.push_back(static_cast<char>(c));
                ++p;
            }
            else
            {
                // Checked first and then copied unchanged, so out receives well-formed UTF-8 only.
                const int length = utf8Length();
                if (length == 0)
                    return false;
                out.append(p, static_cast<std::size_t>(length));
                p += length;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    bool boolean(bool& out)
    {
        skipSpace();
        if (literal("true"))
            out = true;
        else if (literal("false"))
            out = false;
        else
            return false;
        return true;
    }

    // An integer the JSON library keeps as a signed 64-bit number, or true / false as 1 / 0,
    // saturated to the int range as the document reader does; fractions and exponents are left
    // to that reader.
    bool integer(int& out)
    {
        // Trying the boolean first costs nothing: on a miss it has consumed blanks at most, so the
        // number is read from the same place.
        bool flag = false;
        if (boolean(flag))
        {
            out = flag ? 1 : 0;
            return true;
        }
        std::int64_t value = 0;
        if (!integerText(value))
            return false;
        // Saturates instead of wrapping: 3000000000 becomes 2147483647.
        out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
        return true;
    }

    // Reads past one value without keeping it, but by the same rules as values that are kept, so
    // an unknown member holding 1.5 also ends the pass. depth is the number of objects and arrays
    // already open around the value.
    bool skipValue(int depth)
    {
        skipSpace();
        if (p >= end)
            return false;
        switch (*p)
        {
            case '"':
                // The text in scratch is not looked at, so the nested calls can share this one
                // buffer and reuse its memory.
                return string(scratch);
            case '{':
            {
                // Bounds the recursion: with depth 256 another object or array is refused, while a
                // plain value is still read.
                if (depth >= deepestNesting)
                    return false;
                ++p;
                // The empty object is settled first because the loop demands a member; for the
                // same reason a comma before the closing brace fails.
                if (take('}'))
                    return true;
                do
                {
                    if (!string(scratch) || !take(':') || !skipValue(depth + 1))
                        return false;
                } while (take(','));
                return take('}');
            }
            case '[':
            {
                if (depth >= deepestNesting)
                    return false;
                ++p;
                if (take(']'))
                    return true;
                do
                {
                    if (!skipValue(depth + 1))
                        return false;
                } while (take(','));
                return take(']');
            }
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
            {
                std::int64_t ignored = 0;
                return integerText(ignored);
            }
        }
    }

    // Calls member(key) for each member of an object; member reads the value. An empty object
    // calls nothing.
    template <typename Member>
    bool object(std::string& key, Member member)
    {
        // key is the caller's buffer, overwritten for each member, and member receives a reference
        // to it. A nested object therefore needs another buffer if the outer name is to stay
        // intact.
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        do
        {
            if (!string(key) || !take(':') || !member(key))
                return false;
        } while (take(','));
        return take('}');
    }

    // Calls element() for each element of an array; element reads it.
    template <typename Element>
    bool array(Element element)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        do
        {
            // element has to consume exactly one value, or the test for a comma sees the wrong
            // character.
            if (!element())
                return false;
        } while (take(','));
        return take(']');
    }

private:
    bool literal(std::string_view word)
    {
        // The length is compared first so that the view does not reach past the end. A longer word
        // such as "nullx" passes here and fails at the next step, which wants a comma or a closing
        // bracket.
        if (static_cast<std::size_t>(end - p) < word.size() || std::string_view(p, word.size()) != word)
            return false;
        p += word.size();
        return true;
    }

    // At most 18 digits, so the value never leaves the signed 64-bit range where the JSON library
    // would store it otherwise.
    bool integerText(std::int64_t& out)
    {
        skipSpace();
        const bool negative = p < end && *p == '-';
        if (negative)
            ++p;
        if (p >= end || *p < '0' || *p > '9')
            return false;
        const char* first = p;
        std::int64_t value = 0;
        // A leading zero has to stand alone: for "01" p stops on the 1, and the test after the
        // loop refuses it.
        if (*p == '0')
            ++p;
        else
        {
            while (p < end && *p >= '0' && *p <= '9')
            {
                // p - first is the number of digits taken, so the nineteenth gives up. The largest
                // value, 999999999999999999, is well below the signed 64-bit limit of about 9.22
                // times 10 to the 18th.
                if (p - first >= 18)
                    return false;
                value = value * 10 + (*p - '0');
                ++p;
            }
        }
        // A digit can stand here only after a leading zero, as the loop takes all others.
        if (p < end && (*p == '.' || *p == 'e' || *p == 'E' || (*p >= '0' && *p <= '9')))
            return false;
        out = negative ? -value : value;
        return true;
    }

    int hexDigit(char c) const
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Four hexadecimal digits after "\u"; p stands on the 'u'.
    bool codeUnit(unsigned& unit)
    {
        // Five characters are needed: the "u" and its four digits.
        if (end - p < 5)
            return false;
        unit = 0;
        for (int i = 1; i <= 4; ++i)
        {
            const int digit = hexDigit(p[i]);
            if (digit < 0)
                return false;
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        // Ends behind the last digit, unlike the one-letter escapes, where escape still has to
        // step over the letter.
        p += 5;
        return true;
    }

    // Appends one code point as one to four bytes. 0xE9 is below 0x800 and gives 0xC0 | 3 = 0xC3
    // and 0x80 | 0x29 = 0xA9. Surrogates are not checked here; escape has refused or combined them
    // before.
    static void appendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80)
            out.push_back(static_cast<char>(code));
        else if (code < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else if (code < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    // p stands on the backslash.
    bool escape(std::string& out)
    {
        ++p;
        if (p >= end)
            return false;
        switch (*p)
        {
            case '"':
            case '\\':
            case '/':
                out.push_back(*p);
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u':
            {
                unsigned unit = 0;
                if (!codeUnit(unit))
                    return false;
                // A low surrogate is valid only as the second half of a pair, which is read
                // further down.
                if (unit >= 0xDC00 && unit <= 0xDFFF)
                    return false;
                if (unit >= 0xD800 && unit <= 0xDBFF)
                {
                    // A high surrogate must be followed by "\u" and a low one.
                    if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                        return false;
                    // Steps over the backslash only, as codeUnit expects p on the "u".
                    ++p;
                    unsigned low = 0;
                    if (!codeUnit(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    // Each half carries ten bits. D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, unit);
                // Returns directly because codeUnit has already moved p on; the step after the
                // switch would lose a character.
                return true;
            }
            default:
                return false;
        }
        ++p;
        return true;
    }

    // The length of the well-formed UTF-8 sequence at p (the ranges the JSON library accepts),
    // or 0.
    int utf8Length() const
    {
        // A byte beyond the end reads as 0, which lies in none of the ranges, so a sequence cut
        // off by the end of the text gives 0.
        const auto at = [this](std::ptrdiff_t i) -> unsigned
        { return p + i < end ? static_cast<unsigned char>(p[i]) : 0u; };
        const auto in = [](unsigned c, unsigned low, unsigned high) { return c >= low && c <= high; };
        const unsigned c = at(0);
        // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII
        // characters.
        if (in(c, 0xC2, 0xDF))
            return in(at(1), 0x80, 0xBF) ? 2 : 0;
        // A second byte below 0xA0 would be an overlong form of a two-byte character.
        if (c == 0xE0)
            return in(at(1), 0xA0, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
        if (in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF))
            return in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
        // Stopping at 0x9F keeps out the surrogates U+D800 to U+DFFF.
        if (c == 0xED)
            return in(at(1), 0x80, 0x9F) && in(at(2), 0x80, 0xBF) ? 3 : 0;
        // A second byte below 0x90 would be an overlong form of a three-byte character.
        if (c == 0xF0)
            return in(at(1), 0x90, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
        if (in(c, 0xF1, 0xF3))
            return in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
        // Stopping at 0x8F keeps the code point at or below U+10FFFF.
        if (c == 0xF4)
            return in(at(1), 0x80, 0x8F) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
        return 0;
    }

    // The unread text runs from p up to, but not including, end.
    const char* p;
    const char* end;
    std::string scratch;
};

// Finds the card's text field for a key; switching on the first letter leaves few comparisons per
// key. readCard relies on null for the members that are not texts and for unknown ones, so a text
// field without a case here would be skipped on reading.
std::string* browserString(BrowserCard& card, const std::string& key)
{
    switch (key.empty() ? '\0' : key[0])
    {
        case 'a':
            return key == "author" ? &card.author : nullptr;
        case 'b':
            return key == "bank" ? &card.bank : nullptr;
        case 'c':
            return key == "category" ? &card.category : key == "character" ? &card.character : nullptr;
        case 'i':
            return key == "imageRef" ? &card.imageRef : nullptr;
        case 'k':
            return key == "kind" ? &card.kind : nullptr;
        case 'l':
            return key == "loadMechanism" ? &card.loadMechanism : key == "loadRef" ? &card.loadRef : nullptr;
        case 'p':
            if (key == "pack")
                return &card.pack;
            if (key == "pluginFormat")
                return &card.pluginFormat;
            if (key == "pluginPath")
                return &card.pluginPath;
            if (key == "pluginUniqueId")
                return &card.pluginUniqueId;
            if (key == "presetId")
                return &card.presetId;
            return key == "product" ? &card.product : nullptr;
        case 's':
            return key == "subtitle" ? &card.subtitle : nullptr;
        case 't':
            return key == "title" ? &card.title : nullptr;
        case 'v':
            return key == "vendor" ? &card.vendor : nullptr;
        default:
            return nullptr;
    }
}

bool readMacros(Cursor& in, std::string& key, std::vector<CardMacro>& macros)
{
    // A repeated member replaces the earlier one, as in the document reader.
    macros.clear();
    return in.array(
        [&]
        {
            CardMacro macro;
            const bool read = in.object(key,
                                        [&](const std::string& name)
                                        {
                                            if (name == "label")
                                                return in.string(macro.label);
                                            if (name == "paramIndex")
                                                return in.integer(macro.paramIndex);
                                            // Five containers are open here: the top object, the
                                            // cards array, the card, its macros array and the
                                            // macro.
                                            return in.skipValue(5);
                                        });
            // Added even when reading failed; that does no harm, as the false result discards the
            // whole list.
            macros.push_back(std::move(macro));
            return read;
        });
}

bool readCard(Cursor& in, std::string& key, BrowserCard& card)
{
    return in.object(key,
                     [&](const std::string& name)
                     {
                         // A known text member has to hold a string; null or a number here ends
                         // the pass.
                         if (auto* field = browserString(card, name))
                             return in.string(*field);
                         if (name == "favorite")
                             return in.boolean(card.favorite);
                         if (name == "sourceDependent")
                             return in.boolean(card.sourceDependent);
                         if (name == "macros")
                         {
                             // A separate buffer, since name refers to key and would change under
                             // the nested reading.
                             std::string macroKey;
                             return readMacros(in, macroKey, card.macros);
                         }
                         return in.skipValue(3);
                     });
}

bool readPlugin(Cursor& in, std::string& key, PluginCard& plugin)
{
    // Set before the members are read, so they stand for a record without "type" or "source" and
    // are replaced where the member exists.
    plugin.type = "instrument";
    plugin.source = "nks";
    return in.object(key,
                     [&](const std::string& name)
                     {
                         if (name == "categories")
                         {
                             plugin.categories.clear();
                             return in.array(
                                 [&]
                                 {
                                     std::string text;
                                     const bool read = in.string(text);
                                     plugin.categories.push_back(std::move(text));
                                     return read;
                                 });
                         }
                         if (name == "presetCount")
                             return in.integer(plugin.presetCount);
                         std::string* field = name == "format"     ? &plugin.format
                                              : name == "imageRef" ? &plugin.imageRef
                                              : name == "path"     ? &plugin.path
                                              : name == "pluginId" ? &plugin.pluginId
                                              : name == "product"  ? &plugin.product
                                              : name == "source"   ? &plugin.source
                                              : name == "type"     ? &plugin.type
                                              : name == "uniqueId" ? &plugin.uniqueId
                                              : name == "vendor"   ? &plugin.vendor
                                                                   : nullptr;
                         // An unknown member sits inside the top object, the plugins array and the
                         // plug-in, hence depth 3.
                         return field != nullptr ? in.string(*field) : in.skipValue(3);
                     });
}

// The top-level object with its list member; a repeated list member replaces the earlier one
// and null gives no entries, as in the document reader.
template <typename Entry, typename ReadEntry>
std::optional<std::vector<Entry>> readList(std::string_view text, const char* listKey, ReadEntry readEntry)
{
    Cursor in(text);
    std::vector<Entry> entries;
    std::string key;
    std::string entryKey;
    const bool read = in.object(key,
                                [&](const std::string& name)
                                {
                                    if (name != listKey)
                                        return in.skipValue(1);
                                    entries.clear();
                                    // One letter is enough to choose the branch, because null
                                    // checks the whole word.
                                    if (in.next('n'))
                                        return in.null();
                                    return in.array(
                                        [&]
                                        {
                                            // The entry is read in its final place. The reference
                                            // to it is used only until readEntry returns, before
                                            // the next emplace_back can move the elements.
                                            entries.emplace_back();
                                            return readEntry(in, entryKey, entries.back());
                                        });
                                });
    // Entries read before the failure are dropped, so the caller gets a full list or none.
    if (!read)
        return std::nullopt;
    return entries;
}

} // namespace

// An object without a "cards" member gives an empty list, not an empty optional; pluginCards does
// the same for "plugins".
std::optional<std::vector<BrowserCard>> browserCards(std::string_view text)
{
    return readList<BrowserCard>(text, "cards", readCard);
}

std::optional<std::vector<PluginCard>> pluginCards(std::string_view text)
{
    return readList<PluginCard>(text, "plugins", readPlugin);
}

} // namespace vesk::library::fastread

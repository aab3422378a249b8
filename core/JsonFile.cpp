#include "core/JsonFile.h"

#include <fstream>
#include <string>
#include <system_error>
#include <type_traits>

namespace fs = std::filesystem;
using nlohmann::json;

namespace vesk::core
{

namespace
{

// The JSON library's document builder with two guards: nesting deeper than maxJsonNestingDepth is
// refused, and every failure the parser reports (a number too large for a double comes as an
// out-of-range error) is thrown as a parse error, the one error readers promise.
class GuardedBuilder : public nlohmann::detail::json_sax_dom_parser<json>
{
public:
    explicit GuardedBuilder(json& result) : json_sax_dom_parser(result, true) {}

    bool start_object(std::size_t elements)
    {
        enter();
        return json_sax_dom_parser::start_object(elements);
    }
    bool end_object()
    {
        --depth;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t elements)
    {
        enter();
        return json_sax_dom_parser::start_array(elements);
    }
    bool end_array()
    {
        --depth;
        return json_sax_dom_parser::end_array();
    }

    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& error)
    {
        if constexpr (std::is_same_v<Exception, json::parse_error>)
            throw error;
        else
        {
            // Keep the library's own wording ("number overflow parsing '1e400'") without its prefix.
            std::string message = error.what();
            if (const auto end = message.find("] "); end != std::string::npos)
                message.erase(0, end + 2);
            throw json::parse_error::create(101, position, message, nullptr);
        }
    }

private:
    void enter()
    {
        if (++depth > maxJsonNestingDepth)
            throw json::parse_error::create(
                101, 0, "nesting deeper than " + std::to_string(maxJsonNestingDepth) + " levels", nullptr);
    }

    int depth = 0;
};

} // namespace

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
    if (in.bad())
        return std::nullopt;
    return bytes;
}

json parseJsonText(std::string_view text, bool wholeText)
{
    json result;
    GuardedBuilder builder(result);
    json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, wholeText, false);
    return result;
}

std::string toCrLfText(const json& value)
{
    const std::string text = value.dump(2, ' ', false, json::error_handler_t::strict);
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    for (const char c : text)
    {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    out += "\r\n";
    return out;
}

} // namespace vesk::core

#include "host/SettingsFile.h"

#include "core/AtomicFile.h"

#include <filesystem>

namespace vesk::host::settings
{

void appendJsonString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        switch (c)
        {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (byte < 0x20)
                {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0x0F];
                }
                else
                {
                    out += c;
                }
                break;
        }
    }
    out += '"';
}

bool writeWithCrLf(const juce::File& file, std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16 + 8);
    for (const char c : text)
    {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }

    (void)file.getParentDirectory().createDirectory();
    const std::filesystem::path target(file.getFullPathName().toStdString());
    return vesk::core::writeFileAtomically(target, bytes);
}

juce::var readJson(const juce::File& file)
{
    if (!file.existsAsFile())
        return {};
    juce::var parsed;
    if (juce::JSON::parse(file.loadFileAsString(), parsed).failed())
        return {};
    return parsed;
}

std::string textProperty(const juce::var& object, const char* name)
{
    const juce::var value = object.getProperty(juce::Identifier(name), juce::var());
    if (value.isVoid() || value.isUndefined())
        return {};
    return value.toString().toStdString();
}

} // namespace vesk::host::settings

/*
 * Writes and reads small JSON settings files as text. The writing side escapes strings by hand and
 * replaces the file atomically; the reading side turns failures into empty results instead of
 * exceptions for JSON errors. A caller passes the result of readJson to arrayMember, then reads
 * fields of the list's objects with textMember. keepAside serves the case where a file exists but
 * could not be read.
 */
#include "host/SettingsFile.h"

#include "core/AtomicFile.h"
#include "core/JsonFile.h"

#include <filesystem>

namespace vesk::host::settings
{

void appendJsonString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text)
    {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative, pass the
        // test for below 0x20 and be escaped by mistake.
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
    // Room for one added carriage return per 16 bytes plus 8 spare: 160 bytes of text reserve 178.
    // With shorter lines the string simply grows.
    bytes.reserve(text.size() + text.size() / 16 + 8);
    for (const char c : text)
    {
        // Lines must arrive with bare line feeds; a CR LF already in the text would become CR CR
        // LF.
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }

    (void)file.getParentDirectory().createDirectory();
    const std::filesystem::path target(file.getFullPathName().toStdString());
    return vesk::core::writeFileAtomically(target, bytes);
}

std::optional<nlohmann::json> readJson(const juce::File& file)
{
    const auto bytes = vesk::core::readFileBytes(std::filesystem::path(file.getFullPathName().toStdString()));
    if (!bytes)
        return std::nullopt;
    try
    {
        return vesk::core::parseJsonText(*bytes, true);
    }
    catch (const nlohmann::json::exception&)
    {
        return std::nullopt;
    }
}

const nlohmann::json* arrayMember(const std::optional<nlohmann::json>& parsed, const char* name)
{
    if (!parsed || !parsed->is_object())
        return nullptr;
    const auto it = parsed->find(name);
    // The pointer refers into the parsed value, so it is valid only while the caller keeps that
    // value alive and unchanged.
    return it != parsed->end() && it->is_array() ? &*it : nullptr;
}

bool keepAside(const juce::File& file)
{
    const auto aside = file.getSiblingFile(file.getFileName() + ".bad").getNonexistentSibling(true);
    if (!file.moveFileTo(aside))
    {
        juce::Logger::writeToLog("Vesk Rack: cannot keep the unreadable " + file.getFullPathName() +
                                 " aside; it is left as it is and not replaced");
        // False tells the caller that the unreadable file still has its name, so writing now would
        // overwrite it.
        return false;
    }
    juce::Logger::writeToLog("Vesk Rack: kept the unreadable " + file.getFileName() + " as " +
                             aside.getFullPathName());
    return true;
}

std::string textMember(const nlohmann::json& object, const char* name)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_boolean())
        return it->get<bool>() ? "1" : "0";
    // Numbers, arrays and objects end here: 3 becomes "3" and [1,2] becomes "[1,2]".
    return it->dump();
}

} // namespace vesk::host::settings

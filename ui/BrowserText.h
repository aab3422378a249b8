// Text helpers the two browsers share.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Index text (UTF-8) as a framework string.
inline juce::String utf8Text(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// An error message for the log: it may quote damaged bytes of a file, so everything outside
// printable ASCII becomes '?'.
inline juce::String logSafeText(const char* text)
{
    std::string safe(text != nullptr ? text : "");
    for (auto& c : safe)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    return juce::String(safe);
}

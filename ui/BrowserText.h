// The browsers' line for the log when an index cannot be read.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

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

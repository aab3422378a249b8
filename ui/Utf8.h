// The model keeps its names as UTF-8 std::strings; the views show juce::Strings.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace harvo::rack::ui
{

inline juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

} // namespace harvo::rack::ui

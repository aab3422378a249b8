#pragma once

#include <string>

namespace vesk::core
{

// A plug-in parameter as a host lists it and as control templates store it.
struct ParameterDescriptor
{
    std::string id;
    std::string name;
    std::string shortName;
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f; // listings of live values carry the current value here
    std::string unit;
    std::string curve = "linear";
    bool automatable = true;
    bool lockable = true;

    bool operator==(const ParameterDescriptor&) const = default;
};

} // namespace vesk::core

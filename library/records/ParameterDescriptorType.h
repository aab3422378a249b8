#pragma once

// The plug-in parameter description that control templates store per encoder. It belongs to the
// core model; until the core's plug-in host interface is in the tree, an identical plain record
// stands in for it here so the template files can be read and written on their own.

#if __has_include("core/ParameterDescriptor.h")
#include "core/ParameterDescriptor.h"
#elif __has_include("core/PluginHost.h")
#include "core/PluginHost.h"
#else
#include <string>

namespace vesk::core
{

struct ParameterDescriptor
{
    std::string id;
    std::string name;
    std::string shortName;
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    std::string unit;
    std::string curve = "linear";
    bool automatable = true;
    bool lockable = true;
};

} // namespace vesk::core
#endif

#pragma once

#include <cstdint>
#include <string>

#include "core/SetModel.h"

namespace vesk::core
{

// The one operation through which the rack controller sets a plug-in parameter. A sink with no plug-in
// in the slot, or no parameter of that identifier, does nothing.
class IParameterSink
{
public:
    virtual ~IParameterSink() = default;
    virtual void setParameter(std::int32_t track, const SlotRef& slot, const std::string& id,
                              float value) = 0;
};

} // namespace vesk::core

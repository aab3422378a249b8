// Shared pieces of the rack views' tests: the shell's GUI fixture and image helpers, a
// rack built in a few lines, and delivery of the calls the views post to themselves.
#pragma once

#include "app/AppTestSupport.h"
#include "core/SetModel.h"
#include "support/PostedMessages.h"

#include <string>

namespace uitest
{

using apptest::argb;
using apptest::countColour;
using apptest::near;
using apptest::paintOver;

// Delivers every call already posted to the message thread.
inline void deliverPostedCalls()
{
    vesk::test::runPostedMessages();
}

inline vesk::core::Slot slot(const std::string& name,
                             vesk::core::TargetType type = vesk::core::TargetType::VstInstrument,
                             const std::string& preset = {})
{
    vesk::core::Slot s;
    s.name = name;
    s.targetType = type;
    s.presetName = preset;
    return s;
}

inline vesk::core::Slot effect(const std::string& name, bool bypassed = false)
{
    auto s = slot(name, vesk::core::TargetType::VstFx);
    s.kind = vesk::core::SlotKind::Fx;
    s.bypassed = bypassed;
    return s;
}

} // namespace uitest

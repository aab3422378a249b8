#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/Morph.h"
#include "core/ParameterSink.h"
#include "core/SetModel.h"

namespace vesk::core
{

namespace commands
{

struct SelectTrack
{
    std::int32_t track = 0;
};

struct SelectVoice
{
};

struct SelectNextFx
{
};

struct SelectFx
{
    std::int32_t fxIndex = 0;
};

struct SetPage
{
    std::int32_t page = 0;
};

struct SetParameter
{
    std::int32_t track = 0;
    SlotRef slot{};
    std::string id;
    float value = 0.0f;
};

struct SetBypass
{
    std::int32_t track = 0;
    SlotRef slot{};
    bool bypassed = false;
};

struct ToggleMute
{
    std::int32_t track = 0;
};

struct ToggleSolo
{
    std::int32_t track = 0;
};

struct CaptureSnapshot
{
    SnapshotSlot slot = SnapshotSlot::A;
};

struct SetMorph
{
    float position = 0.0f;
};

} // namespace commands

// One edit of the rack, applied by RackController::apply.
using RackCommand =
    std::variant<commands::SelectTrack, commands::SelectVoice, commands::SelectNextFx, commands::SelectFx,
                 commands::SetPage, commands::SetParameter, commands::SetBypass, commands::ToggleMute,
                 commands::ToggleSolo, commands::CaptureSnapshot, commands::SetMorph>;

// Applies rack commands to the rack, the live morph state and the parameter sink.
class RackController
{
public:
    using CaptureSource = std::function<std::vector<SnapshotEntry>()>;

    RackController(Rack& rackToEdit, IParameterSink* parameterSink);

    Rack* rack;
    IParameterSink* sink; // may be null: model only
    MorphState morph;
    CaptureSource captureSource; // empty = capture from the model

    void apply(const RackCommand& command);

    // The stored parameter values of every slot, track by track, voice before effects.
    std::vector<SnapshotEntry> captureFromModel() const;

    // Evaluates the morph at position and applies the due changes to the model and the sink.
    void applyMorph(float position);

    // Replaces the capture source; an empty function makes captures read the model.
    void setCaptureSource(CaptureSource source);
};

} // namespace vesk::core

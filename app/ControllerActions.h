// What a hardware controller's actions do to the rack, as functions of their inputs alone:
// the pickup ("takeover") of absolute knobs, the relative encodings, stepping through a
// track's chain, the effect page and finding a rail entry by its number.
// ControllerActionHandler puts them together on the message thread.
#pragma once

#include "core/RackController.h"
#include "core/SetModel.h"
#include "ui/RailModel.h"

#include <optional>
#include <string>
#include <vector>

// The parameter that a control addresses.
struct TakeoverTarget
{
    int track = 0;
    vesk::core::SlotKind slot = vesk::core::SlotKind::Voice;
    int fxIndex = 0;
    std::string id;

    bool operator==(const TakeoverTarget&) const = default;
};

// The pickup state of one absolute control: what it moved last and from which raw value.
struct TakeoverState
{
    std::optional<TakeoverTarget> target;
    std::optional<int> lastRaw;
};

// The signed step that a raw value of a relative encoding stands for: 1 two's complement,
// 2 sign and magnitude, 3 offset binary; 0 for absolute (0) and unknown encodings.
int decodeRelative(int encoding, int raw);

// The parameter value that an absolute control's raw value asks for, or nothing while the
// control has only just been touched or has just been pointed at another parameter: a knob
// never makes its parameter jump. Always remembers `raw` as the control's last position.
std::optional<float> takeoverStep(TakeoverState& state, const TakeoverTarget& target, int raw, float current);

// Value-scaling pickup: the knob's remaining travel towards an end (from `lastRaw` to 0 or
// 127) is spread over the parameter's remaining range towards the same end, so the knob
// and the parameter reach the end together. Returns a value in 0-1.
float scaleTakeover(float current, int lastRaw, int raw);

// The selection command that steps `step` places along the track's chain (the voice, when
// present, then the effects), wrapping at both ends; nothing for a chain of at most one slot.
std::optional<vesk::core::RackCommand> slotStepCommand(const vesk::core::Track& track, int step);

// The effect that a track's effect page shows: the selected effect, else 0 when the chain
// has one, else -1.
int effectPageIndex(const vesk::core::Track& track);

// The id of the rail's n-th mode (counting from 0, actions skipped), or nothing.
std::optional<juce::String> railModeAt(const std::vector<harvo::rack::ui::RailEntry>& entries, int n);

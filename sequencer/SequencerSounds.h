#pragma once

// The constant tables behind voice presets in operation: genre voicing and the pattern templates
// with their variants.

#include "sequencer/SequencerModel.h"

#include <cstdint>

namespace vesk
{

// The replacement value of a voice preset's parameter for a genre, or `value` when there is none.
std::int32_t genreVoicing(int preset, int genre, int id, std::int32_t value) noexcept;

bool genreValidFor(int preset, int genre) noexcept;
bool templateValidFor(int preset, int templateId) noexcept;

// One change a template or variant makes: a parameter value, a step on with a velocity, or a step
// back to its default.
struct PatternChange
{
    enum Kind : std::uint8_t
    {
        None = 0,
        Parameter = 1,
        StepOn = 2,
        StepOff = 3,
    };
    Kind kind = None;
    std::uint8_t target = 0; // parameter id or step index
    std::int32_t value = 0;  // parameter value or step velocity
};

struct PatternChanges
{
    PatternChange items[20] = {};
    int count = 0;
};

// Template settings for euclidean (and generative EUCLID) tracks, without STEPS 16 and REPEAT 1.
PatternChanges euclidTemplate(int templateId) noexcept;
// Template steps and parameters for step tracks, without the reset to STEPS 16, DIV 4, PROB 100,
// GATE 50, REPEAT 1.
PatternChanges stepTemplate(int templateId) noexcept;
PatternChanges euclidVariant(int templateId, int variant) noexcept;
PatternChanges stepVariant(int templateId, int variant) noexcept;

} // namespace vesk

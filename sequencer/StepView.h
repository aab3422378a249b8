#pragma once

#include <cstdint>

namespace vesk
{

// How one step of the focus track's page looks in the views: 13 single-byte fields.
struct StepView
{
    bool on = false;
    bool playhead = false;
    bool lastPlayed = false;
    bool pitchAuthored = false;
    std::uint8_t pitch = 60;
    bool velocityAuthored = false;
    std::uint8_t velocity = 100;
    bool gateAuthored = false;
    std::uint8_t gate = 50;
    bool probabilityAuthored = false;
    std::uint8_t probability = 100;
    bool repeatsAuthored = false;
    std::uint8_t repeats = 1;
};

static_assert(sizeof(StepView) == 13);

} // namespace vesk

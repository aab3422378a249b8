// The sequencer's song as a saved set keeps it: every track's machine, parameters and mute, its
// variations A-H with their pages of steps and the live page, the scenes and the master values
// (tempo, swing, master). A set that left this out would come back without the steps the
// musician entered.
//
// Reading never trusts the file: a member that is missing, of the wrong type or out of range
// leaves the fresh song's value, so a damaged or hostile file gives a song the engine can play.
// The sound-engine, preset, genre and pattern choices and the generator rows are not kept.
#pragma once

#include "sequencer/SequencerModel.h"

#include <nlohmann/json.hpp>

namespace vesk
{

nlohmann::json songToJson(const SequencerSong& song);

// Fills `song`, which the caller starts fresh, from what songToJson wrote. Never throws.
void songFromJson(const nlohmann::json& json, SequencerSong& song) noexcept;

} // namespace vesk

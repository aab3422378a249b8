// How many channels a MIDI port carries: the panic and the single-plug-in host's all-notes-off
// reach every one of them.
#pragma once

namespace vesk::host
{
inline constexpr int kMidiChannelCount = 16;
} // namespace vesk::host

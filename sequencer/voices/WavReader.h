#pragma once

#include "sequencer/voices/SampleData.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace vesk
{

// Decodes a RIFF/WAVE file held in memory: integer PCM, 16 or 24 bits, mono or stereo. Returns
// SampleResult::Stored, Malformed or Unsupported. `out` is cleared first and is complete
// only on 0. Every chunk and sample access is checked against the data's size first: a chunk that
// claims to run past the end of the data ends the chunk walk, so a damaged or truncated file is
// refused and never read out of bounds. Allocates; call it off the audio thread.
SampleResult readWavFile(std::span<const std::byte> data, SampleData& out);
SampleResult readWavFile(const void* data, std::size_t size, SampleData& out);

// Largest WAV file readWavFile reads from disk: well above any file the bank's frame budget can hold.
inline constexpr std::uintmax_t kMaxWavFileBytes = 64u * 1024u * 1024u;

// Reads and decodes a WAV file from disk, for a loader running off the audio thread. Besides the
// codes above: Malformed when the file cannot be opened or read, OverBudget when it is larger than
// kMaxWavFileBytes (it could never fit the sample bank).
SampleResult readWavFile(const std::filesystem::path& file, SampleData& out);

} // namespace vesk

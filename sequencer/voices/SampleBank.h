#pragma once

#include "sequencer/voices/SampleData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vesk
{

// The samples the SAMPLE engine plays: 17 slots, of which 1..16 can hold a sample (track t plays slot
// t + 1). A sample is held either by value or by a shared pointer, which takes precedence. Every
// operation returns a SampleResult code and leaves the bank unchanged when it fails.
//
// The bank belongs to the audio thread. Decode files elsewhere (readWavFile, off the audio thread) and
// hand the result over between blocks with storeShared; storing frees the slot's previous sample.
class SampleBank
{
public:
    static constexpr std::size_t kSlotCount = 17;
    static constexpr std::int32_t kFrameBudget = 2'880'000;

    // Decodes WAV data and stores the result by value.
    SampleResult loadWav(std::uint8_t slot, std::span<const std::byte> data);
    // Stores a sample by value. The passed sample's memory is taken or released in every case.
    SampleResult store(std::uint8_t slot, SampleData&& sample) noexcept;
    // Stores a sample by reference; on failure the reference is released.
    SampleResult storeShared(std::uint8_t slot, std::shared_ptr<SampleData> sample) noexcept;

    // The sample of slot 1..16, or null when the slot is out of range or empty.
    const SampleData* sample(std::uint8_t slot) const noexcept;
    bool hasSample(std::uint8_t slot) const noexcept { return sample(slot) != nullptr; }
    bool loaded(std::uint8_t slot) const noexcept { return slot < kSlotCount && loaded_[slot]; }
    std::int32_t totalFrames() const noexcept { return totalFrames_; }

    // Every slot emptied, every reference released.
    void clear() noexcept;

private:
    // Code 2 for an inconsistent sample, 4 when it would break the budget, else 0 and the new total.
    SampleResult check(std::uint8_t slot, const SampleData& sample, std::int32_t& newTotal) const noexcept;

    std::array<SampleData, kSlotCount> inline_{};
    std::array<std::shared_ptr<SampleData>, kSlotCount> shared_{};
    std::array<bool, kSlotCount> loaded_{};
    std::int32_t totalFrames_ = 0;
};

} // namespace vesk

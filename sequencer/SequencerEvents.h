#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk
{

// The 32-bit integer finaliser behind every random decision of the sequencer. The sequencer keeps
// no generator state: a decision is hashMix of what it is about, so a pattern replays identically.
constexpr std::uint32_t hashMix(std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// One step of one track that starts inside the current block, as a machine reports it.
// The five (authored, value) pairs are the step overrides; a pair that is not authored means
// that the track's parameter of the same meaning applies.
struct SequencerTrigger
{
    std::uint8_t track = 0;
    std::uint8_t step = 0;
    std::int32_t sampleOffset = 0; // from the block's first sample, read as unsigned
    bool accent = false;
    std::int32_t seed = 0;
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

// One note start within the current block.
struct SequencerNoteOn
{
    std::uint8_t track = 0;
    std::uint8_t step = 0;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    std::int32_t sampleOffset = 0;
    bool accent = false;
};

// One note end, counted on the bridge's running sample counter.
struct SequencerNoteOff
{
    std::uint8_t track = 0;
    std::uint8_t note = 0;
    std::uint64_t dueSample = 0;
};

// A fixed list of at most Capacity records. A push onto a full list fails and changes nothing.
template <typename T, std::size_t Capacity>
struct SequencerEventList
{
    static constexpr std::size_t capacity = Capacity;

    T items[Capacity]{};
    std::uint64_t count = 0;

    bool push(const T& item) noexcept
    {
        if (count >= Capacity)
            return false;
        items[count] = item;
        ++count;
        return true;
    }

    bool full() const noexcept { return count >= Capacity; }
    void clear() noexcept { count = 0; }
    const T* begin() const noexcept { return items; }
    const T* end() const noexcept { return items + (count < Capacity ? count : Capacity); }
    const T& operator[](std::size_t i) const noexcept { return items[i]; }
};

inline constexpr std::size_t kSequencerEventCapacity = 128;

// The engine's per-block event block: triggers from the machines, note-ons and note-offs from
// note scheduling. Everything is cleared at the start of every block and on Stop.
struct SequencerEvents
{
    SequencerEventList<SequencerTrigger, kSequencerEventCapacity> triggers;
    SequencerEventList<SequencerNoteOn, kSequencerEventCapacity> noteOns;
    SequencerEventList<SequencerNoteOff, kSequencerEventCapacity> noteOffs;

    void clear() noexcept
    {
        triggers.clear();
        noteOns.clear();
        noteOffs.clear();
    }
};

} // namespace vesk

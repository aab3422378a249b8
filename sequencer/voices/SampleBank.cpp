/*
 * Keeps the slots and the running frame total consistent. Both store paths validate the slot, let
 * check compute the new total and only then change any member, so a failure leaves the bank as it
 * was.
 */
#include "sequencer/voices/SampleBank.h"

#include "sequencer/voices/WavReader.h"

#include <utility>

namespace vesk
{
namespace
{

bool validSlot(std::uint8_t slot) noexcept
{
    return slot >= 1 && slot <= 16;
}

} // namespace

SampleResult SampleBank::loadWav(std::uint8_t slot, std::span<const std::byte> data)
{
    SampleData decoded;
    // Decoding comes first, so damaged data is reported even when the slot is invalid too.
    const SampleResult code = readWavFile(data, decoded);
    if (code != SampleResult::Stored)
        return code;
    return store(slot, std::move(decoded));
}

SampleResult SampleBank::check(std::uint8_t slot, const SampleData& s, std::int32_t& newTotal) const noexcept
{
    if (s.frames == 0 || s.sampleRate <= 0 || s.left.size() != s.frames || s.right.size() != s.frames)
        return SampleResult::Malformed;
    std::int64_t current = 0;
    // The sample being replaced no longer counts: with 2,800,000 frames held, 100,000 of them in
    // this slot, a new sample of 150,000 gives 2,850,000 and fits.
    if (const SampleData* old = sample(slot))
        current = old->frames;
    const std::int64_t total = static_cast<std::int64_t>(totalFrames_) - current + s.frames;
    if (total > kFrameBudget)
        return SampleResult::OverBudget;
    newTotal = static_cast<std::int32_t>(total);
    return SampleResult::Stored;
}

SampleResult SampleBank::store(std::uint8_t slot, SampleData&& s) noexcept
{
    // Taking the data before any check releases the caller's memory on failure as well.
    SampleData taken = std::move(s);
    s.reset();
    if (!validSlot(slot))
        return SampleResult::BadSlot;
    std::int32_t newTotal = 0;
    const SampleResult code = check(slot, taken, newTotal);
    if (code != SampleResult::Stored)
        return code;
    inline_[slot] = std::move(taken);
    // sample() prefers the shared pointer, so a leftover one would hide the new sample.
    shared_[slot].reset();
    loaded_[slot] = true;
    totalFrames_ = newTotal;
    return SampleResult::Stored;
}

SampleResult SampleBank::storeShared(std::uint8_t slot, std::shared_ptr<SampleData> s) noexcept
{
    if (!validSlot(slot))
        return SampleResult::BadSlot;
    if (!s)
        return SampleResult::Malformed;
    std::int32_t newTotal = 0;
    const SampleResult code = check(slot, *s, newTotal);
    if (code != SampleResult::Stored)
        return code;
    shared_[slot] = std::move(s);
    inline_[slot].reset();
    loaded_[slot] = true;
    totalFrames_ = newTotal;
    return SampleResult::Stored;
}

const SampleData* SampleBank::sample(std::uint8_t slot) const noexcept
{
    if (!validSlot(slot) || !loaded_[slot])
        return nullptr;
    if (shared_[slot])
        return shared_[slot].get();
    // This address belongs to the slot, not to its content: after another store by value the same
    // pointer shows the new sample.
    return &inline_[slot];
}

void SampleBank::clear() noexcept
{
    for (auto& s : inline_)
        s.reset();
    for (auto& p : shared_)
        p.reset();
    loaded_.fill(false);
    totalFrames_ = 0;
}

} // namespace vesk

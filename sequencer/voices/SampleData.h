#pragma once

#include <cstdint>
#include <vector>

namespace vesk
{

// Result codes of the sample bank and the WAV reader.
enum class SampleResult : std::uint8_t
{
    Stored = 0,
    BadSlot = 1,     // slot not in 1..16 (or track not in 0..15)
    Malformed = 2,   // damaged or inconsistent data
    Unsupported = 3, // a format the reader does not play
    OverBudget = 4,  // the bank's frame budget would be exceeded
};

// One decoded sample. Both channel vectors hold `frames` values in -1..1; a mono sample's right
// channel is a copy of its left.
struct SampleData
{
    std::int32_t sampleRate = 0;
    std::uint32_t frames = 0;
    std::uint8_t channels = 0;
    std::vector<float> left;
    std::vector<float> right;

    // The value at fractional frame x, linearly interpolated; past the last frame, the last value.
    // A position before the first frame reads the first value.
    float interpolate(const std::vector<float>& channel, float x) const noexcept
    {
        const auto size = static_cast<std::uint32_t>(channel.size() < frames ? channel.size() : frames);
        if (size == 0)
            return 0.0f;
        if (!(x > 0.0f)) // also catches NaN
            return channel[0];
        const double whole = static_cast<double>(x);
        if (whole >= static_cast<double>(size - 1))
            return channel[size - 1];
        const auto i = static_cast<std::uint32_t>(whole);
        return channel[i] + (channel[i + 1] - channel[i]) * (x - static_cast<float>(i));
    }

    // Back to the empty state, giving the memory back.
    void reset() noexcept
    {
        sampleRate = 0;
        frames = 0;
        channels = 0;
        std::vector<float>().swap(left);
        std::vector<float>().swap(right);
    }
};

} // namespace vesk

/*
 * Checks how the sample bank takes in, counts, replaces and hands back samples. A sample arrives
 * by value, as a shared pointer or as WAV bytes, and a refused one leaves the slot's earlier
 * contents and the frame total alone. Slots run from 1 to 16 and hold one sample each, while all
 * of them draw on one frame budget. Each test builds its own bank, so no state passes between
 * tests.
 */
#include "WavTestFiles.h"

#include "sequencer/voices/SampleBank.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesk
{
namespace
{

// Both channels get the same value, as for a mono file. Passing 0 frames or a rate of 0 or less
// builds the inconsistent samples that the refusal test needs.
SampleData makeSample(std::uint32_t frames, float value = 0.25f, std::int32_t rate = 48000)
{
    SampleData s;
    s.sampleRate = rate;
    s.frames = frames;
    s.channels = 1;
    s.left.assign(frames, value);
    s.right.assign(frames, value);
    return s;
}

TEST(SampleBank, LoadsWavDataIntoItsSlot)
{
    SampleBank bank;
    EXPECT_FALSE(bank.hasSample(1));
    const auto file = test::monoRamp16(100, 44100);
    ASSERT_EQ(bank.loadWav(3, file), SampleResult::Stored);
    const SampleData* s = bank.sample(3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frames, 100u);
    EXPECT_EQ(s->sampleRate, 44100);
    EXPECT_FLOAT_EQ(s->left[1], 64.0f / 32768.0f);
    EXPECT_EQ(bank.totalFrames(), 100);
    EXPECT_FALSE(bank.hasSample(2));

    // A damaged file leaves the slot as it was and reports the reader's code.
    auto broken = file;
    // 100 frames of 16 bits need 200 data bytes, so 60 bytes cannot hold what the header still
    // declares.
    broken.resize(60);
    EXPECT_EQ(bank.loadWav(3, broken), SampleResult::Malformed);
    EXPECT_EQ(bank.loadWav(3, test::WavBuilder().fmt(1, 1, 44100, 8).chunk("data", 8).finish()),
              SampleResult::Unsupported);
    EXPECT_EQ(bank.sample(3), s);
    EXPECT_EQ(bank.sample(3)->frames, 100u);
    EXPECT_EQ(bank.totalFrames(), 100);
}

TEST(SampleBank, RefusesSlotsOutsideOneToSixteen)
{
    SampleBank bank;
    for (const std::uint8_t slot : {std::uint8_t{0}, std::uint8_t{17}, std::uint8_t{255}})
    {
        SampleData s = makeSample(10);
        EXPECT_EQ(bank.store(slot, std::move(s)), SampleResult::BadSlot);
        EXPECT_TRUE(s.left.empty()); // the passed sample is released whatever happens
        EXPECT_EQ(bank.storeShared(slot, std::make_shared<SampleData>(makeSample(10))),
                  SampleResult::BadSlot);
        EXPECT_EQ(bank.loadWav(slot, test::monoRamp16(10)), SampleResult::BadSlot);
        EXPECT_EQ(bank.sample(slot), nullptr);
    }
    EXPECT_EQ(bank.totalFrames(), 0);
}

TEST(SampleBank, RefusesInconsistentSamples)
{
    SampleBank bank;
    SampleData noFrames = makeSample(0);
    SampleData noRate = makeSample(4, 0.1f, 0);
    SampleData negativeRate = makeSample(4, 0.1f, -44100);
    SampleData shortRight = makeSample(4);
    // The right channel now holds 3 values while frames still says 4.
    shortRight.right.pop_back();
    for (SampleData* s : {&noFrames, &noRate, &negativeRate, &shortRight})
        EXPECT_EQ(bank.store(1, std::move(*s)), SampleResult::Malformed);
    EXPECT_EQ(bank.storeShared(1, nullptr), SampleResult::Malformed);
    EXPECT_FALSE(bank.hasSample(1));
    EXPECT_EQ(bank.totalFrames(), 0);
}

TEST(SampleBank, KeepsTheFrameBudget)
{
    SampleBank bank;
    // 2'880'000 frames fill the whole budget: 60 seconds at 48 kHz.
    ASSERT_EQ(bank.store(1, makeSample(2'880'000)), SampleResult::Stored);
    EXPECT_EQ(bank.totalFrames(), 2'880'000);
    EXPECT_EQ(bank.store(2, makeSample(1)), SampleResult::OverBudget);
    auto shared = std::make_shared<SampleData>(makeSample(1));
    EXPECT_EQ(bank.storeShared(2, shared), SampleResult::OverBudget);
    EXPECT_EQ(shared.use_count(), 1); // the bank let go of its reference
    EXPECT_FALSE(bank.hasSample(2));

    // Replacing slot 1 with a shorter sample frees its frames.
    ASSERT_EQ(bank.store(1, makeSample(2'879'000)), SampleResult::Stored);
    // The old frames must leave the sum before the new ones are checked, or 5'759'000 would be
    // refused. Then 2'879'000 + 1000 lands exactly on the limit, which still fits.
    EXPECT_EQ(bank.totalFrames(), 2'879'000);
    EXPECT_EQ(bank.store(2, makeSample(1000)), SampleResult::Stored);
    EXPECT_EQ(bank.totalFrames(), 2'880'000);
}

TEST(SampleBank, SharedSamplesTakePrecedenceAndCountOnce)
{
    SampleBank bank;
    ASSERT_EQ(bank.store(5, makeSample(100, 0.1f)), SampleResult::Stored);
    auto shared = std::make_shared<SampleData>(makeSample(40, 0.7f));
    ASSERT_EQ(bank.storeShared(5, shared), SampleResult::Stored);
    EXPECT_EQ(bank.sample(5), shared.get());
    // The shared sample's 40 frames replace the 100 stored by value; 140 would mean that both were
    // counted.
    EXPECT_EQ(bank.totalFrames(), 40);

    // A value stored later replaces the shared one and releases it.
    ASSERT_EQ(bank.store(5, makeSample(10, 0.3f)), SampleResult::Stored);
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_FLOAT_EQ(bank.sample(5)->left[0], 0.3f);
    EXPECT_EQ(bank.totalFrames(), 10);

    ASSERT_EQ(bank.storeShared(6, shared), SampleResult::Stored);
    EXPECT_EQ(bank.totalFrames(), 50);
    // Clearing must drop the bank's reference and leave the test's own as the only one.
    bank.clear();
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(bank.totalFrames(), 0);
    for (std::uint8_t slot = 0; slot < 17; ++slot)
        EXPECT_FALSE(bank.hasSample(slot));
}

} // namespace
} // namespace vesk

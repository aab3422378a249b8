// The controller actions' arithmetic: the pickup of absolute knobs, the relative
// encodings, stepping through a chain and numbering the rail's modes.
#include "app/ControllerActions.h"

#include <gtest/gtest.h>

#include <variant>

namespace
{

using vesk::core::SlotKind;

// decodeRelative turns one raw controller value from 0 to 127 into a signed step, and the encoding
// picks the formula. An absolute or unknown encoding has to yield 0, so that such a message cannot
// be mistaken for movement.
TEST(ControllerActions, RelativeEncodingsDecodeTheirSteps)
{
    struct Case
    {
        int encoding;
        int raw;
        int step;
    };
    // Encoding 2 is sign and magnitude: bit 64 is the sign and the low six bits are the size, so
    // 65 is -1, 127 is -63 and 64 is a zero step. Encoding 3 is raw minus 64, so 0 gives -64 and
    // 127 gives 63.
    const Case cases[] = {
        {0, 65, 0}, {0, 0, 0},   {0, 127, 0},                           // absolute: never a step
        {1, 1, 1},  {1, 63, 63}, {1, 64, -64}, {1, 127, -1}, {1, 0, 0}, // two's complement
        {2, 1, 1},  {2, 63, 63}, {2, 64, 0},   {2, 65, -1},  {2, 127, -63},
        {3, 65, 1}, {3, 63, -1}, {3, 64, 0},   {3, 0, -64},  {3, 127, 63}, // offset binary
        {4, 65, 0}, {-1, 65, 0},                                           // unknown encodings
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << ", raw " << c.raw);
        EXPECT_EQ(decodeRelative(c.encoding, c.raw), c.step);
    }
}

// The value moves by the share of the knob's remaining travel that was covered, so knob and
// parameter reach either end together. Upwards that is current + (1 - current) × (raw - lastRaw) /
// (127 - lastRaw), downwards current × raw / lastRaw.
TEST(ControllerActions, PickupScalesTheRemainingTravel)
{
    struct Case
    {
        float current;
        int lastRaw;
        int raw;
        float expected;
    };
    // The rows with lastRaw at 127 or 0 pin the ends, where the remaining travel is zero and the
    // division has no meaning. In the row starting at -0.2 the value counts as 0, so moving from
    // 10 to 20 covers 10 of 117 steps.
    const Case cases[] = {
        {0.5f, 64, 65, 0.5f + 0.5f / 63.0f}, // ≈ 0.50794
        {0.5f, 64, 0, 0.0f},                 // fully down reaches the bottom
        {0.5f, 64, 127, 1.0f},               // fully up reaches the top
        {0.8f, 127, 126, 0.8f - 0.8f / 127.0f},
        {0.3f, 127, 127, 0.3f}, // same raw value: the current value again
        {0.3f, 127, 128, 1.0f}, // no travel left upwards
        {0.3f, 0, -1, 0.0f},    // no travel left downwards
        {1.7f, 10, 10, 1.0f},   // the current value is clamped first
        {-0.2f, 10, 20, 10.0f / 117.0f},
        {0.25f, 100, 50, 0.125f}, // down: c × b / a
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.current << " from " << c.lastRaw << " to " << c.raw);
        EXPECT_NEAR(scaleTakeover(c.current, c.lastRaw, c.raw), c.expected, 1e-6f);
    }
}

// takeoverStep returns a value only when the state already holds the same target and a raw
// position; otherwise it stores both and returns nothing. This is what keeps a parameter from
// jumping when a knob is first touched.
TEST(ControllerActions, PickupRecordsFirstAndTracksTheSameTargetOnly)
{
    const TakeoverTarget voiceP0{2, SlotKind::Voice, 0, "p0"};
    const TakeoverTarget otherTrack{3, SlotKind::Voice, 0, "p0"};
    const TakeoverTarget otherId{2, SlotKind::Voice, 0, "p1"};
    const TakeoverTarget effect{2, SlotKind::Fx, 0, "p0"};
    const TakeoverTarget otherEffect{2, SlotKind::Fx, 1, "p0"};

    TakeoverState state;
    EXPECT_FALSE(takeoverStep(state, voiceP0, 64, 0.5f)); // empty -> recorded
    ASSERT_TRUE(state.target);
    EXPECT_EQ(*state.target, voiceP0);
    EXPECT_EQ(state.lastRaw, 64);

    auto moved = takeoverStep(state, voiceP0, 65, 0.5f); // recorded -> tracking
    ASSERT_TRUE(moved);
    EXPECT_NEAR(*moved, 0.50794f, 1e-5f);
    // The remembered position advances with every tracked message, so the next step is scaled from
    // 65 and not from the first recorded 64.
    EXPECT_EQ(state.lastRaw, 65);

    // Every change of target only records again, whatever part of it changed.
    for (const auto& other : {otherTrack, otherId, effect, otherEffect})
    {
        // The state carries over between rounds, so each target is compared with the one before
        // it: the first differs from voiceP0 by track alone, the last from its predecessor by
        // fxIndex alone.
        SCOPED_TRACE(other.track * 100 + other.fxIndex * 10 + static_cast<int>(other.slot));
        EXPECT_FALSE(takeoverStep(state, other, 30, 0.9f));
        EXPECT_EQ(*state.target, other);
        EXPECT_EQ(state.lastRaw, 30);
        // From 30 down to 0 gives 0.9 × 0 / 30, which is exactly 0.
        auto next = takeoverStep(state, other, 0, 0.9f);
        ASSERT_TRUE(next);
        EXPECT_FLOAT_EQ(*next, 0.0f);
    }

    // A target set without a remembered position (never happens through takeoverStep
    // alone) records the position and moves nothing.
    TakeoverState noRaw{voiceP0, std::nullopt};
    EXPECT_FALSE(takeoverStep(noRaw, voiceP0, 100, 0.5f));
    EXPECT_EQ(noRaw.lastRaw, 100);
}

// Builds a track with the given slots. The selection is stored unchecked, so a test can point it
// at a missing voice or beyond the last effect.
vesk::core::Track chain(bool voice, int effects, vesk::core::SlotRef selected)
{
    vesk::core::Track track(0);
    if (voice)
        track.voice = vesk::core::Slot{};
    vesk::core::Slot effect;
    effect.kind = vesk::core::SlotKind::Fx;
    track.fx.assign(static_cast<size_t>(effects), effect);
    track.selectedSlot = selected;
    return track;
}

// The voice, if present, takes position 0 and the effects follow. The new position is (position +
// count + step) mod count; adding count keeps a step back from 0 positive: with a voice and two
// effects, (0 + 3 - 1) mod 3 = 2, the second effect.
TEST(ControllerActions, SlotSteppingWalksTheChainAndWraps)
{
    // Both markers are negative so that they cannot collide with an effect index, which starts at
    // 0.
    constexpr int voice = -1; // the expected selection: SelectVoice
    constexpr int none = -2;  // no command
    struct Case
    {
        const char* name;
        bool hasVoice;
        int effects;
        vesk::core::SlotRef selected;
        int step;
        int expected; // an effect index, voice or none
    };
    const Case cases[] = {
        {"voice, next", true, 2, {SlotKind::Voice, 0}, 1, 0},
        {"effect 0, next", true, 2, {SlotKind::Fx, 0}, 1, 1},
        {"last effect, next wraps to the voice", true, 2, {SlotKind::Fx, 1}, 1, voice},
        {"voice, previous wraps to the last effect", true, 2, {SlotKind::Voice, 0}, -1, 1},
        {"effect 0, previous", true, 2, {SlotKind::Fx, 0}, -1, voice},
        {"no voice, voice selected, next", false, 2, {SlotKind::Voice, 0}, 1, 1},
        {"no voice, voice selected, previous", false, 2, {SlotKind::Voice, 0}, -1, 1},
        {"no voice, last effect, next", false, 2, {SlotKind::Fx, 1}, 1, 0},
        {"one slot: the voice", true, 0, {SlotKind::Voice, 0}, 1, none},
        {"one slot: an effect", false, 1, {SlotKind::Fx, 0}, -1, none},
        {"empty chain", false, 0, {SlotKind::Voice, 0}, 1, none},
        {"selection beyond the chain: (1 + 7 + 3 + 1) mod 3", true, 2, {SlotKind::Fx, 7}, 1, voice},
        {"selection beyond the chain, previous", true, 2, {SlotKind::Fx, 7}, -1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto command = slotStepCommand(chain(c.hasVoice, c.effects, c.selected), c.step);
        if (c.expected == none)
        {
            // Fewer than two slots leave nowhere to step to, so no command is made, and the checks
            // below must be skipped because they dereference it.
            EXPECT_FALSE(command);
            continue;
        }
        ASSERT_TRUE(command);
        if (c.expected == voice)
            EXPECT_TRUE(std::holds_alternative<vesk::core::commands::SelectVoice>(*command));
        else
        {
            // This must be an ASSERT, as std::get throws when the command holds another
            // alternative.
            ASSERT_TRUE(std::holds_alternative<vesk::core::commands::SelectFx>(*command));
            EXPECT_EQ(std::get<vesk::core::commands::SelectFx>(*command).fxIndex, c.expected);
        }
    }
}

// The index counts only entries that are not actions: index 1 is "sequence", although "full"
// stands second in the list.
TEST(ControllerActions, RailModesAreCountedWithoutTheActions)
{
    using harvo::rack::ui::RailEntry;
    const auto entry = [](const char* id, bool isAction)
    {
        RailEntry e;
        e.id = id;
        e.isAction = isAction;
        return e;
    };
    const std::vector<RailEntry> entries{entry("perform", false), entry("full", true),
                                         entry("sequence", false), entry("panic", true),
                                         entry("setup", false)};
    EXPECT_EQ(railModeAt(entries, 0), juce::String("perform"));
    EXPECT_EQ(railModeAt(entries, 1), juce::String("sequence"));
    EXPECT_EQ(railModeAt(entries, 2), juce::String("setup"));
    // Five entries hold three modes, so 3 is already past the end, even though the list itself has
    // an entry there.
    EXPECT_FALSE(railModeAt(entries, 3));
    EXPECT_FALSE(railModeAt(entries, -1));
    EXPECT_FALSE(railModeAt({}, 0));
}

} // namespace

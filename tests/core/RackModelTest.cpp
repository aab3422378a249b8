/*
 * Checks the in-memory set model on its own, without touching the disk. The tests build their own
 * Rack, Track or SetModel and call its methods directly, so no state passes from one to the next.
 * Asking for a missing slot is expected to give null, whereas a track index out of range must
 * throw. The exception texts are compared in full, so rewording one in the model breaks a test
 * here.
 */
#include <gtest/gtest.h>

#include "core/SetModel.h"

#include <stdexcept>

using namespace vesk::core;

namespace
{

Slot makeSlot(SlotKind kind, const std::string& name)
{
    Slot s;
    s.kind = kind;
    s.name = name;
    return s;
}

// Compares the whole exception text, which EXPECT_THROW alone does not do. FAIL returns from this
// helper only, so the calling test goes on with its next line. An exception of another type is not
// caught here and reaches the test framework.
template <typename F>
void expectOutOfRange(F&& f, const std::string& text)
{
    try
    {
        f();
        FAIL() << "expected std::out_of_range";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

} // namespace

TEST(RackModel, FreshRackAndSetDefaults)
{
    const SetModel set;
    EXPECT_EQ(set.name, "Untitled set");
    EXPECT_EQ(set.projectId, "");
    EXPECT_EQ(set.origin, "vesk-rack");
    EXPECT_EQ(set.pairedProjectId, "");
    EXPECT_FALSE(set.snapshots.hasA);
    EXPECT_FALSE(set.snapshots.hasB);
    EXPECT_EQ(set.snapshots.morph, 0.0f);
    EXPECT_TRUE(set.extras.empty());

    const Rack& rack = set.rack;
    EXPECT_EQ(rack.selectedTrack, 0);
    for (int i = 0; i < 16; ++i)
    {
        const auto& t = rack.track(i);
        EXPECT_EQ(t.index, i);
        EXPECT_TRUE(t.name.empty());
        EXPECT_FALSE(t.voice.has_value());
        EXPECT_TRUE(t.fx.empty());
        EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Voice, 0}));
        EXPECT_EQ(t.selectedPage, 0);
        EXPECT_FALSE(t.muted);
        EXPECT_FALSE(t.soloed);
    }

    const Slot slot;
    EXPECT_EQ(slot.kind, SlotKind::Voice);
    EXPECT_EQ(slot.targetType, TargetType::Empty);
    EXPECT_FALSE(slot.bypassed);
    EXPECT_EQ(slot.inputChannelBase, -1);
    // Fixes the numeric values at compile time: an enumerator inserted ahead of these would stop
    // the build.
    static_assert(static_cast<int>(TargetType::SceneLane) == 9);
    static_assert(static_cast<int>(SnapshotSlot::B) == 1);
}

TEST(RackModel, TrackIndexOutsideRangeThrows)
{
    Rack rack;
    expectOutOfRange([&] { rack.track(16); }, "Rack::track index out of range");
    expectOutOfRange([&] { rack.track(-1); }, "Rack::track index out of range");
    // Goes through a const Rack, so that read-only access is held to the same range check.
    expectOutOfRange([&] { std::as_const(rack).track(16); }, "Rack::track index out of range");
    rack.setSelectedTrack(15);
    expectOutOfRange([&] { rack.setSelectedTrack(-1); }, "Rack::setSelectedTrack index out of range");
    expectOutOfRange([&] { rack.setSelectedTrack(16); }, "Rack::setSelectedTrack index out of range");
    // Still 15 after the two refused calls, so a failed selection must leave the old one in place.
    EXPECT_EQ(rack.selectedTrack, 15);
    EXPECT_EQ(rack.track(0).index, 0);
    EXPECT_EQ(rack.track(15).index, 15);
    rack.setSelectedTrack(0);
    EXPECT_EQ(rack.selectedTrack, 0);
}

TEST(RackModel, SlotLookupsReturnNullForMissingSlots)
{
    Track t(3);
    EXPECT_EQ(t.currentSlot(), nullptr); // voice selected, no voice
    t.fx = {makeSlot(SlotKind::Fx, "a"), makeSlot(SlotKind::Fx, "b"), makeSlot(SlotKind::Fx, "c")};
    // Three effects have the valid indexes 0 to 2, so a selection of 5 is out of date and must
    // give null instead of reading past the chain.
    t.selectedSlot = {SlotKind::Fx, 5};
    EXPECT_EQ(t.currentSlot(), nullptr);
    EXPECT_EQ(t.slot({SlotKind::Fx, -1}), nullptr);
    EXPECT_EQ(t.slot({SlotKind::Fx, 3}), nullptr);
    ASSERT_NE(t.slot({SlotKind::Fx, 2}), nullptr);
    EXPECT_EQ(t.slot({SlotKind::Fx, 2})->name, "c");
    t.voice = makeSlot(SlotKind::Voice, "v");
    // The effect index is not looked at for the voice.
    ASSERT_NE(t.slot({SlotKind::Voice, 7}), nullptr);
    EXPECT_EQ(t.slot({SlotKind::Voice, 7})->name, "v");
    // Any kind other than Voice addresses the chain.
    EXPECT_EQ(t.slot({static_cast<SlotKind>(5), 1})->name, "b");
}

TEST(RackModel, SelectNextFx)
{
    Track t(0);
    // With an empty chain the call does nothing at all: the page stays at 4, although a real move
    // resets it to 0.
    t.selectedPage = 4;
    t.selectNextFx();
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(t.selectedPage, 4);

    t.fx.resize(3);
    t.selectNextFx();
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Fx, 0}));
    EXPECT_EQ(t.selectedPage, 0);
    t.selectedPage = 2;
    t.selectNextFx();
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Fx, 1}));
    EXPECT_EQ(t.selectedPage, 0);
    // From effect 1 this goes to 2, and the next call gets from 2 back to 0.
    t.selectNextFx();
    t.selectNextFx();
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Fx, 0})); // wrapped from the last effect
    t.selectedSlot.fxIndex = 7;                            // stale selection beyond the chain
    t.selectNextFx();
    // The step wraps by the chain length: (7 + 1) % 3 = 2. Restarting at the first effect would
    // give 0.
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Fx, 2}));
}

TEST(RackModel, ResetSelection)
{
    Track withVoice(0);
    withVoice.voice = Slot{};
    withVoice.fx.resize(2);
    withVoice.selectedSlot = {SlotKind::Fx, 1};
    withVoice.selectedPage = 3;
    withVoice.resetSelection();
    EXPECT_EQ(withVoice.selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(withVoice.selectedPage, 0);

    // Without a voice the selection falls to the first effect instead.
    Track fxOnly(1);
    fxOnly.fx.resize(2);
    fxOnly.selectedSlot = {SlotKind::Fx, 1};
    fxOnly.selectedPage = 3;
    fxOnly.resetSelection();
    EXPECT_EQ(fxOnly.selectedSlot, (SlotRef{SlotKind::Fx, 0}));
    EXPECT_EQ(fxOnly.selectedPage, 0);

    // With neither voice nor effects, the voice reference is the resting state, even though it
    // addresses no slot.
    Track empty(2);
    empty.selectedSlot = {SlotKind::Fx, 4};
    empty.selectedPage = 1;
    empty.resetSelection();
    EXPECT_EQ(empty.selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(empty.selectedPage, 0);
}

TEST(RackModel, ToggleMuteSoloAndSetParameterValue)
{
    Track t(0);
    EXPECT_TRUE(t.toggleMute());
    EXPECT_FALSE(t.toggleMute());
    EXPECT_FALSE(t.muted);
    EXPECT_TRUE(t.toggleSolo());
    EXPECT_TRUE(t.soloed);

    t.setParameterValue({SlotKind::Voice, 0}, "p0", 0.5f); // no voice: nothing
    t.setParameterValue({SlotKind::Fx, 0}, "p0", 0.5f);    // no effect: nothing
    EXPECT_FALSE(t.voice.has_value());
    EXPECT_TRUE(t.fx.empty());

    t.voice = Slot{};
    t.setParameterValue({SlotKind::Voice, 0}, "p1", 0.25f);
    t.setParameterValue({SlotKind::Voice, 0}, "p1", 0.75f);
    t.setParameterValue({SlotKind::Voice, 0}, "p0", 0.1f);
    // Writing p1 twice replaced its value instead of adding an entry. p0 was written last and
    // still comes first, because the parameters are ordered by key.
    EXPECT_EQ(t.voice->parameters.size(), 2u);
    EXPECT_EQ(t.voice->parameters.at("p1"), 0.75f);
    EXPECT_EQ(t.voice->parameters.begin()->first, "p0");
}

TEST(RackModel, SetModelCopiesAndMoves)
{
    SetModel set;
    set.name = "Live";
    set.rack.track(4).voice = Slot{};
    set.rack.track(4).voice->parameters["p0"] = 0.3f;
    set.rack.setSelectedTrack(4);
    set.extras["notes"] = {{"x", 1}};

    // The copy has to be taken before the move, after which set is not read again.
    SetModel copy = set;
    SetModel moved = std::move(set);
    for (const auto* s : {&copy, &moved})
    {
        EXPECT_EQ(s->name, "Live");
        EXPECT_EQ(s->rack.selectedTrack, 4);
        EXPECT_EQ(s->rack.track(4).voice->parameters.at("p0"), 0.3f);
        EXPECT_EQ(s->extras.at("notes").at("x"), 1);
        EXPECT_EQ(s->rack.track(15).index, 15);
    }
    SetModel assigned;
    assigned = copy;
    EXPECT_EQ(assigned.rack.track(4).voice->parameters.at("p0"), 0.3f);
}

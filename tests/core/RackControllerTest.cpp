/*
 * Pins how a RackController carries out commands on a Rack and passes parameter values on to a
 * sink. The fixture joins a rack, a sink that records its calls and a controller working on both;
 * tests apply commands, then compare the rack with the recorded calls. Selection, bypass, mute and
 * solo change the rack alone, while SetParameter and SetMorph reach rack and sink. Captures take
 * entries from the rack or from an installed source into controller.morph, and a later SetMorph
 * writes the blended values back.
 */
#include <gtest/gtest.h>

#include "core/RackController.h"

#include <stdexcept>
#include <vector>

using namespace vesk::core;

namespace
{

// Holds its own copies of the slot and id, since the sink receives them by reference and they may
// be gone after the call.
struct Call
{
    int track;
    SlotRef slot;
    std::string id;
    float value;
};

struct RecordingSink : IParameterSink
{
    std::vector<Call> calls;
    void setParameter(std::int32_t track, const SlotRef& slot, const std::string& id, float value) override
    {
        calls.push_back({track, slot, id, value});
    }
};

// Members are initialised in declaration order, so rack and sink must stay above the controller
// that is built from them.
struct RackCommands : ::testing::Test
{
    Rack rack;
    RecordingSink sink;
    RackController controller{rack, &sink};

    // Replaces any voice the track already has, so parameters set on the old one are lost.
    Slot& addVoice(int track)
    {
        rack.track(track).voice = Slot{};
        return *rack.track(track).voice;
    }
    // The returned reference points into the track's effect list. Use it before adding another
    // effect to the same track, which may move the elements.
    Slot& addFx(int track)
    {
        Slot s;
        s.kind = SlotKind::Fx;
        rack.track(track).fx.push_back(s);
        return rack.track(track).fx.back();
    }
};

} // namespace

TEST_F(RackCommands, SelectionCommands)
{
    controller.apply(commands::SelectTrack{5});
    EXPECT_EQ(rack.selectedTrack, 5);
    auto& t = rack.track(5);

    // SelectVoice on a track without a voice still selects the voice; the current slot is null.
    t.selectedSlot = {SlotKind::Fx, 2};
    // A page other than 0 is set first, so that the reset done by SelectVoice can be seen.
    t.selectedPage = 3;
    controller.apply(commands::SelectVoice{});
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(t.selectedPage, 0);
    EXPECT_EQ(t.currentSlot(), nullptr);

    addFx(5);
    addFx(5);
    t.selectedPage = 2;
    // With two effects the valid indexes are 0 and 1. The values just outside are ignored without
    // a throw, and the page stays at 2 because nothing was selected.
    for (const int bad : {-1, 2})
    {
        controller.apply(commands::SelectFx{bad});
        EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Voice, 0}));
        EXPECT_EQ(t.selectedPage, 2);
    }
    controller.apply(commands::SelectFx{1});
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Fx, 1}));
    EXPECT_EQ(t.selectedPage, 0);

    // Effect 1 is the last of two, so the next one wraps round to 0.
    controller.apply(commands::SelectNextFx{});
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Fx, 0}));

    controller.apply(commands::SetPage{7}); // not bounded by anything
    EXPECT_EQ(t.selectedPage, 7);
    EXPECT_EQ(rack.track(0).selectedPage, 0); // only the selected track
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(RackCommands, OutOfRangeTrackThrowsBeforeChangingAnything)
{
    // Track 0 gets a voice so that a bad index wrongly mapped to 0 would leave a trace in its
    // parameters, checked at the end.
    addVoice(0);
    // Tracks run from 0 to 15, so 16 and -1 are the nearest bad values on either side.
    const std::vector<RackCommand> bad = {
        commands::SelectTrack{16},
        commands::SelectTrack{-1},
        commands::SetParameter{16, {SlotKind::Voice, 0}, "p0", 0.5f},
        commands::SetParameter{-1, {SlotKind::Voice, 0}, "p0", 0.5f},
        commands::SetBypass{16, {SlotKind::Voice, 0}, true},
        commands::ToggleMute{16},
        commands::ToggleSolo{-3},
    };
    for (std::size_t i = 0; i < std::size(bad); ++i)
    {
        SCOPED_TRACE(testing::Message() << "bad command " << i);
        EXPECT_THROW(controller.apply(bad[i]), std::out_of_range);
    }
    // Only the message is checked here; the loop above has already shown that these commands
    // throw. SelectTrack reports a different function from the commands that look a track up.
    try
    {
        controller.apply(commands::ToggleMute{16});
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "Rack::track index out of range");
    }
    try
    {
        controller.apply(commands::SelectTrack{16});
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "Rack::setSelectedTrack index out of range");
    }
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(rack.selectedTrack, 0);
    for (const auto& t : rack.tracks)
    {
        EXPECT_FALSE(t.muted);
        EXPECT_FALSE(t.soloed);
    }
    EXPECT_TRUE(rack.track(0).voice->parameters.empty());
}

TEST_F(RackCommands, SetParameterReachesModelAndSink)
{
    addVoice(2);
    addFx(2);
    controller.apply(commands::SetParameter{2, {SlotKind::Voice, 0}, "p3", 0.25f});
    EXPECT_EQ(rack.track(2).voice->parameters.at("p3"), 0.25f);

    // A missing slot changes nothing in the model, but the sink still hears about it.
    controller.apply(commands::SetParameter{2, {SlotKind::Fx, 4}, "p1", 0.75f});
    // Track 3 exists but has no voice. The command must not create one, though the sink is still
    // called.
    controller.apply(commands::SetParameter{3, {SlotKind::Voice, 0}, "p0", 0.5f});
    EXPECT_TRUE(rack.track(2).fx[0].parameters.empty());
    EXPECT_FALSE(rack.track(3).voice.has_value());

    ASSERT_EQ(sink.calls.size(), 3u);
    EXPECT_EQ(sink.calls[1].track, 2);
    EXPECT_EQ(sink.calls[1].slot, (SlotRef{SlotKind::Fx, 4}));
    EXPECT_EQ(sink.calls[1].id, "p1");
    EXPECT_EQ(sink.calls[1].value, 0.75f);
    EXPECT_EQ(sink.calls[2].track, 3);

    // A null sink is allowed: the rack is updated and the recorded calls stay at three.
    RackController modelOnly(rack, nullptr);
    modelOnly.apply(commands::SetParameter{2, {SlotKind::Fx, 0}, "p9", 1.0f});
    EXPECT_EQ(rack.track(2).fx[0].parameters.at("p9"), 1.0f);
    EXPECT_EQ(sink.calls.size(), 3u);
}

TEST_F(RackCommands, BypassMuteSolo)
{
    addVoice(1);
    addFx(1);
    controller.apply(commands::SetBypass{1, {SlotKind::Voice, 0}, true});
    controller.apply(commands::SetBypass{1, {SlotKind::Fx, 0}, true});
    controller.apply(commands::SetBypass{1, {SlotKind::Fx, 1}, true}); // missing: nothing
    // Bypassing a voice that is not there must not create it.
    controller.apply(commands::SetBypass{2, {SlotKind::Voice, 0}, true});
    EXPECT_TRUE(rack.track(1).voice->bypassed);
    EXPECT_TRUE(rack.track(1).fx[0].bypassed);
    EXPECT_EQ(rack.track(1).fx.size(), 1u);
    EXPECT_FALSE(rack.track(2).voice.has_value());
    controller.apply(commands::SetBypass{1, {SlotKind::Fx, 0}, false});
    EXPECT_FALSE(rack.track(1).fx[0].bypassed);

    controller.apply(commands::ToggleMute{9});
    EXPECT_TRUE(rack.track(9).muted);
    controller.apply(commands::ToggleMute{9});
    EXPECT_FALSE(rack.track(9).muted);
    controller.apply(commands::ToggleSolo{15});
    EXPECT_TRUE(rack.track(15).soloed);
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(RackCommands, CaptureFromModelOrder)
{
    auto& v = addVoice(3);
    // p1 is listed before p0, yet the capture returns p0 first: within a slot, entries come out in
    // id order. Across the rack the order is by track, then voice before effects, then place in
    // the chain.
    v.parameters = {{"p1", 0.1f}, {"p0", 0.2f}};
    addFx(3).parameters = {{"p0", 0.3f}};
    addFx(3).parameters = {{"p5", 0.4f}};
    addFx(0).parameters = {{"a", 0.5f}};

    const auto entries = controller.captureFromModel();
    ASSERT_EQ(entries.size(), 5u);
    const auto expect =
        [](const SnapshotEntry& e, int track, SlotKind kind, int fx, const char* id, float value)
    {
        EXPECT_EQ(e.track, track);
        EXPECT_EQ(e.slot, kind);
        EXPECT_EQ(e.fxIndex, fx);
        EXPECT_EQ(e.id, id);
        EXPECT_EQ(e.value, value);
        // Entries captured from the rack are not marked discrete.
        EXPECT_FALSE(e.discrete);
    };
    expect(entries[0], 0, SlotKind::Fx, 0, "a", 0.5f);
    expect(entries[1], 3, SlotKind::Voice, 0, "p0", 0.2f);
    expect(entries[2], 3, SlotKind::Voice, 0, "p1", 0.1f);
    expect(entries[3], 3, SlotKind::Fx, 0, "p0", 0.3f);
    expect(entries[4], 3, SlotKind::Fx, 1, "p5", 0.4f);
}

TEST_F(RackCommands, CaptureEmptyRackThenMorphDoesNothing)
{
    // An empty capture still counts as taken. With A and B both present but no pairs, SetMorph
    // only stores the position.
    controller.apply(commands::CaptureSnapshot{SnapshotSlot::A});
    EXPECT_TRUE(controller.morph.hasA);
    EXPECT_TRUE(controller.morph.a.empty());
    controller.apply(commands::CaptureSnapshot{SnapshotSlot::B});
    controller.apply(commands::SetMorph{0.5f});
    EXPECT_TRUE(controller.morph.pairs.empty());
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(controller.morph.position, 0.5f);
}

TEST_F(RackCommands, CaptureAndMorphMidpoint)
{
    auto& v = addVoice(4);
    v.parameters = {{"p0", 0.2f}, {"p1", 0.9f}};
    controller.apply(commands::CaptureSnapshot{SnapshotSlot::A});
    // Only p0 changes between the captures, from 0.2 to 0.6. p1 is 0.9 in both, so it forms no
    // pair and the morph leaves it alone.
    v.parameters["p0"] = 0.6f;
    controller.apply(commands::CaptureSnapshot{SnapshotSlot::B});
    ASSERT_EQ(controller.morph.pairs.size(), 1u);

    controller.apply(commands::SetMorph{0.5f});
    // About 0.4, computed with the same float expression as the morph so that the exact
    // comparisons hold.
    const float mid = (0.6f - 0.2f) * 0.5f + 0.2f;
    EXPECT_EQ(v.parameters.at("p0"), mid);
    EXPECT_EQ(v.parameters.at("p1"), 0.9f);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].track, 4);
    EXPECT_EQ(sink.calls[0].slot, (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(sink.calls[0].id, "p0");
    EXPECT_EQ(sink.calls[0].value, mid);

    // Repeating the position produces no new value, so the sink is not called again.
    controller.apply(commands::SetMorph{0.5f});
    EXPECT_EQ(sink.calls.size(), 1u);
}

TEST_F(RackCommands, CaptureSourceIsCalledOnceAndCanBeRemoved)
{
    addVoice(0).parameters = {{"p0", 0.5f}};
    int calls = 0;
    controller.setCaptureSource(
        [&calls]
        {
            ++calls;
            // This entry names a slot the rack does not have. It is stored as given, and the
            // voice's own p0 is not captured while a source is installed.
            return std::vector<SnapshotEntry>{{7, SlotKind::Fx, 2, "live", 0.25f, true}};
        });
    controller.apply(commands::CaptureSnapshot{SnapshotSlot::B});
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(controller.morph.b.size(), 1u);
    EXPECT_EQ(controller.morph.b[0].id, "live");
    EXPECT_TRUE(controller.morph.b[0].discrete);
    EXPECT_FALSE(controller.morph.hasA);

    // An empty function removes the source, and the next capture reads the rack again.
    controller.setCaptureSource({});
    EXPECT_FALSE(controller.captureSource);
    controller.apply(commands::CaptureSnapshot{SnapshotSlot::B});
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(controller.morph.b.size(), 1u);
    EXPECT_EQ(controller.morph.b[0].id, "p0");

    // A throwing source leaves the morph state as it was.
    controller.setCaptureSource([]() -> std::vector<SnapshotEntry>
                                { throw std::runtime_error("device gone"); });
    // The exception passes through apply to the caller, and B keeps the entry from the previous
    // capture.
    EXPECT_THROW(controller.apply(commands::CaptureSnapshot{SnapshotSlot::A}), std::runtime_error);
    EXPECT_FALSE(controller.morph.hasA);
    EXPECT_EQ(controller.morph.b[0].id, "p0");
}

TEST_F(RackCommands, MorphChangesForMissingSlotsAndForeignTracks)
{
    addFx(6);
    // Snapshots as a foreign set file could restore them: a slot that doesn't exist, and tracks that the
    // rack doesn't have.
    std::vector<SnapshotEntry> a = {{6, SlotKind::Fx, 3, "p0", 0.0f, false},
                                    {16, SlotKind::Voice, 0, "p0", 0.0f, false},
                                    {-1, SlotKind::Voice, 0, "p0", 0.0f, false},
                                    {6, SlotKind::Fx, 0, "p2", 0.0f, false}};
    // B is A with each value raised from 0 to 1, so all four entries differ and form pairs.
    auto b = a;
    for (auto& e : b)
        e.value = 1.0f;
    controller.morph.restore(a, true, b, true, 0.0f);
    // Pairing compares only the two snapshots and does not ask whether the rack has the tracks or
    // slots.
    ASSERT_EQ(controller.morph.pairs.size(), 4u);

    // Looking up track 16 or -1 in the rack would throw, so the morph has to pass over those
    // changes and still deliver the ones after them.
    EXPECT_NO_THROW(controller.apply(commands::SetMorph{1.0f}));
    // The missing slot still reaches the sink; the foreign tracks are skipped entirely.
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0].slot, (SlotRef{SlotKind::Fx, 3}));
    EXPECT_EQ(sink.calls[1].id, "p2");
    // The change for effect 3 must not add effects to the chain.
    EXPECT_EQ(rack.track(6).fx.size(), 1u);
    EXPECT_EQ(rack.track(6).fx[0].parameters.at("p2"), 1.0f);
    EXPECT_EQ(rack.track(6).fx[0].parameters.size(), 1u);
}

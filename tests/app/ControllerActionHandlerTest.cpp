// The controllers' actions carried out on a bare rack: no window, no engine, no plug-in host.
// The hooks record what the handler asks of the shell; parameter moves reach a recording sink
// through the rack controller.
#include "app/ControllerActionHandler.h"

#include "host/ControllerProfiles.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;
using Action = vesk::app::ControllerRouter::Action;
using Kind = vesk::app::ControllerActionKind;
using Encoding = vesk::app::ValueEncoding;

constexpr SlotRef voice{SlotKind::Voice, 0};
constexpr SlotRef fx0{SlotKind::Fx, 0};
constexpr SlotRef fx1{SlotKind::Fx, 1};

// Holds copies of the slot and the id, since the sink receives them as references that need not
// outlive the call.
struct SinkCall
{
    int track;
    SlotRef slot;
    std::string id;
    float value;
};

class RecordingSink : public vesk::core::IParameterSink
{
public:
    std::vector<SinkCall> calls;
    void setParameter(std::int32_t track, const SlotRef& slot, const std::string& id, float value) override
    {
        calls.push_back({track, slot, id, value});
    }
};

// Leaves the parameters empty, so a test that stores no value itself sees the handler start from
// the listed live value.
vesk::core::Slot makeSlot(SlotKind kind)
{
    vesk::core::Slot slot;
    slot.kind = kind;
    slot.name = kind == SlotKind::Voice ? "Lead" : "Echo";
    return slot;
}

// The live value travels in defaultValue, which is where the handler's starting point comes from
// when the model stores nothing for the parameter.
vesk::core::ParameterDescriptor parameter(std::string id, float live)
{
    vesk::core::ParameterDescriptor descriptor;
    descriptor.id = std::move(id);
    descriptor.defaultValue = live;
    return descriptor;
}

// The enums are cast because Action carries plain integers. Device 1 and control 0 are the default
// identity, so calls that leave them out act as one and the same knob and share its pickup state.
Action action(Kind kind, int param, int value = 127, Encoding encoding = Encoding::Absolute, int device = 1,
              int control = 0)
{
    return {device, control, static_cast<int>(kind), 2, static_cast<int>(encoding), param, value};
}

// Joins a real rack and rack controller to the handler, with hooks that leave a trace. Selection
// and button commands show up in dispatched and in the rack, requests to the shell in log, and
// parameter moves in sink.calls, so a test can check both what happened and what did not.
class ControllerActionHandlerTest : public ::testing::Test
{
protected:
    ControllerActionHandlerTest()
    {
        auto& hooks = handler.hooks;
        // Counts the command and then really applies it, so that tests can check the rack's new
        // state as well as the number of commands.
        hooks.dispatch = [this](const vesk::core::RackCommand& command)
        {
            ++dispatched;
            controller.apply(command);
        };
        hooks.toggleMidiLock = [this] { log.push_back("lock"); };
        hooks.panic = [this] { log.push_back("panic"); };
        // The action entry sits between the modes on purpose: mode 1 must come out as "browse",
        // which a plain index into this list would get wrong.
        hooks.railEntries = []
        {
            std::vector<harvo::rack::ui::RailEntry> entries(4);
            entries[0].id = "perform";
            entries[1].id = "panic";
            entries[1].isAction = true;
            entries[2].id = "browse";
            entries[3].id = "edit";
            return entries;
        };
        hooks.selectRail = [this](const juce::String& id) { log.push_back("rail " + id.toStdString()); };
        // Reads the member at each call, so a test can lock a track halfway through. At the
        // initial -1 the selected track is played.
        hooks.lockedTrack = [this] { return lockedTrack; };
        // Two voice parameters and one effect parameter, their live values as the defaults.
        hooks.listParameters = [](int, SlotRef slot)
        {
            if (slot.kind == SlotKind::Voice)
                return std::vector{parameter("cutoff", 0.2f), parameter("reso", 0.7f)};
            return std::vector{parameter("mix", 0.4f)};
        };
        hooks.parameterMoved = [this] { log.push_back("moved"); };
    }

    vesk::core::Track& track(int index) { return rack.track(index); }

    // The value the model stores for the parameter, or -1 when it stores none.
    float stored(int trackIndex, SlotRef ref, const std::string& id)
    {
        // A missing slot and a missing parameter both give -1, which lies outside the 0-1 range of
        // parameter values and so cannot be mistaken for one.
        const auto* slot = track(trackIndex).slot(ref);
        if (slot == nullptr)
            return -1.0f;
        const auto it = slot->parameters.find(id);
        return it == slot->parameters.end() ? -1.0f : it->second;
    }

    // The order matters: the controller is built from the rack and the sink, and the handler from
    // the rack and the controller, so each must be declared after what it refers to.
    vesk::core::Rack rack;
    RecordingSink sink;
    vesk::core::RackController controller{rack, &sink};
    ControllerActionHandler handler{rack, controller};
    int dispatched = 0;
    int lockedTrack = -1;
    std::vector<std::string> log;
};

// Tracks count from 0 to 15, and next and previous stop at the ends without sending a command.
// Slots instead run in a ring of voice, first effect, second effect and back to the voice.
// Selecting the track that is already selected still sends one command, while a track number out
// of range sends none.
TEST_F(ControllerActionHandlerTest, SelectionActionsMoveTheTrackAndTheSlot)
{
    struct Case
    {
        const char* what;
        Kind kind;
        int param;
        int fromTrack;
        SlotRef fromSlot;
        int toTrack;
        SlotRef toSlot;
        int dispatches;
    };
    const Case cases[] = {
        {"select track 6", Kind::SelectTrack, 5, 0, voice, 5, voice, 1},
        {"select the selected track", Kind::SelectTrack, 3, 3, voice, 3, voice, 1},
        {"select track 17", Kind::SelectTrack, 16, 2, voice, 2, voice, 0},
        {"select a negative track", Kind::SelectTrack, -1, 2, voice, 2, voice, 0},
        {"next track", Kind::NextTrack, 0, 3, voice, 4, voice, 1},
        {"previous track", Kind::PreviousTrack, 0, 3, voice, 2, voice, 1},
        {"next track at the last", Kind::NextTrack, 0, 15, voice, 15, voice, 0},
        {"previous track at the first", Kind::PreviousTrack, 0, 0, voice, 0, voice, 0},
        {"next slot", Kind::NextSlot, 0, 4, voice, 4, fx0, 1},
        {"next slot wraps", Kind::NextSlot, 0, 4, fx1, 4, voice, 1},
        {"previous slot wraps", Kind::PreviousSlot, 0, 4, voice, 4, fx1, 1},
        {"previous slot", Kind::PreviousSlot, 0, 4, fx1, 4, fx0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The rows share one rack and one handler, so the starting track, its slots and the
        // counter are set afresh for each; otherwise a row would begin where the last one ended.
        rack.selectedTrack = c.fromTrack;
        track(c.fromTrack).voice = makeSlot(SlotKind::Voice);
        track(c.fromTrack).fx = {makeSlot(SlotKind::Fx), makeSlot(SlotKind::Fx)};
        track(c.fromTrack).selectedSlot = c.fromSlot;
        dispatched = 0;

        handler.handle(action(c.kind, c.param));

        EXPECT_EQ(rack.selectedTrack, c.toTrack);
        EXPECT_EQ(track(c.toTrack).selectedSlot, c.toSlot);
        EXPECT_EQ(dispatched, c.dispatches);
    }
    // Checked once after all rows: selection neither calls the logging hooks nor moves a
    // parameter.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(ControllerActionHandlerTest, ButtonsActOnTheSelectedTrackOrAskTheShell)
{
    rack.selectedTrack = 3;
    handler.handle(action(Kind::Mute, 0));
    handler.handle(action(Kind::Solo, 0));
    EXPECT_TRUE(track(3).muted);
    EXPECT_TRUE(track(3).soloed);
    // The second Mute clears what the first one set, which shows that the button toggles; with the
    // Solo between them that makes three commands.
    handler.handle(action(Kind::Mute, 0));
    EXPECT_FALSE(track(3).muted);
    EXPECT_EQ(dispatched, 3);

    // The rail's n-th mode, actions not counted; a number beyond the last mode selects nothing.
    struct Case
    {
        Kind kind;
        int param;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {Kind::MidiLock, 0, {"lock"}},
        {Kind::Panic, 0, {"panic"}},
        {Kind::RailEntry, 0, {"rail perform"}},
        {Kind::RailEntry, 1, {"rail browse"}},
        {Kind::RailEntry, 2, {"rail edit"}},
        {Kind::RailEntry, 3, {}},
        {Kind::RailEntry, -1, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << ", param " << c.param);
        // Clearing first lets the comparison be exact, so the rows with an empty list prove that
        // nothing was asked.
        log.clear();
        handler.handle(action(c.kind, c.param));
        EXPECT_EQ(log, c.asked);
    }
    // Still the three commands from the mute and solo buttons: requests to the shell do not go
    // through dispatch.
    EXPECT_EQ(dispatched, 3);
    EXPECT_EQ(rack.selectedTrack, 3);
}

// The first value from an absolute knob serves as a reference, and later ones move the parameter
// in proportion to the travel left. The steps build on each other: the knob changes its parameter,
// then its track, and at the end a second device joins in.
TEST_F(ControllerActionHandlerTest, AnAbsoluteKnobPicksUpBeforeItMoves)
{
    track(0).voice = makeSlot(SlotKind::Voice);
    track(0).voice->parameters["cutoff"] = 0.5f;

    handler.handle(action(Kind::VoiceParameter, 0, 64)); // first touch: recorded only
    EXPECT_FLOAT_EQ(stored(0, voice, "cutoff"), 0.5f);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(handler.getTakeover().size(), 1u);
    // Pickup state is kept under the pair of device and control, here the defaults of action().
    EXPECT_EQ(handler.getTakeover().begin()->first, std::make_pair(1, 0));

    handler.handle(action(Kind::VoiceParameter, 0, 65));
    // From 64 the knob has 63 steps left to 127 and the parameter 0.5 left to 1, so one step is
    // worth 0.5 / 63, about 0.0079, and the result is about 0.5079. Simply taking 65 / 127 would
    // give about 0.5118.
    const float moved = 0.5f + 0.5f / 63.0f;
    EXPECT_NEAR(stored(0, voice, "cutoff"), moved, 1e-6f);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].track, 0);
    EXPECT_EQ(sink.calls[0].slot, voice);
    EXPECT_EQ(sink.calls[0].id, "cutoff");
    EXPECT_NEAR(sink.calls[0].value, moved, 1e-6f);
    EXPECT_EQ(log, std::vector<std::string>{"moved"});

    // Pointed at another parameter, the same knob records again; the parameter without a
    // stored value starts from the plug-in's live value.
    handler.handle(action(Kind::VoiceParameter, 1, 0));
    // Recording stores nothing in the model, so the helper still reports a missing value. The full
    // travel from 0 to 127 then takes the parameter from its live 0.7 to exactly 1.
    EXPECT_FLOAT_EQ(stored(0, voice, "reso"), -1.0f);
    handler.handle(action(Kind::VoiceParameter, 1, 127));
    EXPECT_FLOAT_EQ(stored(0, voice, "reso"), 1.0f);

    // The locked track is played instead of the selected one, and is a new target too.
    track(2).voice = makeSlot(SlotKind::Voice);
    // The value 127 is the first touch for this track and is merely recorded; the following 0 is
    // the full way down and brings cutoff to 0. Track 0 must keep the value it got earlier.
    lockedTrack = 2;
    handler.handle(action(Kind::VoiceParameter, 0, 127));
    handler.handle(action(Kind::VoiceParameter, 0, 0));
    EXPECT_FLOAT_EQ(stored(2, voice, "cutoff"), 0.0f);
    EXPECT_NEAR(stored(0, voice, "cutoff"), moved, 1e-6f);

    // Another device's control keeps a pickup state of its own.
    handler.handle(action(Kind::VoiceParameter, 0, 10, Encoding::Absolute, 2, 0));
    // Being the first touch of that device's knob, the value 10 moves nothing and just adds a
    // second entry.
    EXPECT_FLOAT_EQ(stored(2, voice, "cutoff"), 0.0f);
    EXPECT_EQ(handler.getTakeover().size(), 2u);
}

// One step is 1/127 of the range, and the encoding decides how the raw value becomes steps. 127
// means -1 in two's complement but 127 - 64 = +63 with an offset of 64, and 65 in sign-magnitude
// is the sign bit plus 1, so -1.
TEST_F(ControllerActionHandlerTest, RelativeEncodersStepFromTheStoredValue)
{
    struct Case
    {
        Encoding encoding;
        int raw;
        float from;
        float to;
    };
    const Case cases[] = {
        {Encoding::TwosComplement, 1, 0.3f, 0.3f + 1.0f / 127.0f},
        {Encoding::TwosComplement, 127, 0.3f, 0.3f - 1.0f / 127.0f},
        {Encoding::SignMagnitude, 65, 0.3f, 0.3f - 1.0f / 127.0f},
        {Encoding::Offset64, 127, 0.3f, 0.3f + 63.0f / 127.0f},
        {Encoding::Offset64, 127, 0.9f, 1.0f}, // held within 0-1
        {Encoding::Offset64, 0, 0.1f, 0.0f},
    };
    track(0).voice = makeSlot(SlotKind::Voice);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(c.encoding) << ", raw " << c.raw);
        // Setting the start for each row keeps a result from carrying over into the next one.
        track(0).voice->parameters["cutoff"] = c.from;
        handler.handle(action(Kind::VoiceParameter, 0, c.raw, c.encoding));
        EXPECT_NEAR(stored(0, voice, "cutoff"), c.to, 1e-6f);
    }
    // Each row reaches the sink once, including the two that are held at a limit.
    EXPECT_EQ(sink.calls.size(), std::size(cases));
    // A relative encoder never picks up: its state stays without a target.
    EXPECT_FALSE(handler.getTakeover().at({1, 0}).target);

    // A step of zero moves nothing.
    log.clear();
    // With an offset of 64 the raw value 64 decodes to no movement, so neither the moved hook nor
    // the sink may be called.
    handler.handle(action(Kind::VoiceParameter, 0, 64, Encoding::Offset64));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(sink.calls.size(), std::size(cases));
}

// A move needs both the slot and a parameter at that index; where either is missing nothing may
// reach the sink. The kind is a plain integer here so that the table can hold 42, which is treated
// like the effect knob.
TEST_F(ControllerActionHandlerTest, ParameterMovesNeedTheirSlotAndParameter)
{
    struct Case
    {
        const char* what;
        int kind;
        int param;
        bool withVoice;
        bool withEffect;
        bool moves;
    };
    const Case cases[] = {
        {"voice knob without a voice", 1, 0, false, true, false},
        {"effect knob without an effect", 2, 0, true, false, false},
        {"parameter beyond the list", 1, 2, true, true, false},
        {"negative parameter", 1, -1, true, true, false},
        {"effect knob", 2, 0, true, true, true},
        {"unknown kind moves the effect page", 42, 0, true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Rebuilding the slots also drops values stored by earlier rows, so both moving rows start
        // from the live 0.4.
        track(0).voice.reset();
        track(0).fx.clear();
        if (c.withVoice)
            track(0).voice = makeSlot(SlotKind::Voice);
        if (c.withEffect)
            track(0).fx = {makeSlot(SlotKind::Fx)};
        sink.calls.clear();

        // A relative step of +1 moves at once without a pickup, so a single message is enough to
        // tell whether the action was carried out.
        Action move = action(Kind::VoiceParameter, c.param, 1, Encoding::TwosComplement);
        move.kind = c.kind;
        handler.handle(move);

        EXPECT_EQ(sink.calls.size(), c.moves ? 1u : 0u);
        if (c.moves)
        {
            // Both moving rows end on the effect's mix at 0.4 + 1/127, about 0.4079.
            EXPECT_NEAR(stored(0, fx0, "mix"), 0.4f + 1.0f / 127.0f, 1e-6f);
        }
    }
}

// Uses a bare TEST because the fixture would install hooks, and passes no sink either. The loop
// sends 14 kinds, starting below zero, with three values each: 42 actions on one handler. The
// check is that none of them crashes or alters the rack.
TEST(ControllerActionHandler, WithoutHooksEveryActionIsHarmless)
{
    vesk::core::Rack rack;
    rack.track(0).voice = makeSlot(SlotKind::Voice);
    rack.track(0).fx = {makeSlot(SlotKind::Fx)};
    vesk::core::RackController controller{rack, nullptr};
    ControllerActionHandler handler{rack, controller};
    for (int kind = -1; kind <= 12; ++kind)
        for (int value : {0, 64, 127})
            handler.handle({1, 0, kind, 0, 0, 0, value});
    // No command was applied and no parameter listed, so nothing changed.
    EXPECT_EQ(rack.selectedTrack, 0);
    EXPECT_FALSE(rack.track(0).muted);
    EXPECT_TRUE(rack.track(0).voice->parameters.empty());
    EXPECT_TRUE(rack.track(0).fx[0].parameters.empty());
}

} // namespace

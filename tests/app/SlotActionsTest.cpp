// The main component's slot actions on the selected track: bypass, moving and removing
// effects, removing the voice, live input, capture, and the source picker's wiring.
#include "MainFixture.h"

#include <variant>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;

// Every test here works on the live model behind the main component: the returned track references
// point into it, so a check made after an action reads the state that action left.
class SlotActionsTest : public apptest::MainFixture
{
protected:
    // Track 4 selected, with a voice and the effects named in order.
    vesk::core::Track& chainOf(std::initializer_list<const char*> names, SlotRef selected)
    {
        // Effects are appended to whatever the track already holds, so a test that calls this more
        // than once must clear the chain first. The selection is stored unchecked, which lets
        // cases pass an index past the end or a negative one.
        auto& t = track(4);
        t.voice = instrument("Lead");
        for (const char* name : names)
            t.fx.push_back(effect(name));
        t.selectedSlot = selected;
        // A page other than 0, so that an action which resets the page can be told from one that
        // leaves it alone.
        t.selectedPage = 2;
        rack().selectedTrack = 4;
        return t;
    }

    static std::vector<std::string> namesOf(const vesk::core::Track& t)
    {
        std::vector<std::string> names;
        for (const auto& slot : t.fx)
            names.push_back(slot.name);
        return names;
    }
};

TEST_F(SlotActionsTest, BypassTogglesOnlyAnExistingSelectedEffect)
{
    auto& t = chainOf({"Echo", "Verb"}, {SlotKind::Fx, 1});
    main->toggleBypass();
    EXPECT_TRUE(t.fx[1].bypassed);
    EXPECT_FALSE(t.fx[0].bypassed);
    main->toggleBypass();
    EXPECT_FALSE(t.fx[1].bypassed);

    // Both selections name no effect of this chain. The voice's index 0 is also the index of
    // "Echo", so a toggle that looked at the index and ignored the kind would fail here; index 2
    // is one past the end of two effects.
    for (const SlotRef selected : {SlotRef{SlotKind::Voice, 0}, SlotRef{SlotKind::Fx, 2}})
    {
        t.selectedSlot = selected;
        main->toggleBypass();
        EXPECT_FALSE(t.fx[0].bypassed);
        EXPECT_FALSE(t.fx[1].bypassed);
    }
}

TEST_F(SlotActionsTest, MovingTheSelectedEffect)
{
    struct Case
    {
        const char* name;
        SlotRef selected;
        int delta;
        std::vector<std::string> order;
        SlotRef selectedAfter;
        // 0 after a move that happened, and still the 2 set by chainOf after one that was refused.
        int pageAfter;
    };
    const std::vector<std::string> unchanged{"A", "B", "C"};
    // The selection follows the effect, not the place: with A selected at 0 and a delta of 1, A
    // and B change places, the order becomes B, A, C and the selection becomes 1. At either end
    // the move is refused without wrapping round.
    const Case cases[] = {
        {"first later", {SlotKind::Fx, 0}, 1, {"B", "A", "C"}, {SlotKind::Fx, 1}, 0},
        {"last earlier", {SlotKind::Fx, 2}, -1, {"A", "C", "B"}, {SlotKind::Fx, 1}, 0},
        {"first earlier", {SlotKind::Fx, 0}, -1, unchanged, {SlotKind::Fx, 0}, 2},
        {"last later", {SlotKind::Fx, 2}, 1, unchanged, {SlotKind::Fx, 2}, 2},
        {"voice selected", {SlotKind::Voice, 0}, 1, unchanged, {SlotKind::Voice, 0}, 2},
        // The selection names no effect: nothing moves and the host is not asked to.
        {"selection beyond the chain", {SlotKind::Fx, 3}, -1, unchanged, {SlotKind::Fx, 3}, 2},
        {"negative selection", {SlotKind::Fx, -1}, 1, unchanged, {SlotKind::Fx, -1}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this the second case would start with six effects, since chainOf appends.
        track(4).fx.clear();
        auto& t = chainOf({"A", "B", "C"}, c.selected);
        main->moveSelectedFx(c.delta);
        EXPECT_EQ(namesOf(t), c.order);
        EXPECT_EQ(t.selectedSlot, c.selectedAfter);
        EXPECT_EQ(t.selectedPage, c.pageAfter);
    }
}

TEST_F(SlotActionsTest, RemovingTheSelectedEffect)
{
    struct Case
    {
        const char* name;
        // An initializer_list only refers to its array. The braces below keep that array alive as
        // long as the cases themselves, but a copy of a Case that outlived them would dangle.
        std::initializer_list<const char*> chain;
        SlotRef selected;
        std::vector<std::string> left;
        SlotRef selectedAfter;
    };
    // The index stays unless it would fall off the end. Removing B at 1 leaves C at 1, so 1 stays;
    // removing C at 2 leaves two effects, so 2 becomes 1. With no effect left the selection goes
    // to the voice.
    const Case cases[] = {
        {"the only effect selects the voice", {"A"}, {SlotKind::Fx, 0}, {}, {SlotKind::Voice, 0}},
        {"the last of several selects the new last",
         {"A", "B", "C"},
         {SlotKind::Fx, 2},
         {"A", "B"},
         {SlotKind::Fx, 1}},
        {"a middle one keeps the place", {"A", "B", "C"}, {SlotKind::Fx, 1}, {"A", "C"}, {SlotKind::Fx, 1}},
        {"voice selected", {"A"}, {SlotKind::Voice, 0}, {"A"}, {SlotKind::Voice, 0}},
        {"selection beyond the chain", {"A", "B"}, {SlotKind::Fx, 5}, {"A", "B"}, {SlotKind::Fx, 5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        track(4).fx.clear();
        auto& t = chainOf(c.chain, c.selected);
        main->removeSelectedFx();
        EXPECT_EQ(namesOf(t), c.left);
        EXPECT_EQ(t.selectedSlot, c.selectedAfter);
        EXPECT_TRUE(t.voice);
    }
}

TEST_F(SlotActionsTest, RemovingTheVoiceClearsTheLockOnIt)
{
    auto& t = chainOf({"A"}, {SlotKind::Fx, 0});
    main->toggleMidiLock();
    EXPECT_EQ(main->getMidiLockedTrack(), 4);

    // The voice is removed although an effect is selected. The selection then goes to the voice
    // slot, now empty, and the effects stay.
    main->removeVoice();
    EXPECT_FALSE(t.voice);
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(t.selectedPage, 0);
    EXPECT_EQ(t.fx.size(), 1u);
    // -1 means that no track is locked.
    EXPECT_EQ(main->getMidiLockedTrack(), -1);

    // Without a voice nothing happens, the selection included.
    t.selectedSlot = {SlotKind::Fx, 0};
    main->removeVoice();
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Fx, 0}));
}

TEST_F(SlotActionsTest, LiveInputBecomesTheVoice)
{
    auto& t = chainOf({"A"}, {SlotKind::Fx, 0});
    // The track starts with the voice "Lead", an effect selected and page 2, so the checks show
    // the voice replaced and both the selection and the page reset.
    main->setLiveInput(2, "In 3+4", "Scarlett 4i4");
    ASSERT_TRUE(t.voice);
    EXPECT_EQ(t.voice->kind, SlotKind::Voice);
    EXPECT_EQ(t.voice->name, "Scarlett 4i4");
    EXPECT_EQ(t.voice->targetType, vesk::core::TargetType::AudioInput);
    EXPECT_EQ(t.voice->presetName, "In 3+4");
    EXPECT_EQ(t.voice->inputDevice, "Scarlett 4i4");
    EXPECT_EQ(t.voice->inputChannelBase, 2);
    EXPECT_TRUE(t.voice->parameters.empty());
    EXPECT_TRUE(t.voice->identityPath.empty());
    EXPECT_EQ(t.selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(t.selectedPage, 0);
    EXPECT_EQ(t.fx.size(), 1u);

    // With an empty device name the voice falls back to a general name, while the device field
    // stays empty.
    main->setLiveInput(0, "In 1", {});
    EXPECT_EQ(t.voice->name, "Audio input");
    EXPECT_EQ(t.voice->inputDevice, "");
    EXPECT_EQ(t.voice->inputChannelBase, 0);

    // A live input takes no keyboard MIDI, so it cannot stay locked.
    EXPECT_EQ(main->getMidiLockedTrack(), -1);
}

TEST_F(SlotActionsTest, CaptureMovesTheMorphToTheCapturedEnd)
{
    track(0).voice = instrument("Lead");
    track(0).voice->parameters["voice.cutoff"] = 0.25f;

    // End B lies at morph position 1 and end A at 0. The capture sets the pump's target and starts
    // its timer, and leaves the other end uncaptured.
    main->captureSnapshot(vesk::core::SnapshotSlot::B);
    EXPECT_TRUE(model.controller.morph.hasB);
    EXPECT_FALSE(model.controller.morph.hasA);
    EXPECT_FLOAT_EQ(main->getMorphPump().target, 1.0f);
    EXPECT_TRUE(main->getMorphPump().isTimerRunning());

    main->captureSnapshot(vesk::core::SnapshotSlot::A);
    EXPECT_TRUE(model.controller.morph.hasA);
    EXPECT_FLOAT_EQ(main->getMorphPump().target, 0.0f);
}

TEST_F(SlotActionsTest, TheEditorNeedsALoadedPlugin)
{
    // This voice is written to the track only; no plug-in is loaded for it, so there is no editor
    // to open.
    chainOf({"A"}, {SlotKind::Voice, 0});
    main->doEditPlugin();
    EXPECT_EQ(main->getEditorWindow(), nullptr);
    main->setLiveInput(0, "In 1+2", "Device");
    main->doEditPlugin();
    EXPECT_EQ(main->getEditorWindow(), nullptr);
}

TEST_F(SlotActionsTest, TheSourcePickerShowsTheSelectedTrackAndHidesForEachChoice)
{
    auto& picker = main->getSourcePicker();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.getBounds(), main->getPerformView().getBounds());

    // Tracks count from 0 in the model and from 1 in the title, so 6 is shown as 07.
    rack().selectedTrack = 6;
    main->getPerformView().actions.addSource();
    EXPECT_TRUE(picker.isVisible());
    EXPECT_TRUE(picker.title().endsWith("track 07"));
    // The test machine's engine has no input device: the plug-in card and the way to Setup.
    ASSERT_EQ(picker.getCards().size(), 2u);
    EXPECT_EQ(picker.getCards()[1].kind, SourcePicker::Card::addInput);

    // The picker's callbacks are called directly, in place of clicks on its cards.
    picker.onOpenSetup();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(main->getMode(), MainComponent::setupMode);

    main->showSourcePicker();
    picker.onPickPlugin();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(main->getMode(), MainComponent::browseMode);

    main->showSourcePicker();
    // Dismissing changes no mode: browse is still set from the choice before.
    picker.onDismiss();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(main->getMode(), MainComponent::browseMode);

    // A live-input card names the voice after the engine's input device, here none.
    main->showSourcePicker();
    picker.onPickLiveInput(0, "In 1+2");
    EXPECT_FALSE(picker.isVisible());
    ASSERT_TRUE(track(6).voice);
    EXPECT_EQ(track(6).voice->name, "Audio input");
    EXPECT_EQ(track(6).voice->presetName, "In 1+2");

    // A mode change hides it too.
    main->showSourcePicker();
    // The mode is still browse here, so this is a real change.
    main->setMode(MainComponent::performMode);
    EXPECT_FALSE(picker.isVisible());
}

} // namespace

// The perform view: what it shows of a rack, its callbacks, the auxiliary source and
// panel, and its layout.
#include "UiTestSupport.h"

#include "support/RepaintRecorder.h"
#include "ui/PerformView.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

using uitest::effect;
using uitest::slot;
using vesk::core::SlotKind;
using vesk::core::TargetType;

constexpr juce::uint32 accent = 0xfff08a6e;
constexpr juce::uint32 grey = 0xff9298a2;

// A stand-in for the studio layer: a badge per track, a panel, and what it was told.
class FakeAux : public harvo::rack::ui::TrackAuxSource
{
public:
    juce::String title() override { return "SEQ"; }
    harvo::rack::ui::TrackAuxBadge badge(int track) override
    {
        ++badgeCalls;
        if (track < 0 || track > 15)
            return {};
        return badges[static_cast<size_t>(track)];
    }
    juce::Component* panel() override { return withPanel ? &panelComponent : nullptr; }
    void selectTrack(int track) override { selected.push_back(track); }

    std::array<harvo::rack::ui::TrackAuxBadge, 16> badges{};
    std::vector<int> selected;
    int badgeCalls = 0;
    bool withPanel = true;
    juce::Component panelComponent;
};

juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

std::vector<vesk::core::ParameterDescriptor> parameters(int count)
{
    std::vector<vesk::core::ParameterDescriptor> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        list[static_cast<size_t>(i)].id = "p" + std::to_string(i);
        list[static_cast<size_t>(i)].name = "Param " + std::to_string(i);
    }
    return list;
}

class PerformViewTest : public apptest::GuiTest
{
protected:
    PerformViewTest() { view.setSize(1022, 680); }

    // Shows the rack as the main window would, with the given facts of the selected slot.
    void show(int lockedTrack = -1, bool hasInstance = false, int voiceParams = 4, int fxParams = 3,
              const juce::String& caption = utf8("Synth     ·     track 01"))
    {
        const auto& track = rack.track(rack.selectedTrack);
        const bool fxSelected = track.selectedSlot.kind == SlotKind::Fx;
        const int fxIndex = fxSelected ? track.selectedSlot.fxIndex : (track.fx.empty() ? -1 : 0);
        const bool hasFx = fxIndex >= 0;
        view.setState(makePerformViewState(
            rack,
            {lockedTrack, "My set", caption, hasInstance, parameters(voiceParams), fxIndex,
             hasFx ? parameters(fxParams) : std::vector<vesk::core::ParameterDescriptor>{},
             harvo::rack::ui::PluginIdentity(plugins.selected),
             harvo::rack::ui::PluginIdentity(plugins.voice), harvo::rack::ui::PluginIdentity(plugins.fx)}));
    }

    static juce::Colour textOf(juce::Label& label) { return label.findColour(juce::Label::textColourId); }
    static juce::Colour textOf(juce::Button& button)
    {
        return button.findColour(juce::TextButton::textColourOffId);
    }

    vesk::core::Rack rack;
    // The plug-in instances `show` passes for the selected slot, the voice and the effect page
    // (stand-ins: the view only tells them apart); none by default.
    struct Plugins
    {
        std::shared_ptr<int> selected, voice, fx;
    } plugins;
    FakeAux aux; // outlives the view, as the studio layer does
    PerformView view;
};

TEST_F(PerformViewTest, BuildsItsChildrenInOrder)
{
    EXPECT_EQ(view.getChildComponent(0), &view.statusBar);
    EXPECT_EQ(view.getChildComponent(1), &view.morphBar);
    EXPECT_EQ(view.getChildComponent(2), &view.titleLabel);
    EXPECT_EQ(view.getChildComponent(3), &view.openEditorButton);
    EXPECT_EQ(view.getChildComponent(11), &view.chain);
    EXPECT_EQ(view.getChildComponent(14), view.cards[0]);
    EXPECT_EQ(view.getNumChildComponents(), 30);
    EXPECT_FALSE(view.openEditorButton.isVisible());
    EXPECT_FALSE(view.lockMidiButton.isVisible());
    EXPECT_TRUE(view.muteButton.isVisible());
    EXPECT_EQ(view.cards.size(), 16);
    EXPECT_FALSE(view.isTimerRunning());
    EXPECT_EQ(view.statusBar.shownTempo(), 120.0);
}

TEST_F(PerformViewTest, TrackWithoutVoiceOrEffects)
{
    show(-1, false, 4, 0, utf8("Voice — empty     ·     track 01"));
    EXPECT_FALSE(view.voicePage.isVisible());
    EXPECT_TRUE(view.noSourceLabel.isVisible());
    EXPECT_EQ(view.noSourceLabel.getText(), utf8("No source — tap + source to add one"));
    EXPECT_FALSE(view.fxPage.isVisible());
    EXPECT_TRUE(view.noEffectLabel.isVisible());
    EXPECT_EQ(view.noEffectLabel.getText(), utf8("No effect — tap + FX to add one"));
    EXPECT_EQ(view.fxCaption.getText(), "FX");
    EXPECT_FALSE(view.lockMidiButton.isVisible());
    EXPECT_TRUE(view.monogram.isEmpty());
    EXPECT_FALSE(view.openEditorButton.isVisible());
    EXPECT_EQ(view.titleLabel.getText(), utf8("Voice — empty     ·     track 01"));
    EXPECT_EQ(view.statusBar.getText(), "My set");
}

TEST_F(PerformViewTest, LiveInputHasNoVoicePage)
{
    rack.track(0).voice = slot("Input", TargetType::AudioInput, "1-2");
    show();
    EXPECT_FALSE(view.voicePage.isVisible());
    EXPECT_EQ(view.noSourceLabel.getText(), utf8("Live input — no source macros yet"));
    EXPECT_TRUE(view.noSourceLabel.isVisible());
    EXPECT_FALSE(view.lockMidiButton.isVisible());
}

TEST_F(PerformViewTest, VoiceSelectedWithEffectsShowsTheFirstEffectInGrey)
{
    auto& track = rack.track(0);
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb")};
    show(-1, true, 12, 9);
    EXPECT_TRUE(view.voicePage.isVisible());
    EXPECT_TRUE(view.fxPage.isVisible());
    EXPECT_EQ(view.voicePage.knobs.size(), 8);
    EXPECT_EQ(view.fxPage.knobs.size(), 8);
    EXPECT_EQ(view.fxCaption.getText(), utf8("FX   ·   Delay"));
    EXPECT_EQ(textOf(view.fxCaption), juce::Colour(grey));
    EXPECT_EQ(view.voiceCaption.getText(), "VOICE");
    EXPECT_EQ(textOf(view.voiceCaption), juce::Colour(accent));
    EXPECT_EQ(view.monogram, "S");
    EXPECT_TRUE(view.openEditorButton.isVisible());

    track.selectedSlot = {SlotKind::Fx, 1};
    show(-1, true, 2, 2, utf8("reverb     ·     track 01"));
    EXPECT_EQ(view.fxCaption.getText(), utf8("FX   ·   Reverb"));
    EXPECT_EQ(textOf(view.fxCaption), juce::Colour(accent));
    EXPECT_EQ(textOf(view.voiceCaption), juce::Colour(grey));
    EXPECT_EQ(view.monogram, "R");
}

TEST_F(PerformViewTest, SoloAndMuteSilenceTheRightCards)
{
    rack.track(2).soloed = true;
    show();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view.cards[i]->state.silenced, i != 2) << i;
    EXPECT_TRUE(view.cards[0]->state.selected);
    rack.track(2).muted = true;
    show();
    EXPECT_TRUE(view.cards[2]->state.silenced);
    rack.track(2).soloed = false;
    show();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view.cards[i]->state.silenced, i == 2) << i;

    // The selected track's buttons.
    rack.track(0).muted = true;
    rack.track(0).soloed = true;
    show();
    EXPECT_EQ(textOf(view.muteButton), juce::Colour(0xffd06a5au));
    EXPECT_EQ(textOf(view.soloButton), juce::Colour(accent));
    rack.selectedTrack = 1;
    show();
    EXPECT_EQ(textOf(view.muteButton), juce::Colour(grey));
    EXPECT_EQ(textOf(view.soloButton), juce::Colour(grey));
}

TEST_F(PerformViewTest, KeyboardTargetAndMidiLock)
{
    rack.track(0).voice = slot("Keys");
    rack.track(3).voice = slot("Input", TargetType::AudioInput);
    rack.track(5).voice = slot("Lead", TargetType::AuInstrument);
    show();
    EXPECT_TRUE(view.cards[0]->state.keyboardTarget);
    EXPECT_TRUE(view.lockMidiButton.isVisible());
    EXPECT_EQ(view.lockMidiButton.getButtonText(), "LOCK MIDI");

    show(0);
    EXPECT_EQ(view.lockMidiButton.getButtonText(), "MIDI LOCKED");
    EXPECT_EQ(textOf(view.lockMidiButton), juce::Colour(accent));
    EXPECT_TRUE(view.cards[0]->state.midiLocked);

    // Locked to track 5 while track 3 (a live input) is selected: the keyboard goes to 5.
    rack.selectedTrack = 3;
    show(5);
    EXPECT_FALSE(view.lockMidiButton.isVisible());
    EXPECT_TRUE(view.cards[5]->state.keyboardTarget);
    EXPECT_TRUE(view.cards[5]->state.midiLocked);
    EXPECT_FALSE(view.cards[3]->state.keyboardTarget);
    EXPECT_FALSE(view.cards[0]->state.keyboardTarget);
}

TEST_F(PerformViewTest, CallbacksLeaveThroughTheView)
{
    rack.track(0).voice = slot("Synth");
    rack.track(0).fx = {effect("Delay")};
    show(-1, true);
    std::vector<std::string> calls;
    view.actions.selectTrack = [&](int t) { calls.push_back("track " + std::to_string(t)); };
    view.actions.setMute = [&](int t, bool on)
    { calls.push_back("mute " + std::to_string(t) + (on ? " on" : " off")); };
    view.actions.setSolo = [&](int t, bool on)
    { calls.push_back("solo " + std::to_string(t) + (on ? " on" : " off")); };
    view.actions.toggleMidiLock = [&] { calls.push_back("lock"); };
    view.actions.openEditor = [&] { calls.push_back("editor"); };
    view.actions.selectFx = [&](int i) { calls.push_back("fx " + std::to_string(i)); };
    view.actions.voiceParameter = [&](const std::string& id, float) { calls.push_back("voice " + id); };
    view.actions.fxParameter = [&](const std::string& id, float) { calls.push_back("fx " + id); };
    view.actions.capture = [&](vesk::core::SnapshotSlot) { calls.push_back("capture"); };

    view.cards[7]->mouseDown(apptest::pressAt(*view.cards[7], 5, 5));
    view.muteButton.onClick();
    view.soloButton.onClick();
    view.lockMidiButton.onClick();
    view.openEditorButton.onClick();
    view.chain.blocks[1]->setVisible(true);
    dynamic_cast<juce::Button*>(view.chain.blocks[1])->triggerClick();
    uitest::deliverPostedCalls();
    view.voicePage.knobs[0]->slider.setValue(0.5, juce::sendNotificationSync);
    view.fxPage.knobs[2]->slider.setValue(0.5, juce::sendNotificationSync);
    view.morphBar.mouseDown(apptest::pressAt(view.morphBar, 5, 5));
    EXPECT_EQ(calls, (std::vector<std::string>{"track 7", "mute 0 on", "solo 0 on", "lock", "editor", "fx 0",
                                               "voice p0", "fx p2", "capture"}));
    // Shown muted and soloed, the buttons offer the way back.
    rack.track(0).muted = true;
    rack.track(0).soloed = true;
    show(-1, true);
    calls.clear();
    view.muteButton.onClick();
    view.soloButton.onClick();
    EXPECT_EQ(calls, (std::vector<std::string>{"mute 0 off", "solo 0 off"}));

    // Unassigned callbacks do nothing.
    PerformView bare;
    bare.muteButton.onClick();
    bare.cards[0]->mouseDown(apptest::pressAt(*bare.cards[0], 5, 5));
}

TEST_F(PerformViewTest, AuxiliaryPanelStaysOnCardClicksAndClosesForChainActions)
{
    aux.badges[4] = {"KICK", true, false};
    view.setTrackAux(&aux);
    ASSERT_NE(view.auxButton, nullptr);
    EXPECT_EQ(view.auxButton->getButtonText(), "SEQ");
    EXPECT_TRUE(view.isTimerRunning());
    EXPECT_EQ(view.getTimerInterval(), 250);
    EXPECT_EQ(aux.panelComponent.getParentComponent(), &view);
    EXPECT_FALSE(aux.panelComponent.isVisible());

    show();
    EXPECT_EQ(aux.selected, std::vector<int>{0});
    EXPECT_EQ(view.cards[4]->badgeLabel, "KICK");
    show(); // the same track again: not told twice
    EXPECT_EQ(aux.selected, std::vector<int>{0});

    view.auxButton->onClick();
    EXPECT_TRUE(view.auxOpen);
    EXPECT_TRUE(aux.panelComponent.isVisible());
    EXPECT_FALSE(view.voicePage.isVisible());
    EXPECT_FALSE(view.noSourceLabel.isVisible());
    EXPECT_FALSE(view.voiceCaption.isVisible());
    EXPECT_EQ(textOf(*view.auxButton), juce::Colour(accent));
    EXPECT_EQ(aux.panelComponent.getY(), view.chain.getBottom() + 8);

    // A card click keeps the panel open.
    view.actions.selectTrack = [&](int t)
    {
        rack.selectedTrack = t;
        show();
    };
    view.cards[3]->mouseDown(apptest::pressAt(*view.cards[3], 5, 5));
    EXPECT_TRUE(view.auxOpen);
    EXPECT_EQ(aux.selected, (std::vector<int>{0, 3}));

    // "+ FX" closes it before its callback runs.
    bool openWhenAdding = true;
    view.actions.addFx = [&] { openWhenAdding = view.auxOpen; };
    dynamic_cast<juce::Button*>(view.chain.blocks[1])->triggerClick();
    uitest::deliverPostedCalls();
    EXPECT_FALSE(openWhenAdding);
    EXPECT_FALSE(aux.panelComponent.isVisible());
    EXPECT_TRUE(view.noSourceLabel.isVisible());
    EXPECT_EQ(textOf(*view.auxButton), juce::Colour(grey));

    // The 4 Hz tick takes changed badges.
    aux.badges[4] = {"KICK", true, true};
    view.timerCallback();
    EXPECT_TRUE(view.cards[4]->badgeActive);
}

TEST_F(PerformViewTest, AuxiliarySourceWithoutPanelAndHeaderComponent)
{
    aux.withPanel = false;
    view.setTrackAux(&aux);
    show();
    const auto placed = [&]
    {
        return std::vector<juce::Rectangle<int>>{
            view.voiceCaption.getBounds(), view.fxCaption.getBounds(),     view.voicePage.getBounds(),
            view.fxPage.getBounds(),       view.noSourceLabel.getBounds(), view.noEffectLabel.getBounds()};
    };
    const auto before = placed();
    ASSERT_FALSE(before[2].isEmpty());
    view.auxButton->onClick();
    // Nothing to cover the pages with: they stay where they are.
    EXPECT_TRUE(view.auxOpen);
    EXPECT_EQ(placed(), before);
    view.auxButton->onClick();
    EXPECT_FALSE(view.auxOpen);
    EXPECT_EQ(placed(), before);

    juce::Component header;
    view.setHeaderComponent(&header);
    EXPECT_EQ(header.getParentComponent(), &view);
    EXPECT_TRUE(header.isVisible());
    // The morph row: 998 px wide, the morph bar 419 px at its right, the header the rest
    // less 16.
    EXPECT_EQ(view.morphBar.getBounds(), juce::Rectangle<int>(12 + 998 - 419, 42 + 152 + 4, 419, 40));
    EXPECT_EQ(header.getBounds(), juce::Rectangle<int>(12, 42 + 152 + 4, 998 - 419 - 16, 40));
}

TEST_F(PerformViewTest, LayoutOfTheStripsAndTheHeaderRow)
{
    rack.track(0).voice = slot("Synth");
    show(-1, true, 8, 0);
    EXPECT_EQ(view.statusBar.getBounds(), juce::Rectangle<int>(16, 4, 990, 34));
    // Cards: 998 x 144 in 2 rows of 8.
    EXPECT_EQ(view.cards[0]->getBounds(), juce::Rectangle<int>(12, 46, 124, 72));
    EXPECT_EQ(view.cards[15]->getBounds(), juce::Rectangle<int>(12 + 7 * 124, 46 + 72, 124, 72));
    EXPECT_EQ(view.panelBounds, juce::Rectangle<int>(12, 248, 998, 680 - 242 - 12));
    EXPECT_EQ(view.monogramBounds, juce::Rectangle<int>(26 + 2, 258 + 2, 42, 42));
    const auto title = view.titleLabel.getBounds();
    EXPECT_EQ(title.getX(), 26 + 46 + 12);
    EXPECT_EQ(view.muteButton.getBounds(), juce::Rectangle<int>(title.getRight() + 16 + 1, 258 + 10, 28, 26));
    EXPECT_EQ(view.soloButton.getX(), view.muteButton.getX() + 33);
    EXPECT_EQ(view.lockMidiButton.getBounds(),
              juce::Rectangle<int>(title.getRight() + 16 + 63 + 16 + 1, 268, 88, 26));
    EXPECT_EQ(view.openEditorButton.getBounds(),
              juce::Rectangle<int>(view.lockMidiButton.getRight() + 1 + 3, 267, 98, 28));
    EXPECT_EQ(view.chain.getBounds(), juce::Rectangle<int>(26, 258 + 46 + 6, 970, 54));
    const int pagesTop = view.chain.getBottom() + 8;
    const int pagesHeight = 664 - pagesTop;
    EXPECT_EQ(view.voiceCaption.getBounds(), juce::Rectangle<int>(30, pagesTop, 962, 18));
    EXPECT_EQ(view.voicePage.getBounds(), juce::Rectangle<int>(26, pagesTop + 18, 970, pagesHeight / 2 - 18));
    EXPECT_EQ(view.noEffectLabel.getBounds().getY(), pagesTop + pagesHeight / 2 + 18);
}

TEST_F(PerformViewTest, NarrowAndShortViewsKeepSizesNonNegative)
{
    juce::Component header;
    view.setHeaderComponent(&header);
    for (const auto size : {juce::Point<int>(700, 300), juce::Point<int>(300, 100), juce::Point<int>(0, 0)})
    {
        SCOPED_TRACE(size.toString());
        view.setSize(size.x, size.y);
        show(-1, true);
        // The framework turns a negative size into 0, so that is no check: what the layout
        // promises is checked instead. The header's buttons keep their own sizes, centred in
        // their cells; everything else is cut from the view's space and stays inside it.
        EXPECT_EQ(view.muteButton.getBounds().getWidth(), 28);
        EXPECT_EQ(view.soloButton.getBounds().getHeight(), 26);
        EXPECT_EQ(view.openEditorButton.getWidth(), 98);
        const std::vector<const juce::Component*> ownSize{&view.muteButton, &view.soloButton,
                                                          &view.lockMidiButton, &view.openEditorButton};
        const auto local = view.getLocalBounds();
        for (auto* child : view.getChildren())
        {
            if (!child->isVisible() || child->getBounds().isEmpty() ||
                std::find(ownSize.begin(), ownSize.end(), child) != ownSize.end())
                continue;
            SCOPED_TRACE(child->getName() + " " + child->getBounds().toString());
            EXPECT_TRUE(local.contains(child->getBounds()));
        }
        EXPECT_NO_FATAL_FAILURE(apptest::paintOver(view));
    }
    // A morph row narrower than 320 px goes to the morph bar entirely.
    view.setSize(300, 680);
    EXPECT_EQ(view.morphBar.getWidth(), 300 - 24);
    EXPECT_EQ(header.getWidth(), 0);
    view.setSize(700, 680); // 0.42 x 676 < 320
    EXPECT_EQ(view.morphBar.getWidth(), 320);
}

// The state is made by one function of the rack and the shell's facts; the same state again
// repaints nothing, and a change repaints without rebuilding what did not change: the pages'
// knobs (one may be under the user's hand) and the chain's blocks.
TEST_F(PerformViewTest, AnUnchangedStateRepaintsNothingAndAChangeKeepsThePages)
{
    auto& track = rack.track(0);
    track.voice = slot("Synth");
    track.fx = {effect("Delay")};
    show(-1, true);
    harvo::test::RepaintRecorder repaints(view);
    const auto* knob = view.voicePage.knobs[0];
    const auto* fxKnob = view.fxPage.knobs[0];
    const auto* block = view.chain.blocks[1];

    show(-1, true);
    EXPECT_TRUE(repaints.take().isEmpty());

    track.muted = true;
    show(-1, true);
    EXPECT_FALSE(repaints.take().isEmpty());
    EXPECT_TRUE(view.cards[0]->state.muted);
    EXPECT_EQ(textOf(view.muteButton), juce::Colour(0xffd06a5au));
    EXPECT_EQ(view.voicePage.knobs[0], knob);
    EXPECT_EQ(view.fxPage.knobs[0], fxKnob);
    EXPECT_EQ(view.chain.blocks[1], block);

    // Other parameters rebuild their page only.
    show(-1, true, 2, 3);
    EXPECT_EQ(view.voicePage.knobs.size(), 2);
    EXPECT_EQ(view.fxPage.knobs[0], fxKnob);

    // The function reads the rack: the same rack and facts make equal states.
    const auto made = [&] {
        return makePerformViewState(rack, {-1, "My set", "Synth", true, parameters(2), 0, {}});
    };
    EXPECT_TRUE(made() == made());
    const auto before = made();
    rack.track(9).soloed = true;
    EXPECT_FALSE(made() == before);
    EXPECT_TRUE(made().cards[0].silenced);
}

// Like a chain block, every control of the track's panel acts on what it showed when clicked: the
// view catches up with the rack first (a controller may have chosen another track or slot since
// the view was last shown), and the control acts only if it still names the same track and slot
// and the same plug-in instance in it; a knob also only while its page still shows the knobs it
// showed. Mute and solo always act, on the track they showed, with the state they offered.
TEST_F(PerformViewTest, PanelControlsActOnlyOnWhatTheyShowedOnceTheViewCaughtUp)
{
    std::vector<std::string> heard;
    view.actions.setMute = [&](int t, bool on)
    { heard.push_back("mute " + std::to_string(t) + (on ? " on" : " off")); };
    view.actions.setSolo = [&](int t, bool on)
    { heard.push_back("solo " + std::to_string(t) + (on ? " on" : " off")); };
    view.actions.toggleMidiLock = [&] { heard.push_back("lock"); };
    view.actions.openEditor = [&] { heard.push_back("editor"); };
    view.actions.voiceParameter = [&](const std::string& id, float) { heard.push_back("voice " + id); };
    view.actions.fxParameter = [&](const std::string& id, float) { heard.push_back("fx " + id); };

    // What the shell knows beside the rack, as `show` takes it.
    struct Facts
    {
        bool instance = true;
        int voiceParams = 4;
        int fxParams = 3;
    };
    double knobValue = 0.0;
    const auto turn = [&](ParameterPage& page)
    {
        return [&page, &knobValue]
        { page.knobs[0]->slider.setValue(knobValue += 0.01, juce::sendNotificationSync); };
    };
    const std::map<std::string, std::function<void()>> controls{
        {"mute", [&] { view.muteButton.onClick(); }},
        {"solo", [&] { view.soloButton.onClick(); }},
        {"lock", [&] { view.lockMidiButton.onClick(); }},
        {"editor", [&] { view.openEditorButton.onClick(); }},
        {"voice knob", turn(view.voicePage)},
        {"fx knob", turn(view.fxPage)}};

    struct Row
    {
        const char* control;
        const char* change;
        std::function<void(vesk::core::Rack&, Facts&)> apply; // what the rack became meanwhile
        std::vector<std::string> heard;
    };
    const auto same = [](vesk::core::Rack&, Facts&) {};
    const auto anotherTrack = [](vesk::core::Rack& r, Facts&) { r.selectedTrack = 3; };
    const auto anotherEffect = [](vesk::core::Rack& r, Facts&) {
        r.track(r.selectedTrack).selectedSlot = {SlotKind::Fx, 1};
    };
    // Another instance of the same plug-in in the same place (the first of two alike removed).
    const auto anotherInstance = [this](std::shared_ptr<int> Plugins::*which)
    { return [this, which](vesk::core::Rack&, Facts&) { plugins.*which = std::make_shared<int>(); }; };
    const std::vector<Row> rows{
        {"mute", "nothing", same, {"mute 0 on"}},
        {"mute", "another track", anotherTrack, {"mute 0 on"}},
        {"mute", "its state", [](vesk::core::Rack& r, Facts&) { r.track(0).muted = true; }, {"mute 0 on"}},
        {"solo", "nothing", same, {"solo 0 on"}},
        {"solo", "another track", anotherTrack, {"solo 0 on"}},
        {"solo", "its state", [](vesk::core::Rack& r, Facts&) { r.track(0).soloed = true; }, {"solo 0 on"}},
        {"lock", "nothing", same, {"lock"}},
        {"lock", "another track", anotherTrack, {}},
        {"lock",
         "a voice that takes no MIDI",
         [](vesk::core::Rack& r, Facts&) { r.track(0).voice->targetType = TargetType::AudioInput; },
         {}},
        {"editor", "nothing", same, {"editor"}},
        {"editor", "another track", anotherTrack, {}},
        {"editor", "another slot", anotherEffect, {}},
        {"editor", "no instance", [](vesk::core::Rack&, Facts& f) { f.instance = false; }, {}},
        {"editor", "another instance", anotherInstance(&Plugins::selected), {}},
        {"voice knob", "nothing", same, {"voice p0"}},
        {"voice knob", "another track", anotherTrack, {}},
        {"voice knob", "other parameters", [](vesk::core::Rack&, Facts& f) { f.voiceParams = 2; }, {}},
        {"voice knob", "another instance", anotherInstance(&Plugins::voice), {}},
        {"fx knob", "nothing", same, {"fx p0"}},
        {"fx knob", "another track", anotherTrack, {}},
        {"fx knob", "another effect", anotherEffect, {}},
        {"fx knob", "other parameters", [](vesk::core::Rack&, Facts& f) { f.fxParams = 5; }, {}},
        {"fx knob", "another instance", anotherInstance(&Plugins::fx), {}},
        {"fx knob", "the voice's instance", anotherInstance(&Plugins::voice), {"fx p0"}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.control) + ", " + row.change + " changed");
        // Tracks 0 and 3 alike, track 0 shown with its first effect selected.
        rack = {};
        for (int t : {0, 3})
        {
            rack.track(t).voice = slot("Synth");
            rack.track(t).fx = {effect("Delay"), effect("Reverb")};
            rack.track(t).selectedSlot = {SlotKind::Fx, 0};
        }
        // Track 3 muted and soloed: a tap that named the track now shown would unmute it.
        rack.track(3).muted = true;
        rack.track(3).soloed = true;
        plugins = {std::make_shared<int>(), std::make_shared<int>(), std::make_shared<int>()};
        Facts facts;
        show(-1, facts.instance, facts.voiceParams, facts.fxParams);
        row.apply(rack, facts);
        int caughtUp = 0;
        view.actions.catchUp = [&]
        {
            ++caughtUp;
            show(-1, facts.instance, facts.voiceParams, facts.fxParams);
        };
        heard.clear();
        controls.at(row.control)();
        EXPECT_EQ(caughtUp, 1);
        EXPECT_EQ(heard, row.heard);
        // A knob retired by the catch-up is deleted in a posted call, after its move returned.
        uitest::deliverPostedCalls();
    }
}

TEST_F(PerformViewTest, PanelAndMonogramArePainted)
{
    rack.track(0).voice = slot("Synth");
    show(-1, true);
    const auto image = apptest::paintOver(view);
    EXPECT_EQ(apptest::argb(image, 500, 660), 0xff1b1d22u); // inside the panel, below the pages
    EXPECT_EQ(apptest::argb(image, 4, 400), 0xff17181cu);   // the window around it
    const auto mono = view.monogramBounds;
    EXPECT_EQ(apptest::argb(image, mono.getX() + 4, mono.getBottom() - 6), 0xff2b2440u);
    EXPECT_GT(apptest::countColour(image.getClippedImage(mono), juce::Colour(0xfff4a48eu), 30), 10);

    // Without an instance, no monogram.
    show(-1, false);
    const auto plain = apptest::paintOver(view);
    EXPECT_EQ(apptest::countColour(plain.getClippedImage(mono), juce::Colour(0xff2b2440u), 0), 0);
}

} // namespace

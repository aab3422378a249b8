// The chain view's blocks, selection, small buttons, shrinking and scrolling, taps answered
// within their click, and the safety of a click whose answer rebuilds the clicked block.
#include "UiTestSupport.h"

#include "ui/ChainView.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using uitest::effect;
using uitest::slot;
using vesk::core::SlotKind;
using vesk::core::SlotRef;
using vesk::core::TargetType;

class ChainViewTest : public apptest::GuiTest
{
protected:
    ChainViewTest() { chain.setSize(900, 54); }

    juce::TextButton& block(int i) { return *dynamic_cast<juce::TextButton*>(chain.blocks[i]); }

    std::vector<juce::String> texts()
    {
        std::vector<juce::String> result;
        for (int i = 0; i < chain.blocks.size(); ++i)
            result.push_back(block(i).getButtonText());
        return result;
    }

    juce::Colour textColour(int i) { return block(i).findColour(juce::TextButton::textColourOffId); }

    // The block's bounds in the chain view's coordinates.
    juce::Rectangle<int> boundsOf(int i)
    {
        auto* b = chain.blocks[i];
        return chain.getLocalArea(b->getParentComponent(), b->getBounds());
    }

    // A click as the button delivers a posted one (a key or an accessibility click).
    void click(juce::Button& button)
    {
        button.triggerClick();
        uitest::deliverPostedCalls();
    }

    // A mouse press and release on the button: its click runs within the release, and nothing
    // posted is delivered.
    static void press(juce::Button& button)
    {
        auto& component = static_cast<juce::Component&>(button);
        component.mouseDown(apptest::pressAt(button, 2, 2));
        component.mouseUp(apptest::pressAt(button, 2, 2));
    }

    // Writes every tap the view answers into `heard`.
    void hearTaps(std::vector<std::string>& heard)
    {
        chain.actions.selectVoice = [&heard] { heard.push_back("voice"); };
        chain.actions.selectFx = [&heard](int i) { heard.push_back("fx " + std::to_string(i)); };
        chain.actions.toggleBypass = [&heard] { heard.push_back("bypass"); };
        chain.actions.addFx = [&heard] { heard.push_back("+ fx"); };
        chain.actions.addSource = [&heard] { heard.push_back("source"); };
    }

    ChainView chain;
    vesk::core::Track track{0};
};

TEST_F(ChainViewTest, EmptyTrackShowsSourceFxAndOutWithoutSmallButtons)
{
    chain.set(track);
    EXPECT_EQ(texts(), (std::vector<juce::String>{"+ source", "+ FX", "out"}));
    // The voice slot is selected by default, so "+ source" is highlighted.
    EXPECT_EQ(textColour(0), juce::Colour(0xfff08a6eu));
    EXPECT_EQ(block(0).findColour(juce::TextButton::buttonColourId), juce::Colour(0xff23252bu));
    EXPECT_EQ(textColour(1), juce::Colour(0xffeef0f4u));
    EXPECT_EQ(textColour(2), juce::Colour(0xff6b7280u));
    EXPECT_FALSE(block(2).isEnabled());
    EXPECT_TRUE(block(0).isEnabled());
    EXPECT_EQ(chain.selectedBlock, -1);
    EXPECT_FALSE(chain.removeButton.isVisible());
    EXPECT_FALSE(chain.earlierButton.isVisible());
    EXPECT_FALSE(chain.laterButton.isVisible());
    // The chain blocks live in the clipping strip, the tail in the view.
    EXPECT_EQ(chain.blocks[0]->getParentComponent(), &chain.flow);
    EXPECT_EQ(chain.blocks[1]->getParentComponent(), &chain);
    // Blocks sit centred in the row; the tail starts 19 px after the voice block.
    EXPECT_EQ(boundsOf(0).getY(), 0);
    EXPECT_EQ(boundsOf(0).getHeight(), 30);
    EXPECT_EQ(boundsOf(1).getX(), boundsOf(0).getRight() + 19);
    EXPECT_EQ(boundsOf(2).getX(), boundsOf(1).getRight() + 7);

    int added = 0;
    chain.actions.addSource = [&] { ++added; };
    click(block(0));
    EXPECT_EQ(added, 1);
}

TEST_F(ChainViewTest, SmallButtonsFollowTheSelection)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb")};

    track.selectedSlot = {SlotKind::Voice, 0};
    chain.set(track);
    EXPECT_TRUE(chain.selectionIsVoice);
    EXPECT_TRUE(chain.removeButton.isVisible());
    EXPECT_FALSE(chain.earlierButton.isVisible());
    EXPECT_FALSE(chain.laterButton.isVisible());
    EXPECT_EQ(chain.removeButton.getBounds(),
              juce::Rectangle<int>(std::max(0, boundsOf(0).getCentreX() - 15), 30, 30, 22));

    struct Row
    {
        int fx;
        bool earlier;
        bool later;
    };
    for (const Row row : {Row{0, false, true}, Row{1, true, false}})
    {
        SCOPED_TRACE(row.fx);
        track.selectedSlot = {SlotKind::Fx, row.fx};
        chain.set(track);
        EXPECT_EQ(chain.selectedBlock, row.fx + 1);
        EXPECT_TRUE(chain.removeButton.isVisible());
        EXPECT_TRUE(chain.earlierButton.isVisible());
        EXPECT_EQ(chain.earlierButton.isEnabled(), row.earlier);
        EXPECT_EQ(chain.laterButton.isEnabled(), row.later);
        const int left = boundsOf(row.fx + 1).getCentreX() - 49;
        EXPECT_EQ(chain.earlierButton.getBounds(), juce::Rectangle<int>(left, 30, 30, 22));
        EXPECT_EQ(chain.laterButton.getBounds(), juce::Rectangle<int>(left + 34, 30, 30, 22));
        EXPECT_EQ(chain.removeButton.getBounds(), juce::Rectangle<int>(left + 68, 30, 30, 22));
    }

    // An effect index outside the chain is no selection.
    track.selectedSlot = {SlotKind::Fx, 5};
    chain.set(track);
    EXPECT_EQ(chain.selectedBlock, -1);
    EXPECT_FALSE(chain.removeButton.isVisible());
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(textColour(i), juce::Colour(0xfff08a6eu)) << i;
}

TEST_F(ChainViewTest, RemoveButtonRemovesTheVoiceOrTheEffect)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay")};
    int voices = 0;
    int effects = 0;
    int earlier = 0;
    int later = 0;
    chain.actions.removeVoice = [&] { ++voices; };
    chain.actions.removeFx = [&] { ++effects; };
    chain.actions.moveEarlier = [&] { ++earlier; };
    chain.actions.moveLater = [&] { ++later; };

    chain.set(track);
    chain.removeButton.onClick();
    track.selectedSlot = {SlotKind::Fx, 0};
    chain.set(track);
    chain.removeButton.onClick();
    chain.earlierButton.onClick();
    chain.laterButton.onClick();
    EXPECT_EQ(voices, 1);
    EXPECT_EQ(effects, 1);
    EXPECT_EQ(earlier, 1);
    EXPECT_EQ(later, 1);
}

TEST_F(ChainViewTest, ClickingEffectsSelectsThenTogglesBypass)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb", true)};
    track.selectedSlot = {SlotKind::Fx, 0};
    std::vector<int> selected;
    int toggles = 0;
    int voices = 0;
    int adds = 0;
    chain.actions.selectFx = [&](int i) { selected.push_back(i); };
    chain.actions.toggleBypass = [&] { ++toggles; };
    chain.actions.selectVoice = [&] { ++voices; };
    chain.actions.addFx = [&] { ++adds; };
    chain.set(track);

    click(block(1)); // the selected effect
    chain.set(track);
    click(block(2));
    chain.set(track);
    click(block(0));
    chain.set(track);
    click(block(3)); // "+ FX"
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(selected, std::vector<int>{1});
    EXPECT_EQ(voices, 1);
    EXPECT_EQ(adds, 1);

    // A bypassed effect is quiet whether selected or not, and never highlighted.
    EXPECT_EQ(textColour(2), juce::Colour(0xff6b7280u));
    track.selectedSlot = {SlotKind::Fx, 1};
    chain.set(track);
    EXPECT_EQ(textColour(2), juce::Colour(0xff6b7280u));
    EXPECT_EQ(block(2).findColour(juce::TextButton::buttonColourId), juce::Colour(0xff1f2126u));
    EXPECT_EQ(textColour(1), juce::Colour(0xffeef0f4u));
}

TEST_F(ChainViewTest, AClickWhoseAnswerRebuildsTheBlocksIsSafe)
{
    // The answer to a click refreshes the chain from within the click: a selection or a bypass
    // updates the blocks in place, an effect added rebuilds them all, the clicked one included.
    // Under AddressSanitizer a use of a deleted button or of its handler fails this test.
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb")};
    std::vector<std::string> heard;
    chain.actions.selectFx = [&](int i)
    {
        heard.push_back("fx " + std::to_string(i));
        track.selectedSlot = {SlotKind::Fx, i};
        chain.set(track);
    };
    chain.actions.toggleBypass = [&]
    {
        heard.push_back("bypass");
        track.fx[static_cast<size_t>(track.selectedSlot.fxIndex)].bypassed ^= true;
        chain.set(track);
    };
    chain.actions.selectVoice = [&]
    {
        heard.push_back("voice");
        track.selectedSlot = {SlotKind::Voice, 0};
        chain.set(track);
    };
    chain.actions.addFx = [&]
    {
        heard.push_back("+ fx");
        track.fx.push_back(effect("Chorus"));
        chain.set(track);
    };
    chain.set(track);

    // Each click is answered within it: nothing posted is delivered in between.
    press(block(2));
    EXPECT_EQ(heard, std::vector<std::string>{"fx 1"});
    EXPECT_EQ(chain.selectedBlock, 2);
    press(block(2)); // now the selected one: bypass
    press(block(0));
    EXPECT_EQ(heard, (std::vector<std::string>{"fx 1", "bypass", "voice"}));
    EXPECT_TRUE(track.fx[1].bypassed);
    EXPECT_EQ(chain.selectedBlock, 0);

    // "+ FX" is answered with one effect more: the blocks are rebuilt while its click runs. The
    // clicked button is retired, not deleted: out of the view, and deaf to later clicks.
    heard.clear();
    juce::Component::SafePointer<juce::TextButton> addFx(&block(3));
    press(*addFx);
    EXPECT_EQ(heard, std::vector<std::string>{"+ fx"});
    EXPECT_EQ(texts(), (std::vector<juce::String>{"Synth", "Delay", "Reverb", "Chorus", "+ FX", "out"}));
    ASSERT_NE(addFx.getComponent(), nullptr);
    EXPECT_FALSE(chain.blocks.contains(addFx.getComponent()));
    EXPECT_EQ(addFx->getParentComponent(), nullptr);
    EXPECT_FALSE(addFx->isVisible());
    press(*addFx);
    addFx->onClick(); // even when its handler is called straight
    EXPECT_EQ(heard, std::vector<std::string>{"+ fx"});
    EXPECT_EQ(chain.blocks.size(), 6);
    // The posted deletion takes it; the new blocks answer.
    uitest::deliverPostedCalls();
    EXPECT_EQ(addFx.getComponent(), nullptr);
    press(block(4));
    EXPECT_EQ(heard, (std::vector<std::string>{"+ fx", "+ fx"}));
    uitest::deliverPostedCalls();

    // A click posted to a block that a change of shape retires before it arrives does nothing.
    heard.clear();
    block(1).triggerClick();
    vesk::core::Track other{1};
    chain.set(other);
    uitest::deliverPostedCalls();
    EXPECT_TRUE(heard.empty());

    // A view that goes while retired blocks wait takes them along; the posted deletion then
    // finds no view.
    {
        ChainView gone;
        gone.setSize(900, 54);
        gone.set(track);
        gone.set(other);
    }
    uitest::deliverPostedCalls();
}

// A tap is answered within its click, against the state shown then; a refresh after it (a
// controller sending values refreshes the rack many times a second) neither loses it nor
// answers it again, whatever the refresh shows.
TEST_F(ChainViewTest, ATapSurvivesARefreshAfterItsClick)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb")};
    std::vector<std::string> heard;
    hearTaps(heard);
    chain.set(track);

    struct Row
    {
        const char* name;
        int block;                                      // the block tapped
        std::function<void(vesk::core::Track&)> change; // what the refresh shows
        std::vector<std::string> heard;
    };
    const auto same = [](vesk::core::Track&) {};
    const std::vector<Row> rows{
        {"effect, same chain", 2, same, {"fx 1"}},
        {"voice, same chain", 0, same, {"voice"}},
        {"+ FX, same chain", 3, same, {"+ fx"}},
        {"+ FX, an effect fewer", 3, [](vesk::core::Track& t) { t.fx.pop_back(); }, {"+ fx"}},
        {"effect, renamed by its values", 2, [](vesk::core::Track& t) { t.fx[1].name = "Hall"; }, {"fx 1"}},
        {"effect gone", 2, [](vesk::core::Track& t) { t.fx.pop_back(); }, {"fx 1"}},
        {"voice gone", 0, [](vesk::core::Track& t) { t.voice.reset(); }, {"voice"}},
        {"another track", 2, [](vesk::core::Track& t) { t.index = 5; }, {"fx 1"}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        heard.clear();
        auto refreshed = track;
        chain.set(track);
        press(block(row.block));
        EXPECT_EQ(heard, row.heard);
        row.change(refreshed);
        chain.set(refreshed);
        uitest::deliverPostedCalls();
        EXPECT_EQ(heard, row.heard);
    }

    // A bypass tap toggles the effect selected when it was tapped, whatever the selection after.
    track.selectedSlot = {SlotKind::Fx, 0};
    for (const auto& [name, selection] :
         std::vector<std::tuple<const char*, SlotRef>>{{"still selected", {SlotKind::Fx, 0}},
                                                       {"selection moved on", {SlotKind::Fx, 1}},
                                                       {"voice selected", {SlotKind::Voice, 0}}})
    {
        SCOPED_TRACE(name);
        heard.clear();
        chain.set(track);
        press(block(1));
        EXPECT_EQ(heard, std::vector<std::string>{"bypass"});
        auto refreshed = track;
        refreshed.selectedSlot = selection;
        chain.set(refreshed);
        uitest::deliverPostedCalls();
        EXPECT_EQ(heard, std::vector<std::string>{"bypass"});
    }

    // "+ source" on a track without a voice, then refreshed as it was or with a voice.
    vesk::core::Track empty{0};
    for (const auto* refreshed : {&empty, &track})
    {
        chain.set(empty);
        heard.clear();
        press(block(0));
        chain.set(*refreshed);
        uitest::deliverPostedCalls();
        EXPECT_EQ(heard, std::vector<std::string>{"source"});
    }
}

// Before a tap is answered the view catches up with the rack (which a controller may have changed
// since the view was last shown); the tap is answered only if it still means what was seen.
TEST_F(ChainViewTest, ATapIsAnsweredOnlyIfItStillMeansWhatWasSeenOnceTheViewCaughtUp)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb")};
    std::vector<std::string> heard;
    hearTaps(heard);

    struct Row
    {
        const char* name;
        vesk::core::Track seen;
        int block;                                      // the block tapped
        std::function<void(vesk::core::Track&)> change; // what the rack became meanwhile
        std::vector<std::string> heard;
    };
    const auto same = [](vesk::core::Track&) {};
    auto bypassable = track;
    bypassable.selectedSlot = {SlotKind::Fx, 0};
    const vesk::core::Track empty{0};
    const std::vector<Row> rows{
        {"nothing changed", track, 2, same, {"fx 1"}},
        {"voice, nothing changed", track, 0, same, {"voice"}},
        {"+ FX, an effect fewer", track, 3, [](vesk::core::Track& t) { t.fx.pop_back(); }, {"+ fx"}},
        {"effect renamed by its values",
         track,
         2,
         [](vesk::core::Track& t) { t.fx[1].name = "Hall"; },
         {"fx 1"}},
        {"effect gone", track, 2, [](vesk::core::Track& t) { t.fx.pop_back(); }, {}},
        {"voice gone", track, 0, [](vesk::core::Track& t) { t.voice.reset(); }, {}},
        {"another track", track, 2, [](vesk::core::Track& t) { t.index = 5; }, {}},
        {"bypass, still selected", bypassable, 1, same, {"bypass"}},
        {"bypass, selection moved on",
         bypassable,
         1,
         [](vesk::core::Track& t) {
             t.selectedSlot = {SlotKind::Fx, 1};
         },
         {}},
        {"bypass, voice selected",
         bypassable,
         1,
         [](vesk::core::Track& t) {
             t.selectedSlot = {SlotKind::Voice, 0};
         },
         {}},
        {"source, still empty", empty, 0, same, {"source"}},
        {"source, a voice came", empty, 0, [](vesk::core::Track& t) { t.voice = slot("Keys"); }, {}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        heard.clear();
        auto rack = row.seen;
        chain.set(row.seen);
        row.change(rack);
        int caughtUp = 0;
        chain.actions.catchUp = [&]
        {
            ++caughtUp;
            chain.set(rack);
        };
        press(block(row.block));
        EXPECT_EQ(caughtUp, 1);
        EXPECT_EQ(heard, row.heard);
        uitest::deliverPostedCalls();
        EXPECT_EQ(heard, row.heard);
    }
}

// The small buttons under the selection catch up the same way: each acts on the effect (or, for
// the remove button, the voice) selected when it was clicked, and only while the view still shows
// that selection on that track.
TEST_F(ChainViewTest, TheSmallButtonsActOnlyOnTheSelectionSeenOnceTheViewCaughtUp)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb"), effect("Chorus")};
    track.selectedSlot = {SlotKind::Fx, 1};
    auto voiceSelected = track;
    voiceSelected.selectedSlot = {SlotKind::Voice, 0};
    std::vector<std::string> heard;
    chain.actions.moveEarlier = [&heard] { heard.push_back("earlier"); };
    chain.actions.moveLater = [&heard] { heard.push_back("later"); };
    chain.actions.removeFx = [&heard] { heard.push_back("remove fx"); };
    chain.actions.removeVoice = [&heard] { heard.push_back("remove voice"); };

    struct Row
    {
        const char* name;
        vesk::core::Track seen;
        juce::Button* button;
        std::function<void(vesk::core::Track&)> change; // what the rack became meanwhile
        std::vector<std::string> heard;
    };
    const auto same = [](vesk::core::Track&) {};
    const auto anotherTrack = [](vesk::core::Track& t) { t.index = 5; };
    const auto selectVoice = [](vesk::core::Track& t) { t.selectedSlot = {SlotKind::Voice, 0}; };
    const std::vector<Row> rows{
        {"earlier, nothing changed", track, &chain.earlierButton, same, {"earlier"}},
        {"later, nothing changed", track, &chain.laterButton, same, {"later"}},
        {"remove on an effect, nothing changed", track, &chain.removeButton, same, {"remove fx"}},
        {"remove on the voice, nothing changed", voiceSelected, &chain.removeButton, same, {"remove voice"}},
        {"earlier, another track", track, &chain.earlierButton, anotherTrack, {}},
        {"later, another track", track, &chain.laterButton, anotherTrack, {}},
        {"remove on an effect, another track", track, &chain.removeButton, anotherTrack, {}},
        {"remove on the voice, another track", voiceSelected, &chain.removeButton, anotherTrack, {}},
        {"earlier, another effect selected",
         track,
         &chain.earlierButton,
         [](vesk::core::Track& t) {
             t.selectedSlot = {SlotKind::Fx, 2};
         },
         {}},
        {"remove on an effect, the voice selected", track, &chain.removeButton, selectVoice, {}},
        {"remove on an effect, the effect gone",
         track,
         &chain.removeButton,
         [](vesk::core::Track& t) { t.fx.resize(1); },
         {}},
        {"remove on the voice, an effect selected",
         voiceSelected,
         &chain.removeButton,
         [](vesk::core::Track& t) {
             t.selectedSlot = {SlotKind::Fx, 0};
         },
         {}},
        {"remove on the voice, the voice gone",
         voiceSelected,
         &chain.removeButton,
         [](vesk::core::Track& t) { t.voice.reset(); },
         {}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        heard.clear();
        auto rack = row.seen;
        chain.set(row.seen);
        row.change(rack);
        int caughtUp = 0;
        chain.actions.catchUp = [&]
        {
            ++caughtUp;
            chain.set(rack);
        };
        row.button->onClick();
        EXPECT_EQ(caughtUp, 1);
        EXPECT_EQ(heard, row.heard);
    }
}

// A refresh that keeps the chain's shape (as many effects as before) updates the blocks in place:
// the same buttons show the new names, colours and taps, so a click is never on a deleted
// button. A change of shape rebuilds them; an unchanged track touches nothing.
TEST_F(ChainViewTest, BlocksAreUpdatedInPlaceWhileTheShapeHolds)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb")};
    track.selectedSlot = {SlotKind::Voice, 0};
    chain.set(track);
    const auto components = [&]
    {
        std::vector<juce::Component*> list;
        for (auto* b : chain.blocks)
            list.push_back(b);
        return list;
    };
    const auto before = components();
    std::vector<std::string> heard;
    hearTaps(heard);

    auto changed = track;
    changed.fx[0].name = "Echo";
    changed.fx[1].bypassed = true;
    changed.selectedSlot = {SlotKind::Fx, 0};
    chain.set(changed);
    EXPECT_EQ(components(), before);
    EXPECT_EQ(texts(), (std::vector<juce::String>{"Synth", "Echo", "Reverb", "+ FX", "out"}));
    EXPECT_EQ(textColour(0), juce::Colour(0xffeef0f4u));
    EXPECT_EQ(textColour(1), juce::Colour(0xfff08a6eu));
    EXPECT_EQ(textColour(2), juce::Colour(0xff6b7280u));
    EXPECT_EQ(chain.selectedBlock, 1);
    EXPECT_TRUE(chain.earlierButton.isVisible());
    // The taps follow: the selected effect now toggles its bypass, the other is selected.
    click(block(1));
    click(block(2));
    EXPECT_EQ(heard, (std::vector<std::string>{"bypass", "fx 1"}));

    // Nothing changed: nothing is laid out or repainted again.
    block(1).setBounds(block(1).getBounds().translated(1, 0));
    const auto moved = block(1).getBounds();
    chain.set(changed);
    EXPECT_EQ(block(1).getBounds(), moved);

    // One effect more: new blocks, in the strip and the tail as before.
    changed.fx.push_back(effect("Chorus"));
    chain.set(changed);
    ASSERT_EQ(chain.blocks.size(), 6);
    EXPECT_EQ(texts(), (std::vector<juce::String>{"Synth", "Echo", "Reverb", "Chorus", "+ FX", "out"}));
    EXPECT_EQ(chain.blocks[3]->getParentComponent(), &chain.flow);
    EXPECT_EQ(chain.blocks[4]->getParentComponent(), &chain);
    EXPECT_FALSE(block(5).isEnabled());
}

// A refresh after a tap that changes the chain's shape: the tap was answered once, at its click;
// the clicked button is retired and takes no more taps, and the block now in its place answers
// for what the refreshed chain shows there.
TEST_F(ChainViewTest, AChangeOfShapeAfterATapRetiresTheClickedBlock)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb")};
    std::vector<std::string> heard;
    hearTaps(heard);

    struct Row
    {
        const char* name;
        int block;
        int effects;                    // in the refreshed chain
        std::vector<std::string> heard; // the tap
        std::vector<std::string> now;   // a tap on the block in its place, if there is one
    };
    const Row rows[] = {{"effect, one more", 2, 3, {"fx 1"}, {"fx 1"}},
                        {"voice, one fewer", 0, 1, {"voice"}, {"voice"}},
                        {"+ FX, none left", 3, 0, {"+ fx"}, {}},
                        {"effect, its own gone", 2, 1, {"fx 1"}, {"+ fx"}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        heard.clear();
        chain.set(track);
        auto& tapped = block(row.block);
        press(tapped);
        auto refreshed = track;
        refreshed.fx.resize(static_cast<size_t>(row.effects), effect("Chorus"));
        chain.set(refreshed);
        EXPECT_FALSE(chain.blocks.contains(&tapped));
        press(tapped);
        tapped.onClick();
        uitest::deliverPostedCalls();
        EXPECT_EQ(heard, row.heard);

        heard.clear();
        if (row.block < chain.blocks.size())
            press(block(row.block));
        EXPECT_EQ(heard, row.now);
    }
}

TEST_F(ChainViewTest, TwelveEffectsShrinkThenScrollWithTheTailKeptAtTheRight)
{
    track.voice = slot("Synth");
    for (int i = 0; i < 12; ++i)
        track.fx.push_back(effect("Effect number " + std::to_string(i + 1)));
    track.selectedSlot = {SlotKind::Voice, 0};
    chain.setSize(500, 54);
    chain.set(track);

    // Blocks: the voice, effects 1-12, "+ FX", "out".
    const auto out = boundsOf(14);
    const auto addFx = boundsOf(13);
    EXPECT_EQ(out.getRight(), 500) << out.toString();
    EXPECT_EQ(out.getX(), addFx.getRight() + 7);
    EXPECT_EQ(chain.flow.getX(), 0);
    EXPECT_EQ(chain.flow.getWidth(), addFx.getX() - 19);
    for (int i = 0; i < 13; ++i)
        EXPECT_GE(chain.blocks[i]->getWidth(), 46) << i;
    EXPECT_EQ(chain.blocks[1]->getX(), chain.blocks[0]->getRight() + 7);
    EXPECT_GT(chain.maxScroll, 0);
    EXPECT_EQ(chain.scroll, 0);

    // Selecting the last effect scrolls it into view at the strip's right edge.
    track.selectedSlot = {SlotKind::Fx, 11};
    chain.set(track);
    EXPECT_EQ(chain.scroll, chain.maxScroll);
    EXPECT_EQ(chain.blocks[12]->getRight(), chain.flow.getWidth());
    EXPECT_TRUE(chain.removeButton.isVisible());

    // The vertical wheel scrolls sideways, within the limits.
    const int before = chain.scroll;
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.25f;
    chain.mouseWheelMove(apptest::pressAt(chain, 10, 10), wheel);
    EXPECT_EQ(chain.scroll, before - 30);
    wheel.deltaY = 0.0f;
    wheel.deltaX = -10.0f;
    chain.mouseWheelMove(apptest::pressAt(chain, 10, 10), wheel);
    EXPECT_EQ(chain.scroll, chain.maxScroll);
    wheel.deltaX = 10.0f;
    chain.mouseWheelMove(apptest::pressAt(chain, 10, 10), wheel);
    EXPECT_EQ(chain.scroll, 0);
}

TEST_F(ChainViewTest, WheelDoesNothingWhenEverythingFits)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay")};
    chain.set(track);
    EXPECT_EQ(chain.maxScroll, 0);
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 1.0f;
    chain.mouseWheelMove(apptest::pressAt(chain, 10, 10), wheel);
    EXPECT_EQ(chain.scroll, 0);
}

TEST_F(ChainViewTest, LiveInputShowsItsPairNameAfterTheVoiceName)
{
    track.voice = slot("Input", TargetType::AudioInput, "1-2");
    chain.set(track);
    EXPECT_EQ(block(0).getButtonText(), "Input 1-2");
    track.voice = slot("Input", TargetType::AudioInput);
    chain.set(track);
    EXPECT_EQ(block(0).getButtonText(), "Input");
    // Only a live input adds its preset name.
    track.voice = slot("Synth", TargetType::VstInstrument, "Init");
    chain.set(track);
    EXPECT_EQ(block(0).getButtonText(), "Synth");
}

TEST_F(ChainViewTest, NarrowAndTinyViewsNeverGiveNegativeSizes)
{
    track.voice = slot("A very long synthesiser name");
    track.fx = {effect("Delay"), effect("Reverb")};
    track.selectedSlot = {SlotKind::Fx, 1};
    for (const auto size : {juce::Point<int>(0, 0), juce::Point<int>(40, 10), juce::Point<int>(120, 54)})
    {
        SCOPED_TRACE(size.toString());
        chain.setSize(size.x, size.y);
        chain.set(track);
        // The framework turns a negative size into 0, so each size is checked against what the
        // layout promises: chain blocks never narrower than 46, tail blocks at least 1 wide,
        // every block as high as the row, the scroll within its range.
        const int rowHeight = std::min(32, std::min(size.y, std::max(30, size.y - 24)));
        ASSERT_EQ(chain.chainBlockCount, 3);
        for (int i = 0; i < chain.blocks.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_GE(chain.blocks[i]->getWidth(),
                      i < chain.chainBlockCount ? ChainView::minChainBlockWidth : 1);
            EXPECT_EQ(chain.blocks[i]->getHeight(), rowHeight);
        }
        EXPECT_EQ(chain.flow.getHeight(), rowHeight);
        EXPECT_LE(chain.flow.getRight(), std::max(size.x, 0));
        EXPECT_GE(chain.maxScroll, 0);
        EXPECT_GE(chain.scroll, 0);
        EXPECT_LE(chain.scroll, chain.maxScroll);
        EXPECT_GE(chain.flowRight, 0);
        EXPECT_LE(chain.flowRight, size.x);
        EXPECT_NO_FATAL_FAILURE(apptest::paintOver(chain));
    }
}

} // namespace

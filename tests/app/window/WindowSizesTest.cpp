// Every view and overlay of the main window at every size the window really takes on a desktop, on
// the screens of app/ScreenSizes.h (the sizes the window manager gives the real program, which the
// window test on the real program checks): as it opens, asked for a laptop's 1024 x 640, at its
// smallest and at full screen, without a notice, with a notice of one line and with the longest a
// save makes. The window is on a real (virtual) display; the rail and the page of views scroll in
// their viewports where the window is smaller than its smallest size or a view lists more than it
// holds, and each control is scrolled to as a musician would.
#include "app/ScreenSizes.h"
#include "app/window/MainWindowFixture.h"
#include "host/TestPlugins.h"

#include "ui/AppMetrics.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

class WindowSizesTest : public apptest::MainWindowFixture
{
protected:
    // What a place shows without a notice at the window's first size.
    std::map<std::string, std::vector<Control>> atFirstSize;
};

// At each size, in each place (every view, the perform view with an effect and with its step editor
// open, Setup with none and up to 16 MIDI inputs, the source picker with none and with 16 inputs of
// an audio interface, the set panel, the question before a set is replaced), with each notice:
// - every control shows whole and takes a tap once scrolled to, and no two overlap;
// - every control keeps three quarters of its width and height at the first size at least, and
//   the notice takes its room from empty space, leaving every control three quarters of what it
//   had without it, and none under it;
// - the notice shows in the content area, and its whole text can be read: on its plate, or behind
//   the "More" of a notice cut to the lines its room holds, which opens the rest and closes again.
TEST_F(WindowSizesTest, EveryControlShowsWholeAndTakesATapAtEverySizeTheWindowTakes)
{
    ASSERT_TRUE(main->isShowing()) << "no X display: run this test under xvfb-run";

    // Track 1's voice holds a plug-in: the perform and edit views show its knobs.
    ASSERT_TRUE(
        main->loadPluginInto(0, {vesk::core::SlotKind::Voice, 0}, juce::File(harvo::test::synthBundle())));
    apptest::refreshRackViews(model);
    vesk::core::SetModel plain;
    plain.projectId = vesk::core::generateUuid();
    const auto gig = writeSet("Gig", plain);
    const auto broken = setsFolder().getChildFile("Broken.veskrack");
    ASSERT_TRUE(broken.getChildFile("project.json").create());
    ASSERT_TRUE(broken.getChildFile("project.json").replaceWithText("{\"tracks\": [1, 2"));

    struct Place
    {
        std::string name;
        std::function<void()> show;
    };
    const auto view = [this](const char* id)
    {
        return [this, id]
        {
            main->getReplaceQuestion().cancel();
            main->selectRail(id);
            apptest::refreshRackViews(model);
        };
    };
    // The perform view with its step editor open or closed, and with an effect after the voice.
    const auto perform = [&](bool stepEditor, bool effect)
    {
        return [&, stepEditor, effect]
        {
            const bool hasEffect = !model.set.rack.track(0).fx.empty();
            model.rackDispatch.dispatch(vesk::core::commands::SelectTrack{0});
            model.rackDispatch.dispatch(vesk::core::commands::SelectVoice{});
            if (effect && !hasEffect)
            {
                ASSERT_TRUE(main->loadPluginInto(0, main->chooseLoadTarget(true),
                                                 juce::File(harvo::test::effectBundle())));
            }
            if (!effect && hasEffect)
            {
                model.rackDispatch.dispatch(vesk::core::commands::SelectFx{0});
                main->removeSelectedFx();
            }
            model.rackDispatch.dispatch(vesk::core::commands::SelectVoice{});
            view("perform")();
            auto& performView = main->getPerformView();
            ASSERT_NE(performView.auxButton, nullptr);
            if (performView.auxOpen != stepEditor)
                performView.auxButton->onClick();
            ASSERT_EQ(performView.auxCovers(), stepEditor);
            ASSERT_EQ(performView.fxPage.isVisible(), effect && !stepEditor);
        };
    };
    // Setup as a machine with that many MIDI inputs fills it.
    const auto setupWith = [&](int count)
    {
        return [&, count]
        {
            view("setup")();
            std::vector<MidiInputsCard::Input> inputs;
            for (int i = 0; i < count; ++i)
                inputs.push_back({"MIDI device " + juce::String(i + 1), "device-" + juce::String(i + 1),
                                  i % 2 == 0 ? MidiRole::Keyboard : MidiRole::Sequencer});
            main->getSetupView().setMidiInputs(std::move(inputs));
        };
    };
    // The source picker as an audio interface with that many stereo inputs fills it.
    const auto pickerWith = [&](int pairs)
    {
        return [&, pairs]
        {
            perform(false, false)();
            main->showSourcePicker();
            std::vector<SourcePicker::InputPair> inputs;
            for (int i = 0; i < pairs; ++i)
                inputs.push_back({"In " + juce::String(2 * i + 1) + "+" + juce::String(2 * i + 2), 2 * i});
            main->getSourcePicker().setSources("Interface", std::move(inputs), 1);
            ASSERT_TRUE(main->getSourcePicker().isShowing());
        };
    };
    std::vector<Place> places = {
        {"perform", perform(false, false)},
        {"perform with an effect", perform(false, true)},
        {"perform with the step editor open", perform(true, false)},
        {"sequence", view("sequence")},
        {"session", view("session")},
        {"browse, presets", view("browse")},
        {"browse, plug-ins",
         [&]
         {
             view("browse")();
             main->getPresetBrowser().onShowPlugins();
             ASSERT_TRUE(main->getPluginBrowser().isShowing());
         }},
        {"edit", view("edit")},
        {"the source picker over perform", pickerWith(0)},
        {"the source picker with 16 inputs", pickerWith(16)},
        {"the set panel over session",
         [&]
         {
             view("session")();
             main->selectRail("set");
             ASSERT_TRUE(main->getSetPanel().isShowing());
         }},
        {"the question before Gig is replaced",
         [&]
         {
             view("sequence")();
             main->doSaveAs();
             ASSERT_TRUE(answer != nullptr);
             answer(gig);
             ASSERT_TRUE(main->getReplaceQuestion().isShowing());
         }},
    };
    for (const int inputs : {0, 4, 8, 16})
        places.push_back({"setup with " + std::to_string(inputs) + " MIDI inputs", setupWith(inputs)});

    struct Notice
    {
        const char* name;
        std::function<void()> arise;
    };
    const Notice notices[] = {
        {"one-line", [&] { main->loadSetFrom(broken); }},
        // The longest a save says: three slots named in each of its three clauses.
        {"longest",
         [&]
         {
             main->getNoticeBanner().show(
                 "Saved, but track 16 FX 12, track 16 FX 11, track 16 FX 10 and 13 more kept their last "
                 "states: the plug-ins gave none, so their latest edits may be missing; track 15 FX 12, "
                 "track 15 FX 11, track 15 FX 10 and 13 more gave no states: only their parameter values "
                 "were saved; the saved states of track 14 FX 12, track 14 FX 11, track 14 FX 10 and 13 "
                 "more were already missing: only their parameter values were saved");
         }},
    };

    // Each size once, the first size first: what the others are measured by.
    std::vector<std::pair<std::string, juce::Point<int>>> sizes{
        {"the first size", {AppMetrics::windowWidth, AppMetrics::windowHeight}}};
    std::set<std::pair<int, int>> seen{{AppMetrics::windowWidth, AppMetrics::windowHeight}};
    for (const auto& screen : apptest::screenSizes)
        for (const auto& [what, size] :
             {std::pair{"opening", screen.opening}, std::pair{"laptop", screen.laptop},
              std::pair{"smallest", screen.smallest}, std::pair{"full screen", screen.fullScreen}})
            if (seen.insert({size.x, size.y}).second)
                sizes.push_back({std::string(what) + " on " + screen.name, size});

    auto& banner = main->getNoticeBanner();
    for (const auto& [sizeName, size] : sizes)
        for (const auto& place : places)
        {
            SCOPED_TRACE(place.name + " at " + sizeName + " (" + std::to_string(size.x) + " x " +
                         std::to_string(size.y) + ")");
            banner.dismiss();
            main->setSize(size.x, size.y);
            place.show();
            if (::testing::Test::HasFatalFailure())
                return;
            const auto shotName = [&](const char* notice)
            {
                return juce::String("sizes-" + sizeName + "-" + place.name + "-" + notice + ".png")
                    .replaceCharacters(" ,", "--")
                    .toStdString();
            };
            keepShot(shotName("none").c_str());

            std::vector<std::string> cutOff;
            const auto before = controlsShowing(&cutOff);
            ASSERT_FALSE(before.empty());
            for (const auto& control : cutOff)
                ADD_FAILURE() << control
                              << " shows only in part, or takes no tap, however far it is scrolled";
            EXPECT_TRUE(noneOverlap(before)) << "without a notice";

            // Every control of the first size shows, three quarters of its width and height kept.
            const auto inWalk = inOrder(before);
            if (sizeName == "the first size")
                atFirstSize[place.name] = inWalk;
            const auto& first = atFirstSize[place.name];
            EXPECT_EQ(inWalk.size(), first.size()) << "not every control of the first size shows";
            for (std::size_t i = 0; i < std::min(inWalk.size(), first.size()); ++i)
            {
                ASSERT_EQ(inWalk[i].name, first[i].name);
                const auto is = inWalk[i].bounds;
                const auto was = first[i].bounds;
                EXPECT_TRUE(4 * is.getWidth() >= 3 * was.getWidth() &&
                            4 * is.getHeight() >= 3 * was.getHeight())
                    << inWalk[i].name << " is " << is.toString() << ", at the first size " << was.toString();
            }

            for (const auto& notice : notices)
            {
                SCOPED_TRACE(std::string("with the ") + notice.name + " notice");
                banner.dismiss();
                notice.arise();
                ASSERT_TRUE(banner.isShowing());
                keepShot(shotName(notice.name).c_str());
                const auto plate = banner.getBounds();
                const auto content = main->getLocalBounds().withTrimmedLeft(main->getRailPort().getWidth());
                EXPECT_TRUE(content.contains(plate)) << plate.toString();
                EXPECT_EQ(tapReaches(plate.getCentre()), &banner);

                // Every control still shows, three quarters of its size kept at least, and none lies
                // under the notice or over another.
                cutOff.clear();
                const auto now = controlsShowing(&cutOff);
                for (const auto& control : cutOff)
                    ADD_FAILURE() << control
                                  << " shows only in part, or takes no tap, however far it is scrolled";
                for (const auto& [key, was] : before)
                {
                    const auto found = now.find(key);
                    if (found == now.end())
                    {
                        ADD_FAILURE() << was.name << " at " << was.bounds.toString() << " no longer shows";
                        continue;
                    }
                    const auto is = found->second.bounds;
                    EXPECT_TRUE(4 * is.getWidth() >= 3 * was.bounds.getWidth() &&
                                4 * is.getHeight() >= 3 * was.bounds.getHeight())
                        << was.name << " shrank from " << was.bounds.toString() << " to " << is.toString();
                }
                EXPECT_TRUE(noneOverlap(now)) << "with the notice";
                for (const auto& [key, control] : now)
                    EXPECT_FALSE(control.shown.intersects(plate))
                        << control.name << " at " << control.shown.toString() << " lies under the notice at "
                        << plate.toString();

                // The whole text can be read: the plate holds it, or "More" opens it all.
                const auto tall = content.withHeight(100000);
                const int wholeHeight = banner.boundsIn(tall).getHeight();
                if (banner.isCut())
                {
                    const auto more = banner.moreArea();
                    ASSERT_FALSE(more.isEmpty());
                    tapWindowAt(main->getLocalPoint(&banner, more.getCentre()));
                    ASSERT_TRUE(banner.isOpen()) << "a tap on More did not open the whole text";
                    EXPECT_FALSE(banner.isCut());
                    EXPECT_EQ(banner.getHeight(), wholeHeight)
                        << "the open notice does not hold its whole text";
                    EXPECT_TRUE(content.contains(banner.getBounds())) << banner.getBounds().toString();
                    EXPECT_EQ(tapReaches(banner.getBounds().getCentre()), &banner);
                    // A tap on it closes it back to the plate its room holds; the notice stays.
                    tapWindowAt(banner.getBounds().getCentre().translated(-banner.getWidth() / 4, 0));
                    EXPECT_FALSE(banner.isOpen());
                    EXPECT_TRUE(banner.isShowing());
                    EXPECT_EQ(banner.getBounds(), plate);
                }
                else
                    EXPECT_EQ(plate.getHeight(), wholeHeight) << "the notice's text is cut off";
            }
        }
    banner.dismiss();
}

// Setup with as many MIDI inputs as a studio's machine has: the page is longer than the window
// holds, and its scroll bar brings the last input's role box and "Refresh MIDI devices" into view,
// where a tap reaches them, with a notice too.
TEST_F(WindowSizesTest, SetupScrollsToItsLastMidiInputAndItsRefreshButton)
{
    ASSERT_TRUE(main->isShowing()) << "no X display: run this test under xvfb-run";
    main->setSize(AppMetrics::windowWidth, AppMetrics::windowHeight);
    main->selectRail("setup");
    std::vector<MidiInputsCard::Input> inputs;
    for (int i = 0; i < 16; ++i)
        inputs.push_back(
            {"MIDI device " + juce::String(i + 1), "device-" + juce::String(i + 1), MidiRole::Keyboard});
    auto& setup = main->getSetupView();
    setup.setMidiInputs(std::move(inputs));
    auto& card = setup.getMidiCard();
    int refreshes = 0;
    setup.onRefreshMidi = [&] { ++refreshes; };
    main->getNoticeBanner().show("Not loaded: Broken");

    auto& port = main->getContentPort();
    auto& bar = port.getVerticalScrollBar();
    ASSERT_TRUE(bar.isShowing()) << "the page does not scroll";
    auto& button = card.getRefreshButton();
    EXPECT_TRUE(onScreen(button).isEmpty()) << "the button shows before the page is scrolled";

    // The thumb dragged to the foot of the bar, as a musician drags it.
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto barArea = main->getLocalArea(&bar, bar.getLocalBounds());
    const auto send = [&](juce::Point<int> at, juce::ModifierKeys mods)
    {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                               window->getLocalPoint(main.get(), at).toFloat(), mods,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };
    const juce::ModifierKeys held(juce::ModifierKeys::leftButtonModifier);
    const auto top = juce::Point<int>(barArea.getCentreX(), barArea.getY() + 4);
    send(top, {});
    send(top, held);
    for (int y = top.y; y <= barArea.getBottom() + 40; y += 20)
        send({top.x, y}, held);
    send({top.x, barArea.getBottom() + 40}, {});
    // The scroll bar tells the viewport on the next turn of the message loop.
    apptest::runPostedMessages();

    auto* lastBox = card.roleBox(15);
    ASSERT_NE(lastBox, nullptr);
    for (juce::Component* control :
         {static_cast<juce::Component*>(lastBox), static_cast<juce::Component*>(&button)})
    {
        EXPECT_EQ(onScreen(*control), main->getLocalArea(control, control->getLocalBounds()))
            << describe(*control) << " does not show whole";
        EXPECT_TRUE(reachable(*control)) << describe(*control) << " takes no tap";
    }
    tapWindowAt(onScreen(button).getCentre());
    EXPECT_EQ(refreshes, 1) << "the tap on \"Refresh MIDI devices\" did not refresh";

    // The perform view, tapped on the rail next, opens at its top, its title and first track
    // cards whole, not where Setup was scrolled.
    auto& modeRail = main->getModeRail();
    tapWindowAt(main->getLocalPoint(&modeRail, modeRail.bandOf(0).getCentre()));
    ASSERT_TRUE(main->getPerformView().isVisible());
    EXPECT_EQ(port.getViewPositionY(), 0) << "the perform view opens scrolled";
}

} // namespace

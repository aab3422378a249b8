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
#include <iterator>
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
    auto places = this->places({"perform", "perform with an effect", "perform with the step editor open",
                                "sequence", "session", "browse, presets", "browse, plug-ins", "edit",
                                "the source picker over perform", "the source picker with 16 inputs",
                                "the set panel over session", "the question before Gig is replaced",
                                "setup with 0 MIDI inputs", "setup with 4 MIDI inputs",
                                "setup with 8 MIDI inputs", "setup with 16 MIDI inputs"});
    const auto notices = this->notices({"a load that failed", "the longest a save makes"});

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
                keepShot(shotName(notice.name.c_str()).c_str());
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

// On a small screen (1024 x 600, the window as the window manager gives it there) the page of every
// view and overlay is taller than the window, and the mouse's wheel scrolls it to its end wherever
// the pointer rests over the page: over a view's header, its cards, the chain strip, a panel, a
// list. Only a knob, which the wheel turns, takes the wheel for itself; a list that scrolls on its
// own (Setup's MIDI inputs in a short window) takes it until its own end and hands the rest on.
TEST_F(WindowSizesTest, TheWheelScrollsThePageToItsEndOverEveryPartOfEveryView)
{
    ASSERT_TRUE(main->isShowing()) << "no X display: run this test under xvfb-run";
    // Track 1's voice holds a plug-in: the perform and edit views show its knobs and its chain.
    ASSERT_TRUE(
        main->loadPluginInto(0, {vesk::core::SlotKind::Voice, 0}, juce::File(harvo::test::synthBundle())));
    apptest::refreshRackViews(model);
    const auto& small = apptest::screenSizes[std::size(apptest::screenSizes) - 1];
    ASSERT_EQ(std::string(small.name), "1024x600");
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    auto& port = main->getContentPort();
    // Whether the point lies on a knob, which turns under the wheel.
    const auto onAKnob = [](juce::Component* hit)
    {
        for (auto* c = hit; c != nullptr; c = c->getParentComponent())
            if (dynamic_cast<juce::Slider*>(c) != nullptr)
                return true;
        return false;
    };
    // Where each viewport a component lies in (the page's own aside) is scrolled to.
    const auto innerScroll = [&port](juce::Component* hit)
    {
        std::vector<juce::Point<int>> at;
        for (auto* c = hit; c != nullptr; c = c->getParentComponent())
            if (auto* inner = dynamic_cast<juce::Viewport*>(c); inner != nullptr && inner != &port)
                at.push_back(inner->getViewPosition());
        return at;
    };
    juce::int64 time = juce::Time::currentTimeMillis();
    for (const auto& place : places({"perform", "perform with an effect", "perform with the step editor open",
                                     "sequence", "session", "browse, presets", "browse, plug-ins", "edit",
                                     "setup with 16 MIDI inputs", "the source picker with 16 inputs",
                                     "the set panel over session", "the question before Gig is replaced"}))
    {
        SCOPED_TRACE(place.name);
        main->getNoticeBanner().dismiss();
        main->setSize(small.opening.x, small.opening.y);
        place.show();
        if (HasFatalFailure())
            return;
        const int end = port.getViewedComponent()->getHeight() - port.getViewHeight();
        ASSERT_GT(end, 0) << "the page does not scroll at " << small.opening.x << " x " << small.opening.y;
        const auto area = main->getLocalArea(&port, port.getLocalBounds())
                              .withTrimmedRight(port.getScrollBarThickness())
                              .withTrimmedBottom(port.getScrollBarThickness());
        for (int y = area.getY() + 4; y < area.getBottom(); y += 23)
            for (int x = area.getX() + 4; x < area.getRight(); x += 37)
            {
                port.setViewPosition(0, 0);
                for (int turn = 0; port.getViewPositionY() < end; ++turn)
                {
                    auto* hit = tapReaches({x, y});
                    if (onAKnob(hit))
                        break;
                    const auto before = port.getViewPositionY();
                    const auto innerBefore = innerScroll(hit);
                    juce::MouseWheelDetails wheel{};
                    wheel.deltaY = -0.25f;
                    peer->handleMouseWheel(
                        juce::MouseInputSource::InputSourceType::mouse,
                        window->getLocalPoint(main.get(), juce::Point<int>(x, y)).toFloat(), time += 20,
                        wheel);
                    if (port.getViewPositionY() == before && innerScroll(hit) == innerBefore)
                    {
                        ADD_FAILURE() << "the wheel at " << x << ", " << y << " over "
                                      << (hit != nullptr ? describe(*hit) : std::string("nothing"))
                                      << " stops the page at " << before << " of " << end;
                        break;
                    }
                    ASSERT_LT(turn, 400) << "the page never reaches its end";
                }
            }
    }
}

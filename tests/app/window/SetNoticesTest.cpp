// The set actions' notices in the main window on a real (virtual) display, with the studio layer's
// workspaces on the rail as the program has them. The set panel opens over every view and neither
// a load nor a save changes the view, so each notice must show in front of whatever is shown: each
// view, the set panel and the question before a set is replaced. Each notice comes from a real
// action that fails or warns, and it stays while the musician moves between the views.
#include "app/WindowFit.h"
#include "app/window/MainWindowFixture.h"
#include "host/TestPlugins.h"

#include "ui/AppMetrics.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

class SetNoticesTest : public apptest::MainWindowFixture
{
};

TEST_F(SetNoticesTest, EveryNoticeShowsInEveryViewAndOverlayAndStaysUntilTapped)
{
    ASSERT_TRUE(main->isShowing()) << "no X display: run this test under xvfb-run";

    // Each view, the set panel and the question before a set is replaced; a load that failed (its
    // project.json damaged), a save that failed (its folder a file) and a load with a warning (its
    // voice's state damaged: it loads, at the voice's stored values).
    const auto places = this->places({"perform", "sequence", "session", "browse", "edit", "setup",
                                      "the set panel over the sequence view",
                                      "the question before Gig is replaced, over session"});
    const auto notices = this->notices({"a load that failed", "a save that failed", "a load with a warning"});
    const auto broken = brokenSet();
    const auto view = [this](const char* id)
    {
        return [this, id]
        {
            main->getReplaceQuestion().cancel();
            main->selectRail(id);
        };
    };

    for (const auto& notice : notices)
        for (const auto& place : places)
        {
            SCOPED_TRACE(notice.name + " in " + place.name);
            main->newSet();
            ASSERT_FALSE(main->getNoticeBanner().isShowing()) << "a new set leaves no notice";
            place.show();
            notice.arise();
            EXPECT_TRUE(noticeShows(notice.startsWith));
            // The perform view's status line says it too, in one line.
            EXPECT_TRUE(main->getPerformView().statusBar.getNotice().startsWith(notice.startsWith));

            // It stays while the musician moves on to any other view or overlay.
            for (const auto& other : places)
            {
                SCOPED_TRACE("then " + other.name);
                other.show();
                EXPECT_TRUE(noticeShows(notice.startsWith));
            }
        }

    // A tap on it dismisses it; the next notice shows again.
    view("sequence")();
    auto& banner = main->getNoticeBanner();
    ASSERT_TRUE(banner.isShowing());
    const auto centre = banner.getLocalBounds().getCentre().toFloat();
    banner.mouseUp(apptest::pressAt(banner, centre.x, centre.y));
    EXPECT_FALSE(banner.isShowing());
    main->loadSetFrom(broken);
    EXPECT_TRUE(noticeShows("Not loaded: Broken"));
}

// An answer that comes while the set panel is open (the chooser leaves the window usable) shows in
// front of the panel.
TEST_F(SetNoticesTest, ASaveAsDroppedWhileTheSetPanelIsOpenShowsInFrontOfIt)
{
    ASSERT_TRUE(main->isShowing()) << "no X display: run this test under xvfb-run";
    main->selectRail("edit");
    main->doSaveAs();
    ASSERT_TRUE(answer != nullptr);
    main->newSet();
    main->selectRail("set");
    answer(setsFolder().getChildFile("Late"));
    EXPECT_TRUE(main->getSetPanel().isShowing());
    EXPECT_TRUE(noticeShows("Save As dropped: another set is open now"));
}

// A load after which several slots lack their saved states: the banner names every slot with its
// reason, whole, in every view and over the set panel; the perform view's status line says it in
// short. With HARVO_SCREENSHOT_DIR set, the window is drawn into "load-notice-<view>.png" there.
TEST_F(SetNoticesTest, ALoadNoticeNamingEverySlotShowsWholeInEveryView)
{
    ASSERT_TRUE(main->isShowing()) << "no X display: run this test under xvfb-run";
    const auto several = setsFolder().getChildFile("Several.veskrack");
    apptest::writeSetWithSlotsWithoutTheirStates(several, harvo::test::synthBundle());
    const juce::String whole = "4 plug-ins did not get their saved states:\n"
                               "Track 1 voice and track 4 voice: their saved states are missing\n"
                               "Track 2 voice: its plug-in could not be loaded\n"
                               "Track 3 FX 1: its saved state could not be applied";

    for (const char* id : {"perform", "sequence", "session", "browse", "edit", "setup", "set"})
    {
        SCOPED_TRACE(id);
        main->newSet();
        main->selectRail("perform");
        if (juce::String(id) == "set")
            main->selectRail("sequence");
        main->selectRail(id);
        main->loadSetFrom(several);
        ASSERT_EQ(main->getCurrentSetFile(), several) << "the set did not load";
        EXPECT_TRUE(noticeShows(whole.upToFirstOccurrenceOf(" ", false, false)));
        auto& banner = main->getNoticeBanner();
        EXPECT_EQ(banner.getText(), whole);
        // Its plate holds every line, or the lines its room holds and "More", which opens them all:
        // none is cut off at its foot.
        const auto room =
            main->getLocalBounds().withTrimmedLeft(main->getModeRail().getWidth()).withHeight(100000);
        if (banner.isCut())
        {
            ASSERT_FALSE(banner.moreArea().isEmpty());
            tapWindowAt(main->getLocalPoint(&banner, banner.moreArea().getCentre()));
            EXPECT_TRUE(banner.isOpen());
            EXPECT_TRUE(noticeShows(whole));
        }
        EXPECT_EQ(banner.getHeight(), banner.boundsIn(room).getHeight());
        EXPECT_EQ(main->getPerformView().statusBar.getNotice(),
                  "4 plug-ins did not get their saved states: track 1 voice, track 2 voice, track 3 FX 1 and "
                  "1 more");
        if (const char* folder = std::getenv("HARVO_SCREENSHOT_DIR"))
        {
            const auto image = main->createComponentSnapshot(main->getLocalBounds());
            juce::FileOutputStream out(
                juce::File(folder).getChildFile("load-notice-" + juce::String(id) + ".png"));
            out.setPosition(0);
            out.truncate();
            EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
        }
    }
}

// A notice lies over nothing a musician taps, in any view or overlay, at the window's first size,
// at the smaller one a laptop gives and at full screen, for a notice of one line and for the
// longest the set actions make: while it shows, the views and overlays are laid out above the
// strip it takes, and a tap at any point of the banner reaches the banner alone. The rule is strict
// on purpose: nothing at all but the banner lies under it, as the overlays draw their own cards and
// buttons, and the step grid and the launch matrix take taps on parts of one component. Once a tap
// takes the notice away, every control is back where it was.
TEST_F(SetNoticesTest, ANoticeLiesOverNothingAMusicianTapsInAnyViewOrOverlay)
{
    ASSERT_TRUE(main->isShowing()) << "no X display: run this test under xvfb-run";

    // Track 1's voice holds a plug-in: the perform and edit views show its knobs.
    ASSERT_TRUE(
        main->loadPluginInto(0, {vesk::core::SlotKind::Voice, 0}, juce::File(harvo::test::synthBundle())));
    apptest::refreshRackViews(model);
    const auto places = this->places({"perform", "perform with the step editor open", "sequence", "session",
                                      "browse, presets", "browse, plug-ins", "edit", "setup",
                                      "the source picker over perform", "the set panel over session",
                                      "the question before Gig is replaced"});
    const auto notices = this->notices({"a load that failed", "the longest a save makes"});

    struct Size
    {
        const char* name;
        std::function<void()> apply;
        enum Room
        {
            laptop,
            first,
            fullScreen
        } room;
    };
    const auto sized = [this](int width, int height)
    {
        return [this, width, height]
        {
            if (juce::Desktop::getInstance().getKioskModeComponent() != nullptr)
                main->toggleFullScreen();
            main->setSize(width, height);
        };
    };
    const Size sizes[] = {
        {"1100 x 680", sized(1100, 680), Size::first},
        // A laptop's 1024 x 640, as far as the window's smallest height allows.
        {"1024 x 640", sized(1024, std::max(640, AppMetrics::minimumWindowHeight)), Size::laptop},
        {"full screen",
         [&]
         {
             if (juce::Desktop::getInstance().getKioskModeComponent() == nullptr)
                 main->toggleFullScreen();
             ASSERT_NE(juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
         },
         Size::fullScreen},
    };

    for (const auto& size : sizes)
        for (const auto& place : places)
            for (const auto& notice : notices)
            {
                SCOPED_TRACE(notice.name + " in " + place.name + " at " + size.name);
                main->getNoticeBanner().dismiss();
                size.apply();
                place.show();
                if (::testing::Test::HasFatalFailure())
                    return;

                // What a musician can tap here without a notice: every control showing whole, and
                // where it is. (A list's rows may go when it shrinks.)
                std::vector<std::pair<juce::Component::SafePointer<juce::Component>, juce::Rectangle<int>>>
                    controls;
                for (auto* component : showing())
                {
                    bool self = false;
                    bool children = false;
                    component->getInterceptsMouseClicks(self, children);
                    const auto whole = main->getLocalArea(component, component->getLocalBounds());
                    if (component->getNumChildComponents() == 0 && self && onScreen(*component) == whole &&
                        reachable(*component))
                        controls.emplace_back(component, whole);
                }
                ASSERT_FALSE(controls.empty());

                notice.arise();
                auto& banner = main->getNoticeBanner();
                ASSERT_TRUE(banner.isShowing());
                const auto plate = banner.getBounds();
                EXPECT_FALSE(plate.intersects(main->getModeRail().getBounds()));
                EXPECT_TRUE(main->getLocalBounds().contains(plate));

                for (auto* component : showing())
                {
                    if (component == &banner || banner.isParentOf(component))
                        continue;
                    EXPECT_FALSE(onScreen(*component).intersects(plate))
                        << describe(*component) << " at " << onScreen(*component).toString()
                        << " lies under the notice at " << plate.toString();
                }

                if (size.room == Size::laptop)
                    keepShot(("notice-" + juce::String(notice.oneLine ? "one-line" : "several-lines") +
                              "-in-" + juce::String(place.name).replaceCharacters(" ,", "--") +
                              "-1024x640.png")
                                 .toRawUTF8());

                // A tap anywhere on the banner reaches the banner.
                for (const auto at :
                     {plate.getCentre(), plate.getTopLeft(), plate.getTopRight().translated(-1, 0),
                      plate.getBottomLeft().translated(0, -1), plate.getBottomRight().translated(-1, -1)})
                    EXPECT_EQ(tapReaches(at), &banner) << "at " << at.toString();

                // Everything a musician could tap before still takes a tap, where the views moved it.
                // The views give up the notice's strip as they would to a window that much shorter:
                // only the perform view's step editor, which has no height to spare below full
                // screen, is left none for its grid by a notice of several lines, or at the laptop's
                // size by one of a single line.
                const bool roomForAll = size.room == Size::fullScreen || !place.tight ||
                                        (notice.oneLine && size.room == Size::first);
                for (const auto& [control, before] : controls)
                {
                    if (!roomForAll)
                        break;
                    EXPECT_TRUE(control != nullptr && control->isShowing() && reachable(*control))
                        << (control != nullptr ? describe(*control) : std::string("a control that went"))
                        << " no longer takes a tap";
                }

                // A tap on the notice takes it away, and the views have their room back.
                tapWindowAt(plate.getCentre());
                EXPECT_FALSE(banner.isVisible());
                for (const auto& [control, before] : controls)
                {
                    if (control == nullptr)
                        continue;
                    EXPECT_EQ(main->getLocalArea(control, control->getLocalBounds()), before)
                        << describe(*control) << " is not back where it was";
                }
            }
    if (juce::Desktop::getInstance().getKioskModeComponent() != nullptr)
        main->toggleFullScreen();
}

// A window made smaller while a notice shows stops at its smallest size, and every view and overlay
// is laid out there just as when the notice arises at that size: what the window sizes test checks
// holds whichever comes first.
TEST_F(SetNoticesTest, AWindowMadeSmallerWhileANoticeShowsIsLaidOutAsOneThatSmall)
{
    ASSERT_TRUE(main->isShowing()) << "no X display: run this test under xvfb-run";
    // As the program's window.
    const WindowFit fit(*window, {AppMetrics::minimumWindowWidth, AppMetrics::minimumWindowHeight}, true);
    const auto broken = brokenSet();

    // Where every showing component is.
    const auto layout = [this]
    {
        std::map<const juce::Component*, juce::Rectangle<int>> found;
        for (auto* component : showing())
            found[component] = main->getLocalArea(component, component->getLocalBounds());
        return found;
    };
    const auto resize = [this](int width, int height)
    { window->setBoundsConstrained(window->getBounds().withSize(width, height)); };

    for (const char* id : {"perform", "sequence", "session", "browse", "edit", "setup", "set"})
    {
        SCOPED_TRACE(id);
        main->getNoticeBanner().dismiss();
        resize(AppMetrics::windowWidth, AppMetrics::windowHeight);
        main->selectRail(id);
        main->loadSetFrom(broken);
        ASSERT_TRUE(main->getNoticeBanner().isShowing());
        resize(640, 480);
        EXPECT_EQ(main->getWidth(), AppMetrics::minimumWindowWidth);
        EXPECT_EQ(main->getHeight(), AppMetrics::minimumWindowHeight);
        EXPECT_TRUE(noticeShows("Not loaded: Broken"));
        const auto shrunk = layout();

        main->getNoticeBanner().dismiss();
        main->loadSetFrom(broken);
        EXPECT_TRUE(layout() == shrunk) << "laid out otherwise than when the notice arises at that size";
    }
}

// The fault as a musician met it: a notice in the session view at the laptop's size, and a tap
// meant to mute track 12. The mute goes to track 12; a tap on the notice takes it away, and the
// mute buttons are back where they were before it came.
TEST_F(SetNoticesTest, ATapOnAMuteButtonMutesItsTrackWhileANoticeShows)
{
    ASSERT_TRUE(main->isShowing()) << "no X display: run this test under xvfb-run";
    const auto broken = brokenSet();

    main->setSize(1024, 640);
    main->selectRail("session");
    auto* session = dynamic_cast<harvo::studio::SessionWorkspace*>(main->getRailViews().at("session"));
    ASSERT_NE(session, nullptr);
    auto& mute = session->getMuteButton(11);
    ASSERT_TRUE(mute.isShowing());
    const auto before = main->getLocalArea(&mute, mute.getLocalBounds());

    main->loadSetFrom(broken);
    auto& banner = main->getNoticeBanner();
    ASSERT_TRUE(banner.isShowing());
    ASSERT_FALSE(model.set.rack.track(11).muted);
    keepShot("session-notice-1024x640.png");
    tapWindowAt(main->getLocalArea(&mute, mute.getLocalBounds()).getCentre());
    EXPECT_TRUE(model.set.rack.track(11).muted) << "the tap did not mute track 12";
    EXPECT_TRUE(banner.isShowing()) << "the tap meant for the mute took the notice away";

    tapWindowAt(banner.getBounds().getCentre());
    EXPECT_FALSE(banner.isShowing());
    EXPECT_EQ(main->getLocalArea(&mute, mute.getLocalBounds()), before);
}

// The whole text of a notice, opened with "More", lies over the views' controls until the next tap,
// wherever it lands: on the text, which closes it back to its plate, or anywhere beside it, which
// closes it and reaches what was tapped (the step tapped in the step editor is selected, the mute
// button tapped mutes, the rail's entry shows its view). The notice stays until its own tap.
TEST_F(SetNoticesTest, TheWholeTextOfANoticeClosesAtTheNextTapAnywhere)
{
    ASSERT_TRUE(main->isShowing()) << "no X display: run this test under xvfb-run";
    auto& banner = main->getNoticeBanner();
    auto& grid = aux.getPanel().getGrid();

    // Where the tap lands, and what it did there.
    struct Tap
    {
        const char* name;
        std::function<void()> show;
        std::function<juce::Point<int>()> at;
        std::function<bool()> reached;
    };
    const auto stepAt = [&](int step)
    { return [&, step] { return main->getLocalPoint(&grid, grid.cellBounds(step).getCentre()); }; };
    const auto performWithStepEditor = [&]
    {
        main->selectRail("perform");
        auto& performView = main->getPerformView();
        ASSERT_NE(performView.auxButton, nullptr);
        if (!performView.auxOpen)
            performView.auxButton->onClick();
        ASSERT_TRUE(grid.isShowing());
    };
    const Tap taps[] = {
        {"a step of the perform view's step editor", performWithStepEditor, stepAt(5),
         [&] { return aux.getEditState().selectedStep == 5; }},
        {"the perform view's mute button", performWithStepEditor,
         [&]
         {
             auto& mute = main->getPerformView().muteButton;
             return main->getLocalArea(&mute, mute.getLocalBounds()).getCentre();
         },
         [&]
         {
             apptest::refreshRackViews(model);
             return model.set.rack.track(0).muted;
         }},
        {"the rail's Sequence entry", performWithStepEditor,
         [&]
         {
             auto& modeRail = main->getModeRail();
             return main->getLocalPoint(&modeRail, modeRail.bandOf(1).getCentre());
         },
         [&] { return main->getCurrentView() == "sequence"; }},
        {"the open text itself", performWithStepEditor, [&] { return banner.getBounds().getCentre(); },
         [&] { return banner.isShowing(); }},
    };

    main->setSize(AppMetrics::minimumWindowWidth, AppMetrics::minimumWindowHeight);
    for (const auto& tap : taps)
    {
        SCOPED_TRACE(tap.name);
        tap.show();
        banner.show("Saved, but track 16 FX 12, track 16 FX 11, track 16 FX 10 and 13 more kept their last "
                    "states: the plug-ins gave none, so their latest edits may be missing; track 15 FX 12, "
                    "track 15 FX 11, track 15 FX 10 and 13 more gave no states: only their parameter values "
                    "were saved; the saved states of track 14 FX 12, track 14 FX 11, track 14 FX 10 and 13 "
                    "more were already missing: only their parameter values were saved");
        ASSERT_TRUE(banner.isCut());
        tapWindowAt(main->getLocalPoint(&banner, banner.moreArea().getCentre()));
        ASSERT_TRUE(banner.isOpen());
        const auto at = tap.at();
        ASSERT_TRUE(std::string(tap.name) == "the open text itself" || !banner.getBounds().contains(at))
            << "the open text lies over " << at.toString();
        tapWindowAt(at);
        EXPECT_FALSE(banner.isOpen()) << "the tap left the whole text open";
        EXPECT_TRUE(banner.isShowing()) << "the tap took the notice away";
        EXPECT_TRUE(tap.reached()) << "the tap did not reach what it was meant for";
        banner.dismiss();
    }
}

} // namespace

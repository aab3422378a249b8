// The set actions' notices in the main window on a real (virtual) display, with the studio layer's
// workspaces on the rail as the program has them. The set panel opens over every view and neither
// a load nor a save changes the view, so each notice must show in front of whatever is shown: each
// view, the set panel and the question before a set is replaced. Each notice comes from a real
// action that fails or warns, and it stays while the musician moves between the views.
#include "app/AppTestSupport.h"
#include "host/TestPlugins.h"
#include "support/TempHome.h"

#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "core/SetFile.h"
#include "host/AppModel.h"
#include "host/UserDataFolder.h"
#include "sequencer/bridge/SeqToRackSource.h"
#include "studio/SeqTrackAux.h"

#include <functional>
#include <memory>

namespace
{

class SetNoticesTest : public apptest::GuiTest
{
protected:
    SetNoticesTest()
    {
        main = std::make_unique<MainComponent>(model, &aux, &rail, aux.transportStrip());
        window = std::make_unique<juce::DocumentWindow>("Harvo", juce::Colour(AppPalette::window), 0, true);
        window->setUsingNativeTitleBar(true);
        window->setContentNonOwned(main.get(), true);
        window->setTopLeftPosition(0, 0);
        window->setVisible(true);
        main->saveAsChooser = [this](const juce::File&, std::function<void(const juce::File&)> done)
        { answer = std::move(done); };
    }

    ~SetNoticesTest() override
    {
        window->clearContentComponent();
        window.reset();
        main.reset();
    }

    static juce::File writeSet(const juce::String& name, const vesk::core::SetModel& set)
    {
        const auto folder = setsFolder().getChildFile(name + ".veskrack");
        set.saveSetFolder(folder.getFullPathName().toStdString());
        return folder;
    }

    // Whether the notice shows: the banner is on the screen with this text, nothing of the content
    // area is in front of it, and it leaves the rail (and its panic button) uncovered.
    ::testing::AssertionResult noticeShows(const juce::String& expected)
    {
        auto& banner = main->getNoticeBanner();
        if (!banner.isShowing())
            return ::testing::AssertionFailure() << "the notice is not showing";
        if (!banner.getText().startsWith(expected))
            return ::testing::AssertionFailure() << "it says \"" << banner.getText() << "\"";
        auto* atCentre = main->getComponentAt(banner.getBounds().getCentre());
        if (atCentre != &banner)
            return ::testing::AssertionFailure() << "something is in front of it: "
                                                 << (atCentre != nullptr ? atCentre->getName() : "nothing");
        if (banner.getBounds().intersects(main->getModeRail().getBounds()) ||
            !main->getLocalBounds().contains(banner.getBounds()))
            return ::testing::AssertionFailure() << "it is not within the content area";
        return ::testing::AssertionSuccess();
    }

    vesk::test::TempHome home;
    harvo::studio::SeqToRackSource source;
    AppModel model;
    harvo::studio::SeqTrackAux aux{source, model, [this](double bpm) { model.engine.setTempo(bpm); }};
    harvo::studio::HarvoRailModel rail{&aux};
    std::unique_ptr<MainComponent> main;
    std::unique_ptr<juce::DocumentWindow> window;
    std::function<void(const juce::File&)> answer;
};

TEST_F(SetNoticesTest, EveryNoticeShowsInEveryViewAndOverlayAndStaysUntilTapped)
{
    ASSERT_TRUE(main->isShowing()) << "no X display: run this test under xvfb-run";

    // A set to replace, one whose project.json is damaged, and one whose voice's state is damaged
    // (it loads, at the voice's stored values).
    vesk::core::SetModel plain;
    plain.projectId = vesk::core::generateUuid();
    const auto gig = writeSet("Gig", plain);
    const auto broken = setsFolder().getChildFile("Broken.veskrack");
    ASSERT_TRUE(broken.getChildFile("project.json").create());
    ASSERT_TRUE(broken.getChildFile("project.json").replaceWithText("{\"tracks\": [1, 2"));
    const auto damagedState = setsFolder().getChildFile("Damaged.veskrack");
    apptest::writeSetWithDamagedVoiceState(damagedState, harvo::test::synthBundle());
    // A file where a save wants a folder.
    const auto blocker = setsFolder().getChildFile("file");
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));

    struct Place
    {
        const char* name;
        std::function<void()> show;
    };
    const auto view = [this](const char* id)
    {
        return [this, id]
        {
            main->getReplaceQuestion().cancel();
            main->selectRail(id);
        };
    };
    const Place places[] = {
        {"perform", view("perform")},
        {"sequence", view("sequence")},
        {"session", view("session")},
        {"browse", view("browse")},
        {"edit", view("edit")},
        {"setup", view("setup")},
        {"the set panel over the sequence view",
         [&]
         {
             view("sequence")();
             main->selectRail("set");
             ASSERT_TRUE(main->getSetPanel().isShowing());
         }},
        {"the question before Gig is replaced",
         [&]
         {
             view("session")();
             main->doSaveAs();
             ASSERT_TRUE(answer != nullptr);
             answer(gig);
             ASSERT_TRUE(main->getReplaceQuestion().isShowing());
         }},
    };

    struct Notice
    {
        const char* name;
        std::function<void()> arise;
        juce::String startsWith;
    };
    const Notice notices[] = {
        {"a load that failed", [&] { main->loadSetFrom(broken); }, "Not loaded: Broken"},
        {"a save that failed", [&] { main->saveSetTo(blocker.getChildFile("Other")); }, "Save failed: "},
        {"a load with a warning",
         [&]
         {
             main->loadSetFrom(damagedState);
             ASSERT_EQ(main->getCurrentSetFile(), damagedState) << "the set did not load";
         },
         "Track 2 voice"},
    };

    for (const auto& notice : notices)
        for (const auto& place : places)
        {
            SCOPED_TRACE(juce::String(notice.name) + " in " + place.name);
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
                SCOPED_TRACE(juce::String("then ") + other.name);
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
        EXPECT_TRUE(noticeShows(whole));
        auto& banner = main->getNoticeBanner();
        EXPECT_EQ(banner.getText(), whole);
        // Its plate holds every line: none is cut off at its foot.
        const auto room =
            main->getLocalBounds().withTrimmedLeft(main->getModeRail().getWidth()).withHeight(100000);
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

} // namespace

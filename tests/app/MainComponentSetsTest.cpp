// The main window's set actions, set panel, setup page and library refresh, on a real model
// with the user data folder and the sets folder in a temporary home.
#include "AppTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "app/SetActions.h"
#include "core/SetFile.h"
#include "host/AppModel.h"
#include "host/TestPlugins.h"
#include "host/UserDataFolder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace
{

class MainComponentSetsTest : public apptest::GuiTest
{
protected:
    std::unique_ptr<MainComponent> makeMain()
    {
        return std::make_unique<MainComponent>(model, nullptr, &rail, nullptr);
    }

    // Writes a set folder with one track named, as another session would have saved it.
    static juce::File writeSet(const juce::String& name, const std::string& trackName)
    {
        vesk::core::SetModel set;
        set.projectId = vesk::core::generateUuid();
        set.rack.track(4).name = trackName;
        const auto folder = setsFolder().getChildFile(name + ".veskrack");
        set.saveSetFolder(folder.getFullPathName().toStdString());
        return folder;
    }

    void pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            apptest::runPostedMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    vesk::test::TempHome home;
    AppModel model;
    harvo::studio::HarvoRailModel rail{nullptr};
};

TEST_F(MainComponentSetsTest, SetRailEntryShowsThePanelAndAModeChangeHidesIt)
{
    writeSet("b-side", "x");
    writeSet("Alpha", "y");
    auto main = makeMain();
    model.set.name = "Tonight";

    main->selectRail("set");
    auto& panel = main->getSetPanel();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.getCurrentName(), "Tonight");
    ASSERT_EQ(panel.getEntries().size(), 2u);
    EXPECT_EQ(panel.getEntries()[0].name, "Alpha");
    EXPECT_EQ(panel.getBounds(), main->getSetupView().getBounds());

    main->setMode(MainComponent::performMode);
    EXPECT_FALSE(panel.isVisible());

    main->selectRail("set");
    ASSERT_TRUE(panel.onDismiss != nullptr);
    panel.onDismiss();
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(MainComponentSetsTest, OpeningASavedSetFromThePanelLoadsItAndCtrlSSavesThereAgain)
{
    const auto encore = writeSet("Encore", "Bass");
    auto main = makeMain();
    main->selectRail("set");
    main->getSetPanel().onOpenSet(encore);
    EXPECT_FALSE(main->getSetPanel().isVisible());
    EXPECT_EQ(model.set.name, "Encore");
    EXPECT_EQ(model.set.rack.track(4).name, "Bass");
    EXPECT_EQ(main->getCurrentSetFile(), encore);

    // Ctrl+S writes straight into the loaded folder.
    model.set.rack.track(4).name = "Bass 2";
    EXPECT_TRUE(main->keyPressed(juce::KeyPress('s', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ(vesk::core::loadSetFolder(encore.getFullPathName().toStdString()).rack.track(4).name, "Bass 2");

    // A folder that is no set changes nothing, and Ctrl+S still goes to the set shown.
    const auto broken = setsFolder().getChildFile("Broken.veskrack");
    ASSERT_TRUE(broken.createDirectory());
    main->loadSetFrom(broken);
    EXPECT_EQ(main->getCurrentSetFile(), encore);
    EXPECT_EQ(model.set.name, "Encore");
    EXPECT_EQ(model.set.rack.track(4).name, "Bass 2");

    main->newSet();
    EXPECT_EQ(main->getCurrentSetFile(), juce::File());
    EXPECT_EQ(model.set.name, "Untitled set");
    EXPECT_EQ(main->getMidiLockedTrack(), -1);
}

// The real load with its plug-in step failing for one folder, or for every folder (then not even
// the previous set comes back).
class FailingRestore : public SetActions
{
public:
    FailingRestore(AppModel& appModel, juce::File folder, bool everyFolder)
        : SetActions(appModel)
        , failFor(std::move(folder))
        , failEvery(everyFolder)
    {
    }

protected:
    void restorePlugins(vesk::core::Rack& rack, const juce::File& folder,
                        const JucePluginHost::KeptStates& kept) override
    {
        SetActions::restorePlugins(rack, folder, kept);
        if (failEvery || folder == failFor)
            throw std::runtime_error("a plug-in threw");
    }

private:
    juce::File failFor;
    bool failEvery;
};

// A set clicked in the panel that does not load says so, in a few words, in front of the view the
// panel was opened over (Setup here: a load does not change the view), and the set shown stays as
// it was, unsaved edits and all; a set that loads takes the notice away.
TEST_F(MainComponentSetsTest, ALoadThatFailsSaysSoAndTheSetStaysAsItWas)
{
    const auto gig = writeSet("Gig", "Bass");
    const auto other = writeSet("Other", "Keys");
    const auto damaged = setsFolder().getChildFile("Broken.veskrack");
    ASSERT_TRUE(damaged.getChildFile("project.json").create());
    ASSERT_TRUE(damaged.getChildFile("project.json").replaceWithText("{\"tracks\": [1, 2"));
    const auto newer = setsFolder().getChildFile("Future.veskrack");
    ASSERT_TRUE(newer.getChildFile("project.json").create());
    ASSERT_TRUE(newer.getChildFile("project.json").replaceWithText("{\"schema_version\": 2}"));
    const auto empty = setsFolder().getChildFile("Empty.veskrack");
    ASSERT_TRUE(empty.createDirectory());

    auto main = makeMain();
    main->getSetPanel().onOpenSet(gig);
    ASSERT_EQ(main->getCurrentSetFile(), gig);
    ASSERT_EQ(main->getMode(), MainComponent::setupMode);
    model.set.rack.track(4).name = "Bass 2";
    const auto& statusBar = main->getPerformView().statusBar;
    auto& banner = main->getNoticeBanner();
    const auto says = [&](const juce::String& notice)
    {
        EXPECT_TRUE(main->getSetupView().isVisible());
        EXPECT_TRUE(apptest::showsIn(*main, banner)) << "the notice is not in sight";
        EXPECT_EQ(banner.getText(), notice);
        // The perform view's status line, hidden now, has it for when the musician goes back there.
        EXPECT_EQ(statusBar.getNotice(), notice);
    };

    struct Case
    {
        juce::File folder;
        bool pluginFails;
        const char* notice;
    };
    const Case cases[] = {
        {damaged, false, "Not loaded: Broken's project.json is damaged"},
        {newer, false, "Not loaded: Future was saved by a newer Harvo"},
        {empty, false, "Not loaded: Empty has no project.json"},
        {other, true, "Not loaded: a plug-in of Other failed; the previous set is back"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.notice);
        main->loadActions = nullptr;
        if (c.pluginFails)
            main->loadActions = [&](AppModel& m)
            { return std::make_unique<FailingRestore>(m, other, false); };
        main->selectRail("set");
        main->getSetPanel().onOpenSet(c.folder);
        says(c.notice);
        EXPECT_EQ(model.set.name, "Gig");
        EXPECT_EQ(model.set.rack.track(4).name, "Bass 2");
        EXPECT_EQ(main->getCurrentSetFile(), gig);
    }

    // When not even the previous set can come back, an empty new set is left, and that is said.
    main->loadActions = [&](AppModel& m) { return std::make_unique<FailingRestore>(m, other, true); };
    main->getSetPanel().onOpenSet(other);
    says("Not loaded: a plug-in of Other failed; the previous set could not come back either: a new set is "
         "open");
    EXPECT_EQ(model.set.name, "Untitled set");
    EXPECT_EQ(main->getCurrentSetFile(), juce::File());

    main->loadActions = nullptr;
    main->getSetPanel().onOpenSet(other);
    EXPECT_FALSE(banner.isVisible());
    EXPECT_EQ(statusBar.getNotice(), juce::String());
    EXPECT_EQ(model.set.name, "Other");
    EXPECT_EQ(model.set.rack.track(4).name, "Keys");
}

TEST_F(MainComponentSetsTest, SaveSetToAddsTheExtensionAndRenamesTheSet)
{
    auto main = makeMain();
    main->saveSetTo(setsFolder().getChildFile("Gig"));
    EXPECT_EQ(main->getCurrentSetFile(), setsFolder().getChildFile("Gig.veskrack"));
    EXPECT_EQ(model.set.name, "Gig");
    EXPECT_TRUE(main->getCurrentSetFile().getChildFile("project.json").existsAsFile());

    // A save that fails leaves the current folder and the set's name as they were, and says so.
    const auto blocker = setsFolder().getChildFile("file");
    ASSERT_TRUE(blocker.create());
    main->saveSetTo(blocker.getChildFile("Other"));
    EXPECT_EQ(main->getCurrentSetFile(), setsFolder().getChildFile("Gig.veskrack"));
    EXPECT_EQ(model.set.name, "Gig");
    EXPECT_EQ(main->getPerformView().statusBar.getNotice(), "Save failed: cannot create the set folder");
}

// Ctrl+S writes into the folder the set came from exactly as it is named, extension or not; a
// save that cannot be written says so in the status line, and the next one that can clears it.
TEST_F(MainComponentSetsTest, CtrlSSavesIntoTheLoadedFolderAsItIsAndSaysWhenItCannot)
{
    vesk::core::SetModel set;
    set.projectId = vesk::core::generateUuid();
    const auto live = setsFolder().getChildFile("Live");
    set.saveSetFolder(live.getFullPathName().toStdString());
    auto main = makeMain();
    main->loadSetFrom(live);
    ASSERT_EQ(main->getCurrentSetFile(), live);

    const auto ctrlS = juce::KeyPress('s', juce::ModifierKeys::ctrlModifier, 0);
    model.set.rack.track(2).name = "Drums";
    EXPECT_TRUE(main->keyPressed(ctrlS));
    EXPECT_EQ(vesk::core::loadSetFolder(live.getFullPathName().toStdString()).rack.track(2).name, "Drums");
    EXPECT_FALSE(setsFolder().getChildFile("Live.veskrack").exists());
    EXPECT_EQ(main->getCurrentSetFile(), live);
    EXPECT_EQ(model.set.name, "Live");

    // "project.json" cannot be replaced (its name is taken by a folder with something in it).
    const auto project = live.getChildFile("project.json");
    ASSERT_TRUE(project.deleteFile());
    ASSERT_TRUE(project.getChildFile("keep").create());
    model.set.rack.track(2).name = "Keys";
    EXPECT_TRUE(main->keyPressed(ctrlS));
    EXPECT_EQ(main->getPerformView().statusBar.getNotice(), "Save failed: cannot write project.json");
    EXPECT_TRUE(project.getChildFile("keep").existsAsFile());
    EXPECT_EQ(main->getCurrentSetFile(), live);

    ASSERT_TRUE(project.deleteRecursively());
    EXPECT_TRUE(main->keyPressed(ctrlS));
    EXPECT_EQ(main->getPerformView().statusBar.getNotice(), juce::String());
    EXPECT_EQ(vesk::core::loadSetFolder(live.getFullPathName().toStdString()).rack.track(2).name, "Keys");
}

// A set whose plug-in does not take its saved state (damaged here) loads with that slot's stored
// values, and the status line says which slot did not get its state.
TEST_F(MainComponentSetsTest, ALoadSaysWhichPluginDidNotTakeItsState)
{
    const auto folder = setsFolder().getChildFile("Damaged.veskrack");
    apptest::writeSetWithDamagedVoiceState(folder, harvo::test::synthBundle());

    auto main = makeMain();
    main->loadSetFrom(folder);
    ASSERT_EQ(main->getCurrentSetFile(), folder);
    EXPECT_EQ(main->getPerformView().statusBar.getNotice(),
              "Track 2 voice: its saved state could not be applied");
    EXPECT_NEAR(model.host.loadedParameterValues(1, {}).at("p0"), 0.75f, 1e-6);
    EXPECT_EQ(main->getNoticeBanner().getText(), "Track 2 voice: its saved state could not be applied");

    // Several: the status line's one line names a few, the banner every one with its reason.
    const auto several = setsFolder().getChildFile("Several.veskrack");
    apptest::writeSetWithSlotsWithoutTheirStates(several, harvo::test::synthBundle());
    main->loadSetFrom(several);
    ASSERT_EQ(main->getCurrentSetFile(), several);
    EXPECT_EQ(
        main->getPerformView().statusBar.getNotice(),
        "4 plug-ins did not get their saved states: track 1 voice, track 2 voice, track 3 FX 1 and 1 more");
    EXPECT_TRUE(main->getNoticeBanner().isVisible());
    EXPECT_EQ(main->getNoticeBanner().getText(),
              "4 plug-ins did not get their saved states:\n"
              "Track 1 voice and track 4 voice: their saved states are missing\n"
              "Track 2 voice: its plug-in could not be loaded\n"
              "Track 3 FX 1: its saved state could not be applied");
}

// No chooser can be trusted to have asked before an existing set is replaced: zenity in folder
// mode hands "Gig.veskrack" back at once, and "Gig" (as the set panel lists it) was never compared
// with "Gig.veskrack". The main window asks itself, and nothing is written before "Replace": not
// after a "Cancel", a tap outside the question, or Escape. The current set's own folder is simply
// saved.
TEST_F(MainComponentSetsTest, SaveAsAsksBeforeWritingIntoAnotherSetsFolder)
{
    const auto gig = writeSet("Gig", "Bass");
    const auto before = gig.getChildFile("project.json").loadFileAsString();
    const auto idOnDisk = [&]
    { return vesk::core::loadSetFolder(gig.getFullPathName().toStdString()).projectId; };
    const auto savedId = idOnDisk();
    auto main = makeMain();
    main->setSize(1100, 680);
    auto& question = main->getReplaceQuestion();
    std::function<void(const juce::File&)> answer;
    main->saveAsChooser = [&](const juce::File&, std::function<void(const juce::File&)> done)
    { answer = std::move(done); };
    // As zenity answers in folder mode: the folder it returns is made first, then handed over.
    const auto zenityAnswers = [&](const juce::File& chosen)
    {
        ASSERT_TRUE(chosen.createDirectory());
        answer(chosen);
    };
    model.set.rack.track(4).name = "Strings";
    ASSERT_NE(model.set.projectId, savedId);

    const auto tapAt = [&](juce::Point<int> at)
    { question.mouseUp(apptest::pressAt(question, static_cast<float>(at.x), static_cast<float>(at.y))); };
    const std::pair<const char*, std::function<void()>> noes[] = {
        {"Cancel", [&] { tapAt(question.getCancelBounds().getCentre()); }},
        {"a tap outside",
         [&] {
             tapAt({4, 4});
         }},
        {"Escape", [&] { EXPECT_TRUE(main->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))); }},
    };
    for (const auto* typed : {"Gig", "Gig.veskrack"})
        for (const auto& [no, say] : noes)
        {
            SCOPED_TRACE(juce::String(typed) + ", then " + no);
            main->doSaveAs();
            zenityAnswers(setsFolder().getChildFile(typed));
            ASSERT_TRUE(question.isAsking());
            EXPECT_EQ(question.getQuestion(), "Gig.veskrack exists. Replace it?");
            EXPECT_EQ(idOnDisk(), savedId);
            // The empty "Gig" zenity made for the answer is gone at once.
            EXPECT_FALSE(setsFolder().getChildFile("Gig").exists());
            tapAt(question.getCardBounds().getTopLeft() + juce::Point<int>(8, 8));
            EXPECT_TRUE(question.isAsking()) << "a tap on the card beside its buttons answers nothing";
            say();
            EXPECT_FALSE(question.isAsking());
            EXPECT_EQ(gig.getChildFile("project.json").loadFileAsString(), before);
            EXPECT_EQ(model.set.name, "Untitled set");
            EXPECT_EQ(main->getCurrentSetFile(), juce::File());
        }

    main->doSaveAs();
    zenityAnswers(setsFolder().getChildFile("Gig"));
    ASSERT_TRUE(question.isAsking());
    EXPECT_EQ(idOnDisk(), savedId);
    tapAt(question.getReplaceBounds().getCentre());
    EXPECT_FALSE(question.isAsking());
    EXPECT_EQ(idOnDisk(), model.set.projectId);
    EXPECT_EQ(vesk::core::loadSetFolder(gig.getFullPathName().toStdString()).rack.track(4).name, "Strings");
    EXPECT_EQ(main->getCurrentSetFile(), gig);
    EXPECT_EQ(model.set.name, "Gig");
    EXPECT_FALSE(setsFolder().getChildFile("Gig").exists());

    // Gig is the current set now: its name typed again saves it without a question.
    model.set.rack.track(4).name = "Pads";
    main->doSaveAs();
    zenityAnswers(setsFolder().getChildFile("Gig"));
    EXPECT_FALSE(question.isAsking());
    EXPECT_EQ(vesk::core::loadSetFolder(gig.getFullPathName().toStdString()).rack.track(4).name, "Pads");
    EXPECT_FALSE(setsFolder().getChildFile("Gig").exists());
}

// An answer that comes once another set is shown is dropped even when the musician confirmed the
// question: the set shown now is not the one that was to be saved.
TEST_F(MainComponentSetsTest, AConfirmedReplaceForASetNoLongerShownIsDropped)
{
    const auto gig = writeSet("Gig", "Bass");
    const auto before = gig.getChildFile("project.json").loadFileAsString();
    auto main = makeMain();
    main->setSize(1100, 680);
    std::function<void(const juce::File&)> answer;
    main->saveAsChooser = [&](const juce::File&, std::function<void(const juce::File&)> done)
    { answer = std::move(done); };
    main->doSaveAs();
    answer(gig);
    auto& question = main->getReplaceQuestion();
    ASSERT_TRUE(question.isAsking());
    main->newSet();
    question.mouseUp(apptest::pressAt(question, static_cast<float>(question.getReplaceBounds().getCentreX()),
                                      static_cast<float>(question.getReplaceBounds().getCentreY())));
    EXPECT_EQ(gig.getChildFile("project.json").loadFileAsString(), before);
    EXPECT_EQ(main->getCurrentSetFile(), juce::File());
    EXPECT_EQ(main->getPerformView().statusBar.getNotice(), "Save As dropped: another set is open now");
}

// zenity in folder mode makes the folder it returns, and any chooser lets the musician make one.
// An empty folder made for the answer does not stay behind: "Gig" typed leaves "Gig.veskrack"
// only, an answer dropped leaves nothing, and a save that fails in a folder the chooser made
// leaves no empty set for the panel to list. An empty folder that was there before is left alone
// (and, holding no set, is saved into without a question).
TEST_F(MainComponentSetsTest, NoEmptyFolderTheChooserMadeStaysBehind)
{
    auto main = makeMain();
    std::function<void(const juce::File&)> answer;
    main->saveAsChooser = [&](const juce::File&, std::function<void(const juce::File&)> done)
    { answer = std::move(done); };
    const auto old = setsFolder().getChildFile("Old");
    const auto spare = setsFolder().getChildFile("Spare.veskrack");
    for (const auto& made : {old, setsFolder().getChildFile("Kept.veskrack"), spare})
    {
        ASSERT_TRUE(made.createDirectory());
        std::filesystem::last_write_time(made.getFullPathName().toStdString(),
                                         std::filesystem::file_time_type::clock::now() -
                                             std::chrono::hours(1));
    }
    const auto child = [](const char* name) { return setsFolder().getChildFile(name); };

    struct Case
    {
        const char* typed;
        bool chooserMakesIt;
        const char* savedInto; // empty: nothing is saved
        bool stays;            // whether the answered folder is still there afterwards
    };
    const Case cases[] = {
        {"Gig", true, "Gig.veskrack", false},
        {"Fresh.veskrack", true, "Fresh.veskrack", true},
        {"Old", false, "Old.veskrack", true},
        {"Kept.veskrack", false, "Kept.veskrack", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        main->newSet();
        main->doSaveAs();
        if (c.chooserMakesIt)
        {
            ASSERT_TRUE(child(c.typed).createDirectory());
        }
        answer(child(c.typed));
        EXPECT_FALSE(main->getReplaceQuestion().isAsking());
        EXPECT_EQ(child(c.typed).isDirectory(), c.stays);
        EXPECT_TRUE(child(c.savedInto).getChildFile("project.json").existsAsFile());
        EXPECT_EQ(main->getCurrentSetFile(), child(c.savedInto));
    }

    // Dropped: another set is shown by the time the answer comes.
    main->doSaveAs();
    ASSERT_TRUE(child("Late").createDirectory());
    main->newSet();
    answer(child("Late"));
    EXPECT_FALSE(child("Late").exists());
    EXPECT_FALSE(child("Late.veskrack").exists());

    // A save that fails (the disk is full) in the folder the chooser made for it.
    main->doSaveAs();
    ASSERT_TRUE(child("Full.veskrack").createDirectory());
    {
        vesk::test::FileSizeLimit full(16);
        answer(child("Full.veskrack"));
    }
    EXPECT_EQ(main->getPerformView().statusBar.getNotice(), "Save failed: cannot write project.json");
    EXPECT_FALSE(child("Full.veskrack").exists());
    const auto listed = SetPanel::savedSetsIn(setsFolder());
    EXPECT_TRUE(std::none_of(listed.begin(), listed.end(), [](const auto& e) { return e.name == "Full"; }));

    // A save that fails in an empty set folder that was there before leaves it there.
    main->doSaveAs();
    {
        vesk::test::FileSizeLimit full(16);
        answer(spare);
    }
    EXPECT_EQ(main->getPerformView().statusBar.getNotice(), "Save failed: cannot write project.json");
    EXPECT_TRUE(spare.isDirectory());
}

// The chooser leaves the window usable: when another set is shown by the time it answers, the
// answer is dropped, and the status line says so.
TEST_F(MainComponentSetsTest, ASaveAsAnswerAfterTheSetChangedIsDropped)
{
    const auto encore = writeSet("Encore", "Bass");
    auto main = makeMain();
    std::function<void(const juce::File&)> answer;
    main->saveAsChooser = [&](const juce::File&, std::function<void(const juce::File&)> done)
    { answer = std::move(done); };
    const std::function<void()> changes[] = {[&] { main->newSet(); }, [&] { main->loadSetFrom(encore); }};
    for (const auto& change : changes)
    {
        main->doSaveAs();
        ASSERT_TRUE(answer != nullptr);
        change();
        const auto name = model.set.name;
        const auto current = main->getCurrentSetFile();
        answer(setsFolder().getChildFile("Late"));
        EXPECT_FALSE(setsFolder().getChildFile("Late.veskrack").exists());
        EXPECT_EQ(model.set.name, name);
        EXPECT_EQ(main->getCurrentSetFile(), current);
        EXPECT_EQ(main->getPerformView().statusBar.getNotice(), "Save As dropped: another set is open now");
    }
}

TEST_F(MainComponentSetsTest, SetupPageShowsTheLibraryAndFollowsARefresh)
{
    auto main = makeMain();
    ASSERT_EQ(main->getMode(), MainComponent::setupMode);
    auto& setup = main->getSetupView();
    EXPECT_TRUE(setup.isVisible());
    EXPECT_EQ(setup.getLibraryState(), "Not built");
    EXPECT_EQ(setup.getRefreshButton().getButtonText(), "Run First Refresh");

    // The test program has no refresh tool beside it: the run ends at once with that message.
    main->startRefresh(false);
    EXPECT_TRUE(setup.isRefreshing());
    pumpUntil([&] { return !setup.isRefreshing(); });
    EXPECT_FALSE(setup.isRefreshing());
    EXPECT_EQ(setup.getRefreshDetail(), LibraryRefresher::noToolMessage);
    EXPECT_EQ(setup.getLibraryState(), "Not built");
    EXPECT_FALSE(setup.getCancelButton().isVisible());

    // A refresh that built the index turns the page to "Ready" and "Full Refresh".
    const auto index = defaultLibraryFolder().getChildFile("index");
    ASSERT_TRUE(index.createDirectory());
    ASSERT_TRUE(index.getChildFile("browser-index.json").replaceWithText("{}\n"));
    main->refreshFinished("Indexed 3 plug-ins\nand 12 presets", true);
    EXPECT_EQ(setup.getLibraryState(), "Ready");
    EXPECT_EQ(setup.getRefreshButton().getButtonText(), "Full Refresh");
    EXPECT_EQ(setup.getRefreshDetail(), "Indexed 3 plug-ins  and 12 presets");
}

TEST_F(MainComponentSetsTest, ARefreshResultAfterTheWindowIsGoneIsDropped)
{
    auto main = makeMain();
    auto& refresher = main->getRefresher();
    // The hooks as the posted calls carry them reach the component while it lives.
    const auto finished = refresher.onFinished;
    const auto progress = refresher.onProgress;
    ASSERT_TRUE(finished != nullptr && progress != nullptr);
    finished("Registry unreadable", false);
    EXPECT_EQ(main->getSetupView().getRefreshDetail(), "Registry unreadable");

    // A run whose result is posted but not yet delivered when the window goes.
    main->startRefresh(true);
    ASSERT_TRUE(refresher.waitForThreadToExit(5000));
    main.reset();
    // Under AddressSanitizer any use of the deleted component fails here.
    EXPECT_NO_THROW(apptest::runPostedMessages());
    EXPECT_NO_THROW(finished("Indexed 3 plug-ins", true));
    EXPECT_NO_THROW(progress(0.5, "Half"));
}

TEST_F(MainComponentSetsTest, MidiRoleChangeIsStoredAndShown)
{
    auto main = makeMain();
    auto& setup = main->getSetupView();
    ASSERT_TRUE(setup.onMidiRole != nullptr);
    setup.onMidiRole("fake-device", MidiRole::Sequencer);
    EXPECT_EQ(main->getMidiRouting().roleFor("fake-device"), MidiRole::Sequencer);
    EXPECT_TRUE(main->isSequencerInput("fake-device"));
    setup.onMidiRole("fake-device", MidiRole::Keyboard);
    EXPECT_EQ(main->getMidiRouting().roleFor("fake-device"), MidiRole::Keyboard);
}

} // namespace

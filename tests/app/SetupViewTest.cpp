// The setup page and its MIDI inputs card as components: what they show and what they report.
// Then the page in a main component over a real engine, with a JACK server of the test's own as
// the audio device, stopped (frozen), killed and started again, or started after the program.
#include "AppTestSupport.h"
#include "MainFixture.h"

#include "app/SetupView.h"
#include "core/SetFile.h"
#include "support/JackDevice.h"
#include "support/JackListener.h"
#include "support/JackServer.h"
#include "support/ScopedEnvironment.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

namespace
{

class SetupViewTest : public apptest::GuiTest
{
protected:
    SetupViewTest() { view.setBounds(0, 0, 1022, 900); }

    SetupView view;
};

TEST_F(SetupViewTest, StartsIdleWithTheFullRefreshButton)
{
    EXPECT_FALSE(view.isRefreshing());
    EXPECT_EQ(view.getRefreshButton().getButtonText(), "Full Refresh");
    EXPECT_TRUE(view.getRefreshButton().isEnabled());
    EXPECT_TRUE(view.getAssetsButton().isEnabled());
    EXPECT_FALSE(view.getCancelButton().isVisible());
    EXPECT_FALSE(view.getProgressBar().isVisible());
    EXPECT_EQ(view.getInputBox().getTextWhenNothingSelected(), "Tap to choose an input");
    EXPECT_EQ(view.getOutputBox().getTextWhenNothingSelected(), "Tap to choose an output");
    EXPECT_EQ(view.getPairsText(), juce::String(juce::CharPointer_UTF8("\xe2\x80\x94")));
}

TEST_F(SetupViewTest, DeviceBoxesSelectTheCurrentDeviceOrShowTheirPlaceholder)
{
    view.setDevices({"Built-in", "USB Duo", "USB Duo"}, "USB Duo", "Pairs: In 1-2", {"Speakers"},
                    "Headphones");
    EXPECT_EQ(view.getInputBox().getSelectedId(), 3); // the later of two equal names
    EXPECT_TRUE(view.getInputBox().isEnabled());
    EXPECT_EQ(view.getOutputBox().getSelectedId(), 0); // not listed: the placeholder shows
    EXPECT_EQ(view.getOutputBox().getNumItems(), 1);
    EXPECT_EQ(view.getPairsText(), "Pairs: In 1-2");

    view.setDevices({}, "", SetupView::pairsTextFor({}, false, {}), {}, "");
    EXPECT_FALSE(view.getInputBox().isEnabled());
    EXPECT_FALSE(view.getOutputBox().isEnabled());
    EXPECT_EQ(view.getInputBox().getTextWhenNothingSelected(), "No audio inputs found");
    EXPECT_EQ(view.getOutputBox().getTextWhenNothingSelected(), "No audio outputs found");
    EXPECT_EQ(view.getPairsText(), "Plug in an audio interface, then reopen Setup.");
}

TEST_F(SetupViewTest, PairsLine)
{
    EXPECT_EQ(SetupView::pairsTextFor({"USB"}, true, {}),
              juce::String(
                  juce::CharPointer_UTF8("This device has no stereo pairs \xe2\x80\x94 mono input only.")));
    EXPECT_EQ(SetupView::pairsTextFor({"USB"}, true, {"In 1-2", "In 3-4"}),
              juce::String(juce::CharPointer_UTF8("Pairs: In 1-2 \xc2\xb7 In 3-4")));
    // With no input open nothing is known of the device's pairs, and nothing is said.
    EXPECT_EQ(SetupView::pairsTextFor({"USB"}, false, {}),
              juce::String(juce::CharPointer_UTF8("\xe2\x80\x94")));
}

TEST_F(SetupViewTest, OnlyAnotherDeviceChoiceIsReported)
{
    juce::StringArray inputs;
    juce::StringArray outputs;
    view.onInputDevice = [&](juce::String name) { inputs.add(name); };
    view.onOutputDevice = [&](juce::String name) { outputs.add(name); };
    view.setDevices({"Built-in", "USB Duo"}, "Built-in", "", {"Speakers", "USB Duo"}, "Speakers");
    EXPECT_TRUE(inputs.isEmpty());

    view.getInputBox().setSelectedId(1); // already selected: nothing
    view.getInputBox().setSelectedId(2);
    view.getOutputBox().setSelectedId(2);
    apptest::runPostedMessages();
    EXPECT_EQ(inputs, juce::StringArray("USB Duo"));
    EXPECT_EQ(outputs, juce::StringArray("USB Duo"));
}

// A tap's choice is told once the tap has returned (the box tells it asynchronously, as the
// popup's tap does): the lists refilled in between (a device scan answering) neither lose it nor
// tell the device that runs in its place, and it is told once.
TEST_F(SetupViewTest, ATapsChoiceRefilledBeforeItIsToldIsStillTold)
{
    struct Row
    {
        const char* what;
        std::string running; // the output shown before the tap and after the refill ("" for none)
        int tapped;          // the id tapped
        const char* told;
        int refills;
    };
    const Row rows[] = {
        {"none runs, refilled once", "", 1, "system", 1},
        {"none runs, refilled twice", "", 2, "USB Duo", 2},
        {"another runs, refilled", "system", 2, "USB Duo", 1},
        {"none runs, not refilled", "", 1, "system", 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        SetupView setup;
        juce::StringArray inputs;
        juce::StringArray outputs;
        setup.onInputDevice = [&](juce::String name) { inputs.add(name); };
        setup.onOutputDevice = [&](juce::String name) { outputs.add(name); };
        const std::vector<std::string> names{"system", "USB Duo"};
        setup.setDevices(names, "", "", names, row.running);
        setup.getOutputBox().setSelectedId(row.tapped);
        setup.getInputBox().setSelectedId(row.tapped);
        for (int i = 0; i < row.refills; ++i)
            setup.setDevices(names, "", "", names, row.running);
        apptest::runPostedMessages();
        EXPECT_EQ(outputs, juce::StringArray(row.told));
        EXPECT_EQ(inputs, juce::StringArray(row.told));

        // Told, the choice is not told again by the next refill.
        setup.setDevices(names, "", "", names, row.running);
        apptest::runPostedMessages();
        EXPECT_EQ(outputs.size(), 1);
    }
}

TEST_F(SetupViewTest, RefreshControlsFollowProgressAndResult)
{
    std::vector<bool> asked;
    int cancels = 0;
    view.onRefresh = [&](bool assetsOnly) { asked.push_back(assetsOnly); };
    view.onCancelRefresh = [&] { ++cancels; };
    view.setLibraryStatus("/home/me/.config/Harvo/Library", "Not built", true);
    EXPECT_EQ(view.getRefreshButton().getButtonText(), "Run First Refresh");

    view.getRefreshButton().triggerClick();
    view.getAssetsButton().triggerClick();
    apptest::runPostedMessages();
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));

    view.showRefreshProgress(1.7, "Scanning plug-ins");
    EXPECT_TRUE(view.isRefreshing());
    EXPECT_DOUBLE_EQ(view.getProgress(), 1.0);
    EXPECT_TRUE(view.getCancelButton().isVisible());
    EXPECT_TRUE(view.getProgressBar().isVisible());
    EXPECT_FALSE(view.getRefreshButton().isEnabled());
    EXPECT_FALSE(view.getAssetsButton().isEnabled());
    EXPECT_EQ(view.getRefreshButton().getButtonText(), "Run First Refresh");
    view.showRefreshProgress(-0.5, "Starting");
    EXPECT_DOUBLE_EQ(view.getProgress(), 0.0);
    view.getCancelButton().triggerClick();
    apptest::runPostedMessages();
    EXPECT_EQ(cancels, 1);

    view.showRefreshResult("  Tool failed:\nregistry locked\n", false);
    EXPECT_FALSE(view.isRefreshing());
    EXPECT_DOUBLE_EQ(view.getProgress(), 0.0);
    EXPECT_EQ(view.getRefreshDetail(), "Tool failed:  registry locked");
    EXPECT_FALSE(view.getCancelButton().isVisible());
    EXPECT_FALSE(view.getProgressBar().isVisible());
    EXPECT_TRUE(view.getRefreshButton().isEnabled());

    view.setLibraryStatus("/home/me/.config/Harvo/Library", "Ready", false);
    EXPECT_EQ(view.getRefreshButton().getButtonText(), "Full Refresh");
    EXPECT_EQ(view.getLibraryState(), "Ready");
}

TEST_F(SetupViewTest, LayoutOfTheCardsAndButtons)
{
    // The content starts 22 below the top; the header and its gap take 42 more.
    view.setBounds(0, 0, 1022, 900);
    EXPECT_EQ(view.getRefreshButton().getBounds(), juce::Rectangle<int>(42, 64 + 13 + 53 + 6, 150, 28));
    EXPECT_EQ(view.getAssetsButton().getBounds().getX(), 42 + 150 + 8);
    EXPECT_EQ(view.getCancelButton().getBounds().getWidth(), 90);
    EXPECT_EQ(view.getProgressBar().getBounds(), juce::Rectangle<int>(42, 64 + 13 + 53 + 34 + 6, 380, 18));
    const int audioTop = 64 + 150 + 12;
    EXPECT_EQ(view.getInputBox().getBounds(), juce::Rectangle<int>(42, audioTop + 13 + 18, 340, 26));
    EXPECT_EQ(view.getOutputBox().getBounds(),
              juce::Rectangle<int>(42, audioTop + 13 + 18 + 26 + 39, 340, 26));

    const int cardTop = audioTop + 138 + 12;
    EXPECT_EQ(view.getMidiCard().getBounds(), juce::Rectangle<int>(26, cardTop, 970, 42 + 87));
    view.setMidiInputs(
        {{"A", "a", MidiRole::Keyboard}, {"B", "b", MidiRole::Sequencer}, {"C", "c", MidiRole::Keyboard}});
    EXPECT_EQ(view.getMidiCard().getHeight(), 3 * 42 + 87);
}

TEST_F(SetupViewTest, MidiCardRowsRolesAndRefresh)
{
    auto& card = view.getMidiCard();
    std::vector<std::pair<std::string, MidiRole>> roles;
    int refreshes = 0;
    view.onMidiRole = [&](std::string id, MidiRole role) { roles.emplace_back(id, role); };
    view.onRefreshMidi = [&] { ++refreshes; };

    view.setMidiInputs({{"Keys", "keys-1", MidiRole::Keyboard}, {"Seq", "seq-1", MidiRole::Sequencer}});
    ASSERT_EQ(card.getInputs().size(), 2u);
    EXPECT_EQ(card.roleBox(0)->getSelectedId(), 1);
    EXPECT_EQ(card.roleBox(1)->getSelectedId(), 2);
    EXPECT_EQ(card.roleBox(1)->getItemText(1), "Sequencer / 16-track");
    // Rows start 36 below the card's top; each box is centred on its row's top 20 pixels.
    EXPECT_EQ(card.roleBox(0)->getBounds(), juce::Rectangle<int>(970 - 16 - 190, 34, 190, 24));
    EXPECT_EQ(card.roleBox(1)->getBounds().getY(), 34 + 42);
    EXPECT_EQ(card.getRefreshButton().getBounds(), juce::Rectangle<int>(16, 36 + 2 * 42 + 10, 168, 28));

    card.roleBox(0)->setSelectedId(2);
    card.getRefreshButton().triggerClick();
    apptest::runPostedMessages();
    EXPECT_EQ(roles, (std::vector<std::pair<std::string, MidiRole>>{{"keys-1", MidiRole::Sequencer}}));
    EXPECT_EQ(refreshes, 1);

    // A narrow card centres the boxes on its inner area.
    card.setSize(150, card.getHeight());
    EXPECT_EQ(card.roleBox(0)->getBounds().getCentreX(), 75);

    // No inputs: the button sits after one empty row.
    view.setMidiInputs({});
    EXPECT_EQ(card.getRefreshButton().getY(), 36 + 42 + 10);
}

// A role tapped is told once the tap has returned: the rows rebuilt in between (a MIDI input come
// or gone) keep it, and it is told once, not again by the next rebuild.
TEST_F(SetupViewTest, AMidiRoleTappedAsTheInputsChangeIsStillTold)
{
    auto& card = view.getMidiCard();
    std::vector<std::pair<std::string, MidiRole>> roles;
    view.onMidiRole = [&](std::string id, MidiRole role) { roles.emplace_back(id, role); };

    view.setMidiInputs({{"Keys", "keys-1", MidiRole::Keyboard}});
    card.roleBox(0)->setSelectedId(2);
    view.setMidiInputs({{"Pads", "pads-1", MidiRole::Keyboard}, {"Keys", "keys-1", MidiRole::Keyboard}});
    apptest::runPostedMessages();
    EXPECT_EQ(roles, (std::vector<std::pair<std::string, MidiRole>>{{"keys-1", MidiRole::Sequencer}}));
    EXPECT_EQ(card.roleBox(1)->getSelectedId(), 2);

    view.setMidiInputs({{"Keys", "keys-1", MidiRole::Sequencer}});
    apptest::runPostedMessages();
    EXPECT_EQ(roles.size(), 1u);
}

TEST_F(SetupViewTest, PaintsTheNotBuiltNoticeInTheAccentColour)
{
    view.setLibraryStatus("/library", "Not built", true);
    const auto notBuilt = apptest::paintOver(view);
    const auto accentPixels = apptest::countColour(notBuilt, juce::Colour(AppPalette::accent), 40);
    view.setLibraryStatus("/library", "Ready", false);
    const auto ready = apptest::paintOver(view);
    EXPECT_GT(accentPixels, 50);
    EXPECT_LT(apptest::countColour(ready, juce::Colour(AppPalette::accent), 40), accentPixels / 4);
}

TEST_F(SetupViewTest, TheAudioNoteSaysWhatIsWrongBesideTheOutputInTheAlertColour)
{
    EXPECT_EQ(SetupView::audioNoteFor(true, true, true, true), "");
    EXPECT_EQ(SetupView::audioNoteFor(false, true, true, true),
              juce::String(
                  juce::CharPointer_UTF8("Audio devices not answering \xe2\x80\x94 showing the last list.")));
    EXPECT_EQ(SetupView::audioNoteFor(true, false, true, true),
              juce::String(juce::CharPointer_UTF8(
                  "Audio stopped \xe2\x80\x94 choose the output again to reconnect.")));
    EXPECT_EQ(SetupView::audioNoteFor(true, false, false, true),
              juce::String(juce::CharPointer_UTF8("No audio device open \xe2\x80\x94 choose an output.")));
    EXPECT_EQ(SetupView::audioNoteFor(true, false, false, false), ""); // the box says there is none

    const auto beside = view.getOutputBox().getBounds().withX(view.getOutputBox().getRight()).withWidth(500);
    const auto quiet = apptest::paintOver(view).getClippedImage(beside);
    view.setAudioNote(SetupView::audioNoteFor(true, false, true, true));
    const auto noted = apptest::paintOver(view).getClippedImage(beside);
    EXPECT_EQ(apptest::countColour(quiet, juce::Colour(AppPalette::alert), 40), 0);
    EXPECT_GT(apptest::countColour(noted, juce::Colour(AppPalette::alert), 40), 40);
}

// Lets a frozen server go on if the test has waited for it longer than any answer takes: a call
// that waits on the server then returns, and release() tells that it had to.
class ThawGuard
{
public:
    ThawGuard(vesk::test::JackServer& server, std::chrono::seconds limit)
        : watcher(
              [this, &server, limit]
              {
                  std::unique_lock<std::mutex> lock(mutex);
                  if (!changed.wait_for(lock, limit, [this] { return released; }))
                  {
                      server.thaw();
                      thawed = true;
                  }
              })
    {
    }
    ~ThawGuard() { release(); }

    bool release()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        changed.notify_all();
        if (watcher.joinable())
            watcher.join();
        return thawed;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool thawed = false;
    std::thread watcher;
};

// No JACK server but the test's own is ever found, whatever runs elsewhere on the machine.
struct NoOtherJackServer
{
    vesk::test::ScopedEnvironment environment{
        {"JACK_DEFAULT_SERVER", "harvo-setup-none-" + std::to_string(::getpid())},
        {"JACK_NO_START_SERVER", "1"}};
};

// The test's server, started before the program when it is to find it at its start.
struct TestServer : NoOtherJackServer
{
    explicit TestServer(bool beforeTheProgram)
    {
        if (beforeTheProgram && vesk::test::JackServer::installed())
        {
            server = std::make_unique<vesk::test::JackServer>("harvo-setup");
            server->waitUntilReady(std::chrono::seconds(15));
        }
    }

    std::unique_ptr<vesk::test::JackServer> server;
};

class SetupPageOnJack : public TestServer, public apptest::MainFixture
{
protected:
    explicit SetupPageOnJack(bool serverBeforeTheProgram = false) : TestServer(serverBeforeTheProgram) {}

    void SetUp() override
    {
        if (!vesk::test::JackServer::installed())
            FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
        model.engine.start();
    }

    void TearDown() override
    {
        if (server != nullptr)
            server->thaw();
    }

    void startServer()
    {
        server = std::make_unique<vesk::test::JackServer>("harvo-setup");
        ASSERT_TRUE(server->started());
        ASSERT_TRUE(server->waitUntilReady(std::chrono::seconds(15))) << "jackd did not come up:\n"
                                                                      << server->log();
    }

    // A set whose track 1 plays the input of `device` (the server's by default), saved in the home
    // folder.
    juce::File liveSet(const std::string& device = "system")
    {
        vesk::core::SetModel set;
        set.projectId = vesk::core::generateUuid();
        vesk::core::Slot input;
        input.name = "Audio input";
        input.targetType = vesk::core::TargetType::AudioInput;
        input.inputDevice = device;
        input.inputChannelBase = 0;
        set.rack.track(0).voice = input;
        const auto folder = home.path().getChildFile(juce::String("Live ") + device + ".veskrack");
        set.saveSetFolder(folder.getFullPathName().toStdString());
        return folder;
    }

    // The engine plays on the server's device.
    void playOnTheServer()
    {
        startServer();
        ASSERT_TRUE(vesk::test::openJackDevice(model.engine.audioDeviceManager())) << server->log();
        ASSERT_TRUE(blocksRun());
    }

    template <typename Done>
    bool eventually(Done done)
    {
        vesk::test::runPostedMessagesUntil(done, std::chrono::seconds(30));
        return done();
    }

    bool blocksRun()
    {
        auto* master = model.engine.masterProcessor();
        const auto before = master->blocksStarted();
        return eventually([&] { return master->blocksStarted() >= before + 4; });
    }

    bool scanDone()
    {
        return eventually(
            [&] { return model.engine.audioDeviceScanState() == vesk::host::AudioDeviceScan::State::idle; });
    }

    // The id of the box's entry with this text, 0 for none.
    static int idOf(const juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText(i) == text)
                return box.getItemId(i);
        return 0;
    }

    // Whether the status bar, after a poll, shows the audio's absence in the alert colour.
    bool barShowsNoAudio()
    {
        auto& bar = main->getPerformView().statusBar;
        bar.poll();
        return apptest::countColour(apptest::paintOver(bar), juce::Colour(AppPalette::alert), 40) > 20;
    }
};

// The server stops answering (its process stopped). Tapping Setup opens the page at once with the
// devices known so far; once the scan has had its time the page says that the devices do not
// answer, and a device chosen then is kept without waiting on the server: the page says that it
// waits for the server. When the server goes on, the scan answers and the device plays.
TEST_F(SetupPageOnJack, SetupAnswersAtOnceWhileTheServerIsFrozen)
{
    // Setup has seen the server's devices once.
    playOnTheServer();
    main->selectRail("setup");
    ASSERT_TRUE(scanDone());
    main->selectRail("perform");

    ASSERT_TRUE(server->freeze());
    {
        ThawGuard guard(*server, std::chrono::seconds(20));
        main->selectRail("setup");
        EXPECT_FALSE(guard.release()) << "Setup waited on the frozen server";
    }
    auto& setup = main->getSetupView();
    EXPECT_TRUE(setup.isVisible());
    EXPECT_EQ(setup.getOutputBox().getText(), "system");

    const auto notAnswering = SetupView::audioNoteFor(false, true, true, true);
    EXPECT_TRUE(eventually([&] { return setup.getAudioNote() == notAnswering; })) << setup.getAudioNote();
    EXPECT_EQ(setup.getOutputBox().getText(), "system");
    {
        ThawGuard guard(*server, std::chrono::seconds(20));
        main->chooseAudioDevice(false, "system");
        EXPECT_FALSE(guard.release()) << "a choice waited on the frozen server";
    }
    EXPECT_EQ(setup.getAudioNote(), SetupView::outputWaitsText("system"));

    ASSERT_TRUE(server->thaw());
    EXPECT_TRUE(eventually([&] { return model.engine.audioDevicesAnswering(); }));
    EXPECT_TRUE(eventually([&] { return setup.getAudioNote().isEmpty(); })) << setup.getAudioNote();
    EXPECT_TRUE(blocksRun()) << server->log();
}

// A device tapped in Setup while the scan has run past its time to answer (a server back after
// its end takes its time on a loaded machine; here the server is frozen meanwhile) is kept: the
// note beside the output box says what it waits for, and once the server answers, the device
// opens. The output is tapped after the server's end, when nothing plays; the input while the
// output plays on.
struct ChoiceRow
{
    const char* name;
    bool input;       // the input box is tapped, not the output box
    bool serverEnded; // the server ended and came back before the tap
};

const ChoiceRow choiceRows[] = {
    {"OutputAfterTheServersEnd", false, true},
    {"InputWhileTheOutputPlays", true, false},
};

void PrintTo(const ChoiceRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChoiceWhileTheDevicesDoNotAnswer : public SetupPageOnJack,
                                         public ::testing::WithParamInterface<ChoiceRow>
{
};

TEST_P(ChoiceWhileTheDevicesDoNotAnswer, IsKeptAndOpensOnceTheServerAnswers)
{
    const auto& row = GetParam();
    playOnTheServer();
    if (row.serverEnded)
    {
        ASSERT_TRUE(server->stop());
        ASSERT_TRUE(eventually([&] { return !model.engine.audioRunning(); }));
        server->restart();
        ASSERT_TRUE(server->waitUntilReady(std::chrono::seconds(15))) << server->log();
    }
    // Setup has listed the server's devices; the next scan, begun as Setup opens again, waits on
    // the frozen server past its time to answer.
    main->setBounds(0, 0, 1100, 680);
    main->selectRail("setup");
    ASSERT_TRUE(scanDone());
    auto& setup = main->getSetupView();
    auto& box = row.input ? setup.getInputBox() : setup.getOutputBox();
    ASSERT_TRUE(eventually([&] { return idOf(box, "system") > 0; })) << "Setup does not list the device";
    main->selectRail("perform");
    ASSERT_TRUE(server->freeze());
    main->selectRail("setup");
    ASSERT_TRUE(eventually([&] { return !model.engine.audioDevicesAnswering(); }));

    // The musician picks the server's device in the box (the menu's choice, as its tap makes it).
    const int system = idOf(box, "system");
    ASSERT_GT(system, 0);
    {
        ThawGuard guard(*server, std::chrono::seconds(20));
        box.setSelectedId(system);
        apptest::runPostedMessages();
        EXPECT_FALSE(guard.release()) << "the choice waited on the frozen server";
    }
    ASSERT_FALSE(model.engine.audioDevicesAnswering()) << "the scan answered before the server went on";
    if (!row.input)
    {
        // Said beside the output box, in the alert colour, on the page shown.
        EXPECT_EQ(setup.getAudioNote(), SetupView::outputWaitsText("system"));
        EXPECT_TRUE(setup.isVisible());
        const auto beside =
            setup.getOutputBox().getBounds().withX(setup.getOutputBox().getRight()).withWidth(500);
        EXPECT_GT(apptest::countColour(apptest::paintOver(setup).getClippedImage(beside),
                                       juce::Colour(AppPalette::alert), 40),
                  40)
            << "the note is not painted";
    }
    else
    {
        EXPECT_EQ(setup.getPairsText(), SetupView::inputWaitsText("system"));
    }

    ASSERT_TRUE(server->thaw());
    if (row.input)
    {
        EXPECT_TRUE(eventually(
            [&]
            {
                auto* device = model.engine.audioDeviceManager().getCurrentAudioDevice();
                return device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() == 2;
            }))
            << "the input chosen does not open:\n"
            << server->log();
    }
    EXPECT_TRUE(eventually([&] { return model.engine.audioRunning(); }))
        << "the output chosen does not open:\n"
        << server->log();
    EXPECT_TRUE(vesk::test::jackDeviceOpen(model.engine.audioDeviceManager()));
    EXPECT_TRUE(blocksRun()) << server->log();
    EXPECT_TRUE(eventually([&] { return box.getText() == "system" && setup.getAudioNote().isEmpty(); }))
        << "the box shows \"" << box.getText() << "\", the note says \"" << setup.getAudioNote() << "\"";
}

INSTANTIATE_TEST_SUITE_P(Rows, ChoiceWhileTheDevicesDoNotAnswer, ::testing::ValuesIn(choiceRows),
                         [](const ::testing::TestParamInfo<ChoiceRow>& row)
                         { return std::string(row.param.name); });

// Holds the next device scan once it has read the server's ports, until released.
struct HoldAScan
{
    std::mutex lock;
    std::condition_variable changed;
    bool armed = true;
    bool reached = false;
    bool released = false;

    void scanned()
    {
        std::unique_lock<std::mutex> held(lock);
        if (!std::exchange(armed, false))
            return;
        reached = true;
        changed.notify_all();
        changed.wait_for(held, 20s, [&] { return released; });
    }
    bool waitUntilReached()
    {
        std::unique_lock<std::mutex> held(lock);
        return changed.wait_for(held, 20s, [&] { return reached; });
    }
    void release()
    {
        const std::lock_guard<std::mutex> held(lock);
        released = true;
        changed.notify_all();
    }
};

// The hold reaches the scans made from now on; released as it goes.
struct ScanHoldInstalled
{
    ScanHoldInstalled(HoldAScan& hold, JuceAudioEngine& scanning) : held(hold), engine(scanning)
    {
        vesk::host::jack::Hooks hooks;
        hooks.afterScan = [&hold] { hold.scanned(); };
        engine.setJackHooks(hooks);
    }
    ~ScanHoldInstalled()
    {
        held.release();
        engine.setJackHooks({});
    }
    HoldAScan& held;
    JuceAudioEngine& engine;
};

// Setup opened while a scan begun earlier is under way (here just after a client joined the
// server; as much when the server has just come back) lists the devices there are when it
// opened, not only those that scan saw: nothing else would scan again until Setup is opened anew.
TEST_F(SetupPageOnJack, ListsTheDevicesOfTheMomentItOpensDuringAnEarlierScan)
{
    playOnTheServer();
    main->selectRail("setup");
    ASSERT_TRUE(scanDone());
    main->selectRail("perform");

    HoldAScan hold;
    ScanHoldInstalled installed(hold, model.engine);
    main->selectRail("setup");
    const bool reached = hold.waitUntilReached();
    // A client with inputs joins once that scan has read the server's ports: one more output.
    auto* joined = reached ? vesk::test::openTestClient("joined-late") : nullptr;
    if (joined != nullptr)
    {
        vesk::test::registerPorts(joined, "in_", JackPortIsInput);
        jack_activate(joined);
    }
    main->selectRail("perform");
    main->selectRail("setup");
    hold.release();
    ASSERT_TRUE(reached) << "no scan read the server";
    ASSERT_NE(joined, nullptr) << server->log();

    auto& outputs = main->getSetupView().getOutputBox();
    EXPECT_TRUE(eventually([&] { return scanDone() && idOf(outputs, "joined-late") > 0; }))
        << "Setup lists only what the earlier scan saw";
    vesk::test::closeTestClient(joined);
}

// A set whose track holds a live input on "system", loaded (as Ctrl+O does) while the server is
// frozen: the load returns at once, the status bar says that there is no audio and the setup page
// that the audio devices do not answer, each painted in its view while that view is the one shown,
// and that the set's input waits for the server. Once the server goes on the set's input opens,
// both notices go, and Setup names the input.
TEST_F(SetupPageOnJack, ASetLoadedWhileTheServerIsFrozenShowsThatTheDevicesDoNotAnswer)
{
    playOnTheServer();
    const auto folder = liveSet();

    // Whether the component is visible and so is every component it is in, up to the main one.
    const auto shown = [&](juce::Component& component)
    {
        for (auto* c = &component; c != nullptr && c != main.get(); c = c->getParentComponent())
            if (!c->isVisible())
                return false;
        return true;
    };
    main->setBounds(0, 0, 1100, 680);
    main->selectRail("perform");
    auto& bar = main->getPerformView().statusBar;
    ASSERT_TRUE(server->freeze());
    {
        ThawGuard guard(*server, std::chrono::seconds(20));
        main->loadSetFrom(folder);
        EXPECT_FALSE(guard.release()) << "the set's load waited on the frozen server";
    }
    EXPECT_TRUE(eventually([&] { return barShowsNoAudio(); })) << "the status bar does not tell";
    EXPECT_TRUE(shown(bar));

    main->selectRail("setup");
    auto& setup = main->getSetupView();
    const auto notAnswering = SetupView::audioNoteFor(false, true, true, true);
    EXPECT_TRUE(eventually([&] { return setup.getAudioNote() == notAnswering; })) << setup.getAudioNote();
    EXPECT_TRUE(shown(setup));
    // The note is painted beside the output box.
    const auto beside =
        setup.getOutputBox().getBounds().withX(setup.getOutputBox().getRight()).withWidth(500);
    EXPECT_GT(apptest::countColour(apptest::paintOver(setup).getClippedImage(beside),
                                   juce::Colour(AppPalette::alert), 40),
              40)
        << "the note is not painted";
    // No input is open yet: the input box names none (the output device has the same name), and
    // the line under it says that the set's input waits for the server, not that the device has
    // no stereo pairs.
    EXPECT_EQ(setup.getInputBox().getSelectedId(), 0) << "it shows " << setup.getInputBox().getText();
    EXPECT_EQ(setup.getPairsText(), SetupView::inputWaitsText("system"));

    ASSERT_TRUE(server->thaw());
    auto& devices = model.engine.audioDeviceManager();
    EXPECT_TRUE(eventually(
        [&]
        {
            auto* device = devices.getCurrentAudioDevice();
            return device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() == 2;
        }))
        << "the set's input does not open:\n"
        << server->log();
    EXPECT_TRUE(eventually([&] { return setup.getAudioNote().isEmpty(); })) << setup.getAudioNote();
    // Open now: Setup names the input and its pairs.
    EXPECT_TRUE(eventually([&] { return setup.getInputBox().getText() == "system"; }))
        << setup.getInputBox().getText();
    EXPECT_TRUE(setup.getPairsText().startsWith("Pairs: ")) << setup.getPairsText();
    main->selectRail("perform");
    EXPECT_TRUE(eventually([&] { return !barShowsNoAudio(); }));
}

// The server dies: the status bar says that there is no audio, and the setup page shows no output
// chosen and how to reconnect. With the server back, choosing the same output as before reconnects,
// and the status bar's notice goes.
TEST_F(SetupPageOnJack, AStoppedDeviceShowsAndChoosingItsOutputAgainReconnects)
{
    playOnTheServer();
    main->selectRail("perform");
    EXPECT_FALSE(barShowsNoAudio());

    ASSERT_TRUE(server->stop());
    ASSERT_TRUE(eventually([&] { return !model.engine.audioRunning(); }));
    EXPECT_TRUE(eventually([&] { return barShowsNoAudio(); })) << "the status bar does not tell";

    server->restart();
    ASSERT_TRUE(server->waitUntilReady(std::chrono::seconds(15))) << server->log();
    main->selectRail("setup");
    auto& setup = main->getSetupView();
    auto& box = setup.getOutputBox();
    EXPECT_EQ(box.getSelectedId(), 0);
    EXPECT_EQ(setup.getAudioNote(), SetupView::audioNoteFor(true, false, true, true));
    ASSERT_TRUE(scanDone());
    const int system = idOf(box, "system");
    ASSERT_GT(system, 0);

    box.setSelectedId(system);
    EXPECT_TRUE(eventually([&] { return model.engine.audioRunning(); })) << server->log();
    EXPECT_TRUE(blocksRun());
    EXPECT_TRUE(eventually([&] { return box.getText() == "system" && setup.getAudioNote().isEmpty(); }))
        << setup.getAudioNote();
    main->selectRail("perform");
    EXPECT_TRUE(eventually([&] { return !barShowsNoAudio(); }));
}

// Started before the server, the program has no device open. Once the server runs, Setup lists its
// output (every device type is scanned while no device is open), and choosing it opens it.
TEST_F(SetupPageOnJack, AServerStartedAfterTheProgramIsListedAndOpened)
{
    // Where the machine has a sound card its device opened at start: closed here.
    model.engine.audioDeviceManager().closeAudioDevice();
    main->selectRail("setup");
    ASSERT_TRUE(scanDone());
    auto& setup = main->getSetupView();
    auto& box = setup.getOutputBox();
    EXPECT_EQ(idOf(box, "system"), 0);

    startServer();
    main->selectRail("perform");
    main->selectRail("setup");
    EXPECT_TRUE(eventually([&] { return idOf(box, "system") > 0; })) << "the late server is not listed";
    EXPECT_FALSE(setup.getAudioNote().isEmpty());

    box.setSelectedId(idOf(box, "system"));
    EXPECT_TRUE(eventually([&] { return model.engine.audioRunning(); })) << server->log();
    EXPECT_TRUE(vesk::test::jackDeviceOpen(model.engine.audioDeviceManager()));
    EXPECT_TRUE(blocksRun());
}

// A new musician on a fresh start, the server's default device playing (outputs only, as every
// start opens it), who wants a guitar or a microphone through track 1: Setup shows no input open,
// says nothing untrue under the box, and choosing the server's device in the input box opens its
// input beside the output, which keeps playing. The line under the box then lists the pairs, the
// source picker offers them, and a track given the live input plays what reaches the program's
// inputs.
class LiveInputOnJack : public SetupPageOnJack
{
protected:
    LiveInputOnJack() : SetupPageOnJack(true) {}

    void SetUp() override
    {
        if (!vesk::test::JackServer::installed())
            FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
        ASSERT_TRUE(server->started());
        // The program opened the server's device as it started, outputs only (a moment after the
        // start on a loaded machine, once a scan answered).
        auto& devices = model.engine.audioDeviceManager();
        vesk::test::runPostedMessagesUntil([&] { return vesk::test::jackDeviceOpen(devices); }, 15s);
        ASSERT_TRUE(vesk::test::jackDeviceOpen(devices)) << server->log();
        ASSERT_TRUE(blocksRun());
        main->setBounds(0, 0, 1100, 680);
    }

    // The program's audio input ports and what each is connected to.
    static std::vector<std::vector<std::string>> programInputConnections(vesk::test::Source& probe)
    {
        std::vector<std::vector<std::string>> found;
        for (const auto& port : probe.programInputs())
            found.push_back(probe.connectionsOf(port));
        return found;
    }
};

TEST_F(LiveInputOnJack, ChoosingTheOutputsDeviceAsInputOpensItsInputAndATrackPlaysIt)
{
    vesk::test::Source source(0.25f);
    ASSERT_TRUE(source.isOpen());
    main->selectRail("setup");
    ASSERT_TRUE(scanDone());
    auto& setup = main->getSetupView();
    auto& box = setup.getInputBox();

    // No input is open: none is shown chosen, and the line says nothing of the device's pairs.
    ASSERT_TRUE(programInputConnections(source).empty()) << "the program has input ports at start";
    EXPECT_EQ(box.getSelectedId(), 0) << "the box shows " << box.getText();
    EXPECT_EQ(box.getTextWhenNothingSelected(), "Tap to choose an input");
    EXPECT_FALSE(setup.getPairsText().contains("mono input only")) << setup.getPairsText();

    // The musician picks the server's device in the box (the menu's choice, as its tap makes it).
    const int system = idOf(box, "system");
    ASSERT_GT(system, 0);
    box.setSelectedId(system);
    EXPECT_TRUE(eventually(
        [&]
        {
            const auto inputs = programInputConnections(source);
            return inputs.size() == 2 && inputs[0] == std::vector<std::string>{"system:capture_1"} &&
                   inputs[1] == std::vector<std::string>{"system:capture_2"};
        }))
        << "the input did not open:\n"
        << server->log();
    EXPECT_TRUE(eventually([&] { return box.getText() == "system"; })) << box.getText();
    EXPECT_EQ(setup.getPairsText(), "Pairs: In 1/2");
    EXPECT_TRUE(blocksRun()) << "the output stopped playing";
    EXPECT_EQ(model.engine.currentOutputDeviceName(), "system");

    // The perform view's "+ source" on track 1 opens the picker, which offers the pair.
    main->selectRail("perform");
    auto& chain = main->getPerformView().chain;
    auto& addSource = *chain.blocks[0];
    addSource.mouseDown(apptest::pressAt(addSource, 2, 2));
    addSource.mouseUp(apptest::pressAt(addSource, 2, 2));
    apptest::runPostedMessages();
    auto& picker = main->getSourcePicker();
    ASSERT_TRUE(picker.isVisible());
    const auto cards = picker.getCards();
    const auto live =
        std::find_if(cards.begin(), cards.end(),
                     [](const auto& card) { return card.kind == SourcePicker::Card::liveInput; });
    ASSERT_NE(live, cards.end()) << "the picker offers no live input";
    EXPECT_TRUE(live->subtitle.contains("In 1/2")) << live->subtitle;
    const auto centre = live->bounds.getCentre();
    picker.mouseUp(apptest::pressAt(picker, static_cast<float>(centre.x), static_cast<float>(centre.y)));
    ASSERT_TRUE(track(0).voice.has_value());
    EXPECT_EQ(track(0).voice->targetType, vesk::core::TargetType::AudioInput);
    EXPECT_EQ(track(0).voice->inputDevice, "system");

    // What reaches the program's inputs comes out of its outputs, through track 1.
    vesk::test::Listener listener("setup-listener");
    ASSERT_TRUE(listener.isOpen());
    ASSERT_TRUE(listener.connectToProgram("test-source"));
    ASSERT_LT(listener.peakOver(300ms), 0.001f)
        << "the outputs sound before the source plays into the inputs";
    ASSERT_EQ(source.connectToProgram(), 2);
    EXPECT_GT(listener.peakOfNextSound(300ms, 10s), 0.1f) << "the live input does not reach the outputs";
}

// Once the audio runs again, a track whose live input did not open (the set names a device this
// machine does not have) is said in the notice in front of the view, and the audio plays on; a set
// whose input opens says nothing, and takes that notice back.
TEST_F(LiveInputOnJack, ATrackWhoseLiveInputDidNotOpenIsSaid)
{
    main->selectRail("perform");
    auto& banner = main->getNoticeBanner();
    main->loadSetFrom(liveSet("ghost"));
    EXPECT_TRUE(eventually([&] { return banner.isVisible(); })) << "nothing is said";
    EXPECT_EQ(banner.getText(), "Track 1 (Audio input): input ghost is not open; choose it in Setup");
    EXPECT_EQ(banner.getParentComponent(), main.get());
    EXPECT_TRUE(blocksRun()) << "the output stopped playing";
    // It shows in front of every view the musician goes to, Setup among them, where the input is
    // chosen.
    for (const auto& [id, view] : main->getRailViews())
    {
        main->selectRail(id);
        EXPECT_TRUE(apptest::showsIn(*main, banner)) << "the notice does not show in " << id;
    }

    // Tapped away, it is said again once the audio runs again with the input still not open: the
    // server ends and is started again, and the output is chosen again in Setup, where it shows.
    const auto centre = banner.getLocalBounds().getCentre().toFloat();
    banner.mouseUp(apptest::pressAt(banner, centre.x, centre.y));
    ASSERT_FALSE(banner.isVisible());
    ASSERT_TRUE(server->stop());
    ASSERT_TRUE(eventually([&] { return !model.engine.audioRunning(); }));
    server->restart();
    ASSERT_TRUE(server->waitUntilReady(15s)) << "jackd did not come back:\n" << server->log();
    main->selectRail("setup");
    auto& outputs = main->getSetupView().getOutputBox();
    ASSERT_TRUE(eventually([&] { return idOf(outputs, "system") > 0; })) << "Setup does not list the device";
    outputs.setSelectedId(idOf(outputs, "system"));
    EXPECT_TRUE(eventually([&] { return banner.isVisible(); })) << "nothing is said once the audio is back";
    EXPECT_EQ(banner.getText(), "Track 1 (Audio input): input ghost is not open; choose it in Setup");
    EXPECT_TRUE(apptest::showsIn(*main, banner));
    EXPECT_TRUE(blocksRun()) << "the output does not play again";

    main->loadSetFrom(liveSet());
    EXPECT_TRUE(eventually(
        [&]
        {
            auto* device = model.engine.audioDeviceManager().getCurrentAudioDevice();
            return device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() == 2;
        }))
        << "the set's input did not open:\n"
        << server->log();
    vesk::test::runPostedMessagesUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(banner.isVisible()) << banner.getText();
}

// What the input box and the line under it show as the input's state changes: nothing chosen and
// nothing untrue said while no input is open, the device and its pairs while it is, what the
// input waits for while the server does not answer, and once the server ended, again nothing
// chosen; with the server back, choosing the output again opens the input it had.
enum class InputScene
{
    noneOpen,       // a fresh start: the default device, outputs only
    open,           // the server's device chosen in the input box
    setLoaded,      // a set whose track 1 plays the server's input, loaded
    waitsForServer, // that set loaded while the server does not answer
    serverEnded,    // the input open, then the server ended
    serverBack,     // after that end, the server back and the output chosen again
};

struct InputRow
{
    const char* name;
    InputScene scene;
    const char* box;  // the box's text ("" while nothing is chosen, when it shows its placeholder)
    const char* line; // the line under the box
    const char* placeholder = "Tap to choose an input";
};

const InputRow inputRows[] = {
    {"NoneOpen", InputScene::noneOpen, "", "\xe2\x80\x94"},
    {"Open", InputScene::open, "system", "Pairs: In 1/2"},
    {"SetLoaded", InputScene::setLoaded, "system", "Pairs: In 1/2"},
    {"WaitsForTheServer", InputScene::waitsForServer, "", "Input system waits for the audio server."},
    // The server's end takes its devices away: none is listed any more.
    {"ServerEnded", InputScene::serverEnded, "", "Plug in an audio interface, then reopen Setup.",
     "No audio inputs found"},
    {"ServerBack", InputScene::serverBack, "system", "Pairs: In 1/2"},
};

void PrintTo(const InputRow& row, std::ostream* out)
{
    *out << row.name;
}

class InputBoxOnJack : public LiveInputOnJack, public ::testing::WithParamInterface<InputRow>
{
protected:
    bool inputOpen()
    {
        return eventually(
            [&]
            {
                auto* device = model.engine.audioDeviceManager().getCurrentAudioDevice();
                return device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() == 2;
            });
    }

    void choose(juce::ComboBox& box, const juce::String& name)
    {
        ASSERT_TRUE(scanDone());
        const int id = idOf(box, name);
        ASSERT_GT(id, 0) << name << " is not listed";
        box.setSelectedId(id);
        apptest::runPostedMessages();
    }
};

TEST_P(InputBoxOnJack, ShowsTheInputThatIsOpenAndSaysNothingUntrue)
{
    const auto& row = GetParam();
    main->selectRail("setup");
    ASSERT_TRUE(scanDone());
    auto& setup = main->getSetupView();
    auto& box = setup.getInputBox();

    switch (row.scene)
    {
        case InputScene::noneOpen:
            break;
        case InputScene::open:
            choose(box, "system");
            ASSERT_TRUE(inputOpen()) << server->log();
            break;
        case InputScene::setLoaded:
            main->loadSetFrom(liveSet());
            ASSERT_TRUE(inputOpen()) << server->log();
            break;
        case InputScene::waitsForServer:
        {
            const auto folder = liveSet();
            ASSERT_TRUE(server->freeze());
            main->loadSetFrom(folder);
            ASSERT_TRUE(eventually([&] { return !model.engine.audioDevicesAnswering(); }));
            break;
        }
        case InputScene::serverEnded:
        case InputScene::serverBack:
            choose(box, "system");
            ASSERT_TRUE(inputOpen()) << server->log();
            ASSERT_TRUE(server->stop());
            ASSERT_TRUE(eventually([&] { return !model.engine.audioRunning(); }));
            if (row.scene == InputScene::serverBack)
            {
                server->restart();
                ASSERT_TRUE(server->waitUntilReady(std::chrono::seconds(15))) << server->log();
                main->selectRail("perform");
                main->selectRail("setup");
                choose(setup.getOutputBox(), "system");
                ASSERT_TRUE(inputOpen()) << server->log();
            }
            break;
    }

    const auto line = juce::String(juce::CharPointer_UTF8(row.line));
    EXPECT_TRUE(eventually([&] { return box.getText() == row.box && setup.getPairsText() == line; }))
        << "the box shows \"" << box.getText() << "\", the line says \"" << setup.getPairsText() << "\"";
    if (box.getText().isEmpty())
    {
        EXPECT_EQ(box.getSelectedId(), 0);
        EXPECT_EQ(box.getTextWhenNothingSelected(), row.placeholder);
    }
    if (row.scene == InputScene::serverEnded)
    {
        EXPECT_EQ(setup.getAudioNote(), SetupView::audioNoteFor(true, false, true, true));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, InputBoxOnJack, ::testing::ValuesIn(inputRows),
                         [](const ::testing::TestParamInfo<InputRow>& row)
                         { return std::string(row.param.name); });

} // namespace

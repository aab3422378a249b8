// The set actions on a real model: the project's test plug-ins in the rack, set folders in a
// temporary home.
#include "AppTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"
#include "support/UnreadableFile.h"

#include "app/SetActions.h"
#include "app/SlotActions.h"
#include "app/SlotLoading.h"
#include "core/SetFile.h"
#include "host/AppModel.h"
#include "host/PluginStateFiles.h"
#include "host/TestPlugins.h"
#include "host/UserDataFolder.h"
#include "host/Vst3State.h"
#include "sequencer/SequencerLink.h"
#include "sequencer/SequencerSongFile.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;
using vesk::core::TargetType;

constexpr SlotRef voiceRef{SlotKind::Voice, 0};
constexpr SlotRef fxRef(int i)
{
    return {SlotKind::Fx, i};
}

// Every line the framework's logger gets while it lives.
class LogCapture : public juce::Logger
{
public:
    LogCapture() { juce::Logger::setCurrentLogger(this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override
    {
        // Only the set actions' own failure lines; the engine's notes are not looked at.
        if (message.startsWith("Vesk Rack load failed: ") || message.startsWith("Vesk Rack save failed: ") ||
            message.startsWith("Vesk Rack: no audio block ran"))
            lines.add(message);
    }
    juce::StringArray lines;
};

// The real steps, with the plug-in restore able to fail for one chosen folder and the device
// choice recorded instead of opening hardware.
class TestActions : public SetActions
{
public:
    using SetActions::SetActions;

    juce::File failRestoreFor;
    bool failEveryRestore = false;
    juce::StringArray devicesSelected;

protected:
    void restorePlugins(vesk::core::Rack& rack, const juce::File& folder,
                        const JucePluginHost::KeptStates& kept) override
    {
        SetActions::restorePlugins(rack, folder, kept);
        if (failEveryRestore || (failRestoreFor != juce::File() && folder == failRestoreFor))
            throw std::runtime_error("plug-ins could not be restored");
    }
    void selectInputDevice(const juce::String& name) override { devicesSelected.add(name); }
    bool audioBlocksRun() const override { return blocksRun.value_or(SetActions::audioBlocksRun()); }

public:
    // Unset: whatever the engine says.
    std::optional<bool> blocksRun;
};

// An audio thread whose block hangs half-way (in a plug-in, in the driver): it holds the sequencer
// for as long as the test likes. It plays a step so that its block calls the sink, where it stops.
class StuckBlock
{
public:
    explicit StuckBlock(vesk::SequencerLink& link) : sink(*this)
    {
        link.push(vesk::SequencerCommand(vesk::SequencerCommandType::ToggleStep, 0));
        link.push(vesk::SequencerCommand(vesk::SequencerCommandType::Start));
        audio = std::thread(
            [this, &link]
            {
                while (!released.load())
                    link.renderBlock(512, 48000.0, sink);
            });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stuck.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(stuck.load()) << "no block reached the step's note";
    }
    ~StuckBlock()
    {
        released.store(true);
        audio.join();
    }

private:
    class Sink final : public vesk::SequencerMidiSink
    {
    public:
        explicit Sink(StuckBlock& b) : block(b) {}
        void noteOn(int, int, float, int) noexcept override
        {
            block.stuck.store(true);
            while (!block.released.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        void noteOff(int, int, int) noexcept override {}

    private:
        StuckBlock& block;
    };
    std::atomic<bool> stuck{false};
    std::atomic<bool> released{false};
    Sink sink;
    std::thread audio;
};

// A delivery of parameter edits whose audio thread never comes round: the engine's answer when
// the device runs but no block comes.
class NoBlockComes final : public vesk::host::ParameterDelivery
{
public:
    bool deliver(std::span<juce::AudioPluginInstance* const>) override { return false; }
};

// Every file below the folder with its bytes, by its path inside the folder.
std::map<std::string, std::string> contentsOf(const juce::File& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles,
                                                           juce::File::FollowSymlinks::no))
    {
        juce::MemoryBlock bytes;
        entry.getFile().loadFileAsData(bytes);
        files[entry.getFile().getRelativePathFrom(folder).toStdString()] =
            std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
    }
    return files;
}

// How a folder's files changed between two looks at it, one line per file; empty when not at all.
std::string differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after)
{
    std::string lines;
    for (const auto& [name, bytes] : after)
        if (const auto it = before.find(name); it == before.end())
            lines += name + " is new\n";
        else if (it->second != bytes)
            lines += name + " changed\n";
    for (const auto& [name, bytes] : before)
        if (after.count(name) == 0)
            lines += name + " is gone\n";
    return lines;
}

// The state file names of every slot, track by track.
std::vector<std::string> stateRefsOf(const vesk::core::Rack& rack)
{
    std::vector<std::string> refs;
    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
    {
        const auto& track = rack.track(i);
        if (track.voice.has_value())
            refs.push_back(track.voice->stateRef);
        for (const auto& fx : track.fx)
            refs.push_back(fx.stateRef);
    }
    return refs;
}

// The steps switched on in track 1's live page of the sequencer's song.
std::vector<int> stepsOn(vesk::SequencerLink& link)
{
    auto song = std::make_unique<vesk::SequencerSong>();
    EXPECT_TRUE(link.takeSongAtOnce(*song));
    std::vector<int> on;
    for (int i = 0; i < vesk::kStepsPerPage; ++i)
        if (song->tracks[0].livePage.steps[static_cast<std::size_t>(i)].on)
            on.push_back(i);
    return on;
}

class SetActionsTest : public apptest::GuiTest
{
protected:
    // Loads a test plug-in into the slot and writes the slot into the rack, as the slot
    // actions do.
    void loadInto(int track, SlotRef ref, const juce::String& bundle, TargetType type)
    {
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        ASSERT_TRUE(model.host.loadPlugin(track, ref, bundle, name, descriptors));
        vesk::core::Slot slot;
        slot.kind = ref.kind;
        slot.name = name;
        slot.targetType = type;
        slot.identityFormat = "VST3";
        slot.identityPath = bundle.toStdString();
        auto& t = model.set.rack.track(track);
        if (ref.kind == SlotKind::Voice)
            t.voice = slot;
        else
            t.fx.push_back(slot);
    }

    // Track 0: the synth and two effects; track 5: the synth. Parameter values are set on the
    // plug-ins and both snapshots captured.
    void buildRack()
    {
        loadInto(0, voiceRef, harvo::test::synthBundle(), TargetType::VstInstrument);
        loadInto(0, fxRef(0), harvo::test::effectBundle(), TargetType::VstFx);
        loadInto(0, fxRef(1), harvo::test::effectBundle(), TargetType::VstFx);
        loadInto(5, voiceRef, harvo::test::synthBundle(), TargetType::VstInstrument);
        model.host.setParameter(0, voiceRef, "p0", 0.25f);
        model.host.setParameter(0, fxRef(1), "p0", 0.75f);
        model.host.setParameter(5, voiceRef, "p0", 0.125f);
        model.controller.morph.setSnapshot(vesk::core::SnapshotSlot::A,
                                           {{0, SlotKind::Voice, 0, "p0", 0.25f, false}});
        model.controller.morph.setSnapshot(vesk::core::SnapshotSlot::B,
                                           {{0, SlotKind::Voice, 0, "p0", 0.5f, false}});
        model.controller.morph.position = 0.3f;
        model.engine.rebuildGraph(model.host, model.set.rack);
    }

    float valueOf(int track, SlotRef ref, const std::string& id) const
    {
        const auto values = model.host.loadedParameterValues(track, ref);
        const auto it = values.find(id);
        return it == values.end() ? -1.0f : it->second;
    }

    void expectBuiltRack() const
    {
        EXPECT_TRUE(model.host.hasPlugin(0, voiceRef));
        EXPECT_TRUE(model.host.hasPlugin(0, fxRef(0)));
        EXPECT_TRUE(model.host.hasPlugin(0, fxRef(1)));
        EXPECT_TRUE(model.host.hasPlugin(5, voiceRef));
        EXPECT_NEAR(valueOf(0, voiceRef, "p0"), 0.25f, 1e-4);
        EXPECT_NEAR(valueOf(0, fxRef(1), "p0"), 0.75f, 1e-4);
        EXPECT_NEAR(valueOf(5, voiceRef, "p0"), 0.125f, 1e-4);
        ASSERT_EQ(model.set.rack.track(0).fx.size(), 2u);
        const auto& morph = model.controller.morph;
        EXPECT_TRUE(morph.hasA);
        EXPECT_TRUE(morph.hasB);
        ASSERT_EQ(morph.b.size(), 1u);
        EXPECT_FLOAT_EQ(morph.b[0].value, 0.5f);
        EXPECT_FLOAT_EQ(morph.position, 0.3f);
    }

    vesk::test::TempHome home;
    AppModel model;
    LogCapture log;
};

TEST_F(SetActionsTest, SaveNewAndLoadBringTheRackBack)
{
    buildRack();
    TestActions actions(model);
    const auto sets = setsFolder();
    ASSERT_TRUE(sets.createDirectory());

    const auto saved = actions.saveSet(sets.getChildFile("Gig.veskrack"), {}).folder;
    EXPECT_EQ(saved, sets.getChildFile("Gig.veskrack"));
    EXPECT_EQ(model.set.name, "Gig");
    EXPECT_TRUE(saved.getChildFile("project.json").existsAsFile());
    EXPECT_EQ(saved.getChildFile("plugin-states").getNumberOfChildFiles(juce::File::findFiles), 4);

    const auto oldId = model.set.projectId;
    actions.newSet();
    EXPECT_EQ(model.set.name, "Untitled set");
    EXPECT_NE(model.set.projectId, oldId);
    EXPECT_EQ(model.set.projectId.size(), 36u);
    EXPECT_FALSE(model.set.rack.track(0).voice.has_value());
    EXPECT_TRUE(model.host.loadedSlots().empty());
    EXPECT_FALSE(model.controller.morph.hasA);
    EXPECT_FLOAT_EQ(model.controller.morph.position, 0.0f);

    EXPECT_EQ(actions.loadSet(saved, {}).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_EQ(model.set.name, "Gig");
    expectBuiltRack();
    EXPECT_TRUE(actions.devicesSelected.isEmpty());
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.joinIntoString("\n");
}

// The sequencer's steps belong to the set: a save keeps them, a new set starts without them, and
// loading the set brings them back to the engine. A thread plays the audio thread's part.
TEST_F(SetActionsTest, TheSequencersStepsComeBackWithTheSet)
{
    auto link = std::make_unique<vesk::SequencerLink>();
    model.sequencer = link.get();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    class NoSink final : public vesk::SequencerMidiSink
    {
    public:
        void noteOn(int, int, float, int) noexcept override {}
        void noteOff(int, int, int) noexcept override {}
    };
    std::thread audio(
        [&]
        {
            NoSink sink;
            while (!stop.load())
            {
                link->renderBlock(512, 48000.0, sink);
                ++blocks;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    // The steps as the audio thread's engine holds them, once the blocks went on a little.
    const auto engineSteps = [&]
    {
        const int from = blocks.load();
        while (blocks.load() < from + 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto song = std::make_unique<vesk::SequencerSong>();
        EXPECT_TRUE(link->copySong(*song, std::chrono::seconds(10)));
        std::vector<int> on;
        for (int i = 0; i < vesk::kStepsPerPage; ++i)
            if (song->tracks[0].livePage.steps[static_cast<std::size_t>(i)].on)
                on.push_back(i);
        return on;
    };

    for (const int step : {0, 3, 6, 10})
        link->push(vesk::SequencerCommand(vesk::SequencerCommandType::ToggleStep, step));
    link->setTempo(97);
    TestActions actions(model);
    actions.blocksRun = true; // the thread above plays the audio thread: the song is handed over
    const auto saved = actions.saveSet(setsFolder().getChildFile("Gig.veskrack"), {}).folder;
    ASSERT_NE(saved, juce::File());
    EXPECT_TRUE(saved.getChildFile("project.json").loadFileAsString().contains("\"sequencer\""));

    actions.newSet();
    EXPECT_EQ(engineSteps(), std::vector<int>{});
    EXPECT_DOUBLE_EQ(model.engine.tempo(), 120.0);
    EXPECT_EQ(actions.loadSet(saved, {}).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_EQ(engineSteps(), (std::vector<int>{0, 3, 6, 10}));
    // The plug-ins' play head follows the set's tempo.
    EXPECT_DOUBLE_EQ(model.engine.tempo(), 97.0);
    // The song lives in the engine now, not in the set's unknown members.
    EXPECT_EQ(model.set.extras.count("sequencer"), 0u);

    // A set saved without a sequencer loads into an empty one.
    vesk::core::SetModel plain;
    plain.projectId = vesk::core::generateUuid();
    const auto plainFolder = setsFolder().getChildFile("Plain.veskrack");
    plain.saveSetFolder(plainFolder.getFullPathName().toStdString());
    EXPECT_EQ(actions.loadSet(plainFolder, saved).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_EQ(engineSteps(), std::vector<int>{});

    stop.store(true);
    audio.join();
    model.sequencer = nullptr;
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.joinIntoString("\n");
}

// With no audio device no block ever runs: the save takes the song itself, at once, with the
// steps and the tempo given since (they waited in the ring for a block that never came).
TEST_F(SetActionsTest, ASaveWithoutAudioTakesTheSongAtOnceWithItsSteps)
{
    auto link = std::make_unique<vesk::SequencerLink>();
    model.sequencer = link.get();
    for (const int step : {1, 4, 9})
        link->push(vesk::SequencerCommand(vesk::SequencerCommandType::ToggleStep, step));
    link->setTempo(97);
    TestActions actions(model);
    actions.blocksRun = false;
    const auto saved = actions.saveSet(setsFolder().getChildFile("Quiet.veskrack"), {}).folder;
    ASSERT_NE(saved, juce::File());
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.joinIntoString("\n");

    actions.newSet();
    EXPECT_EQ(actions.loadSet(saved, {}).outcome, SetActions::LoadOutcome::loaded);
    auto song = std::make_unique<vesk::SequencerSong>();
    ASSERT_TRUE(link->takeSongAtOnce(*song));
    std::vector<int> on;
    for (int i = 0; i < vesk::kStepsPerPage; ++i)
        if (song->tracks[0].livePage.steps[static_cast<std::size_t>(i)].on)
            on.push_back(i);
    EXPECT_EQ(on, (std::vector<int>{1, 4, 9}));
    EXPECT_EQ(song->masterValue(vesk::ParamId::Tempo), 97);
    EXPECT_DOUBLE_EQ(model.engine.tempo(), 97.0);
    // What the views read shows the applied steps too.
    EXPECT_DOUBLE_EQ(link->readSnapshot().tempo, 97.0);
    model.sequencer = nullptr;
}

// Steps tapped while no device plays wait for a block; a new set or a load before one comes
// leaves them with the song they were tapped on, and the new set's song starts as it was made.
TEST_F(SetActionsTest, StepsTappedBeforeANewSetOrALoadStayWithTheOldSong)
{
    auto link = std::make_unique<vesk::SequencerLink>();
    model.sequencer = link.get();
    TestActions actions(model);
    actions.blocksRun = false;
    const auto tap = [&](std::initializer_list<int> steps)
    {
        for (const int step : steps)
            link->push(vesk::SequencerCommand(vesk::SequencerCommandType::ToggleStep, step));
    };
    const auto stepsOn = [&]
    {
        auto song = std::make_unique<vesk::SequencerSong>();
        EXPECT_TRUE(link->takeSongAtOnce(*song));
        std::vector<int> on;
        for (int i = 0; i < vesk::kStepsPerPage; ++i)
            if (song->tracks[0].livePage.steps[static_cast<std::size_t>(i)].on)
                on.push_back(i);
        return on;
    };
    tap({1, 4, 9});
    const auto saved = actions.saveSet(setsFolder().getChildFile("Gig.veskrack"), {}).folder;
    ASSERT_NE(saved, juce::File());

    struct Case
    {
        const char* name;
        std::function<void()> replace;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {"a new set", [&] { actions.newSet(); }, {}},
        {"a load",
         [&] { EXPECT_EQ(actions.loadSet(saved, {}).outcome, SetActions::LoadOutcome::loaded); },
         {1, 4, 9}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        tap({0, 4, 12, 15});
        c.replace();
        EXPECT_EQ(stepsOn(), c.steps);
    }
    model.sequencer = nullptr;
}

TEST_F(SetActionsTest, TheSetExtensionIsAddedOnce)
{
    const juce::File base("/tmp/sets");
    const std::pair<const char*, const char*> cases[] = {
        {"Gig", "Gig.veskrack"},          {"Gig.veskrack", "Gig.veskrack"},
        {"Gig.VESKRACK", "Gig.VESKRACK"}, {"Gig.veskrack.bak", "Gig.veskrack.bak.veskrack"},
        {"My set", "My set.veskrack"},
    };
    for (const auto& [chosen, written] : cases)
    {
        SCOPED_TRACE(chosen);
        EXPECT_EQ(SetActions::withSetExtension(base.getChildFile(chosen)), base.getChildFile(written));
    }

    TestActions actions(model);
    const auto saved = actions.saveSet(setsFolder().getChildFile("Gig.VESKRACK"), {}).folder;
    EXPECT_EQ(saved.getFileName(), "Gig.VESKRACK");
    EXPECT_EQ(model.set.name, "Gig");
}

TEST_F(SetActionsTest, LoadNamesTheSetAfterItsFolder)
{
    vesk::core::SetModel other;
    other.name = "Something else";
    other.projectId = vesk::core::generateUuid();
    const auto folder = setsFolder().getChildFile("Encore.veskrack");
    other.saveSetFolder(folder.getFullPathName().toStdString());

    TestActions actions(model);
    EXPECT_EQ(actions.loadSet(folder, {}).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_EQ(model.set.name, "Encore");
    EXPECT_EQ(model.set.projectId, other.projectId);
}

TEST_F(SetActionsTest, AnUnreadableSetChangesNothing)
{
    buildRack();
    model.set.name = "Current";
    TestActions actions(model);
    const auto empty = setsFolder().getChildFile("Empty.veskrack");
    ASSERT_TRUE(empty.createDirectory());
    const auto damaged = setsFolder().getChildFile("Damaged.veskrack");
    ASSERT_TRUE(damaged.getChildFile("project.json").create());
    ASSERT_TRUE(damaged.getChildFile("project.json").replaceWithText("{\"tracks\": [1, 2"));

    const auto unreadable = setsFolder().getChildFile("Unreadable.veskrack");
    ASSERT_TRUE(unreadable.getChildFile("project.json").create());
    const vesk::test::UnreadableFile locked(
        unreadable.getChildFile("project.json").getFullPathName().toStdString());
    // A set folder of another owner: it cannot even be entered.
    const auto closed = setsFolder().getChildFile("Closed.veskrack");
    ASSERT_TRUE(closed.getChildFile("project.json").create());
    const vesk::test::UnreadableFile closedFolder(closed.getFullPathName().toStdString());

    const std::pair<juce::File, juce::String> cases[] = {
        {empty, "Not loaded: Empty has no project.json"},
        {damaged, "Not loaded: Damaged's project.json is damaged"},
        {unreadable, "Not loaded: Unreadable's project.json could not be read"},
        {closed, "Not loaded: Closed's project.json could not be read"},
        {empty.getChildFile("project.json"), "Not loaded: project has no project.json"},
        {juce::File(), ""},
    };
    for (const auto& [folder, notice] : cases)
    {
        SCOPED_TRACE(folder.getFullPathName());
        log.lines.clear();
        const auto result = actions.loadSet(folder, {});
        EXPECT_EQ(result.outcome, SetActions::LoadOutcome::unchanged);
        EXPECT_EQ(result.notice, notice);
        EXPECT_EQ(model.set.name, "Current");
        expectBuiltRack();
        if (folder != juce::File())
        {
            ASSERT_EQ(log.lines.size(), 1);
            EXPECT_TRUE(log.lines[0].startsWith("Vesk Rack load failed: ")) << log.lines[0];
        }
    }
}

TEST_F(SetActionsTest, ALoadThatFailsLateGivesTheOldSetBackWithItsFolder)
{
    buildRack();
    TestActions actions(model);
    const auto gig = actions.saveSet(setsFolder().getChildFile("Gig.veskrack"), {}).folder;
    ASSERT_NE(gig, juce::File());

    vesk::core::SetModel other;
    other.projectId = vesk::core::generateUuid();
    other.rack.track(2).voice = model.set.rack.track(0).voice;
    const auto otherFolder = setsFolder().getChildFile("Other.veskrack");
    other.saveSetFolder(otherFolder.getFullPathName().toStdString());

    actions.failRestoreFor = otherFolder;
    EXPECT_EQ(actions.loadSet(otherFolder, gig).outcome, SetActions::LoadOutcome::restored);
    EXPECT_EQ(model.set.name, "Gig");
    EXPECT_FALSE(model.set.rack.track(2).voice.has_value());
    EXPECT_FALSE(model.host.hasPlugin(2, voiceRef));
    expectBuiltRack();
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_EQ(log.lines[0], "Vesk Rack load failed: plug-ins could not be restored");

    // When even the old set cannot come back, an empty set is left rather than a mixture.
    log.lines.clear();
    actions.failEveryRestore = true;
    EXPECT_EQ(actions.loadSet(otherFolder, gig).outcome, SetActions::LoadOutcome::emptied);
    EXPECT_EQ(model.set.name, "Untitled set");
    EXPECT_TRUE(model.host.loadedSlots().empty());
    EXPECT_FALSE(model.controller.morph.hasA);
    EXPECT_EQ(log.lines.size(), 2);
}

// The set that comes back after a failed load is the one that was playing: its plug-ins keep
// the edits made since its last save, and a set that was never saved does not fall back to the
// plug-ins' defaults. Nothing is written to the set's folder on the way.
TEST_F(SetActionsTest, ALoadThatFailsLateGivesThePluginsBackAsTheyWere)
{
    vesk::core::SetModel other;
    other.projectId = vesk::core::generateUuid();
    const auto otherFolder = setsFolder().getChildFile("Other.veskrack");
    other.saveSetFolder(otherFolder.getFullPathName().toStdString());
    TestActions actions(model);
    actions.failRestoreFor = otherFolder;

    for (const bool savedBefore : {true, false})
    {
        SCOPED_TRACE(savedBefore ? "saved, then edited" : "never saved");
        actions.newSet();
        buildRack();
        const std::vector<vesk::library::CardMacro> macros{{2, "Mode"}, {0, "Level"}};
        model.host.setMacros(0, fxRef(1), macros);
        const auto folder = savedBefore
                                ? actions.saveSet(setsFolder().getChildFile("Gig.veskrack"), {}).folder
                                : juce::File();
        const auto voiceState = [&]
        {
            juce::MemoryBlock bytes;
            const auto& ref = model.set.rack.track(0).voice->stateRef;
            if (folder != juce::File())
                folder.getChildFile("plugin-states").getChildFile(ref).loadFileAsData(bytes);
            return bytes.toBase64Encoding();
        };
        const auto savedVoiceState = voiceState();
        // Edits after the save, made on the plug-ins themselves (as their editors make them).
        model.host.setParameter(0, voiceRef, "p0", 0.9f);
        model.host.setParameter(0, fxRef(1), "p0", 0.4f);
        model.host.setParameter(5, voiceRef, "p2", 1.0f);
        const auto live = [&](int track, SlotRef ref)
        { return model.host.loadedParameterValues(track, ref); };
        const auto liveVoice = live(0, voiceRef);
        const auto liveEffect = live(0, fxRef(1));
        const auto liveSecondVoice = live(5, voiceRef);

        EXPECT_EQ(actions.loadSet(otherFolder, folder).outcome, SetActions::LoadOutcome::restored);
        EXPECT_EQ(live(0, voiceRef), liveVoice);
        EXPECT_EQ(live(0, fxRef(1)), liveEffect);
        EXPECT_EQ(live(5, voiceRef), liveSecondVoice);
        EXPECT_NEAR(valueOf(0, voiceRef, "p0"), 0.9f, 1e-4);
        EXPECT_NEAR(valueOf(0, fxRef(1), "p0"), 0.4f, 1e-4);
        EXPECT_NEAR(valueOf(5, voiceRef, "p2"), 1.0f, 1e-4);
        // The rack's slots hold what the plug-ins hold, and the macros still name the controls.
        EXPECT_NEAR(model.set.rack.track(0).voice->parameters.at("p0"), 0.9f, 1e-4);
        EXPECT_NEAR(model.set.rack.track(0).fx[1].parameters.at("p0"), 0.4f, 1e-4);
        const auto listed = model.host.listParameters(0, fxRef(1));
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].name, "Mode");
        EXPECT_EQ(listed[1].name, "Level");
        EXPECT_TRUE(model.host.hasPlugin(0, fxRef(0)));
        EXPECT_EQ(model.engine.currentGraph()->chains[0].processors.size(), 3u);
        // The saved state on disk is untouched: the edits were never saved.
        EXPECT_EQ(voiceState(), savedVoiceState);
        EXPECT_EQ(log.lines, juce::StringArray("Vesk Rack load failed: plug-ins could not be restored"));
        log.lines.clear();
    }
}

TEST_F(SetActionsTest, TheFirstLiveInputTrackChoosesTheInputDevice)
{
    const auto liveInput = [](const std::string& device)
    {
        vesk::core::Slot slot;
        slot.targetType = TargetType::AudioInput;
        slot.name = "In 1-2";
        slot.inputDevice = device;
        slot.inputChannelBase = 0;
        return slot;
    };
    vesk::core::SetModel set;
    set.projectId = vesk::core::generateUuid();
    set.rack.track(1).voice = liveInput("");
    set.rack.track(3).voice = liveInput("Interface A");
    set.rack.track(7).voice = liveInput("Interface B");
    const auto folder = setsFolder().getChildFile("Live.veskrack");
    set.saveSetFolder(folder.getFullPathName().toStdString());

    TestActions actions(model);
    EXPECT_EQ(actions.loadSet(folder, {}).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_EQ(actions.devicesSelected, juce::StringArray("Interface A"));

    vesk::core::SetModel plain;
    plain.projectId = vesk::core::generateUuid();
    const auto plainFolder = setsFolder().getChildFile("Plain.veskrack");
    plain.saveSetFolder(plainFolder.getFullPathName().toStdString());
    actions.devicesSelected.clear();
    EXPECT_EQ(actions.loadSet(plainFolder, folder).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_TRUE(actions.devicesSelected.isEmpty());
}

// A save that fails keeps the set as it was in memory too: its name is not the name of a folder
// that holds no set. The notice says what failed.
TEST_F(SetActionsTest, AFailedSaveKeepsTheSetsNameAndSaysWhatFailed)
{
    const auto blocker = setsFolder().getChildFile("not a folder");
    ASSERT_TRUE(blocker.create());
    TestActions actions(model);
    const auto outcome = actions.saveSet(blocker.getChildFile("Gig.veskrack"), {});
    EXPECT_EQ(outcome.folder, juce::File());
    EXPECT_EQ(outcome.notice, "Save failed: cannot create the set folder");
    EXPECT_EQ(model.set.name, "Untitled set");
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith("Vesk Rack save failed: ")) << log.lines[0];

    // A new folder that a failed save made does not stay behind to be listed as a set.
    const auto gig = setsFolder().getChildFile("Gig.veskrack");
    {
        vesk::test::FileSizeLimit full(16);
        EXPECT_EQ(actions.saveSet(gig, {}).notice, "Save failed: cannot write project.json");
    }
    EXPECT_FALSE(gig.exists());
    EXPECT_EQ(model.set.name, "Untitled set");
}

// A save commits at one point, the new "project.json": whichever step fails before it (a plug-in
// state on a full disk, the sequencer's song held by a block that hangs, "project.json" on a disk
// that fills up after the states), the
// folder holds exactly the set saved before, the live set keeps its name and state names, and
// that set loads back as it was: the edits made since, and the instrument put in place of another,
// never reach it.
TEST_F(SetActionsTest, ASaveThatFailsAtAnyStepLeavesTheSetSavedBeforeAsItWas)
{
    buildRack();
    auto link = std::make_unique<vesk::SequencerLink>();
    model.sequencer = link.get();
    TestActions actions(model);
    actions.blocksRun = false;
    const auto gig = setsFolder().getChildFile("Gig.veskrack");
    ASSERT_EQ(actions.saveSet(gig, {}).folder, gig);
    const auto saved = contentsOf(gig);
    const auto savedRefs = stateRefsOf(model.set.rack);
    // The song makes "project.json" much bigger than any plug-in state: a disk that fills up
    // in between takes every state and refuses "project.json".
    constexpr rlim_t roomForStates = 16 * 1024;
    ASSERT_GT(saved.at("project.json").size(), 2 * roomForStates);

    // Edits since: a value, a step, and on track 6 another instrument in place of the synth, in
    // the slot that still names the synth's state file.
    model.host.setParameter(0, voiceRef, "p0", 0.9f);
    link->push(vesk::SequencerCommand(vesk::SequencerCommandType::ToggleStep, 7));
    const auto synthState = model.set.rack.track(5).voice->stateRef;
    loadInto(5, voiceRef, harvo::test::splitBundle(), TargetType::VstInstrument);
    model.set.rack.track(5).voice->stateRef = synthState;
    model.engine.rebuildGraph(model.host, model.set.rack);
    ASSERT_EQ(stateRefsOf(model.set.rack), savedRefs);

    enum class Fault
    {
        state,
        setFile,
        song,
    };
    const std::pair<Fault, const char*> faults[] = {
        {Fault::state, "Save failed: the state of track 1 voice could not be written: File too large"},
        {Fault::setFile, "Save failed: cannot write project.json"},
        {Fault::song, "Save failed: the sequencer did not answer"},
    };
    for (const auto& [fault, notice] : faults)
    {
        SCOPED_TRACE(notice);
        log.lines.clear();
        TestActions::SaveOutcome outcome;
        {
            std::optional<vesk::test::FileSizeLimit> full;
            std::unique_ptr<StuckBlock> stuck;
            if (fault == Fault::state)
                full.emplace(16); // no plug-in state fits
            if (fault == Fault::setFile)
                full.emplace(roomForStates);
            if (fault == Fault::song)
            {
                stuck = std::make_unique<StuckBlock>(*link);
                actions.blocksRun = true;
            }
            outcome = actions.saveSet(gig, gig);
            actions.blocksRun = false;
        }
        EXPECT_EQ(outcome.folder, juce::File());
        EXPECT_EQ(outcome.notice, notice);
        EXPECT_EQ(log.lines.size(), 1) << log.lines.joinIntoString("\n");
        EXPECT_EQ(differences(saved, contentsOf(gig)), "");
        EXPECT_EQ(model.set.name, "Gig");
        EXPECT_EQ(stateRefsOf(model.set.rack), savedRefs);
    }

    EXPECT_EQ(actions.loadSet(gig, gig).outcome, SetActions::LoadOutcome::loaded);
    expectBuiltRack();
    EXPECT_EQ(model.set.rack.track(5).voice->identityPath, harvo::test::synthBundle().toStdString());
    EXPECT_EQ(stepsOn(*link), std::vector<int>{});
    model.sequencer = nullptr;
}

// A successful save: the set folder holds the states its "project.json" names and no other, and a
// slot whose plug-in was replaced gets a state file of its own, so the new instrument's state
// never goes to the old one (or the other way round).
TEST_F(SetActionsTest, ASavedSetHoldsExactlyTheStatesItNames)
{
    buildRack();
    TestActions actions(model);
    const auto gig = setsFolder().getChildFile("Gig.veskrack");
    ASSERT_EQ(actions.saveSet(gig, {}).folder, gig);
    const auto first = stateRefsOf(model.set.rack);

    const auto synthState = model.set.rack.track(5).voice->stateRef;
    loadInto(5, voiceRef, harvo::test::splitBundle(), TargetType::VstInstrument);
    model.set.rack.track(5).voice->stateRef = synthState;
    model.host.setParameter(5, voiceRef, "p51", 0.875f);
    model.set.rack.track(0).fx.pop_back();
    model.host.removeEffect(0, 1);
    model.engine.rebuildGraph(model.host, model.set.rack);
    ASSERT_EQ(actions.saveSet(gig, gig).folder, gig);

    const auto refs = stateRefsOf(model.set.rack);
    EXPECT_NE(model.set.rack.track(5).voice->stateRef, synthState);
    std::set<std::string> onDisk;
    for (const auto& [name, bytes] : contentsOf(gig.getChildFile("plugin-states")))
        onDisk.insert(name);
    EXPECT_EQ(onDisk, std::set<std::string>(refs.begin(), refs.end()));
    for (const auto& old : first)
        EXPECT_EQ(onDisk.count(old), 0u) << old;

    vesk::core::SetModel other;
    other.projectId = vesk::core::generateUuid();
    const auto empty = setsFolder().getChildFile("Empty.veskrack");
    other.saveSetFolder(empty.getFullPathName().toStdString());
    ASSERT_EQ(actions.loadSet(empty, gig).outcome, SetActions::LoadOutcome::loaded);
    ASSERT_EQ(actions.loadSet(gig, empty).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_EQ(model.set.rack.track(5).voice->identityPath, harvo::test::splitBundle().toStdString());
    EXPECT_NEAR(valueOf(5, voiceRef, "p51"), 0.875f, 1e-6);
    EXPECT_NEAR(valueOf(0, voiceRef, "p0"), 0.25f, 1e-4);
}

// The device says it runs, but no block comes: the save does not keep the song of the last load
// or save, it takes the song at once, with the steps toggled since.
TEST_F(SetActionsTest, ASaveWhileNoBlockComesTakesTheSongAtOnce)
{
    auto link = std::make_unique<vesk::SequencerLink>();
    model.sequencer = link.get();
    for (const int step : {2, 5})
        link->push(vesk::SequencerCommand(vesk::SequencerCommandType::ToggleStep, step));
    TestActions actions(model);
    actions.blocksRun = true; // and no thread renders a block
    const auto saved = actions.saveSet(setsFolder().getChildFile("Stalled.veskrack"), {});
    ASSERT_NE(saved.folder, juce::File());
    EXPECT_EQ(saved.notice, juce::String());

    actions.blocksRun = false;
    actions.newSet();
    EXPECT_EQ(stepsOn(*link), std::vector<int>{});
    ASSERT_EQ(actions.loadSet(saved.folder, {}).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_EQ(stepsOn(*link), (std::vector<int>{2, 5}));
    model.sequencer = nullptr;
}

// After a load or a new set the song waits for a block to take it. When the device says it runs
// but no block comes, the steps and the tempo given since wait with it: a save writes them into
// "project.json" all the same, never the song as it was handed over.
TEST_F(SetActionsTest, ASaveWhileNoBlockComesAfterALoadOrANewSetKeepsTheEditsSince)
{
    auto link = std::make_unique<vesk::SequencerLink>();
    model.sequencer = link.get();
    TestActions actions(model);
    actions.blocksRun = false;
    for (const int step : {1, 7})
        link->push(vesk::SequencerCommand(vesk::SequencerCommandType::ToggleStep, step));
    link->setTempo(88);
    const auto gig = actions.saveSet(setsFolder().getChildFile("Gig.veskrack"), {}).folder;
    ASSERT_NE(gig, juce::File());

    // What the saved file holds of the sequencer, read back from disk.
    const auto songOnDisk = [](const juce::File& folder)
    {
        auto set = vesk::core::loadSetFolder(folder.getFullPathName().toStdString());
        auto song = std::make_unique<vesk::SequencerSong>();
        vesk::SequencerLink::freshSong(*song);
        if (const auto stored = set.extras.find("sequencer"); stored != set.extras.end())
            vesk::songFromJson(stored->second, *song);
        return song;
    };

    struct Case
    {
        const char* name;
        std::function<void()> replace;
        std::vector<int> steps; // after step 3 and step 1 are toggled
    };
    const Case cases[] = {
        {"a load",
         [&] { ASSERT_EQ(actions.loadSet(gig, {}).outcome, SetActions::LoadOutcome::loaded); },
         {3, 7}},
        {"a new set", [&] { actions.newSet(); }, {1, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        actions.blocksRun = false;
        c.replace();
        actions.blocksRun = true; // and no thread renders a block
        for (const int step : {3, 1})
            link->push(vesk::SequencerCommand(vesk::SequencerCommandType::ToggleStep, step));
        link->setTempo(131);
        const auto folder = setsFolder().getChildFile(juce::String(c.name).replace(" ", "-") + ".veskrack");
        const auto saved = actions.saveSet(folder, {});
        ASSERT_EQ(saved.folder, folder);
        EXPECT_EQ(saved.notice, juce::String());

        const auto song = songOnDisk(folder);
        std::vector<int> on;
        for (int i = 0; i < vesk::kStepsPerPage; ++i)
            if (song->tracks[0].livePage.steps[static_cast<std::size_t>(i)].on)
                on.push_back(i);
        EXPECT_EQ(on, c.steps);
        EXPECT_EQ(song->masterValue(vesk::ParamId::Tempo), 131);
    }
    model.sequencer = nullptr;
}

// Edits that could not reach the plug-ins within the bounded wait may be missing from their saved
// states: the save says so.
TEST_F(SetActionsTest, EditsThatMayBeMissingFromTheStatesAreNamed)
{
    buildRack();
    const auto stalled = std::make_shared<NoBlockComes>();
    model.host.deliverParametersThrough(stalled);
    TestActions actions(model);
    const auto outcome = actions.saveSet(setsFolder().getChildFile("Gig.veskrack"), {});
    EXPECT_NE(outcome.folder, juce::File());
    EXPECT_EQ(outcome.notice, "Saved, but the latest plug-in edits may be missing");
}

TEST_F(SetActionsTest, WhereSaveGoes)
{
    EXPECT_EQ(SetActions::saveAsStart({}, "Untitled set"),
              setsFolder().getChildFile("Untitled set.veskrack"));
    const auto current = setsFolder().getChildFile("Gig.veskrack");
    // The chooser opens beside the current set, so a new name never lands inside it.
    EXPECT_EQ(SetActions::saveAsStart(current, "Gig"), setsFolder());

    EXPECT_FALSE(SetActions::savesInPlace({}));
    EXPECT_FALSE(SetActions::savesInPlace(current)); // the sets folder does not exist yet
    ASSERT_TRUE(setsFolder().createDirectory());
    EXPECT_TRUE(SetActions::savesInPlace(current));
}

// A preset card of the test synth, "Warm", whose state (the synth's own as it starts) is written
// into `sidecar`: the card that brings a new instance into a slot.
void writeWarmSynthPreset(JucePluginHost& host, const juce::File& sidecar, vesk::library::BrowserCard& preset)
{
    preset.title = "Warm";
    preset.vendor = "Harvo";
    preset.product = "Harvo Test Synth";
    preset.loadMechanism = "vesk_state";
    preset.loadRef = sidecar.getFileName().toStdString();
    auto synth = host.preparePlugin(harvo::test::synthBundle());
    ASSERT_TRUE(synth.has_value());
    juce::MemoryBlock state;
    synth->record.instance->getStateInformation(state);
    ASSERT_TRUE(sidecar.replaceWithData(state.getData(), state.getSize()));
}

} // namespace

TEST_F(SetActionsTest, EveryReplacementOfTheSetIsCounted)
{
    buildRack();
    TestActions actions(model);
    const auto gig = actions.saveSet(setsFolder().getChildFile("Gig.veskrack"), {}).folder;
    ASSERT_NE(gig, juce::File());
    const auto unreadable = setsFolder().getChildFile("Empty.veskrack");
    ASSERT_TRUE(unreadable.createDirectory());

    auto generation = model.setGeneration;
    // A save and a load that touched nothing keep the set the same.
    ASSERT_NE(actions.saveSet(gig, gig).folder, juce::File());
    EXPECT_EQ(actions.loadSet(unreadable, gig).outcome, SetActions::LoadOutcome::unchanged);
    EXPECT_EQ(model.setGeneration, generation);

    actions.newSet();
    EXPECT_GT(model.setGeneration, generation);
    generation = model.setGeneration;
    EXPECT_EQ(actions.loadSet(gig, {}).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_GT(model.setGeneration, generation);
}

// A state its plug-in does not take at the load (here one from a newer version of the plug-in)
// is named in the status line, and a save before the slot is changed writes it back as it was:
// the set on disk still holds that sound.
TEST_F(SetActionsTest, AStateThatCouldNotBeAppliedIsNamedAndSavedBackUnchanged)
{
    loadInto(1, voiceRef, harvo::test::splitBundle(), TargetType::VstInstrument);
    loadInto(3, voiceRef, harvo::test::synthBundle(), TargetType::VstInstrument);
    TestActions actions(model);
    const auto gig = setsFolder().getChildFile("Gig.veskrack");
    ASSERT_EQ(actions.saveSet(gig, {}).folder, gig);
    EXPECT_EQ(SetActions::unappliedStatesNotice(model.host), juce::String());

    juce::XmlElement newer("VST3PluginState");
    newer.createNewChildElement("IComponent")
        ->addTextElement(juce::MemoryBlock("Split state of version 2, longer", 32).toBase64Encoding());
    juce::MemoryBlock original;
    juce::AudioProcessor::copyXmlToBinary(newer, original);
    const auto stateFile = [&]
    { return gig.getChildFile("plugin-states").getChildFile(model.set.rack.track(1).voice->stateRef); };
    ASSERT_TRUE(stateFile().replaceWithData(original.getData(), original.getSize()));

    ASSERT_EQ(actions.loadSet(gig, gig).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_EQ(SetActions::unappliedStatesNotice(model.host),
              "Track 2 voice: its saved state could not be applied");
    ASSERT_EQ(actions.saveSet(gig, gig).folder, gig);
    juce::MemoryBlock saved;
    ASSERT_TRUE(stateFile().loadFileAsData(saved));
    EXPECT_EQ(saved, original);

    // Two of them: how many, and which.
    const auto synthFile =
        gig.getChildFile("plugin-states").getChildFile(model.set.rack.track(3).voice->stateRef);
    ASSERT_TRUE(synthFile.replaceWithText("damaged"));
    ASSERT_EQ(actions.loadSet(gig, gig).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_EQ(SetActions::unappliedStatesNotice(model.host),
              "2 plug-ins could not take their saved states: track 2 voice, track 4 voice");
}

// An instrument still reading its samples at a save gives no processor state: the save keeps its
// last whole state on disk and says so in the status line.
TEST_F(SetActionsTest, APluginThatGivesNoStateAtASaveKeepsItsLastOneAndTheSaveSaysSo)
{
    const harvo::test::SamplerSwitches sampler;
    ASSERT_TRUE(sampler.ready());
    loadInto(2, voiceRef, harvo::test::samplerBundle(), TargetType::VstInstrument);
    model.host.setParameter(2, voiceRef, "p50", 0.8f);
    TestActions actions(model);
    const auto gig = setsFolder().getChildFile("Gig.veskrack");
    // Still reading at its first save: it never gave a whole state, and the save says so.
    sampler.keepReading(true);
    EXPECT_EQ(actions.saveSet(gig, {}).notice,
              "Saved, but track 3 voice gave no state: only its parameter values were saved");
    sampler.keepReading(false);
    ASSERT_EQ(actions.saveSet(gig, gig).notice, juce::String());
    const auto before = contentsOf(gig.getChildFile("plugin-states"));

    model.host.setParameter(2, voiceRef, "p50", 0.3f);
    sampler.keepReading(true);
    const auto outcome = actions.saveSet(gig, gig);
    sampler.keepReading(false);
    EXPECT_EQ(outcome.folder, gig);
    EXPECT_EQ(outcome.notice,
              "Saved, but track 3 voice kept its last state: the plug-in gave none, so its latest "
              "edits may be missing");
    const auto after = contentsOf(gig.getChildFile("plugin-states"));
    ASSERT_EQ(after.size(), 1u);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(after.begin()->second, before.begin()->second);

    ASSERT_EQ(actions.loadSet(gig, gig).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_NEAR(valueOf(2, voiceRef, "p50"), 0.8f, 1e-6);
}

// A plug-in whose processor keeps no state of its own (getState not implemented, as the VST3 SDK's
// default) never gives one: its sound lives in its parameter values, and it saves and loads without
// a notice, its values kept. Its preset, a block without the processor's part as all of its states
// are, still applies, into a new instance and into the slot that holds it.
TEST_F(SetActionsTest, APluginWhoseProcessorKeepsNoStateSavesAndLoadsWithoutANotice)
{
    loadInto(2, voiceRef, harvo::test::statelessBundle(), TargetType::VstInstrument);
    model.rackDispatch.dispatch(vesk::core::commands::SetParameter{2, voiceRef, "p50", 0.8f});
    TestActions actions(model);
    const auto gig = setsFolder().getChildFile("Gig.veskrack");
    EXPECT_EQ(actions.saveSet(gig, {}).notice, juce::String());
    EXPECT_EQ(actions.saveSet(gig, gig).notice, juce::String());
    ASSERT_EQ(actions.loadSet(gig, gig).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_EQ(SetActions::unappliedStatesNotice(model.host), juce::String());
    EXPECT_NEAR(valueOf(2, voiceRef, "p50"), 0.8f, 1e-6);

    PluginPathStore paths{home.path().getChildFile("paths.json")};
    SlotLoading loading{model, paths};
    const auto library = home.path().getChildFile("Library");
    ASSERT_TRUE(library.createDirectory());
    loading.hooks.libraryRoot = [library] { return library; };
    juce::StringArray presetStatus;
    loading.hooks.presetStatus = [&](const juce::String& text) { presetStatus.add(text); };
    vesk::library::BrowserCard preset;
    preset.title = "Still";
    preset.vendor = "Harvo";
    preset.product = harvo::test::statelessName;
    preset.loadMechanism = "vesk_state";
    preset.loadRef = "still.vststate";
    const auto sidecar = library.getChildFile("still.vststate");
    juce::MemoryBlock state;
    model.host.instance(2, voiceRef)->getStateInformation(state);
    ASSERT_TRUE(vesk::host::lacksProcessorPart(state));
    ASSERT_TRUE(sidecar.replaceWithData(state.getData(), state.getSize()));

    EXPECT_EQ(loading.applyPresetState(preset, sidecar, 2, voiceRef), juce::String());
    EXPECT_EQ(model.set.rack.track(2).voice->presetName, "Still");
    EXPECT_TRUE(
        loading.loadPresetInto(preset, sidecar, 3, voiceRef, juce::File(harvo::test::statelessBundle())));
    EXPECT_TRUE(presetStatus[presetStatus.size() - 1].startsWith("Loaded "))
        << presetStatus.joinIntoString("\n");
    EXPECT_EQ(model.set.rack.track(3).voice->presetName, "Still");
    EXPECT_EQ(actions.saveSet(gig, gig).notice, juce::String());
}

// A load says which slots did not get their saved state, and why: one slot by its name and the
// reason, several by how many and which.
TEST_F(SetActionsTest, ALoadNamesEverySlotThatDidNotGetItsSavedState)
{
    TestActions actions(model);
    const auto gig = setsFolder().getChildFile("Gig.veskrack");
    const auto stateOf = [&](int track)
    { return gig.getChildFile("plugin-states").getChildFile(model.set.rack.track(track).voice->stateRef); };
    struct Case
    {
        const char* name;
        std::function<void()> spoil; // what becomes of the saved set before it is loaded
        juce::String notice;
    };
    const Case cases[] = {
        {"every state taken", [] {}, ""},
        {"a missing state", [&] { ASSERT_TRUE(stateOf(0).deleteFile()); },
         "Track 1 voice: its saved state is missing"},
        {"an empty state", [&] { ASSERT_TRUE(stateOf(0).replaceWithText("")); },
         "Track 1 voice: its saved state is empty"},
        {"a damaged state", [&] { ASSERT_TRUE(stateOf(0).replaceWithText("damaged")); },
         "Track 1 voice: its saved state could not be applied"},
        {"a plug-in not installed",
         [&]
         {
             auto set = vesk::core::loadSetFolder(gig.getFullPathName().toStdString());
             set.rack.track(1).voice->identityPath =
                 setsFolder().getChildFile("Gone.vst3").getFullPathName().toStdString();
             set.saveSetFolder(gig.getFullPathName().toStdString());
         },
         "Track 2 voice: its plug-in could not be loaded"},
        {"two of them",
         [&]
         {
             ASSERT_TRUE(stateOf(0).deleteFile());
             ASSERT_TRUE(stateOf(1).replaceWithText("damaged"));
         },
         "2 plug-ins did not get their saved states: track 1 voice, track 2 voice"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        actions.newSet();
        loadInto(0, voiceRef, harvo::test::splitBundle(), TargetType::VstInstrument);
        loadInto(1, voiceRef, harvo::test::synthBundle(), TargetType::VstInstrument);
        gig.deleteRecursively();
        ASSERT_EQ(actions.saveSet(gig, {}).folder, gig);
        c.spoil();
        ASSERT_EQ(actions.loadSet(gig, {}).outcome, SetActions::LoadOutcome::loaded);
        EXPECT_EQ(SetActions::unappliedStatesNotice(model.host), c.notice);
    }
    // One that cannot be read.
    actions.newSet();
    loadInto(0, voiceRef, harvo::test::splitBundle(), TargetType::VstInstrument);
    gig.deleteRecursively();
    ASSERT_EQ(actions.saveSet(gig, {}).folder, gig);
    {
        const vesk::test::UnreadableFile unreadable(stateOf(0).getFullPathName().toStdString());
        ASSERT_EQ(actions.loadSet(gig, {}).outcome, SetActions::LoadOutcome::loaded);
        EXPECT_EQ(SetActions::unappliedStatesNotice(model.host),
                  "Track 1 voice: its saved state could not be read");
    }
}

// Save As of a set whose unloaded plug-in's state is already missing where the set came from (a
// set copied by hand without it, a stick pulled) goes on: the slot keeps its stored values and the
// status line names it. One that is there but cannot be read fails the save as a whole, naming the
// slot and the cause, and leaves no folder behind.
TEST_F(SetActionsTest, ASaveAsGoesOnWithoutAMissingStateButNotWithoutOneThatCannotBeRead)
{
    loadInto(0, voiceRef, harvo::test::synthBundle(), TargetType::VstInstrument);
    vesk::core::Slot unresolved;
    unresolved.kind = SlotKind::Voice;
    unresolved.targetType = TargetType::VstInstrument;
    unresolved.identityFormat = "VST3";
    unresolved.identityPath = setsFolder().getChildFile("Gone.vst3").getFullPathName().toStdString();
    unresolved.stateRef = "voice-0123456789abcdef0123456789abcdef.vststate";
    unresolved.parameters = {{"p0", 0.3f}};
    model.set.rack.track(4).voice = unresolved;
    TestActions actions(model);
    const auto stick = setsFolder().getChildFile("Stick.veskrack");

    const auto copy = setsFolder().getChildFile("Copy.veskrack");
    auto outcome = actions.saveSet(copy, stick);
    EXPECT_EQ(outcome.folder, copy);
    EXPECT_EQ(outcome.notice,
              "Saved, but the saved state of track 5 voice was already missing: only its parameter "
              "values were saved");
    const auto saved = vesk::core::loadSetFolder(copy.getFullPathName().toStdString());
    ASSERT_TRUE(saved.rack.track(4).voice.has_value());
    EXPECT_EQ(saved.rack.track(4).voice->stateRef, unresolved.stateRef);
    EXPECT_FLOAT_EQ(saved.rack.track(4).voice->parameters.at("p0"), 0.3f);

    const auto state = stick.getChildFile("plugin-states").getChildFile(unresolved.stateRef);
    ASSERT_TRUE(state.getParentDirectory().createDirectory());
    ASSERT_TRUE(state.replaceWithText("opaque state"));
    const auto other = setsFolder().getChildFile("Other.veskrack");
    {
        const vesk::test::UnreadableFile unreadable(state.getFullPathName().toStdString());
        outcome = actions.saveSet(other, stick);
    }
    EXPECT_EQ(outcome.folder, juce::File());
    EXPECT_EQ(outcome.notice,
              "Save failed: the saved state of track 5 voice could not be read: Permission denied");
    EXPECT_FALSE(other.exists());
    EXPECT_EQ(model.set.rack.track(4).voice->stateRef, unresolved.stateRef);
}

// The gig case: a saved state that the plug-in on this machine cannot take is the only copy of that
// sound. Whatever the musician then puts into its slot, or takes away, the next save keeps the
// original beside the set's states under its not-applied name, and a Save As takes it along.
TEST_F(SetActionsTest, ASoundThatCouldNotBeAppliedSurvivesEveryChangeOfItsSlot)
{
    PluginPathStore paths{home.path().getChildFile("paths.json")};
    SlotLoading loading{model, paths};
    SlotActions slots{model};
    const auto library = home.path().getChildFile("Library");
    ASSERT_TRUE(library.createDirectory());
    loading.hooks.libraryRoot = [library] { return library; };
    // A preset of the test synth, for the card that brings a new instance.
    vesk::library::BrowserCard preset;
    const auto sidecar = library.getChildFile("warm.vststate");
    ASSERT_NO_FATAL_FAILURE(writeWarmSynthPreset(model.host, sidecar, preset));
    const juce::File synthFile(harvo::test::synthBundle());

    juce::XmlElement newerElement("VST3PluginState");
    newerElement.createNewChildElement("IComponent")
        ->addTextElement(juce::MemoryBlock("Split state of version 2, longer", 32).toBase64Encoding());
    juce::MemoryBlock newer;
    juce::AudioProcessor::copyXmlToBinary(newerElement, newer);
    const auto bytesOf = [](const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        return bytes;
    };

    auto& track = model.set.rack.track(0);
    struct Case
    {
        const char* name;
        SlotRef marked;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another plug-in card", voiceRef,
         [&] { ASSERT_TRUE(loading.loadPluginInto(0, voiceRef, synthFile)); }},
        {"a preset card that loads a new instance", voiceRef,
         [&] { ASSERT_TRUE(loading.loadPresetInto(preset, sidecar, 0, voiceRef, synthFile)); }},
        {"the voice removed", voiceRef,
         [&]
         {
             track.selectedSlot = voiceRef;
             slots.removeVoice();
         }},
        {"the effect removed", fxRef(0),
         [&]
         {
             track.selectedSlot = fxRef(0);
             slots.removeSelectedFx();
         }},
        {"the effect moved, then turned", fxRef(0),
         [&]
         {
             track.selectedSlot = fxRef(0);
             slots.moveSelectedFx(+1);
             EXPECT_EQ(model.host.slotsWithUnappliedStates(),
                       (std::vector<JucePluginHost::SlotKey>{{0, SlotKind::Fx, 1}}))
                 << "the mark follows the effect";
             model.host.setParameter(0, fxRef(1), "p50", 0.9f);
         }},
    };
    TestActions actions(model);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        actions.newSet();
        loadInto(0, voiceRef, harvo::test::splitBundle(), TargetType::VstInstrument);
        loadInto(0, fxRef(0), harvo::test::splitBundle(), TargetType::VstFx);
        loadInto(0, fxRef(1), harvo::test::splitBundle(), TargetType::VstFx);
        const auto gig = setsFolder().getChildFile("Gig.veskrack");
        gig.deleteRecursively();
        ASSERT_EQ(actions.saveSet(gig, {}).folder, gig);
        const auto original = model.set.rack.track(0).slot(c.marked)->stateRef;
        const auto states = gig.getChildFile("plugin-states");
        ASSERT_TRUE(states.getChildFile(original).replaceWithData(newer.getData(), newer.getSize()));
        ASSERT_EQ(actions.loadSet(gig, gig).outcome, SetActions::LoadOutcome::loaded);
        ASSERT_EQ(model.host.slotsWithUnappliedStates(),
                  std::vector<JucePluginHost::SlotKey>{JucePluginHost::SlotKey::of(0, c.marked)});

        c.change();
        ASSERT_EQ(actions.saveSet(gig, gig).folder, gig);
        const auto kept = juce::String(vesk::host::notAppliedStateName(original));
        EXPECT_EQ(bytesOf(states.getChildFile(kept)), newer) << "the sound is gone from the set";
        for (const auto& ref : stateRefsOf(model.set.rack))
            EXPECT_NE(ref, original);

        // Saved again, and under another name: still there, and taken along.
        ASSERT_EQ(actions.saveSet(gig, gig).folder, gig);
        EXPECT_EQ(bytesOf(states.getChildFile(kept)), newer);
        const auto copy = setsFolder().getChildFile("Copy.veskrack");
        copy.deleteRecursively();
        ASSERT_EQ(actions.saveSet(copy, gig).folder, copy);
        EXPECT_EQ(bytesOf(copy.getChildFile("plugin-states").getChildFile(kept)), newer);
    }
}

namespace
{

// The set file of `folder` as it is on disk now.
vesk::core::SetModel setOnDisk(const juce::File& folder)
{
    return vesk::core::loadSetFolder(folder.getFullPathName().toStdString());
}

} // namespace

// The gig laptop lacks a plug-in of the set: its slot is named at the load, and the state the set
// saved for it is the only copy of that sound. Whatever the musician then puts into the slot, or
// takes away, every save keeps that file, byte for byte, under its not-applied name beside the
// set's states; a Save As takes it along, and so do the saves after a reload. A new plug-in in the
// slot gets a file of its own. An effect only moved keeps naming its file.
TEST_F(SetActionsTest, ASoundWhosePluginIsNotInstalledSurvivesEveryChangeOfItsSlot)
{
    PluginPathStore paths{home.path().getChildFile("paths.json")};
    SlotLoading loading{model, paths};
    SlotActions slots{model};
    const auto library = home.path().getChildFile("Library");
    ASSERT_TRUE(library.createDirectory());
    loading.hooks.libraryRoot = [library] { return library; };
    juce::File chosen; // what the ".vst3" chooser answers
    loading.hooks.choosePluginFile = [&chosen](const juce::String&,
                                               std::function<void(const juce::File&)> done) { done(chosen); };
    const juce::File synthFile(harvo::test::synthBundle());
    const juce::File effectFile(harvo::test::effectBundle());
    vesk::library::PluginCard synthCard;
    synthCard.vendor = "Harvo";
    synthCard.product = "Harvo Test Synth";
    synthCard.type = "instrument";
    synthCard.path = synthFile.getFullPathName().toStdString();
    // A preset of the test synth, for the card that brings a new instance.
    vesk::library::BrowserCard preset;
    const auto sidecar = library.getChildFile("warm.vststate");
    ASSERT_NO_FATAL_FAILURE(writeWarmSynthPreset(model.host, sidecar, preset));
    preset.pluginPath = synthFile.getFullPathName().toStdString();
    // A file's bytes: "none" when there is no such file.
    const auto bytesOf = [](const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (!file.existsAsFile())
            return std::string("none");
        file.loadFileAsData(bytes);
        return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
    };

    auto& track = model.set.rack.track(0);
    const auto select = [&](SlotRef ref)
    {
        model.set.rack.selectedTrack = 0;
        track.selectedSlot = ref;
    };
    TestActions actions(model);
    const auto gig = setsFolder().getChildFile("Gig.veskrack");
    const auto copy = setsFolder().getChildFile("Copy.veskrack");
    const auto other = setsFolder().getChildFile("Other.veskrack");
    {
        vesk::core::SetModel set;
        set.projectId = vesk::core::generateUuid();
        set.saveSetFolder(other.getFullPathName().toStdString());
    }

    struct Case
    {
        const char* name;
        SlotRef marked;
        std::function<void()> change;
        bool moved = false; // the slot is only somewhere else: it goes on naming its file
    };
    const Case cases[] = {
        {"another plug-in card", voiceRef,
         [&]
         {
             select(fxRef(1));
             loading.doLoadPluginCard(synthCard, {});
             apptest::runPostedMessages();
             EXPECT_TRUE(model.host.hasPlugin(0, voiceRef));
         }},
        {"a preset card that loads a new instance", voiceRef,
         [&]
         {
             select(voiceRef);
             EXPECT_TRUE(loading.doLoadPreset(preset, sidecar, {}));
         }},
        {"the plug-in located with Alt on its card", voiceRef,
         [&]
         {
             select(voiceRef);
             chosen = synthFile;
             loading.doLoadPluginCard(synthCard, juce::ModifierKeys::altModifier);
             EXPECT_TRUE(model.host.hasPlugin(0, voiceRef));
         }},
        {"a VST3 file loaded into the effect", fxRef(0),
         [&]
         {
             select(fxRef(0));
             chosen = effectFile;
             loading.doLoadPluginFile();
             EXPECT_TRUE(model.host.hasPlugin(0, fxRef(0)));
         }},
        {"the voice removed", voiceRef,
         [&]
         {
             select(voiceRef);
             slots.removeVoice();
         }},
        {"the effect removed", fxRef(0),
         [&]
         {
             select(fxRef(0));
             slots.removeSelectedFx();
         }},
        {"a live input for the voice", voiceRef,
         [&]
         {
             select(voiceRef);
             slots.setLiveInput(0, "In 1/2", "Interface");
         }},
        {"the effect moved", fxRef(0),
         [&]
         {
             select(fxRef(0));
             slots.moveSelectedFx(+1);
         },
         true},
        {"the effect moved, then a VST3 file loaded into it", fxRef(0),
         [&]
         {
             select(fxRef(0));
             slots.moveSelectedFx(+1);
             chosen = effectFile;
             loading.doLoadPluginFile();
             EXPECT_TRUE(model.host.hasPlugin(0, fxRef(1)));
         }},
        {"another plug-in card, then a load that failed put the set back", voiceRef,
         [&]
         {
             select(voiceRef);
             chosen = synthFile;
             loading.doLoadPluginCard(synthCard, juce::ModifierKeys::altModifier);
             actions.failRestoreFor = other;
             EXPECT_EQ(actions.loadSet(other, gig).outcome, SetActions::LoadOutcome::restored);
             actions.failRestoreFor = juce::File();
         }},
    };
    for (const bool saveAsFirst : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(c.name) + (saveAsFirst ? ", saved as another set first" : ""));
            // Track 0: the synth and two effects, saved; then the marked slot's plug-in is one this
            // machine does not have.
            actions.newSet();
            loadInto(0, voiceRef, harvo::test::synthBundle(), TargetType::VstInstrument);
            loadInto(0, fxRef(0), harvo::test::effectBundle(), TargetType::VstFx);
            loadInto(0, fxRef(1), harvo::test::effectBundle(), TargetType::VstFx);
            model.host.setParameter(0, c.marked, "p0", 0.375f);
            gig.deleteRecursively();
            copy.deleteRecursively();
            ASSERT_EQ(actions.saveSet(gig, {}).folder, gig);
            const auto original = track.slot(c.marked)->stateRef;
            const auto sound = bytesOf(gig.getChildFile("plugin-states").getChildFile(original));
            ASSERT_NE(sound, "none");
            ASSERT_FALSE(sound.empty());
            {
                auto set = setOnDisk(gig);
                set.rack.track(0).slot(c.marked)->identityPath =
                    setsFolder().getChildFile("Gone.vst3").getFullPathName().toStdString();
                set.saveSetFolder(gig.getFullPathName().toStdString());
            }
            ASSERT_EQ(actions.loadSet(gig, {}).outcome, SetActions::LoadOutcome::loaded);
            ASSERT_FALSE(model.host.hasPlugin(0, c.marked));

            c.change();
            const auto kept = juce::String(vesk::host::notAppliedStateName(original));
            // The sound is in the folder, as the set file there has it.
            const auto expectKept = [&](const juce::File& folder, const char* when)
            {
                SCOPED_TRACE(when);
                const auto states = folder.getChildFile("plugin-states");
                const auto set = setOnDisk(folder);
                if (c.moved)
                {
                    // Its state name went with it; in another set it names that set's copy.
                    const auto& ref = set.rack.track(0).fx.at(1).stateRef;
                    if (folder == gig)
                    {
                        EXPECT_EQ(ref, original);
                    }
                    EXPECT_EQ(bytesOf(states.getChildFile(ref)), sound);
                    return;
                }
                const auto refs = stateRefsOf(set.rack);
                const bool named = std::find(refs.begin(), refs.end(), original) != refs.end();
                EXPECT_FALSE(named) << "the new content names the file of the plug-in it replaced";
                EXPECT_EQ(bytesOf(states.getChildFile(kept)), sound) << "the sound is gone from the set";
                if (!saveAsFirst || folder != gig)
                {
                    EXPECT_FALSE(states.getChildFile(original).exists());
                }
            };
            if (!saveAsFirst)
            {
                ASSERT_EQ(actions.saveSet(gig, gig).folder, gig);
                expectKept(gig, "saved in place");
                ASSERT_EQ(actions.saveSet(gig, gig).folder, gig);
                expectKept(gig, "saved in place again");
                ASSERT_EQ(actions.saveSet(copy, gig).folder, copy);
                expectKept(copy, "saved as another set");
            }
            else
            {
                const auto before = contentsOf(gig);
                ASSERT_EQ(actions.saveSet(copy, gig).folder, copy);
                expectKept(copy, "saved as another set");
                EXPECT_EQ(differences(before, contentsOf(gig)), "") << "the set it came from changed";
            }
            ASSERT_EQ(actions.loadSet(copy, gig).outcome, SetActions::LoadOutcome::loaded);
            ASSERT_EQ(actions.saveSet(copy, copy).folder, copy);
            expectKept(copy, "reloaded and saved");
        }
}

// The saved state of a slot whose plug-in is not installed may be gone already, cut short, or
// there but unreadable (a file of another owner, a stick that fails for a moment) when the slot
// changes. Gone or empty, there is nothing to keep and no save fails for it. Unreadable, it is
// never deleted: a save in place puts it aside under its not-applied name, and a Save As, which
// would go without it, fails naming the slot and the file, until it can be read again. A kept state
// of an earlier session that cannot be read stops a Save As the same way, naming its file.
TEST_F(SetActionsTest, AStateOfAPluginNotInstalledThatIsMissingOrUnreadableIsNeverLostWithItsSlot)
{
    SlotActions slots{model};
    TestActions actions(model);
    const auto gig = setsFolder().getChildFile("Gig.veskrack");
    const auto copy = setsFolder().getChildFile("Copy.veskrack");
    const auto states = gig.getChildFile("plugin-states");
    const auto bytesOf = [](const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (!file.existsAsFile())
            return std::string("none");
        file.loadFileAsData(bytes);
        return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
    };
    // Track 0's voice saved, then its plug-in one this machine does not have; the set is loaded
    // and the voice removed. Gives the voice's state name.
    const auto loadWithoutItsPlugin = [&](const std::function<void(const juce::File&)>& spoil)
    {
        actions.newSet();
        loadInto(0, voiceRef, harvo::test::synthBundle(), TargetType::VstInstrument);
        loadInto(1, voiceRef, harvo::test::synthBundle(), TargetType::VstInstrument);
        gig.deleteRecursively();
        copy.deleteRecursively();
        EXPECT_EQ(actions.saveSet(gig, {}).folder, gig);
        const auto name = model.set.rack.track(0).voice->stateRef;
        auto set = setOnDisk(gig);
        set.rack.track(0).voice->identityPath =
            setsFolder().getChildFile("Gone.vst3").getFullPathName().toStdString();
        set.saveSetFolder(gig.getFullPathName().toStdString());
        spoil(states.getChildFile(name));
        EXPECT_EQ(actions.loadSet(gig, {}).outcome, SetActions::LoadOutcome::loaded);
        model.set.rack.selectedTrack = 0;
        slots.removeVoice();
        return name;
    };

    // Nothing to keep.
    const std::pair<const char*, std::function<void(const juce::File&)>> nothing[] = {
        {"gone", [](const juce::File& file) { ASSERT_TRUE(file.deleteFile()); }},
        {"cut short", [](const juce::File& file) { ASSERT_TRUE(file.replaceWithText("")); }},
    };
    for (const auto& [how, spoil] : nothing)
    {
        SCOPED_TRACE(how);
        const auto name = loadWithoutItsPlugin(spoil);
        const auto kept = juce::String(vesk::host::notAppliedStateName(name));
        EXPECT_EQ(actions.saveSet(gig, gig).notice, juce::String());
        EXPECT_EQ(bytesOf(states.getChildFile(kept)), "none");
        EXPECT_EQ(actions.saveSet(copy, gig).notice, juce::String());
        EXPECT_EQ(bytesOf(copy.getChildFile("plugin-states").getChildFile(kept)), "none");
    }

    // Unreadable, saved in place, then as another set.
    std::string sound;
    auto name = loadWithoutItsPlugin([&](const juce::File& file) { sound = bytesOf(file); });
    ASSERT_NE(sound, "none");
    const auto kept = juce::String(vesk::host::notAppliedStateName(name));
    {
        const vesk::test::UnreadableFile unreadable(
            states.getChildFile(name).getFullPathName().toStdString());
        EXPECT_EQ(actions.saveSet(gig, gig).folder, gig);
    }
    EXPECT_EQ(bytesOf(states.getChildFile(kept)), sound) << "not put aside";
    EXPECT_EQ(bytesOf(states.getChildFile(name)), "none");
    {
        const vesk::test::UnreadableFile unreadable(
            states.getChildFile(kept).getFullPathName().toStdString());
        const auto outcome = actions.saveSet(copy, gig);
        EXPECT_EQ(outcome.folder, juce::File());
        EXPECT_EQ(outcome.notice, "Save failed: the saved state of the plug-in that was in track 1 voice (" +
                                      kept + ") could not be read: Permission denied");
        EXPECT_FALSE(copy.exists());
    }
    ASSERT_EQ(actions.saveSet(copy, gig).folder, copy);
    EXPECT_EQ(bytesOf(copy.getChildFile("plugin-states").getChildFile(kept)), sound);

    // Unreadable, saved as another set at once: the set it came from stays as it was.
    name = loadWithoutItsPlugin([](const juce::File&) {});
    {
        const auto before = contentsOf(gig);
        {
            const vesk::test::UnreadableFile unreadable(
                states.getChildFile(name).getFullPathName().toStdString());
            const auto outcome = actions.saveSet(copy, gig);
            EXPECT_EQ(outcome.notice,
                      "Save failed: the saved state of the plug-in that was in track 1 voice (" +
                          juce::String(name) + ") could not be read: Permission denied");
        }
        EXPECT_FALSE(copy.exists());
        EXPECT_EQ(differences(before, contentsOf(gig)), "");
    }

    // A kept state of an earlier session, unreadable: which slot held its plug-in, the set no longer
    // says; the file is named.
    ASSERT_EQ(actions.loadSet(gig, gig).outcome, SetActions::LoadOutcome::loaded);
    const auto earlier = juce::String(vesk::host::notAppliedStateName(vesk::host::stateFileName("voice-")));
    ASSERT_TRUE(states.getChildFile(earlier).replaceWithText("a sound of an earlier session"));
    {
        const vesk::test::UnreadableFile unreadable(
            states.getChildFile(earlier).getFullPathName().toStdString());
        const auto outcome = actions.saveSet(copy, gig);
        EXPECT_EQ(outcome.notice, "Save failed: the kept state of a voice's earlier plug-in (" + earlier +
                                      ") could not be read: Permission denied");
        EXPECT_FALSE(copy.exists());
    }
}

// The status line has one line: with several slots it names a few and says how many more. The
// banner has room: it names every slot with its reason, one line for each reason.
TEST_F(SetActionsTest, TheBannersLoadNoticeNamesEverySlotWithItsReason)
{
    TestActions actions(model);
    EXPECT_EQ(SetActions::unappliedStatesDetails(model.host), juce::String());

    const auto gig = setsFolder().getChildFile("Gig.veskrack");
    apptest::writeSetWithSlotsWithoutTheirStates(gig, harvo::test::synthBundle());
    ASSERT_EQ(actions.loadSet(gig, {}).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_EQ(
        SetActions::unappliedStatesNotice(model.host),
        "4 plug-ins did not get their saved states: track 1 voice, track 2 voice, track 3 FX 1 and 1 more");
    EXPECT_EQ(SetActions::unappliedStatesDetails(model.host),
              "4 plug-ins did not get their saved states:\n"
              "Track 1 voice and track 4 voice: their saved states are missing\n"
              "Track 2 voice: its plug-in could not be loaded\n"
              "Track 3 FX 1: its saved state could not be applied");

    // One slot: the same words in both.
    const auto damaged = setsFolder().getChildFile("Damaged.veskrack");
    apptest::writeSetWithDamagedVoiceState(damaged, harvo::test::synthBundle());
    ASSERT_EQ(actions.loadSet(damaged, gig).outcome, SetActions::LoadOutcome::loaded);
    EXPECT_EQ(SetActions::unappliedStatesDetails(model.host),
              "Track 2 voice: its saved state could not be applied");
    EXPECT_EQ(SetActions::unappliedStatesNotice(model.host), SetActions::unappliedStatesDetails(model.host));
}

// A set saved as another set before the slot of its missing plug-in changes names that set's copy
// of the state: that copy is the one kept, also once the folder the set came from is gone.
TEST_F(SetActionsTest, ASoundWhosePluginIsNotInstalledIsKeptFromTheFolderTheSetIsIn)
{
    SlotActions slots{model};
    TestActions actions(model);
    const auto gig = setsFolder().getChildFile("Gig.veskrack");
    const auto copy = setsFolder().getChildFile("Copy.veskrack");
    loadInto(0, voiceRef, harvo::test::synthBundle(), TargetType::VstInstrument);
    model.host.setParameter(0, voiceRef, "p0", 0.375f);
    ASSERT_EQ(actions.saveSet(gig, {}).folder, gig);
    {
        auto set = setOnDisk(gig);
        set.rack.track(0).voice->identityPath =
            setsFolder().getChildFile("Gone.vst3").getFullPathName().toStdString();
        set.saveSetFolder(gig.getFullPathName().toStdString());
    }
    ASSERT_EQ(actions.loadSet(gig, {}).outcome, SetActions::LoadOutcome::loaded);
    ASSERT_EQ(actions.saveSet(copy, gig).folder, copy);
    const auto name = model.set.rack.track(0).voice->stateRef;
    juce::MemoryBlock sound;
    ASSERT_TRUE(copy.getChildFile("plugin-states").getChildFile(name).loadFileAsData(sound));
    ASSERT_TRUE(gig.deleteRecursively());

    model.set.rack.selectedTrack = 0;
    slots.removeVoice();
    ASSERT_EQ(actions.saveSet(copy, copy).notice, juce::String());
    juce::MemoryBlock kept;
    EXPECT_TRUE(copy.getChildFile("plugin-states")
                    .getChildFile(juce::String(vesk::host::notAppliedStateName(name)))
                    .loadFileAsData(kept));
    EXPECT_EQ(kept, sound);
}

// Plug-in state files of a set, written and restored with the real test VST3 plug-ins.
#include "host/PluginStateFiles.h"
#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"
#include "host/TestPlugins.h"
#include "host/Vst3State.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"
#include "support/UnreadableFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <tuple>

namespace fs = std::filesystem;
using vesk::core::Rack;
using vesk::core::Slot;
using vesk::core::SlotKind;
using vesk::core::SlotRef;
using vesk::core::TargetType;
using vesk::host::isStateFileName;
using vesk::host::stateFileName;

namespace
{

constexpr SlotRef voiceRef{SlotKind::Voice, 0};
SlotRef fxRef(int i)
{
    return SlotRef{SlotKind::Fx, i};
}

class LogLines : public juce::Logger
{
public:
    LogLines() { juce::Logger::setCurrentLogger(this); }
    ~LogLines() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    bool contains(const juce::String& text) const { return lines.contains(text); }
    int countStartingWith(const juce::String& prefix) const
    {
        int n = 0;
        for (const auto& l : lines)
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    juce::StringArray lines;
};

std::set<std::string> filesIn(const fs::path& dir)
{
    std::set<std::string> names;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
    return names;
}

// A block in the framework's own form whose processor part holds these bytes.
juce::MemoryBlock frameworkBlock(const juce::MemoryBlock& processorPart)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(processorPart.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(state, block);
    return block;
}

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& file, const juce::MemoryBlock& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(bytes.getData()), static_cast<std::streamsize>(bytes.getSize()));
}

std::string asString(const juce::MemoryBlock& bytes)
{
    return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

class PluginStateFiles : public harvo::test::PluginTest
{
protected:
    LogLines log;
    JucePluginHost host;
    Rack rack;
    vesk::test::TempFolder temp{"harvo-states"};

    // Loads the bundle into the host and describes it in the rack.
    void load(int track, SlotRef ref, const juce::String& bundle)
    {
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        ASSERT_TRUE(host.loadPlugin(track, ref, bundle, name, descriptors)) << log.lines.joinIntoString("\n");
        Slot slot;
        slot.kind = ref.kind;
        slot.name = name;
        slot.targetType = ref.kind == SlotKind::Voice ? TargetType::VstInstrument : TargetType::VstFx;
        slot.identityFormat = "vst3";
        slot.identityPath = bundle.toStdString();
        auto& t = rack.track(track);
        if (ref.kind == SlotKind::Voice)
            t.voice = slot;
        else
        {
            if (t.fx.size() <= static_cast<size_t>(ref.fxIndex))
                t.fx.resize(static_cast<size_t>(ref.fxIndex) + 1);
            t.fx[static_cast<size_t>(ref.fxIndex)] = slot;
        }
    }
};

} // namespace

TEST(PluginStateFileNames, FreshNamesHaveTheStoredForm)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i)
    {
        const auto name = stateFileName(i % 2 == 0 ? "voice-" : "fx-");
        const size_t prefix = i % 2 == 0 ? 6 : 3;
        ASSERT_EQ(name.size(), prefix + 32 + 9) << name;
        const auto hex = name.substr(prefix, 32);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
        EXPECT_EQ(hex[12], '4') << name;
        EXPECT_NE(std::string("89ab").find(hex[16]), std::string::npos) << name;
        EXPECT_EQ(name.substr(prefix + 32), ".vststate");
        EXPECT_TRUE(isStateFileName(name)) << name;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(PluginStateFileNames, OnlyBareNamesOfThatFormPass)
{
    const std::string hex = "0123456789abcdef0123456789abcdef";
    struct Case
    {
        std::string name;
        bool ok;
    };
    const Case cases[] = {
        {"voice-" + hex + ".vststate", true},
        {"fx-" + hex + ".vststate", true},
        {"", false},
        {"voice-" + hex, false},
        {"voice-" + hex.substr(1) + ".vststate", false},
        {"voice-" + hex + "0.vststate", false},
        {"voice-0123456789ABCDEF0123456789abcdef.vststate", false},
        {"preset-" + hex + ".vststate", false},
        {"../voice-" + hex + ".vststate", false},
        {"/tmp/voice-" + hex + ".vststate", false},
        {"sub/voice-" + hex + ".vststate", false},
        {"voice-" + hex + ".vststate/..", false},
        {"..", false},
        {"voice-0123456789abcdef0123456789abcde/.vststate", false},
        {"voice-" + hex + ".VSTSTATE", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isStateFileName(c.name), c.ok) << c.name;
}

// Every save writes its states under names no set file holds yet, so the set saved before stays
// whole until the new set file replaces it; once it has, the files it no longer names go.
TEST_F(PluginStateFiles, EverySaveWritesFreshFilesAndTheCommittedSetKeepsOnlyItsOwn)
{
    for (int t = 0; t < 2; ++t)
        load(t, voiceRef, harvo::test::synthBundle());
    for (int i = 0; i < 3; ++i)
        load(0, fxRef(i), harvo::test::effectBundle());
    // An effect slot without a loaded plug-in keeps its (old) name and writes nothing.
    rack.track(1).fx.resize(1);
    rack.track(1).fx[0].stateRef = "fx-00000000000000000000000000000000.vststate";

    const fs::path set = temp.path() / "My Set.veskrack";
    const auto written = host.writePluginStates(rack, set);
    const auto first = filesIn(set / "plugin-states");
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(std::set<std::string>(written.files.begin(), written.files.end()), first);
    EXPECT_TRUE(written.editsDelivered);
    EXPECT_TRUE(rack.track(0).voice->stateRef.rfind("voice-", 0) == 0);
    EXPECT_TRUE(rack.track(0).fx[2].stateRef.rfind("fx-", 0) == 0);
    for (const auto& name : first)
        EXPECT_TRUE(isStateFileName(name)) << name;
    EXPECT_EQ(rack.track(1).fx[0].stateRef, "fx-00000000000000000000000000000000.vststate");
    EXPECT_EQ(first.count(rack.track(1).fx[0].stateRef), 0u);
    EXPECT_EQ(log.countStartingWith("Vesk Rack: failed to write"), 0);

    // The next save leaves the first save's files alone: new names, new files.
    const auto names = std::make_pair(rack.track(0).voice->stateRef, rack.track(0).fx[1].stateRef);
    host.writePluginStates(rack, set);
    EXPECT_NE(rack.track(0).voice->stateRef, names.first);
    EXPECT_NE(rack.track(0).fx[1].stateRef, names.second);
    const auto both = filesIn(set / "plugin-states");
    EXPECT_EQ(both.size(), 10u);
    for (const auto& name : first)
        EXPECT_EQ(both.count(name), 1u) << name;
    // Once its set file is in place, only what it names stays.
    vesk::host::removeUnreferencedStates(rack, set);
    const auto second = filesIn(set / "plugin-states");
    EXPECT_EQ(second.size(), 5u);
    EXPECT_EQ(second.count(rack.track(0).voice->stateRef), 1u);
    EXPECT_EQ(second.count(names.first), 0u);

    // Saving into another folder writes fresh names there too.
    const fs::path other = temp.path() / "Copy.veskrack";
    host.writePluginStates(rack, other);
    EXPECT_EQ(filesIn(other / "plugin-states").size(), 5u);
    EXPECT_EQ(filesIn(set / "plugin-states"), second);

    // Removing an effect and saving: its file goes once the set file no longer names it; files
    // that are no state files stay whatever happens.
    {
        std::ofstream(set / "plugin-states" / "notes.txt") << "mine";
    }
    const auto removed = rack.track(0).fx[2].stateRef;
    rack.track(0).fx.erase(rack.track(0).fx.begin() + 2);
    host.removeEffect(0, 2);
    host.writePluginStates(rack, set);
    vesk::host::removeUnreferencedStates(rack, set);
    const auto third = filesIn(set / "plugin-states");
    EXPECT_EQ(third.size(), 5u);
    EXPECT_EQ(third.count("notes.txt"), 1u);
    EXPECT_EQ(third.count(removed), 0u);
}

TEST_F(PluginStateFiles, AStateNameFromOutsideNeverLeadsOutOfTheFolder)
{
    load(0, voiceRef, harvo::test::synthBundle());
    load(0, fxRef(0), harvo::test::effectBundle());
    const fs::path set = temp.path() / "Set.veskrack";
    const fs::path victim = temp.path() / "victim.vststate";
    {
        std::ofstream(victim) << "keep me";
    }
    rack.track(0).voice->stateRef = "../../victim.vststate";
    rack.track(0).fx[0].stateRef = victim.string();

    host.writePluginStates(rack, set);
    std::ifstream in(victim);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
    EXPECT_TRUE(isStateFileName(rack.track(0).voice->stateRef));
    EXPECT_TRUE(isStateFileName(rack.track(0).fx[0].stateRef));
    EXPECT_EQ(filesIn(set / "plugin-states").size(), 2u);
    EXPECT_EQ(log.countStartingWith("Vesk Rack: ignored state_ref for track 0 voice"), 1);
    EXPECT_EQ(log.countStartingWith("Vesk Rack: ignored state_ref for track 0 fx0"), 1);

    // On restore such a name is treated as no state: default state, a log line, slot kept.
    JuceAudioEngine engine;
    rack.track(0).voice->stateRef = "../../victim.vststate";
    host.restorePluginStates(engine, rack, set);
    EXPECT_TRUE(host.hasPlugin(0, voiceRef));
    EXPECT_EQ(rack.track(0).voice->stateRef, "../../victim.vststate");
    EXPECT_EQ(log.countStartingWith("Vesk Rack: ignored state_ref for track 0 voice"), 2);
}

TEST_F(PluginStateFiles, ACreatedFolderThatCannotBeMadeThrowsBeforeAnyWrite)
{
    load(0, voiceRef, harvo::test::synthBundle());
    const fs::path blocker = temp.path() / "blocked.veskrack";
    {
        std::ofstream(blocker) << "a file, not a folder";
    }
    EXPECT_THROW(host.writePluginStates(rack, blocker), fs::filesystem_error);
    EXPECT_TRUE(rack.track(0).voice->stateRef.empty());
}

TEST_F(PluginStateFiles, RestoreReloadsSlotsAppliesStatesAndKeepsUnresolvedSlots)
{
    load(0, voiceRef, harvo::test::synthBundle());
    load(0, fxRef(0), harvo::test::effectBundle());
    load(2, voiceRef, harvo::test::synthBundle());
    host.setParameter(0, voiceRef, "p0", 0.2f);
    host.setParameter(0, fxRef(0), "p0", 0.9f);
    const fs::path set = temp.path() / "Set.veskrack";
    host.writePluginStates(rack, set);

    // A slot with an identity but no state name loads with its default state, quietly.
    load(3, voiceRef, harvo::test::synthBundle());
    // A voice whose plug-in file is gone: unresolved, kept as read.
    Slot gone;
    gone.targetType = TargetType::VstInstrument;
    gone.identityPath = (temp.path() / "Missing.vst3").string();
    gone.stateRef = "voice-0123456789abcdef0123456789abcdef.vststate";
    gone.parameters = {{"p0", 0.33f}};
    rack.track(5).voice = gone;
    rack.track(5).fx = {Slot{}};
    rack.track(5).fx[0].identityPath = harvo::test::effectBundle().toStdString();
    // An identifier the plug-in does not report keeps its stored value.
    rack.track(0).voice->parameters["zz"] = 0.77f;
    rack.track(0).voice->parameters["p0"] = 0.5f;

    host.setParameter(0, voiceRef, "p0", 0.6f);
    JuceAudioEngine engine;
    engine.start();
    host.restorePluginStates(engine, rack, set);

    EXPECT_TRUE(host.hasPlugin(0, voiceRef));
    EXPECT_TRUE(host.hasPlugin(0, fxRef(0)));
    EXPECT_TRUE(host.hasPlugin(3, voiceRef));
    EXPECT_FALSE(host.hasPlugin(5, voiceRef));
    EXPECT_TRUE(host.hasPlugin(5, fxRef(0)));
    EXPECT_NEAR(rack.track(0).voice->parameters.at("p0"), 0.2f, 1e-6);
    EXPECT_NEAR(rack.track(0).fx[0].parameters.at("p0"), 0.9f, 1e-6);
    EXPECT_FLOAT_EQ(rack.track(0).voice->parameters.at("zz"), 0.77f);

    const auto dash = juce::String(juce::CharPointer_UTF8("\xe2\x80\x94"));
    EXPECT_TRUE(log.contains("Vesk Rack: plugin UNRESOLVED for track 5 voice (" +
                             juce::String((temp.path() / "Missing.vst3").string()) + ") " + dash +
                             " slot + state_ref preserved"))
        << log.lines.joinIntoString("\n");
    EXPECT_EQ(log.countStartingWith("Vesk Rack: plugin UNRESOLVED"), 1);
    EXPECT_EQ(rack.track(5).voice->stateRef, "voice-0123456789abcdef0123456789abcdef.vststate");
    EXPECT_FLOAT_EQ(rack.track(5).voice->parameters.at("p0"), 0.33f);

    // The graph runs what loaded; the unresolved voice silences its whole track.
    const auto& graph = engine.currentGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->chains[0].processors.size(), 2u);
    EXPECT_TRUE(graph->chains[0].hasVoice);
    EXPECT_EQ(graph->chains[0].processors[0], host.instance(0, voiceRef));
    EXPECT_EQ(graph->chains[2].processors.size(), 1u);
    EXPECT_EQ(graph->chains[3].processors.size(), 1u);
    EXPECT_FALSE(graph->chains[5].isActive());
    EXPECT_EQ(engine.masterProcessor()->graphExchange().load(), graph.get());

    // The next save writes the unresolved slot back unchanged.
    host.writePluginStates(rack, set);
    EXPECT_EQ(rack.track(5).voice->stateRef, "voice-0123456789abcdef0123456789abcdef.vststate");
    EXPECT_EQ(filesIn(set / "plugin-states").count(rack.track(5).voice->stateRef), 0u);
}

TEST_F(PluginStateFiles, RestoreFromAFolderWithoutStatesLoadsDefaults)
{
    load(1, voiceRef, harvo::test::synthBundle());
    rack.track(1).voice->stateRef = stateFileName("voice-");
    JuceAudioEngine engine;
    host.restorePluginStates(engine, rack, temp.path() / "Empty.veskrack");
    EXPECT_TRUE(host.hasPlugin(1, voiceRef));
    EXPECT_EQ(log.countStartingWith("Vesk Rack: plugin UNRESOLVED"), 0);
    EXPECT_EQ(log.countStartingWith("Vesk Rack: ignored"), 0);
    ASSERT_NE(engine.currentGraph(), nullptr);
    EXPECT_EQ(engine.currentGraph()->chains[1].processors.size(), 1u);
}

// A save that cannot write every state fails as a whole: nothing it wrote stays, the folder holds
// exactly what it held, and the slots keep the names they had.
TEST_F(PluginStateFiles, AStateThatCannotBeWrittenFailsTheWholeWriteAndLeavesNothingNew)
{
    load(0, fxRef(0), harvo::test::effectBundle());
    load(1, voiceRef, harvo::test::synthBundle());
    load(2, fxRef(0), harvo::test::effectBundle());
    const fs::path set = temp.path() / "Set.veskrack";
    host.writePluginStates(rack, set);
    const auto before = filesIn(set / "plugin-states");
    const auto refs = std::make_tuple(rack.track(0).fx[0].stateRef, rack.track(1).voice->stateRef,
                                      rack.track(2).fx[0].stateRef);

    // The disk fills up: the instrument's state, bigger than the effect's, no longer fits once the
    // first effect's state is written.
    const auto effectState = fs::file_size(set / "plugin-states" / std::get<0>(refs));
    const auto synthState = fs::file_size(set / "plugin-states" / std::get<1>(refs));
    ASSERT_GT(synthState, effectState);
    {
        vesk::test::FileSizeLimit full(effectState);
        try
        {
            host.writePluginStates(rack, set);
            ADD_FAILURE() << "the write went through";
        }
        catch (const vesk::host::PluginStateError& e)
        {
            EXPECT_STREQ(e.what(), "the state of track 2 voice could not be written: File too large");
        }
    }
    EXPECT_TRUE(
        log.contains("Vesk Rack: plugin state not saved: the state of track 2 voice could not be written: "
                     "File too large"))
        << log.lines.joinIntoString("\n");
    EXPECT_EQ(filesIn(set / "plugin-states"), before);
    EXPECT_EQ(std::make_tuple(rack.track(0).fx[0].stateRef, rack.track(1).voice->stateRef,
                              rack.track(2).fx[0].stateRef),
              refs);
}

// A plug-in that is not loaded (its file missing) keeps the state it was saved with: a save into
// another folder copies it there under a fresh name; a save in place leaves it as it is.
TEST_F(PluginStateFiles, AnUnloadedSlotsStateGoesWithTheSetToAnotherFolder)
{
    const fs::path source = temp.path() / "Old.veskrack";
    const std::string kept = "voice-0123456789abcdef0123456789abcdef.vststate";
    fs::create_directories(source / "plugin-states");
    {
        std::ofstream(source / "plugin-states" / kept, std::ios::binary) << "opaque state";
    }
    Slot unresolved;
    unresolved.targetType = TargetType::VstInstrument;
    unresolved.identityPath = (temp.path() / "Missing.vst3").string();
    unresolved.stateRef = kept;
    rack.track(2).voice = unresolved;
    host.writePluginStates(rack, source, source);
    EXPECT_EQ(rack.track(2).voice->stateRef, kept);
    EXPECT_EQ(filesIn(source / "plugin-states"), std::set<std::string>{kept});

    const fs::path copy = temp.path() / "New.veskrack";
    const auto written = host.writePluginStates(rack, copy, source);
    const auto& copied = rack.track(2).voice->stateRef;
    EXPECT_NE(copied, kept);
    EXPECT_TRUE(isStateFileName(copied)) << copied;
    EXPECT_EQ(written.files, std::vector<std::string>{copied});
    std::ifstream in(copy / "plugin-states" / copied, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "opaque state");
}

// A state that was already missing where the set came from (the file gone, the folder gone with a
// stick pulled, a set copied by hand without it) does not stop a save into another folder: the
// slot keeps its stored values and names the state as before, and the write says which slot.
// A state that is there but cannot be read fails the whole write, naming the slot and the cause:
// the new set would go without a sound that still exists. Nothing that write made is left, and
// the rack keeps its names.
TEST_F(PluginStateFiles, AnUnloadedSlotsStateIsCopiedWhenThereAndFailsTheWriteOnlyWhenUnreadable)
{
    const fs::path source = temp.path() / "Old.veskrack";
    const std::string kept = "voice-0123456789abcdef0123456789abcdef.vststate";
    const std::string lost = "voice-fedcba9876543210fedcba9876543210.vststate";
    load(0, voiceRef, harvo::test::synthBundle());
    Slot unresolved;
    unresolved.targetType = TargetType::VstInstrument;
    unresolved.identityPath = (temp.path() / "Missing.vst3").string();
    unresolved.stateRef = kept;
    rack.track(2).voice = unresolved;

    struct Case
    {
        const char* name;
        fs::path from;
        std::string ref; // of track 4's unloaded voice
        bool unreadable; // track 3's state is there but cannot be read
    };
    const Case cases[] = {
        {"the file is not in the old folder", source, lost, false},
        {"the old folder is gone", temp.path() / "Pulled.veskrack", kept, false},
        {"the file cannot be read", source, kept, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(source);
        fs::create_directories(source / "plugin-states");
        std::ofstream(source / "plugin-states" / kept, std::ios::binary) << "opaque state";
        rack.track(2).voice = unresolved;
        rack.track(3).voice = unresolved;
        rack.track(3).voice->stateRef = c.ref;
        const auto refs = std::make_tuple(rack.track(0).voice->stateRef, rack.track(2).voice->stateRef,
                                          rack.track(3).voice->stateRef);
        const fs::path copy = temp.path() / "New.veskrack";
        fs::remove_all(copy);
        log.lines.clear();
        if (c.unreadable)
        {
            const vesk::test::UnreadableFile unreadable(source / "plugin-states" / kept);
            try
            {
                host.writePluginStates(rack, copy, c.from);
                ADD_FAILURE() << "the write went through";
            }
            catch (const vesk::host::PluginStateError& e)
            {
                EXPECT_STREQ(e.what(),
                             "the saved state of track 3 voice could not be read: Permission denied");
            }
            EXPECT_EQ(filesIn(copy / "plugin-states"), std::set<std::string>{});
            EXPECT_EQ(std::make_tuple(rack.track(0).voice->stateRef, rack.track(2).voice->stateRef,
                                      rack.track(3).voice->stateRef),
                      refs);
            continue;
        }
        const auto written = host.writePluginStates(rack, copy, c.from);
        EXPECT_EQ(written.missingStates,
                  c.from == source ? std::vector<JucePluginHost::SlotKey>{JucePluginHost::SlotKey{3}}
                                   : (std::vector<JucePluginHost::SlotKey>{JucePluginHost::SlotKey{2},
                                                                           JucePluginHost::SlotKey{3}}));
        EXPECT_EQ(rack.track(3).voice->stateRef, c.ref) << "a load of the new set says that it is missing";
        if (c.from == source)
        {
            EXPECT_NE(rack.track(2).voice->stateRef, kept);
            EXPECT_EQ(bytesOf(copy / "plugin-states" / rack.track(2).voice->stateRef), "opaque state");
        }
        EXPECT_EQ(log.countStartingWith("Vesk Rack: no plugin state to copy for track "),
                  c.from == source ? 1 : 2)
            << log.lines.joinIntoString("\n");
    }
}

// A state file that is missing or cut short: the plug-in does not start at its defaults, it gets
// the values the set stored, the slot keeps them for the next save, and the log says which
// plug-in's state was missing.
TEST_F(PluginStateFiles, AMissingOrEmptyStateKeepsTheStoredValuesAndSetsThemOnThePlugin)
{
    for (const bool empty : {false, true})
    {
        SCOPED_TRACE(empty ? "an empty state file" : "no state file");
        load(0, voiceRef, harvo::test::synthBundle());
        host.setParameter(0, voiceRef, "p0", 0.8f);
        const fs::path set = temp.path() / (empty ? "Empty.veskrack" : "Missing.veskrack");
        host.writePluginStates(rack, set);
        const auto file = set / "plugin-states" / rack.track(0).voice->stateRef;
        if (empty)
            std::ofstream(file, std::ios::trunc).close();
        else
            fs::remove(file);
        rack.track(0).voice->parameters = {{"p0", 0.8f}, {"p5", 0.3f}};
        log.lines.clear();

        JuceAudioEngine engine;
        host.restorePluginStates(engine, rack, set);
        ASSERT_TRUE(host.hasPlugin(0, voiceRef));
        EXPECT_FLOAT_EQ(rack.track(0).voice->parameters.at("p0"), 0.8f);
        EXPECT_FLOAT_EQ(rack.track(0).voice->parameters.at("p5"), 0.3f);
        const auto values = host.loadedParameterValues(0, voiceRef);
        EXPECT_NEAR(values.at("p0"), 0.8f, 1e-6);
        EXPECT_NEAR(values.at("p5"), 0.3f, 1e-6);
        EXPECT_EQ(log.countStartingWith("Vesk Rack: plugin state " +
                                        juce::String(empty ? "empty" : "missing") + " for track 0 voice (" +
                                        juce::String(harvo::test::synthName)),
                  1)
            << log.lines.joinIntoString("\n");
        const JucePluginHost::StateNotRestored expected{JucePluginHost::SlotKey{0},
                                                        empty ? JucePluginHost::StateProblem::empty
                                                              : JucePluginHost::StateProblem::missing};
        EXPECT_EQ(host.statesNotRestored(), std::vector<JucePluginHost::StateNotRestored>{expected});
    }
}

// A plug-in whose processor learns of edits only inside an audio block, saved with no device
// running right after an edit: the edit is in the set, and a restore brings it back into the
// rack under the plug-in's own parameter index.
TEST_F(PluginStateFiles, AnEditJustBeforeASaveSurvivesTheRestore)
{
    load(4, voiceRef, harvo::test::splitBundle());
    host.setParameter(4, voiceRef, "p50", 0.85f);
    host.setParameter(4, voiceRef, "p53", 1.0f);
    const fs::path set = temp.path() / "Edit.veskrack";
    host.writePluginStates(rack, set);

    rack.track(4).voice->parameters = {{"p50", 0.1f}, {"p0", 0.4f}};
    JuceAudioEngine engine;
    host.restorePluginStates(engine, rack, set);
    const auto& parameters = rack.track(4).voice->parameters;
    EXPECT_NEAR(parameters.at("p50"), 0.85f, 1.0e-6);
    EXPECT_NEAR(parameters.at("p53"), 1.0f, 1.0e-6);
    EXPECT_NEAR(parameters.at("p51"), 0.7f, 1.0e-6);
    EXPECT_NEAR(parameters.at("p0"), 0.4f, 1.0e-6) << "a hidden parameter keeps what the set stored";
}

// An instrument that reads samples from its state is handed each state once, whether it comes
// with a preset, from a state file, with a set or with the set put back after another failed to
// load: handing it twice would read its samples twice. So is a plug-in whose processor and
// controller are one object, whose one setState answers both halves' hand-overs. A state it does
// not take is still known as refused.
TEST_F(PluginStateFiles, EveryLoadHandsThePluginItsStateOnce)
{
    const harvo::test::SamplerSwitches sampler;
    ASSERT_TRUE(sampler.ready());
    const harvo::test::SingleStateReads single;
    ASSERT_TRUE(single.ready());
    struct Plugin
    {
        const char* name;
        juce::String bundle;
        std::function<int()> handOvers;
        const char* level; // a user parameter
    };
    const Plugin plugins[] = {
        {harvo::test::samplerName, harvo::test::samplerBundle(), [&] { return sampler.stateHandOvers(); },
         "p50"},
        {harvo::test::singleName, harvo::test::singleBundle(), [&] { return single(); }, "p66"},
    };
    for (const auto& plugin : plugins)
    {
        SCOPED_TRACE(plugin.name);
        load(1, voiceRef, plugin.bundle);
        host.setParameter(1, voiceRef, plugin.level, 0.8f);
        const fs::path set = temp.path() / (std::string(plugin.name) + ".veskrack");
        host.writePluginStates(rack, set);
        const auto file = set / "plugin-states" / rack.track(1).voice->stateRef;
        juce::MemoryBlock own;
        ASSERT_TRUE(juce::File(file.string()).loadFileAsData(own));
        // From a newer version of the plug-in: a processor part this version does not read.
        const auto newer = frameworkBlock(juce::MemoryBlock("Split state of version 2, longer", 32));
        const auto levelIsBack = [&]
        { return std::abs(rack.track(1).voice->parameters.at(plugin.level) - 0.8f) < 1.0e-6f; };

        struct Case
        {
            const char* name;
            std::function<bool()> load;
            bool applied;
        };
        const Case cases[] = {
            {"a preset into a fresh instance",
             [&]
             {
                 auto fresh = host.preparePlugin(plugin.bundle);
                 return fresh && JucePluginHost::applyState(*fresh->record.instance, own);
             },
             true},
            {"a state file into the slot",
             [&] { return host.loadState(1, voiceRef, juce::File(file.string())); }, true},
            {"a set",
             [&]
             {
                 JuceAudioEngine engine;
                 rack.track(1).voice->parameters = {{plugin.level, 0.1f}};
                 host.restorePluginStates(engine, rack, set);
                 return levelIsBack();
             },
             true},
            {"the set put back after another failed to load",
             [&]
             {
                 JuceAudioEngine engine;
                 const auto kept = host.keepStates();
                 rack.track(1).voice->parameters = {{plugin.level, 0.1f}};
                 host.restorePluginStates(engine, rack, set, kept);
                 return levelIsBack();
             },
             true},
            {"a state it refuses",
             [&]
             {
                 auto fresh = host.preparePlugin(plugin.bundle);
                 return fresh && JucePluginHost::applyState(*fresh->record.instance, newer);
             },
             false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            log.lines.clear();
            const int before = plugin.handOvers();
            EXPECT_EQ(c.load(), c.applied);
            EXPECT_EQ(plugin.handOvers() - before, 1);
            EXPECT_EQ(log.contains("Vesk Rack: " + juce::String(plugin.name) + " refused the state"),
                      !c.applied)
                << log.lines.joinIntoString("\n");
        }
    }
}

// A plug-in may keep the stream a state came in (a reference of its own, as any COM object may)
// and read it later, as a sampler reading its samples in the background does. Every stream the
// host hands a processor or a controller lives as long as its references, whichever way the state
// comes; so does the one that hands a processor back its own state after it refused another. (A
// new instance's controller is first handed its processor's state by the framework, on a stream
// that lives for that call only: at a set's load only the processor keeps its stream.)
TEST_F(PluginStateFiles, APluginMayKeepTheStreamOfAStateAndReadItLater)
{
    const harvo::test::SamplerSwitches sampler;
    ASSERT_TRUE(sampler.ready());
    load(1, voiceRef, harvo::test::samplerBundle());
    host.setParameter(1, voiceRef, "p50", 0.8f);
    const fs::path set = temp.path() / "Kept.veskrack";
    host.writePluginStates(rack, set);
    const auto file = set / "plugin-states" / rack.track(1).voice->stateRef;
    juce::MemoryBlock own;
    ASSERT_TRUE(juce::File(file.string()).loadFileAsData(own));

    struct Case
    {
        const char* name;
        std::function<void()> load;
        int kept; // the streams the plug-in kept and read back whole
    };
    const Case cases[] = {
        {"a preset into a fresh instance",
         [&]
         {
             auto fresh = host.preparePlugin(harvo::test::samplerBundle());
             ASSERT_TRUE(fresh.has_value());
             sampler.keepStreams(true, true);
             EXPECT_TRUE(JucePluginHost::applyState(*fresh->record.instance, own));
         },
         2},
        {"a state file into the slot",
         [&]
         {
             sampler.keepStreams(true, true);
             EXPECT_TRUE(host.loadState(1, voiceRef, juce::File(file.string())));
         },
         2},
        {"a set",
         [&]
         {
             sampler.keepStreams(true, false);
             JuceAudioEngine engine;
             host.restorePluginStates(engine, rack, set);
         },
         1},
        {"a state the processor read in part and refused, and then its own again",
         [&]
         {
             sampler.keepStreams(true, true);
             const auto damaged =
                 harvo::test::splitState({0.9f, 0.8f, 0.1f, 1.0f}, 1.0f, harvo::test::splitBankSection(7.0f));
             EXPECT_FALSE(JucePluginHost::applyState(*host.instance(1, voiceRef), damaged));
         },
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.load();
        EXPECT_EQ(sampler.readKeptStreams(), c.kept);
        sampler.keepStreams(false, false);
    }
}

// An instrument still reading its samples gives no processor state, and the framework's block
// then holds only the controller's part: saved as it is, the sound would be gone. The save keeps
// the slot's last whole state instead and says so; a plug-in that never gave a whole state has
// nothing to keep. Such a block on load counts as not applied: the stored values are set.
TEST_F(PluginStateFiles, ABlockWithoutTheProcessorsStateKeepsTheLastWholeOne)
{
    const harvo::test::SamplerSwitches sampler;
    ASSERT_TRUE(sampler.ready());
    load(2, voiceRef, harvo::test::samplerBundle());
    const fs::path set = temp.path() / "Reading.veskrack";
    const auto savedState = [&] { return bytesOf(set / "plugin-states" / rack.track(2).voice->stateRef); };

    // Never gave a whole state: its block is written as it is, and that is no failure.
    sampler.keepReading(true);
    auto written = host.writePluginStates(rack, set);
    EXPECT_TRUE(written.keptLastState.empty());
    sampler.keepReading(false);

    host.setParameter(2, voiceRef, "p50", 0.8f);
    written = host.writePluginStates(rack, set);
    EXPECT_TRUE(written.keptLastState.empty());
    vesk::host::removeUnreferencedStates(rack, set);
    const auto whole = savedState();
    ASSERT_FALSE(vesk::host::lacksProcessorPart(juce::MemoryBlock(whole.data(), whole.size())));

    // Reading samples again at the next save: the whole state saved before is written again.
    host.setParameter(2, voiceRef, "p50", 0.3f);
    sampler.keepReading(true);
    written = host.writePluginStates(rack, set);
    sampler.keepReading(false);
    vesk::host::removeUnreferencedStates(rack, set);
    EXPECT_EQ(written.keptLastState, std::vector<JucePluginHost::SlotKey>{JucePluginHost::SlotKey{2}});
    EXPECT_EQ(filesIn(set / "plugin-states"), std::set<std::string>{rack.track(2).voice->stateRef});
    EXPECT_EQ(savedState(), whole);
    JuceAudioEngine engine;
    host.restorePluginStates(engine, rack, set);
    EXPECT_NEAR(host.loadedParameterValues(2, voiceRef).at("p50"), 0.8f, 1.0e-6);

    // A block without the processor's part on disk (an older save): the stored values are set.
    sampler.keepReading(true);
    juce::MemoryBlock partial;
    host.instance(2, voiceRef)->getStateInformation(partial);
    sampler.keepReading(false);
    ASSERT_TRUE(vesk::host::lacksProcessorPart(partial));
    writeBytes(set / "plugin-states" / rack.track(2).voice->stateRef, partial);
    rack.track(2).voice->parameters = {{"p50", 0.6f}};
    host.restorePluginStates(engine, rack, set);
    EXPECT_NEAR(host.loadedParameterValues(2, voiceRef).at("p50"), 0.6f, 1.0e-6);
    EXPECT_NEAR(rack.track(2).voice->parameters.at("p50"), 0.6f, 1.0e-6);
}

// A preset is the slot's last whole state too: a sampler that is still reading the preset's
// samples at the first save after it loaded keeps the preset's sound, not its defaults.
TEST_F(PluginStateFiles, APresetsStateIsTheLastWholeOneUntilTheNextSave)
{
    const harvo::test::SamplerSwitches sampler;
    ASSERT_TRUE(sampler.ready());
    load(2, voiceRef, harvo::test::samplerBundle());
    host.setParameter(2, voiceRef, "p50", 0.7f);
    juce::MemoryBlock preset;
    vesk::host::deliverInSilentBlock(*host.instance(2, voiceRef));
    host.instance(2, voiceRef)->getStateInformation(preset);
    ASSERT_FALSE(vesk::host::lacksProcessorPart(preset));
    const auto sidecar = juce::File(juce::String((temp.path() / "preset.vststate").string()));
    ASSERT_TRUE(sidecar.replaceWithData(preset.getData(), preset.getSize()));

    // A fresh instance of the plug-in takes the preset, and is still reading at the save.
    load(2, voiceRef, harvo::test::samplerBundle());
    ASSERT_TRUE(host.loadState(2, voiceRef, sidecar));
    const fs::path set = temp.path() / "Preset.veskrack";
    sampler.keepReading(true);
    const auto written = host.writePluginStates(rack, set);
    sampler.keepReading(false);
    EXPECT_EQ(written.keptLastState, std::vector<JucePluginHost::SlotKey>{JucePluginHost::SlotKey{2}});
    const auto saved = bytesOf(set / "plugin-states" / rack.track(2).voice->stateRef);
    EXPECT_EQ(juce::MemoryBlock(saved.data(), saved.size()), preset);
}

// A state the plug-in does not take at the load (damaged, or from a newer version of the
// plug-in) is the only copy of that sound. The slot gets its stored values, and every later save
// writes the original back byte for byte, into any folder, also after the set was kept aside for
// a load that failed, until the musician changes the slot: then its new state is saved and the
// original is kept beside it under a name no save removes. Another plug-in in the slot ends that.
TEST_F(PluginStateFiles, AStateThePluginDoesNotTakeIsKeptUntilTheSlotChanges)
{
    load(0, voiceRef, harvo::test::splitBundle());
    load(0, fxRef(0), harvo::test::effectBundle());
    const fs::path set = temp.path() / "Gig.veskrack";
    host.writePluginStates(rack, set);
    const auto originalName = rack.track(0).voice->stateRef;
    const auto newer = frameworkBlock(juce::MemoryBlock("Split state of version 2, longer", 32));
    writeBytes(set / "plugin-states" / originalName, newer);
    rack.track(0).voice->parameters = {{"p50", 0.6f}};

    JuceAudioEngine engine;
    host.restorePluginStates(engine, rack, set);
    EXPECT_EQ(host.slotsWithUnappliedStates(),
              std::vector<JucePluginHost::SlotKey>{JucePluginHost::SlotKey{0}});
    EXPECT_NEAR(host.loadedParameterValues(0, voiceRef).at("p50"), 0.6f, 1.0e-6);

    // Unchanged: saved in place, into another folder, and after a failed load put it back.
    const auto saveInto = [&](const fs::path& folder)
    {
        host.writePluginStates(rack, folder, set);
        vesk::host::removeUnreferencedStates(rack, folder);
        return bytesOf(folder / "plugin-states" / rack.track(0).voice->stateRef);
    };
    EXPECT_EQ(saveInto(set), asString(newer));
    EXPECT_EQ(saveInto(temp.path() / "Copy.veskrack"), asString(newer));
    const auto kept = host.keepStates();
    host.restorePluginStates(engine, rack, temp.path() / "Copy.veskrack", kept);
    EXPECT_EQ(saveInto(set), asString(newer));
    const auto notApplied = vesk::host::notAppliedStateName(originalName);
    EXPECT_EQ(filesIn(set / "plugin-states").count(notApplied), 0u);

    // Changed (a knob): the new state is saved, the original stays beside it for good.
    host.setParameter(0, voiceRef, "p50", 0.9f);
    const auto changed = saveInto(set);
    EXPECT_NE(changed, asString(newer));
    EXPECT_FALSE(vesk::host::isStateFileName(notApplied));
    EXPECT_EQ(bytesOf(set / "plugin-states" / notApplied), asString(newer));
    EXPECT_EQ(saveInto(set), changed);
    EXPECT_EQ(bytesOf(set / "plugin-states" / notApplied), asString(newer));
    EXPECT_EQ(filesIn(set / "plugin-states").size(), 3u) << "the voice, the effect and the original";

    // Another plug-in in the slot: the slot's mark ends, but the set keeps the original, through a
    // load that failed and put the set back, for every folder it is saved into; a new set drops it.
    load(0, voiceRef, harvo::test::synthBundle());
    EXPECT_TRUE(host.slotsWithUnappliedStates().empty());
    ASSERT_EQ(host.displacedStates().size(), 1u);
    host.restorePluginStates(engine, rack, set, host.keepStates());
    ASSERT_EQ(host.displacedStates().size(), 1u);
    const fs::path fresh = temp.path() / "Fresh.veskrack";
    host.writePluginStates(rack, fresh);
    EXPECT_EQ(bytesOf(fresh / "plugin-states" / notApplied), asString(newer));
    host.clear();
    EXPECT_TRUE(host.displacedStates().empty());
}

namespace
{

// The call the split instrument's module exports: the width its controllers give in their state,
// as if the musician had resized the plug-in's editor.
class SplitEditor
{
public:
    SplitEditor()
    {
        if (module.open(HARVO_TEST_SPLIT_BINARY))
            setWidth = reinterpret_cast<void (*)(int)>(module.getFunction("harvoSplitEditorWidth"));
    }
    ~SplitEditor()
    {
        if (setWidth != nullptr)
            setWidth(400);
    }
    SplitEditor(const SplitEditor&) = delete;
    SplitEditor& operator=(const SplitEditor&) = delete;
    bool ready() const { return setWidth != nullptr; }
    void resize(int width) const { setWidth(width); }

private:
    juce::DynamicLibrary module;
    void (*setWidth)(int) = nullptr;
};

} // namespace

// The controller's part of a plug-in's state holds what its editor keeps (its size, its page): an
// editor resized is no change of the sound, and a state the plug-in could not take goes on being
// saved as it came.
TEST_F(PluginStateFiles, AnEditorResizedIsNoChangeOfTheSound)
{
    const SplitEditor editor;
    ASSERT_TRUE(editor.ready());
    load(0, voiceRef, harvo::test::splitBundle());
    const fs::path set = temp.path() / "Gig.veskrack";
    host.writePluginStates(rack, set);
    const auto originalName = rack.track(0).voice->stateRef;
    const auto newer = frameworkBlock(juce::MemoryBlock("Split state of version 2, longer", 32));
    writeBytes(set / "plugin-states" / originalName, newer);
    JuceAudioEngine engine;
    host.restorePluginStates(engine, rack, set);
    ASSERT_EQ(host.slotsWithUnappliedStates(),
              std::vector<JucePluginHost::SlotKey>{JucePluginHost::SlotKey{0}});

    editor.resize(800);
    host.writePluginStates(rack, set);
    vesk::host::removeUnreferencedStates(rack, set);
    EXPECT_EQ(bytesOf(set / "plugin-states" / rack.track(0).voice->stateRef), asString(newer));
    EXPECT_EQ(filesIn(set / "plugin-states").count(vesk::host::notAppliedStateName(originalName)), 0u);
}

// A plug-in whose processor gives no state (an instrument still reading its samples) and never gave
// a whole one has only the slot's stored values to come back with: put back after a load that
// failed, it gets them, rather than its defaults over them. Its first save says that it gave none.
TEST_F(PluginStateFiles, ASlotBroughtBackWithoutAWholeStateKeepsItsStoredValues)
{
    const harvo::test::SamplerSwitches sampler;
    ASSERT_TRUE(sampler.ready());
    sampler.keepReading(true);
    load(2, voiceRef, harvo::test::samplerBundle());
    host.setParameter(2, voiceRef, "p50", 0.7f);
    rack.track(2).voice->parameters = {{"p50", 0.7f}};

    const auto kept = host.keepStates();
    ASSERT_TRUE(vesk::host::lacksProcessorPart(kept.at(JucePluginHost::SlotKey{2}).state));
    JuceAudioEngine engine;
    host.restorePluginStates(engine, rack, temp.path() / "Previous.veskrack", kept);
    EXPECT_NEAR(rack.track(2).voice->parameters.at("p50"), 0.7f, 1.0e-6);
    EXPECT_NEAR(host.loadedParameterValues(2, voiceRef).at("p50"), 0.7f, 1.0e-6);

    const auto written = host.writePluginStates(rack, temp.path() / "Reading.veskrack");
    EXPECT_EQ(written.gaveNoState, std::vector<JucePluginHost::SlotKey>{JucePluginHost::SlotKey{2}});
    EXPECT_TRUE(written.keptLastState.empty());
}

// A processor that keeps no state of its own (getState not implemented, as the VST3 SDK's default)
// never gives one: a block without the processor's part is all there is of its state, and its sound
// lives in the slot's parameter values. It saves and loads without a word, whether from its state
// files or put back after another set failed to load, and its values come back each time. (One that
// cannot give its state just now, still reading samples, is still named: see above.)
TEST_F(PluginStateFiles, APluginWhoseProcessorKeepsNoStateSavesAndLoadsWithoutAWord)
{
    load(3, voiceRef, harvo::test::statelessBundle());
    host.setParameter(3, voiceRef, "p50", 0.8f);
    rack.track(3).voice->parameters = {{"p50", 0.8f}};
    const fs::path set = temp.path() / "Stateless.veskrack";
    for (int save = 0; save < 2; ++save)
    {
        SCOPED_TRACE(save);
        const auto written = host.writePluginStates(rack, set);
        EXPECT_TRUE(written.gaveNoState.empty());
        EXPECT_TRUE(written.keptLastState.empty());
    }
    vesk::host::removeUnreferencedStates(rack, set);
    const auto onDisk = bytesOf(set / "plugin-states" / rack.track(3).voice->stateRef);
    ASSERT_FALSE(onDisk.empty());
    EXPECT_TRUE(vesk::host::lacksProcessorPart(juce::MemoryBlock(onDisk.data(), onDisk.size())));

    JuceAudioEngine engine;
    for (const bool putBack : {false, true})
    {
        SCOPED_TRACE(putBack ? "put back" : "from its file");
        log.lines.clear();
        const auto kept = putBack ? host.keepStates() : JucePluginHost::KeptStates{};
        rack.track(3).voice->parameters = {{"p50", 0.8f}};
        host.restorePluginStates(engine, rack, set, kept);
        EXPECT_TRUE(host.statesNotRestored().empty());
        EXPECT_TRUE(host.slotsWithUnappliedStates().empty());
        EXPECT_EQ(log.countStartingWith("Vesk Rack: plugin state"), 0) << log.lines.joinIntoString("\n");
        EXPECT_NEAR(host.loadedParameterValues(3, voiceRef).at("p50"), 0.8f, 1.0e-6);
        EXPECT_NEAR(rack.track(3).voice->parameters.at("p50"), 0.8f, 1.0e-6);
    }
}

// At a set's load a state its processor refuses meets a fresh instance, which may have read part of
// it first (the split takes value by value, here up to its program): nothing of it stays. The
// processor starts as a new one does, with the slot's stored values set.
TEST_F(PluginStateFiles, AStateRefusedAtTheLoadLeavesNothingOfItInTheProcessor)
{
    load(0, voiceRef, harvo::test::splitBundle());
    const fs::path set = temp.path() / "Gig.veskrack";
    host.writePluginStates(rack, set);
    writeBytes(set / "plugin-states" / rack.track(0).voice->stateRef,
               harvo::test::splitState({0.9f, 0.8f, 0.1f, 1.0f}, 1.0f, harvo::test::splitBankSection(7.0f)));
    rack.track(0).voice->parameters = {{"p50", 0.3f}};
    JuceAudioEngine engine;
    host.restorePluginStates(engine, rack, set);
    ASSERT_EQ(host.statesNotRestored(),
              (std::vector<JucePluginHost::StateNotRestored>{
                  {JucePluginHost::SlotKey{0}, JucePluginHost::StateProblem::notApplied}}));

    juce::MemoryBlock block;
    host.instance(0, voiceRef)->getStateInformation(block);
    const auto fresh = harvo::test::splitState({0.3f, 0.7f, 0.2f, 0.0f}, 0.0f);
    EXPECT_EQ(vesk::host::processorPartOf(block).value_or(juce::MemoryBlock()).toBase64Encoding(),
              vesk::host::processorPartOf(fresh).value_or(juce::MemoryBlock()).toBase64Encoding());
}

// A processor that hands a state it takes to its audio thread, which applies it at the next block,
// still reads as before right after the hand-over: its own answer says it took the state. The set
// loads without a word, the slot shows the state's values, and an edit saved before any block is
// in the set.
TEST_F(PluginStateFiles, AStateTheProcessorAppliesAtItsNextBlockIsTaken)
{
    load(0, voiceRef, harvo::test::deferredBundle());
    host.setParameter(0, voiceRef, "p50", 0.8f);
    const fs::path set = temp.path() / "Deferred.veskrack";
    host.writePluginStates(rack, set);
    rack.track(0).voice->parameters = {{"p50", 0.2f}};

    JuceAudioEngine engine;
    host.restorePluginStates(engine, rack, set);
    EXPECT_TRUE(host.slotsWithUnappliedStates().empty());
    EXPECT_TRUE(host.statesNotRestored().empty());
    EXPECT_FALSE(log.contains("Vesk Rack: Harvo Test Deferred refused the state"))
        << log.lines.joinIntoString("\n");
    EXPECT_NEAR(rack.track(0).voice->parameters.at("p50"), 0.8f, 1.0e-6);

    host.setParameter(0, voiceRef, "p51", 0.3f);
    host.writePluginStates(rack, set);
    host.restorePluginStates(engine, rack, set);
    const auto values = host.loadedParameterValues(0, voiceRef);
    EXPECT_NEAR(values.at("p50"), 0.8f, 1.0e-6);
    EXPECT_NEAR(values.at("p51"), 0.3f, 1.0e-6);
}

// Every slot that did not get its saved state at a load is named, with why. A state file that is
// there but cannot be read (a stick that fails for a moment, a file of another owner) may be the
// only copy of a sound: it is never deleted. Unchanged, the set goes on naming it where it is;
// changed, the new state is saved and it is put aside under its not-applied name; a save into
// another folder, which would go without it, fails and says why, until it can be read again.
TEST_F(PluginStateFiles, EverySlotWithoutItsSavedStateIsNamedAndOneThatCannotBeReadIsNeverDeleted)
{
    using Problem = JucePluginHost::StateProblem;
    for (int t = 0; t <= 6; ++t)
        load(t, voiceRef, harvo::test::splitBundle());
    const fs::path set = temp.path() / "Gig.veskrack";
    host.writePluginStates(rack, set);
    const auto file = [&](int t) { return set / "plugin-states" / rack.track(t).voice->stateRef; };
    fs::remove(file(0));
    std::ofstream(file(1), std::ios::trunc).close();
    {
        // Its own state without the processor's part, as a plug-in that could not give it leaves it.
        const auto own = bytesOf(file(2));
        auto element = juce::AudioProcessor::getXmlFromBinary(own.data(), static_cast<int>(own.size()));
        ASSERT_NE(element, nullptr);
        element->deleteAllChildElementsWithTagName("IComponent");
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*element, block);
        ASSERT_TRUE(vesk::host::lacksProcessorPart(block));
        writeBytes(file(2), block);
    }
    writeBytes(file(3), juce::MemoryBlock("damaged", 7));
    const auto unreadableName = rack.track(4).voice->stateRef;
    const auto original = bytesOf(file(4));
    rack.track(5).voice->identityPath = (temp.path() / "Uninstalled.vst3").string();
    for (int t = 0; t <= 6; ++t)
        rack.track(t).voice->parameters = {{"p50", 0.6f}};

    JuceAudioEngine engine;
    {
        const vesk::test::UnreadableFile unreadable(file(4));
        host.restorePluginStates(engine, rack, set);
    }
    using Key = JucePluginHost::SlotKey;
    EXPECT_EQ(host.statesNotRestored(),
              (std::vector<JucePluginHost::StateNotRestored>{{Key{0}, Problem::missing},
                                                             {Key{1}, Problem::empty},
                                                             {Key{2}, Problem::incomplete},
                                                             {Key{3}, Problem::notApplied},
                                                             {Key{4}, Problem::unreadable},
                                                             {Key{5}, Problem::noPlugin}}));
    for (int t = 0; t <= 4; ++t)
    {
        SCOPED_TRACE(t);
        EXPECT_NEAR(host.loadedParameterValues(t, voiceRef).at("p50"), 0.6f, 1.0e-6);
    }

    const fs::path copy = temp.path() / "Copy.veskrack";
    const auto notApplied = vesk::host::notAppliedStateName(unreadableName);
    {
        const vesk::test::UnreadableFile unreadable(set / "plugin-states" / unreadableName);
        auto written = host.writePluginStates(rack, set, set);
        vesk::host::removeUnreferencedStates(rack, set, written.keepAside);
        EXPECT_EQ(rack.track(4).voice->stateRef, unreadableName);
        EXPECT_TRUE(fs::exists(set / "plugin-states" / unreadableName));

        try
        {
            host.writePluginStates(rack, copy, set);
            ADD_FAILURE() << "saved elsewhere without it";
        }
        catch (const vesk::host::PluginStateError& e)
        {
            EXPECT_STREQ(e.what(), "the saved state of track 5 voice could not be read: Permission denied");
        }
        EXPECT_EQ(filesIn(copy / "plugin-states"), std::set<std::string>{});

        host.setParameter(4, voiceRef, "p50", 0.9f);
        written = host.writePluginStates(rack, set, set);
        EXPECT_EQ(written.keepAside, std::vector<std::string>{unreadableName});
        vesk::host::removeUnreferencedStates(rack, set, written.keepAside);
        EXPECT_NE(rack.track(4).voice->stateRef, unreadableName);
        EXPECT_FALSE(fs::exists(set / "plugin-states" / unreadableName));
        ASSERT_TRUE(fs::exists(set / "plugin-states" / notApplied));
        fs::permissions(set / "plugin-states" / notApplied, fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(bytesOf(set / "plugin-states" / notApplied), original);

    // A state file no slot names that cannot be read stays too.
    const auto stray = set / "plugin-states" / stateFileName("voice-");
    std::ofstream(stray) << "stray";
    {
        const vesk::test::UnreadableFile unreadable(stray);
        vesk::host::removeUnreferencedStates(rack, set);
    }
    EXPECT_TRUE(fs::exists(stray));

    // Readable again: a save elsewhere takes it along.
    host.writePluginStates(rack, copy, set);
    EXPECT_EQ(bytesOf(copy / "plugin-states" / notApplied), original);
}

// A kept state that stops a save into another folder (it is there but cannot be read) is named by
// the slot whose sound it is and by its file: the slot that still holds its plug-in, or the slot
// its plug-in was in before another took its place.
TEST_F(PluginStateFiles, AKeptStateThatStopsASaveElsewhereIsNamedBySlotAndFile)
{
    load(0, voiceRef, harvo::test::splitBundle());
    const fs::path set = temp.path() / "Gig.veskrack";
    host.writePluginStates(rack, set);
    const auto name = rack.track(0).voice->stateRef;
    const auto kept = vesk::host::notAppliedStateName(name);
    JuceAudioEngine engine;
    {
        const vesk::test::UnreadableFile unreadable(set / "plugin-states" / name);
        host.restorePluginStates(engine, rack, set);
    }
    ASSERT_EQ(host.slotsWithUnappliedStates(),
              std::vector<JucePluginHost::SlotKey>{JucePluginHost::SlotKey{0}});
    // Changed and saved in place: the state goes on under its not-applied name.
    host.setParameter(0, voiceRef, "p50", 0.9f);
    {
        const vesk::test::UnreadableFile unreadable(set / "plugin-states" / name);
        const auto written = host.writePluginStates(rack, set, set);
        vesk::host::removeUnreferencedStates(rack, set, written.keepAside);
    }
    ASSERT_TRUE(fs::exists(set / "plugin-states" / kept));

    const auto saveElsewhere = [&]
    {
        const vesk::test::UnreadableFile unreadable(set / "plugin-states" / kept);
        try
        {
            host.writePluginStates(rack, temp.path() / "Copy.veskrack", set);
        }
        catch (const vesk::host::PluginStateError& e)
        {
            return std::string(e.what());
        }
        return std::string("saved without it");
    };
    EXPECT_EQ(saveElsewhere(),
              "the saved state of track 1 voice (" + kept + ") could not be read: Permission denied");
    load(0, voiceRef, harvo::test::synthBundle());
    EXPECT_EQ(saveElsewhere(), "the saved state of the plug-in that was in track 1 voice (" + kept +
                                   ") could not be read: Permission denied");
}

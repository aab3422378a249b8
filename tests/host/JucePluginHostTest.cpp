// The plug-in host against the real test bundles: loading into voice and effect slots,
// parameter listing and setting, macros, stepped parameters, state files, effect
// renumbering and the lifetime of instances.
#include "host/JucePluginHost.h"
#include "host/TestPlugins.h"
#include "host/Vst3State.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace harvo::test;
using vesk::core::ParameterDescriptor;
using vesk::core::SlotKind;
using vesk::core::SlotRef;
using vesk::library::CardMacro;

namespace
{

const SlotRef voice{SlotKind::Voice, 0};
SlotRef fx(int index)
{
    return SlotRef{SlotKind::Fx, index};
}

const juce::String emDash{juce::CharPointer_UTF8("\xe2\x80\x94")};

// Collects what the host writes to the framework's log.
class LogCollector : public juce::Logger
{
public:
    LogCollector() { juce::Logger::setCurrentLogger(this); }
    ~LogCollector() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::StringArray lines;
};

class PluginHostTest : public PluginTest
{
protected:
    bool load(int track, SlotRef slot, const juce::String& path)
    {
        std::string name;
        std::vector<ParameterDescriptor> descriptors;
        return host.loadPlugin(track, slot, path, name, descriptors);
    }

    float valueOf(int track, SlotRef slot, int index)
    {
        return host.instance(track, slot)->getParameters()[index]->getValue();
    }

    LogCollector log;
    JucePluginHost host;
};

// Renders one block of the instance with the given MIDI.
float renderPeak(juce::AudioPluginInstance& plugin, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> buffer(2, JucePluginHost::loadBlockSize);
    buffer.clear();
    plugin.processBlock(buffer, midi);
    return peakOf(buffer);
}

juce::MidiBuffer noteOn(int note)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, note, 1.0f), 0);
    return midi;
}

} // namespace

TEST_F(PluginHostTest, LoadsAnInstrumentIntoAVoiceAndDescribesItsFirstEightParameters)
{
    std::string name;
    std::vector<ParameterDescriptor> descriptors;
    ASSERT_TRUE(host.loadPlugin(3, voice, synthBundle(), name, descriptors));
    EXPECT_EQ(name, synthName);

    struct Expected
    {
        const char* id;
        const char* name;
        const char* shortName;
        float defaultValue;
        const char* unit;
    };
    const Expected expected[] = {
        {"p0", "Level", "Level", 0.8f, ""},
        {"p1", "Wave", "Wave", 0.0f, ""},
        {"p2", "Mute", "Mute", 0.0f, ""},
        {"p3", "Tone", "Tone", 0.25f, ""},
        {"p4", "Attack Time In Milliseconds", "Attack Time In M", 0.1f, "ms"},
        {"p5", "Extra 5", "Extra 5", 0.5f, ""},
        {"p6", "Extra 6", "Extra 6", 0.6f, ""},
        {"p7", "Extra 7", "Extra 7", 0.7f, ""},
    };
    ASSERT_EQ(descriptors.size(), std::size(expected));
    for (size_t i = 0; i < descriptors.size(); ++i)
    {
        SCOPED_TRACE(expected[i].id);
        const auto& d = descriptors[i];
        EXPECT_EQ(d.id, expected[i].id);
        EXPECT_EQ(d.name, expected[i].name);
        EXPECT_EQ(d.shortName, expected[i].shortName);
        EXPECT_NEAR(d.defaultValue, expected[i].defaultValue, 1.0e-6);
        EXPECT_EQ(d.unit, expected[i].unit);
        EXPECT_EQ(d.min, 0.0f);
        EXPECT_EQ(d.max, 1.0f);
        EXPECT_EQ(d.curve, "linear");
        EXPECT_TRUE(d.automatable);
        EXPECT_TRUE(d.lockable);
    }
    EXPECT_EQ(host.loadedParameters(3, voice).size(), 8u);

    // Prepared for the rack's two-channel chains at 44100 Hz and 512 samples.
    auto plugin = host.instance(3, voice);
    EXPECT_EQ(plugin->getSampleRate(), 44100.0);
    EXPECT_EQ(plugin->getBlockSize(), 512);
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 2);

    // The voice is one entry whatever effect index a reference carries.
    EXPECT_TRUE(host.hasPlugin(3, voice));
    EXPECT_TRUE(host.hasPlugin(3, SlotRef{SlotKind::Voice, 3}));
    EXPECT_EQ(host.instance(3, SlotRef{SlotKind::Voice, 3}), host.instance(3, voice));
    EXPECT_FALSE(host.hasPlugin(3, fx(0)));
    EXPECT_FALSE(host.hasPlugin(2, voice));
    EXPECT_EQ(host.instance(2, voice), nullptr);
    ASSERT_EQ(host.loadedSlots().size(), 1u);
    EXPECT_EQ(host.loadedSlots().begin()->first, (JucePluginHost::SlotKey{3, SlotKind::Voice, 0}));
}

TEST_F(PluginHostTest, ReachesEveryParameterBeyondTheListedEight)
{
    ASSERT_TRUE(load(0, voice, synthBundle()));
    auto plugin = host.instance(0, voice);
    ASSERT_GE(plugin->getParameters().size(), 40);

    host.setParameter(0, voice, "p39", 0.25f);
    EXPECT_NEAR(valueOf(0, voice, 39), 0.25f, 1.0e-6);

    // Stepped: the choice and the boolean; not the continuous ones, and nothing for
    // unknown identifiers or empty slots.
    const std::pair<const char*, bool> stepped[] = {{"p0", false},           {"p1", true},   {"p2", true},
                                                    {"p3", false},           {"p39", false}, {"p1000", false},
                                                    {"voice.cutoff", false}, {"", false}};
    for (const auto& [id, isStepped] : stepped)
        EXPECT_EQ(host.isSteppedParameter(0, voice, id), isStepped) << id;
    EXPECT_FALSE(host.isSteppedParameter(1, voice, "p1"));
}

TEST_F(PluginHostTest, ParameterSinkChangesTheSoundAndIgnoresUnknownTargets)
{
    ASSERT_TRUE(load(0, voice, synthBundle()));
    auto plugin = host.instance(0, voice);
    EXPECT_GT(renderPeak(*plugin, noteOn(60)), 0.05f);

    host.setParameter(0, voice, "p0", 0.0f); // level down: silence
    EXPECT_EQ(renderPeak(*plugin), 0.0f);
    host.setParameter(0, voice, "p0", 1.0f);
    EXPECT_GT(renderPeak(*plugin), 0.05f);
    host.setParameter(0, voice, "p2", 1.0f); // mute
    EXPECT_EQ(renderPeak(*plugin), 0.0f);

    // Placeholder identifiers, unknown slots and tracks change nothing.
    host.setParameter(0, voice, "voice.cutoff", 0.0f);
    host.setParameter(0, fx(0), "p0", 0.0f);
    host.setParameter(7, voice, "p0", 0.0f);
    EXPECT_NEAR(valueOf(0, voice, 0), 1.0f, 1.0e-6);
}

TEST_F(PluginHostTest, ValuesReachingAPluginAreClampedAndNanIsDropped)
{
    ASSERT_TRUE(load(0, voice, synthBundle()));
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> cases[] = {{0.3f, 0.3f}, {1.7f, 1.0f}, {-3.0f, 0.0f},
                                             {inf, 1.0f},  {-inf, 0.0f}, {0.0f, 0.0f}};
    for (const auto& [sent, reached] : cases)
    {
        host.setParameter(0, voice, "p3", sent);
        EXPECT_EQ(valueOf(0, voice, 3), reached) << sent;
    }
    host.setParameter(0, voice, "p3", 0.6f);
    host.setParameter(0, voice, "p3", std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR(valueOf(0, voice, 3), 0.6f, 1.0e-6);
}

TEST_F(PluginHostTest, ListsCurrentValuesWithoutMacros)
{
    ASSERT_TRUE(load(4, voice, synthBundle()));
    host.setParameter(4, voice, "p0", 0.3f);
    host.setParameter(4, voice, "p6", 0.9f);

    const auto loaded = host.loadedParameters(4, voice);
    const auto listed = host.listParameters(4, voice);
    ASSERT_EQ(listed.size(), loaded.size());
    for (size_t i = 0; i < listed.size(); ++i)
    {
        EXPECT_EQ(listed[i].id, loaded[i].id);
        EXPECT_EQ(listed[i].name, loaded[i].name);
        EXPECT_EQ(listed[i].shortName, loaded[i].shortName);
    }
    EXPECT_NEAR(loaded[0].defaultValue, 0.8f, 1.0e-6) << "load-time default";
    EXPECT_NEAR(listed[0].defaultValue, 0.3f, 1.0e-6) << "current value";
    EXPECT_NEAR(listed[6].defaultValue, 0.9f, 1.0e-6);

    const auto listedValues = host.listedParameterValues(4, voice);
    const auto loadedValues = host.loadedParameterValues(4, voice);
    EXPECT_EQ(listedValues.size(), 8u);
    EXPECT_EQ(listedValues, loadedValues);
    EXPECT_NEAR(loadedValues.at("p0"), 0.3f, 1.0e-6);
}

TEST_F(PluginHostTest, ListingFollowsTheSlotsMacros)
{
    ASSERT_TRUE(load(1, voice, synthBundle()));
    host.setParameter(1, voice, "p5", 0.42f);
    auto plugin = host.instance(1, voice);

    // The synth's "Tone" (index 3) has the plug-in identifier "A", which VST3 reports
    // as the parameter number 65.
    auto* hostedTone = dynamic_cast<juce::HostedAudioProcessorParameter*>(plugin->getParameters()[3]);
    ASSERT_NE(hostedTone, nullptr);
    ASSERT_EQ(hostedTone->getParameterID(), "65");

    struct Case
    {
        const char* what;
        std::vector<CardMacro> macros;
        std::vector<std::pair<std::string, std::string>> expected; // id, name
    };
    std::vector<CardMacro> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({10 + i, "M" + std::to_string(i)});
    const std::vector<Case> cases = {
        {"macros by parameter number", {{5, "Cutoff"}, {2, ""}}, {{"p5", "Cutoff"}, {"p2", "p2"}}},
        {"macro number matching a plug-in identifier",
         {{65, "Tone"}, {1, "Shape"}},
         {{"p3", "Tone"}, {"p1", "Shape"}}},
        {"unresolvable macros are skipped", {{1000, "Gone"}, {-1, "Neg"}, {7, ""}}, {{"p7", "p7"}}},
        {"ten macros stop at eight",
         ten,
         {{"p10", "M0"},
          {"p11", "M1"},
          {"p12", "M2"},
          {"p13", "M3"},
          {"p14", "M4"},
          {"p15", "M5"},
          {"p16", "M6"},
          {"p17", "M7"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        host.setMacros(1, voice, c.macros);
        const auto listed = host.listParameters(1, voice);
        ASSERT_EQ(listed.size(), c.expected.size());
        for (size_t i = 0; i < listed.size(); ++i)
        {
            EXPECT_EQ(listed[i].id, c.expected[i].first);
            EXPECT_EQ(listed[i].name, c.expected[i].second);
            EXPECT_EQ(listed[i].shortName, c.expected[i].second);
            EXPECT_TRUE(listed[i].unit.empty());
        }
    }

    host.setMacros(1, voice, {{5, "Cutoff"}});
    const auto withMacro = host.listParameters(1, voice);
    ASSERT_EQ(withMacro.size(), 1u);
    EXPECT_NEAR(withMacro[0].defaultValue, 0.42f, 1.0e-6);
    EXPECT_EQ(host.listedParameterValues(1, voice),
              (std::map<std::string, float>{{"p5", withMacro[0].defaultValue}}));
    EXPECT_EQ(host.loadedParameterValues(1, voice).size(), 8u) << "the load-time family ignores macros";

    // Only unresolvable macros: back to the load-time parameters.
    host.setMacros(1, voice, {{999, "Nope"}});
    const auto fallback = host.listParameters(1, voice);
    ASSERT_EQ(fallback.size(), 8u);
    EXPECT_EQ(fallback[0].name, "Level");

    // A repeated identifier keeps one value in the map.
    host.setMacros(1, voice, {{5, "A"}, {5, "B"}});
    EXPECT_EQ(host.listParameters(1, voice).size(), 2u);
    EXPECT_EQ(host.listedParameterValues(1, voice).size(), 1u);
}

TEST_F(PluginHostTest, EmptySlotsListThePlaceholderTables)
{
    const auto voiceTable = host.listParameters(0, voice);
    ASSERT_EQ(voiceTable.size(), 8u);
    EXPECT_EQ(voiceTable.front().id, "voice.cutoff");
    EXPECT_NEAR(voiceTable.front().defaultValue, 0.7f, 1.0e-6);
    const auto fxTable = host.loadedParameters(0, fx(2));
    ASSERT_EQ(fxTable.size(), 8u);
    EXPECT_EQ(fxTable[2].id, "fx.feedback");
    EXPECT_EQ(fxTable[2].name, "Fbk");

    // A value sent to an empty slot does not stick in the placeholder's listing.
    host.setParameter(0, voice, "voice.cutoff", 0.1f);
    EXPECT_NEAR(host.listParameters(0, voice).front().defaultValue, 0.7f, 1.0e-6);

    EXPECT_TRUE(host.listedParameterValues(0, voice).empty());
    EXPECT_TRUE(host.loadedParameterValues(0, fx(0)).empty());
    host.setMacros(0, voice, {{1, "x"}});
    EXPECT_FALSE(host.hasPlugin(0, voice));
    EXPECT_TRUE(host.loadedSlots().empty());
}

TEST_F(PluginHostTest, LoadsAnEffectIntoAnEffectSlot)
{
    std::string name;
    std::vector<ParameterDescriptor> descriptors;
    ASSERT_TRUE(host.loadPlugin(9, fx(2), effectBundle(), name, descriptors));
    EXPECT_EQ(name, effectName);
    auto plugin = host.instance(9, fx(2));
    ASSERT_NE(plugin, nullptr);
    // Gain, Invert and Mode; the bypass switch that VST3 adds after them is no
    // control for the knobs.
    ASSERT_EQ(plugin->getParameters().size(), 4);
    ASSERT_EQ(descriptors.size(), 3u);
    EXPECT_EQ(descriptors[0].id, "p0");
    EXPECT_EQ(descriptors[0].name, "Gain");
    EXPECT_EQ(descriptors.back().id, "p2");
    EXPECT_TRUE(host.isSteppedParameter(9, fx(2), "p1"));
    EXPECT_TRUE(host.isSteppedParameter(9, fx(2), "p2"));
    EXPECT_FALSE(host.hasPlugin(9, fx(1)));
    EXPECT_FALSE(host.hasPlugin(9, voice));

    // The effect works on its input: unity at 0.5, silence at 0.
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer none;
    buffer.clear();
    for (int i = 0; i < 512; ++i)
        buffer.setSample(0, i, 0.5f);
    plugin->processBlock(buffer, none);
    EXPECT_NEAR(buffer.getSample(0, 100), 0.5f, 1.0e-5);
    host.setParameter(9, fx(2), "p0", 0.0f);
    plugin->processBlock(buffer, none);
    EXPECT_EQ(peakOf(buffer), 0.0f);
}

TEST_F(PluginHostTest, RefusalsAreLoggedAndLeaveTheSlotAsItWas)
{
    ASSERT_TRUE(load(2, voice, synthBundle()));
    host.setMacros(2, voice, {{4, "Attack"}});
    auto before = host.instance(2, voice);

    juce::TemporaryFile emptyBundle(".vst3");
    ASSERT_TRUE(emptyBundle.getFile().createDirectory());
    const juce::String emptyPath = emptyBundle.getFile().getFullPathName();

    std::string name = "unchanged";
    std::vector<ParameterDescriptor> descriptors(1);
    log.lines.clear();
    EXPECT_FALSE(host.loadPlugin(2, voice, quadBundle(), name, descriptors));
    EXPECT_FALSE(host.loadPlugin(2, voice, emptyPath, name, descriptors));
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(descriptors.size(), 1u);
    EXPECT_EQ(host.instance(2, voice), before);
    ASSERT_EQ(host.listParameters(2, voice).size(), 1u);
    EXPECT_EQ(host.listParameters(2, voice)[0].name, "Attack");

    ASSERT_EQ(log.lines.size(), 2);
    EXPECT_EQ(log.lines[0], "Vesk Rack: refused Harvo Test Quad " + emDash +
                                " needs 4 in / 4 out after forcing stereo; the chain is "
                                "2-channel");
    EXPECT_EQ(log.lines[1], "Vesk Rack: no VST3 types in " + emptyPath);
    emptyBundle.getFile().deleteRecursively();

    // A failed load into an empty slot leaves it empty.
    EXPECT_FALSE(load(5, fx(0), quadBundle()));
    EXPECT_FALSE(host.hasPlugin(5, fx(0)));
}

TEST_F(PluginHostTest, LoadingIntoAnOccupiedSlotReplacesTheInstanceAndClearsMacros)
{
    ASSERT_TRUE(load(2, fx(0), effectBundle()));
    host.setMacros(2, fx(0), {{0, "Level"}});
    std::weak_ptr<juce::AudioPluginInstance> first = host.instance(2, fx(0));

    ASSERT_TRUE(load(2, fx(0), effectBundle()));
    EXPECT_TRUE(first.expired()) << "nothing else held the replaced instance";
    EXPECT_EQ(host.listParameters(2, fx(0))[0].name, "Gain");
    EXPECT_EQ(host.loadedSlots().size(), 1u);
}

TEST_F(PluginHostTest, SavesAndRestoresASlotsState)
{
    ASSERT_TRUE(load(0, voice, synthBundle()));
    ASSERT_TRUE(load(0, fx(0), effectBundle()));
    // A folder of this test's own, so that what else lands in it can be checked.
    juce::TemporaryFile folderName;
    const juce::File folder = folderName.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const juce::File voiceFile = folder.getChildFile("voice-state.vststate");
    const juce::File fxFile = folder.getChildFile("fx-state.vststate");

    host.setParameter(0, voice, "p0", 0.3f);
    host.setParameter(0, voice, "p1", 1.0f); // Wave: Saw
    host.setParameter(0, voice, "p39", 0.05f);
    host.setParameter(0, fx(0), "p0", 0.75f);
    ASSERT_TRUE(host.saveState(0, voice, voiceFile));
    ASSERT_TRUE(host.saveState(0, fx(0), fxFile));
    EXPECT_GT(voiceFile.getSize(), 0);

    host.setParameter(0, voice, "p0", 0.9f);
    host.setParameter(0, voice, "p1", 0.0f);
    host.setParameter(0, voice, "p39", 0.6f);
    host.setParameter(0, fx(0), "p0", 0.1f);

    ASSERT_TRUE(host.loadState(0, voice, voiceFile));
    ASSERT_TRUE(host.loadState(0, fx(0), fxFile));
    EXPECT_NEAR(valueOf(0, voice, 0), 0.3f, 1.0e-6);
    EXPECT_NEAR(valueOf(0, voice, 1), 1.0f, 1.0e-6);
    EXPECT_NEAR(valueOf(0, voice, 39), 0.05f, 1.0e-6);
    EXPECT_NEAR(valueOf(0, fx(0), 0), 0.75f, 1.0e-6);
    EXPECT_NEAR(host.loadedParameterValues(0, voice).at("p0"), 0.3f, 1.0e-6);

    // A state restored into another slot's instance of the same plug-in carries over.
    ASSERT_TRUE(load(6, voice, synthBundle()));
    ASSERT_TRUE(host.loadState(6, voice, voiceFile));
    EXPECT_NEAR(valueOf(6, voice, 0), 0.3f, 1.0e-6);

    // Saving again replaces the file in place.
    host.setParameter(0, voice, "p0", 0.5f);
    ASSERT_TRUE(host.saveState(0, voice, voiceFile));
    host.setParameter(0, voice, "p0", 0.0f);
    ASSERT_TRUE(host.loadState(0, voice, voiceFile));
    EXPECT_NEAR(valueOf(0, voice, 0), 0.5f, 1.0e-6);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2)
        << "no temporary file is left";
    folder.deleteRecursively();
}

TEST_F(PluginHostTest, StateCallsFailWithoutAPluginOrAFile)
{
    juce::TemporaryFile file(".vststate");
    ASSERT_TRUE(file.getFile().replaceWithText("state"));
    EXPECT_FALSE(host.saveState(0, voice, file.getFile()));
    EXPECT_FALSE(host.loadState(0, voice, file.getFile()));
    EXPECT_EQ(file.getFile().loadFileAsString(), "state");

    ASSERT_TRUE(load(0, voice, synthBundle()));
    host.setParameter(0, voice, "p0", 0.2f);
    const juce::File folder = file.getFile().getParentDirectory();
    const juce::File missing = folder.getChildFile("harvo-no-such-state.vststate");
    EXPECT_FALSE(host.loadState(0, voice, folder));
    EXPECT_FALSE(host.loadState(0, voice, missing));
    EXPECT_NEAR(valueOf(0, voice, 0), 0.2f, 1.0e-6) << "the plug-in keeps its state";

    // A state file that cannot be written.
    EXPECT_FALSE(
        host.saveState(0, voice, folder.getChildFile("harvo-no-such-folder").getChildFile("x.vststate")));
}

// The framework drops a state block it cannot read and never looks at what the plug-in answers
// when handed one: the host checks both, so a damaged state or one the plug-in refuses is
// reported, logged and leaves the plug-in as it was. The split instrument reads only its own
// processor block; the synth takes any block the framework hands it.
TEST_F(PluginHostTest, AStateThatIsDamagedOrRefusedIsNotApplied)
{
    ASSERT_TRUE(load(0, voice, splitBundle()));
    ASSERT_TRUE(load(1, voice, synthBundle()));
    constexpr int level = 50; // the split's "Level"
    host.setParameter(0, voice, "p50", 0.8f);
    const juce::File file = juce::File::createTempFile(".vststate");
    ASSERT_TRUE(host.saveState(0, voice, file));
    juce::MemoryBlock own;
    ASSERT_TRUE(file.loadFileAsData(own));
    host.setParameter(0, voice, "p50", 0.2f);
    host.setParameter(1, voice, "p0", 0.3f);

    // A block in the framework's own form whose processor part holds these bytes (base64 text,
    // or text that is no base64 at all).
    const auto frameworkBlock = [](const juce::String& processorPart)
    {
        juce::XmlElement state("VST3PluginState");
        state.createNewChildElement("IComponent")->addTextElement(processorPart);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(state, block);
        return block;
    };
    struct Case
    {
        const char* name;
        int track;
        juce::MemoryBlock state;
        bool applied;
        const char* logged;
    };
    const Case cases[] = {
        {"bytes that are no state", 1, juce::MemoryBlock("state", 5), false, "damaged state not handed to"},
        {"no bytes", 1, juce::MemoryBlock(), false, "damaged state not handed to"},
        {"a processor part that does not decode", 1, frameworkBlock("!!not base64!!"), false,
         "damaged state not handed to"},
        {"a block the plug-in refuses", 0, frameworkBlock(juce::MemoryBlock("nope", 4).toBase64Encoding()),
         false, "Harvo Test Split refused the state"},
        {"its own state", 0, own, true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        auto instance = host.instance(c.track, voice);
        const int index = c.track == 0 ? level : 0;
        const float before = valueOf(c.track, voice, index);
        EXPECT_EQ(JucePluginHost::applyState(*instance, c.state), c.applied);
        EXPECT_NEAR(valueOf(c.track, voice, index), c.applied ? 0.8f : before, 1.0e-6);
        if (c.logged != nullptr)
            EXPECT_TRUE(log.lines.joinIntoString("\n").contains(c.logged)) << log.lines.joinIntoString("\n");
        else
            EXPECT_TRUE(log.lines.isEmpty()) << log.lines.joinIntoString("\n");
    }

    // Through a file the same: loadState reports what applyState found.
    host.setParameter(0, voice, "p50", 0.2f);
    ASSERT_TRUE(file.replaceWithText("state"));
    EXPECT_FALSE(host.loadState(0, voice, file));
    EXPECT_NEAR(valueOf(0, voice, level), 0.2f, 1.0e-6);
    file.deleteFile();
}

// What becomes of a state is the processor's own answer, not a guess from its state read back:
// the split instrument reads a state value by value and refuses a value outside 0..1 once it meets
// it, having taken those before; its controller takes anything. A state it takes whose bytes it
// writes back otherwise (a field a newer version appended) is taken; a damaged one it read in part
// is refused, and then reaches neither its controller nor the values the host shows, and a state
// file handed to a slot in use puts the shown values back on the processor. The deferred variant
// takes a state at its next audio block: its answer still counts at once, and the values shown
// follow the state.
TEST_F(PluginHostTest, TheProcessorsOwnAnswerDecidesWhatBecomesOfAState)
{
    constexpr int level = 50, cutoff = 51, resonance = 52;
    // The split's processor part: its tag, the four user values and the program.
    const auto processorPart = [](std::array<float, 4> values, const juce::MemoryBlock& appended = {})
    {
        juce::MemoryBlock part;
        const std::uint32_t tag = 0x4C505348;
        part.append(&tag, sizeof tag);
        part.append(values.data(), sizeof(float) * values.size());
        const float program = 0.0f;
        part.append(&program, sizeof program);
        part.append(appended.getData(), appended.getSize());
        juce::XmlElement state("VST3PluginState");
        state.createNewChildElement("IComponent")->addTextElement(part.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(state, block);
        return block;
    };
    const std::array<float, 4> defaults{0.5f, 0.7f, 0.2f, 0.0f};
    struct Case
    {
        const char* name;
        juce::String bundle;
        juce::MemoryBlock state;
        bool applied;
        std::array<float, 3> shown; // level, cutoff, resonance afterwards
    };
    const Case cases[] = {
        {"its values as it holds them, with a field a newer version appended",
         splitBundle(),
         processorPart(defaults, juce::MemoryBlock("v2 field", 8)),
         true,
         {0.5f, 0.7f, 0.2f}},
        {"a state damaged half-way",
         splitBundle(),
         processorPart({0.9f, 0.8f, 7.0f, 0.0f}),
         false,
         {0.5f, 0.7f, 0.2f}},
        {"a state taken at the next block",
         deferredBundle(),
         processorPart({0.9f, 0.8f, 0.3f, 0.0f}),
         true,
         {0.9f, 0.8f, 0.3f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        auto fresh = host.preparePlugin(c.bundle);
        ASSERT_TRUE(fresh.has_value());
        EXPECT_EQ(JucePluginHost::applyState(*fresh->record.instance, c.state), c.applied);
        EXPECT_EQ(log.lines.joinIntoString("\n").contains("refused the state"), !c.applied)
            << log.lines.joinIntoString("\n");
        const auto& parameters = fresh->record.instance->getParameters();
        EXPECT_NEAR(parameters[level]->getValue(), c.shown[0], 1.0e-6);
        EXPECT_NEAR(parameters[cutoff]->getValue(), c.shown[1], 1.0e-6);
        EXPECT_NEAR(parameters[resonance]->getValue(), c.shown[2], 1.0e-6);
    }

    // The damaged state as a file handed to a slot in use: refused, and the processor, which took
    // the first two values, gets the values shown back at its next block.
    ASSERT_TRUE(load(0, voice, splitBundle()));
    host.setParameter(0, voice, "p50", 0.4f);
    const juce::File file = juce::File::createTempFile(".vststate");
    const auto damaged = processorPart({0.9f, 0.8f, 7.0f, 0.0f});
    ASSERT_TRUE(file.replaceWithData(damaged.getData(), damaged.getSize()));
    EXPECT_FALSE(host.loadState(0, voice, file));
    EXPECT_NEAR(valueOf(0, voice, level), 0.4f, 1.0e-6);
    ASSERT_TRUE(host.saveState(0, voice, file));
    ASSERT_TRUE(load(1, voice, splitBundle()));
    ASSERT_TRUE(host.loadState(1, voice, file));
    EXPECT_NEAR(valueOf(1, voice, level), 0.4f, 1.0e-6) << "the processor kept the refused state's level";
    EXPECT_NEAR(valueOf(1, voice, cutoff), 0.7f, 1.0e-6) << "the processor kept the refused state's cutoff";
    file.deleteFile();
}

// A processor that refuses a state may have read part of it first: the split instrument takes a
// state value by value up to the one it refuses, and so a refused state may have changed its user
// values, its program or its sample bank (which no parameter shows). Handed to a slot in use, as a
// block or as a file (a preset card applied to the slot holding its plug-in), a refused state leaves
// the slot sounding exactly as before: the processor gives its state of before, and a save writes
// that to disk.
TEST_F(PluginHostTest, ARefusedStateLeavesTheSlotInUseSoundingAsBefore)
{
    constexpr int program = 49, level = 50, cutoff = 51;
    ASSERT_TRUE(load(0, voice, splitBundle()));
    const juce::File file = juce::File::createTempFile(".vststate");
    const juce::File saved = juce::File::createTempFile(".vststate");
    const auto handAsFile = [&](const juce::MemoryBlock& state)
    {
        EXPECT_TRUE(file.replaceWithData(state.getData(), state.getSize()));
        return host.loadState(0, voice, file);
    };
    // The processor's part of what a save of the slot writes to disk.
    const auto soundOnDisk = [&]
    {
        EXPECT_TRUE(host.saveState(0, voice, saved));
        juce::MemoryBlock block;
        EXPECT_TRUE(saved.loadFileAsData(block));
        return vesk::host::processorPartOf(block).value_or(juce::MemoryBlock());
    };

    // The sound the musician has: a preset with a program and a sample bank, then an edit.
    ASSERT_TRUE(handAsFile(splitState({0.4f, 0.6f, 0.3f, 0.0f}, 2.0f / 3.0f, splitBankSection(0.5f))));
    host.setParameter(0, voice, "p51", 0.55f);
    const auto before = soundOnDisk();
    ASSERT_EQ(before.getSize(), 32u) << "the bank is part of the processor's state";

    struct Case
    {
        const char* name;
        juce::MemoryBlock state;
    };
    const Case cases[] = {
        {"refused at a user value", splitState({0.9f, 0.8f, 7.0f, 0.0f}, 0.0f)},
        {"refused at the bank, after the program",
         splitState({0.9f, 0.8f, 0.1f, 1.0f}, 1.0f, splitBankSection(7.0f))},
        {"cut short in the bank section",
         splitState({0.2f, 0.2f, 0.2f, 0.0f}, 0.0f, splitBankSection(0.0f, true))},
    };
    for (const auto& c : cases)
        for (const bool asFile : {false, true})
        {
            SCOPED_TRACE(juce::String(c.name) + (asFile ? ", as a file" : ", as a block"));
            if (asFile)
                EXPECT_FALSE(handAsFile(c.state));
            else
                EXPECT_FALSE(JucePluginHost::applyState(*host.instance(0, voice), c.state));
            EXPECT_NEAR(valueOf(0, voice, level), 0.4f, 1.0e-6);
            EXPECT_NEAR(valueOf(0, voice, cutoff), 0.55f, 1.0e-6);
            EXPECT_NEAR(valueOf(0, voice, program), 2.0f / 3.0f, 1.0e-6);
            EXPECT_EQ(soundOnDisk().toBase64Encoding(), before.toBase64Encoding());
        }
    file.deleteFile();
    saved.deleteFile();
}

TEST_F(PluginHostTest, EffectEntriesFollowMovesAndRemovals)
{
    constexpr int track = 5;
    ASSERT_TRUE(load(track, voice, synthBundle()));
    ASSERT_TRUE(load(track + 1, fx(0), effectBundle()));
    std::vector<juce::AudioPluginInstance*> original;
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(load(track, fx(i), effectBundle()));
        original.push_back(host.instance(track, fx(i)).get());
    }
    auto* voicePlugin = host.instance(track, voice).get();
    auto* neighbour = host.instance(track + 1, fx(0)).get();

    // Which original effect sits at each index afterwards (-1: none).
    auto layout = [&]
    {
        std::vector<int> at;
        for (int i = 0; i < 5; ++i)
        {
            auto p = host.instance(track, fx(i));
            const auto it = std::find(original.begin(), original.end(), p.get());
            at.push_back(p == nullptr ? -1 : static_cast<int>(it - original.begin()));
        }
        return at;
    };

    host.moveEffect(track, 0, 2);
    EXPECT_EQ(layout(), (std::vector<int>{1, 2, 0, 3, -1}));
    host.moveEffect(track, 2, 0); // back
    EXPECT_EQ(layout(), (std::vector<int>{0, 1, 2, 3, -1}));
    host.moveEffect(track, 3, 1);
    EXPECT_EQ(layout(), (std::vector<int>{0, 3, 1, 2, -1}));
    host.moveEffect(track, 1, 1);
    EXPECT_EQ(layout(), (std::vector<int>{0, 3, 1, 2, -1}));
    host.moveEffect(track, 1, 3); // back
    EXPECT_EQ(layout(), (std::vector<int>{0, 1, 2, 3, -1}));

    host.removeEffect(track, 1);
    EXPECT_EQ(layout(), (std::vector<int>{0, 2, 3, -1, -1}));
    // Gaps keep their place: remove index 0 of {0: e0, 2: e3} after emptying index 1.
    host.removeEffect(track, 9); // no such entry: nothing moves below it
    EXPECT_EQ(layout(), (std::vector<int>{0, 2, 3, -1, -1}));

    // The voice and other tracks are never touched; tracks without effects are left alone.
    EXPECT_EQ(host.instance(track, voice).get(), voicePlugin);
    EXPECT_EQ(host.instance(track + 1, fx(0)).get(), neighbour);
    host.moveEffect(0, 0, 2);
    host.removeEffect(0, 0);
    EXPECT_EQ(host.loadedSlots().size(), 5u);
}

TEST_F(PluginHostTest, RemovalKeepsGapsInTheNumbering)
{
    ASSERT_TRUE(load(0, fx(0), effectBundle()));
    ASSERT_TRUE(load(0, fx(2), effectBundle()));
    auto* third = host.instance(0, fx(2)).get();
    host.removeEffect(0, 0);
    EXPECT_FALSE(host.hasPlugin(0, fx(0)));
    EXPECT_EQ(host.instance(0, fx(1)).get(), third);
    host.moveEffect(0, 1, 0);
    EXPECT_EQ(host.instance(0, fx(0)).get(), third);
    EXPECT_FALSE(host.hasPlugin(0, fx(1)));
}

TEST_F(PluginHostTest, DroppedInstancesLiveOnWhileAGraphHoldsThem)
{
    ASSERT_TRUE(load(0, voice, synthBundle()));
    ASSERT_TRUE(load(0, fx(0), effectBundle()));
    ASSERT_TRUE(load(1, fx(0), effectBundle()));

    // What a graph configuration would hold.
    std::vector<std::shared_ptr<juce::AudioPluginInstance>> graph{host.instance(0, voice),
                                                                  host.instance(0, fx(0))};
    std::weak_ptr<juce::AudioPluginInstance> voiceRef = graph[0];
    std::weak_ptr<juce::AudioPluginInstance> fxRef = graph[1];
    std::weak_ptr<juce::AudioPluginInstance> unheld = host.instance(1, fx(0));

    host.unloadVoice(0);
    host.removeEffect(0, 0);
    host.unloadVoice(0); // nothing left: no effect
    EXPECT_FALSE(host.hasPlugin(0, voice));
    EXPECT_FALSE(host.hasPlugin(0, fx(0)));
    ASSERT_FALSE(voiceRef.expired());
    ASSERT_FALSE(fxRef.expired());
    EXPECT_GT(renderPeak(*graph[0], noteOn(64)), 0.05f) << "a dropped instance still runs in the graph";

    host.clear();
    EXPECT_TRUE(host.loadedSlots().empty());
    EXPECT_TRUE(unheld.expired()) << "clear frees what nothing else holds";

    graph.clear(); // the graph is retired
    EXPECT_TRUE(voiceRef.expired());
    EXPECT_TRUE(fxRef.expired());
}

TEST_F(PluginHostTest, InstancesOutliveTheHostWhileHeldElsewhere)
{
    std::shared_ptr<juce::AudioPluginInstance> held;
    std::weak_ptr<juce::AudioPluginInstance> dropped;
    {
        JucePluginHost local;
        std::string name;
        std::vector<ParameterDescriptor> descriptors;
        ASSERT_TRUE(local.loadPlugin(0, voice, synthBundle(), name, descriptors));
        ASSERT_TRUE(local.loadPlugin(0, fx(0), effectBundle(), name, descriptors));
        held = local.instance(0, voice);
        dropped = local.instance(0, fx(0));
    }
    EXPECT_TRUE(dropped.expired());
    ASSERT_NE(held, nullptr);
    EXPECT_GT(renderPeak(*held, noteOn(72)), 0.05f);
    held.reset();
}

TEST(PluginHostSlotLabel, NamesVoiceAndEffects)
{
    EXPECT_EQ(JucePluginHost::slotLabel(voice), "voice");
    EXPECT_EQ(JucePluginHost::slotLabel(SlotRef{SlotKind::Voice, 4}), "voice");
    EXPECT_EQ(JucePluginHost::slotLabel(fx(0)), "fx0");
    EXPECT_EQ(JucePluginHost::slotLabel(fx(12)), "fx12");
}

TEST(PluginHostSlotKey, OrdersByTrackKindAndEffectIndex)
{
    using Key = JucePluginHost::SlotKey;
    EXPECT_EQ(Key::of(2, SlotRef{SlotKind::Voice, 3}), (Key{2, SlotKind::Voice, 0}));
    EXPECT_EQ(Key::of(2, fx(3)), (Key{2, SlotKind::Fx, 3}));
    EXPECT_LT((Key{1, SlotKind::Fx, 9}), (Key{2, SlotKind::Voice, 0}));
    EXPECT_LT((Key{2, SlotKind::Voice, 0}), (Key{2, SlotKind::Fx, 0}));
    EXPECT_LT((Key{2, SlotKind::Fx, 0}), (Key{2, SlotKind::Fx, 1}));
}

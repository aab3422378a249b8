// Plug-ins shaped like the ones musicians own, through the real VST3 path: an
// instrument written on the bare VST3 interfaces with a separate edit controller,
// hidden, read-only, program-change and bypass parameters; an effect that is one object
// with its edit controller, and its twin with a controller of its own, both with a
// processor that ignores calls without samples; an effect on the framework's own
// wrapper with programs and a meter; a mono-output instrument; a one-in one-out effect;
// a MIDI-only plug-in.
#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"
#include "host/MasterProcessor.h"
#include "host/TestPlugins.h"
#include "host/Vst3Loader.h"
#include "support/TempFolder.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

using namespace harvo::test;
using vesk::core::ParameterDescriptor;
using vesk::core::SlotKind;
using vesk::core::SlotRef;
using vesk::host::GraphConfig;
using vesk::host::MasterProcessor;
using vesk::host::ParameterRole;

namespace
{

const SlotRef voice{SlotKind::Voice, 0};
SlotRef fx(int index)
{
    return SlotRef{SlotKind::Fx, index};
}

class LogCollector : public juce::Logger
{
public:
    LogCollector() { juce::Logger::setCurrentLogger(this); }
    ~LogCollector() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::StringArray lines;
};

class PluginShapes : public PluginTest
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

    juce::File folder() const { return juce::File(temp.path().string()); }

    // Saves the slot's state and restores it into a fresh instance of the same bundle on
    // track 15; returns that instance's values.
    std::map<std::string, float> savedValues(int track, SlotRef slot, const juce::String& bundle)
    {
        const juce::File file = folder().getChildFile("saved.vststate");
        EXPECT_TRUE(host.saveState(track, slot, file));
        EXPECT_TRUE(load(15, slot, bundle));
        EXPECT_TRUE(host.loadState(15, slot, file));
        return host.loadedParameterValues(15, slot);
    }

    // What an effect makes of a block of `level` on both channels.
    static juce::AudioBuffer<float> play(juce::AudioPluginInstance& plugin, float level)
    {
        juce::AudioBuffer<float> buffer(2, 64);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), level, 64);
        juce::MidiBuffer midi;
        plugin.processBlock(buffer, midi);
        return buffer;
    }

    LogCollector log;
    JucePluginHost host;
    vesk::test::TempFolder temp{"harvo-plugin-shapes"};
};

// The split instrument, and its linked twin, whose controller learns its parameters
// from a message its processor sends once the two are connected (a message the host
// makes for them).
TEST_F(PluginShapes, SplitInstrumentListsOnlyItsUserParametersUnderTheirOwnIndices)
{
    const std::vector<std::pair<juce::String, std::string>> plugins{{splitBundle(), splitName},
                                                                    {linkedBundle(), linkedName}};
    for (int track = 0; track < 2; ++track)
    {
        const auto& [bundle, pluginName] = plugins[static_cast<size_t>(track)];
        SCOPED_TRACE(pluginName);
        std::string name;
        std::vector<ParameterDescriptor> descriptors;
        ASSERT_TRUE(host.loadPlugin(track, voice, bundle, name, descriptors));
        EXPECT_EQ(name, pluginName);
        ASSERT_EQ(host.instance(track, voice)->getParameters().size(), 55);

        // The 48 hidden controller parameters, "Buffer Size", "Program" and "Bypass" are
        // left out; the user parameters keep the plug-in's own indices.
        const std::vector<std::pair<std::string, std::string>> expected{
            {"p50", "Level"}, {"p51", "Cutoff"}, {"p52", "Resonance"}, {"p53", "Mode"}};
        for (const auto& list :
             {descriptors, host.loadedParameters(track, voice), host.listParameters(track, voice)})
        {
            ASSERT_EQ(list.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
            {
                SCOPED_TRACE(i);
                EXPECT_EQ(list[i].id, expected[i].first);
                EXPECT_EQ(list[i].name, expected[i].second);
            }
        }
        EXPECT_NEAR(descriptors[0].defaultValue, 0.5f, 1.0e-6);
        EXPECT_TRUE(host.isSteppedParameter(track, voice, "p53"));

        const auto values = host.loadedParameterValues(track, voice);
        EXPECT_EQ(values.size(), 4u);
        EXPECT_EQ(values.count("p0"), 0u);
        EXPECT_EQ(values.count("p50"), 1u);

        // The roles as the separate controller flags them.
        const auto roles = vesk::host::readParameterRoles(*host.instance(track, voice), bundle);
        ASSERT_EQ(roles.size(), 55u);
        for (size_t i = 0; i < 48; ++i)
            EXPECT_EQ(roles[i], ParameterRole::Hidden) << i;
        EXPECT_EQ(roles[48], ParameterRole::ReadOnly);
        EXPECT_EQ(roles[49], ParameterRole::ProgramChange);
        for (size_t i = 50; i < 54; ++i)
            EXPECT_EQ(roles[i], ParameterRole::User) << i;
        EXPECT_EQ(roles[54], ParameterRole::Bypass);
    }
}

// An effect that is one object with its edit controller (the factory knows only the
// component, and the controller class the component names cannot be made), and its twin
// with a controller class of its own: the program change, the meter and the 64
// per-controller parameters before the user parameters are left out.
TEST_F(PluginShapes, SingleComponentEffectsListOnlyTheirUserParameters)
{
    const std::vector<std::pair<juce::String, std::string>> plugins{{singleBundle(), singleName},
                                                                    {singleSplitBundle(), singleSplitName}};
    for (int track = 0; track < 2; ++track)
    {
        const auto& [bundle, pluginName] = plugins[static_cast<size_t>(track)];
        SCOPED_TRACE(pluginName);
        std::string name;
        std::vector<ParameterDescriptor> descriptors;
        ASSERT_TRUE(host.loadPlugin(track, fx(0), bundle, name, descriptors));
        EXPECT_EQ(name, pluginName);
        const auto instance = host.instance(track, fx(0));
        ASSERT_EQ(instance->getParameters().size(), 68);
        EXPECT_EQ(instance->getParameters()[2]->getName(64), "MIDI Ch. 1 CC 0");

        const std::vector<std::pair<std::string, std::string>> expected{{"p66", "Gain"},
                                                                        {"p67", "Character"}};
        for (const auto& list :
             {descriptors, host.loadedParameters(track, fx(0)), host.listParameters(track, fx(0))})
        {
            ASSERT_EQ(list.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
            {
                SCOPED_TRACE(i);
                EXPECT_EQ(list[i].id, expected[i].first);
                EXPECT_EQ(list[i].name, expected[i].second);
            }
        }
        EXPECT_NEAR(descriptors[0].defaultValue, 0.5f, 1.0e-6);

        // Reading the flags again leaves the plug-in as it was: same state, same sound.
        juce::MemoryBlock before;
        instance->getStateInformation(before);
        const auto roles = vesk::host::readParameterRoles(*instance, bundle);
        ASSERT_EQ(roles.size(), 68u);
        EXPECT_EQ(roles[0], ParameterRole::ProgramChange);
        EXPECT_EQ(roles[1], ParameterRole::ReadOnly);
        for (size_t i = 2; i < 66; ++i)
            EXPECT_EQ(roles[i], ParameterRole::Hidden) << i;
        EXPECT_EQ(roles[66], ParameterRole::User);
        EXPECT_EQ(roles[67], ParameterRole::User);
        juce::MemoryBlock after;
        instance->getStateInformation(after);
        EXPECT_EQ(after, before);
        const auto sound = play(*instance, 0.25f);
        EXPECT_NEAR(sound.getSample(0, 10), 0.25f, 1.0e-6);
        EXPECT_NEAR(sound.getSample(1, 10), 0.25f, 1.0e-6);

        // The meter is not set; "Gain" is.
        const float meter = valueOf(track, fx(0), 1);
        host.setParameter(track, fx(0), "p1", 0.9f);
        EXPECT_EQ(valueOf(track, fx(0), 1), meter);
        host.setParameter(track, fx(0), "p66", 0.9f);
        EXPECT_NEAR(valueOf(track, fx(0), 66), 0.9f, 1.0e-6);
    }
}

// A plug-in that refuses a step of the reading (only when the roles reader asks, so the
// instance itself loads) still loads and leaks nothing. When the refusal leaves its
// controller without its parameters, every parameter but the bypass switch is listed
// as a user parameter, as for a plug-in whose flags cannot be read at all.
TEST_F(PluginShapes, APluginThatRefusesAStepOfTheReadingStillLoads)
{
    struct Row
    {
        const char* step;
        bool flagsRead;
    };
    // The controller that refuses its own connection has already been told the layout
    // by the processor, which connected first.
    const std::vector<Row> rows{{"initialize-processor", false},
                                {"initialize-controller", false},
                                {"connect-processor", false},
                                {"connect-controller", true}};
    for (int track = 0; track < static_cast<int>(rows.size()); ++track)
    {
        const Row& row = rows[static_cast<size_t>(track)];
        SCOPED_TRACE(row.step);
        ::setenv("HARVO_LINKED_REFUSE", row.step, 1);
        std::string name;
        std::vector<ParameterDescriptor> descriptors;
        const bool loaded = host.loadPlugin(track, voice, linkedBundle(), name, descriptors);
        const auto roles = loaded
                               ? vesk::host::readParameterRoles(*host.instance(track, voice), linkedBundle())
                               : std::vector<ParameterRole>{};
        ::unsetenv("HARVO_LINKED_REFUSE");
        ASSERT_TRUE(loaded);
        ASSERT_EQ(roles.size(), 55u);
        EXPECT_EQ(roles[0], row.flagsRead ? ParameterRole::Hidden : ParameterRole::User);
        EXPECT_EQ(roles[49], row.flagsRead ? ParameterRole::ProgramChange : ParameterRole::User);
        EXPECT_EQ(roles[54], ParameterRole::Bypass);
        ASSERT_FALSE(descriptors.empty());
        EXPECT_EQ(descriptors.front().id, row.flagsRead ? "p50" : "p0");
    }
}

TEST_F(PluginShapes, SettingAReadOnlyParameterDoesNothing)
{
    ASSERT_TRUE(load(0, voice, splitBundle()));
    const float bufferSize = valueOf(0, voice, 48);
    host.setParameter(0, voice, "p48", 0.9f);
    EXPECT_EQ(valueOf(0, voice, 48), bufferSize);

    // User parameters are set as before, and so is a hidden one addressed by index
    // (a set or a card may name it).
    host.setParameter(0, voice, "p50", 0.9f);
    EXPECT_NEAR(valueOf(0, voice, 50), 0.9f, 1.0e-6);
    host.setParameter(0, voice, "p3", 0.25f);
    EXPECT_NEAR(valueOf(0, voice, 3), 0.25f, 1.0e-6);
}

// Plug-ins on the framework's own VST3 wrapper: their edit controller lists its
// parameters only once it is connected to a processor, so the flags come from a
// short-lived connected pair of the plug-in's classes.
TEST_F(PluginShapes, FrameworkWrappedPluginsListOnlyTheirUserParameters)
{
    std::string name;
    std::vector<ParameterDescriptor> descriptors;
    ASSERT_TRUE(host.loadPlugin(0, fx(0), presetsBundle(), name, descriptors));
    EXPECT_EQ(name, presetsName);
    const auto instance = host.instance(0, fx(0));
    ASSERT_EQ(instance->getParameters().size(), 5);
    EXPECT_EQ(instance->getParameters()[1]->getName(64), "Output Level");
    EXPECT_EQ(instance->getParameters()[4]->getName(64), "Program");

    // The meter, "Bypass" and "Program" are left out; "Tone" keeps its own index.
    const std::vector<std::pair<std::string, std::string>> expected{{"p0", "Drive"}, {"p2", "Tone"}};
    for (const auto& list : {descriptors, host.loadedParameters(0, fx(0)), host.listParameters(0, fx(0))})
    {
        ASSERT_EQ(list.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(list[i].id, expected[i].first);
            EXPECT_EQ(list[i].name, expected[i].second);
        }
    }
    EXPECT_EQ(vesk::host::readParameterRoles(*instance, presetsBundle()),
              (std::vector<ParameterRole>{ParameterRole::User, ParameterRole::ReadOnly, ParameterRole::User,
                                          ParameterRole::Bypass, ParameterRole::ProgramChange}));

    // A wrapped plug-in without programs or meters loses only its bypass switch.
    ASSERT_TRUE(host.loadPlugin(0, voice, synthBundle(), name, descriptors));
    const auto roles = vesk::host::readParameterRoles(*host.instance(0, voice), synthBundle());
    ASSERT_EQ(roles.size(), 41u);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(roles[i], ParameterRole::User) << i;
    EXPECT_EQ(roles[40], ParameterRole::Bypass);
    ASSERT_EQ(descriptors.size(), 8u);
    EXPECT_EQ(descriptors[7].id, "p7");
}

// Values stored under the plug-in's own indices (a saved set, a morph, a mapping) land
// on the same parameters; the meter is not set.
TEST_F(PluginShapes, FrameworkWrappedPluginsKeepTheirValuesAndTheirMetersRefuseSetting)
{
    ASSERT_TRUE(load(0, fx(0), presetsBundle()));
    const float meter = valueOf(0, fx(0), 1);
    host.setParameter(0, fx(0), "p1", 0.9f);
    EXPECT_EQ(valueOf(0, fx(0), 1), meter);

    host.setParameter(0, fx(0), "p0", 0.8f);
    host.setParameter(0, fx(0), "p2", 0.3f);
    EXPECT_NEAR(valueOf(0, fx(0), 0), 0.8f, 1.0e-6);
    EXPECT_NEAR(valueOf(0, fx(0), 2), 0.3f, 1.0e-6);
    const auto values = host.loadedParameterValues(0, fx(0));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values.at("p0"), 0.8f, 1.0e-6);
    EXPECT_NEAR(values.at("p2"), 0.3f, 1.0e-6);

    // Through a saved state into a second instance, and the values come back.
    const juce::File file = folder().getChildFile("presets.vststate");
    ASSERT_TRUE(host.saveState(0, fx(0), file));
    ASSERT_TRUE(load(1, fx(0), presetsBundle()));
    ASSERT_TRUE(host.loadState(1, fx(0), file));
    const auto restored = host.loadedParameterValues(1, fx(0));
    EXPECT_NEAR(restored.at("p0"), 0.8f, 1.0e-6);
    EXPECT_NEAR(restored.at("p2"), 0.3f, 1.0e-6);
}

// An edit made just before a save reaches the saved state: the split instrument's
// processor only learns of a change inside an audio block.
TEST_F(PluginShapes, AnEditJustBeforeASaveIsInTheSavedState)
{
    ASSERT_TRUE(load(0, voice, splitBundle()));
    ASSERT_TRUE(load(1, voice, splitBundle()));
    const juce::File file = folder().getChildFile("voice.vststate");

    // No audio device: nothing ever runs a block of the instance.
    host.setParameter(0, voice, "p50", 0.9f);
    host.setParameter(0, voice, "p52", 0.75f);
    ASSERT_TRUE(host.saveState(0, voice, file));
    ASSERT_TRUE(host.loadState(1, voice, file));
    auto restored = host.loadedParameterValues(1, voice);
    EXPECT_NEAR(restored.at("p50"), 0.9f, 1.0e-6);
    EXPECT_NEAR(restored.at("p52"), 0.75f, 1.0e-6);
    EXPECT_NEAR(restored.at("p51"), 0.7f, 1.0e-6) << "untouched values keep their defaults";

    // A running device: the audio thread runs the instance's blocks meanwhile.
    auto running = host.instance(0, voice);
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 64);
            juce::MidiBuffer midi;
            while (!stop.load())
            {
                running->processBlock(buffer, midi);
                std::this_thread::yield();
            }
        });
    for (const float value : {0.1f, 0.6f, 0.3f})
    {
        SCOPED_TRACE(value);
        host.setParameter(0, voice, "p50", value);
        ASSERT_TRUE(host.saveState(0, voice, file));
        ASSERT_TRUE(host.loadState(1, voice, file));
        EXPECT_NEAR(host.loadedParameterValues(1, voice).at("p50"), value, 1.0e-6);
    }
    stop.store(true);
    audio.join();
}

// Processors that drop the parameter changes of a call without samples, as those of
// several frameworks do: an edit saved right after it is made is in the saved state all
// the same, and the restored instance plays it.
TEST_F(PluginShapes, AnEditSavedRightAfterItIsMadeIsKeptByProcessorsThatIgnoreEmptyCalls)
{
    for (const auto& bundle : {singleBundle(), singleSplitBundle()})
    {
        SCOPED_TRACE(bundle);
        ASSERT_TRUE(load(0, fx(0), bundle));

        // No audio engine at all.
        host.setParameter(0, fx(0), "p66", 0.8f);
        auto restored = savedValues(0, fx(0), bundle);
        EXPECT_NEAR(restored.at("p66"), 0.8f, 1.0e-6);
        EXPECT_NEAR(restored.at("p67"), 0.25f, 1.0e-6) << "untouched values keep their defaults";
        EXPECT_NEAR(play(*host.instance(15, fx(0)), 0.25f).getSample(1, 20), 0.4f, 1.0e-6);

        // An engine whose graph holds the instance but whose device is not running: its
        // audio thread runs nothing, so the message thread carries the edits itself.
        {
            JuceAudioEngine engine;
            vesk::core::Rack rack;
            rack.track(0).voice = vesk::core::Slot{};
            rack.track(0).voice->targetType = vesk::core::TargetType::AudioInput;
            rack.track(0).voice->inputChannelBase = 0;
            rack.track(0).fx.resize(1);
            rack.track(0).fx[0].targetType = vesk::core::TargetType::VstFx;
            engine.rebuildGraph(host, rack);
            ASSERT_FALSE(engine.audioRunning());
            host.setParameter(0, fx(0), "p67", 0.6f);
            restored = savedValues(0, fx(0), bundle);
            EXPECT_NEAR(restored.at("p67"), 0.6f, 1.0e-6);
            EXPECT_NEAR(restored.at("p66"), 0.8f, 1.0e-6);
        }

        // And once that engine is gone.
        host.setParameter(0, fx(0), "p66", 0.3f);
        EXPECT_NEAR(savedValues(0, fx(0), bundle).at("p66"), 0.3f, 1.0e-6);
    }
}

TEST_F(PluginShapes, MidiOnlyPluginsAreRefusedWithTheirName)
{
    const juce::String refusal =
        juce::String("refused ") + midiName +
        juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 it has no audio output")) +
        " (MIDI only); a slot needs a plug-in that makes sound";
    ASSERT_TRUE(load(2, fx(0), effectBundle()));
    const auto before = host.instance(2, fx(0));
    for (const SlotRef slot : {voice, fx(0)})
    {
        SCOPED_TRACE(slot.kind == SlotKind::Voice ? "voice" : "effect");
        log.lines.clear();
        EXPECT_FALSE(load(2, slot, midiBundle()));
        EXPECT_EQ(log.lines, juce::StringArray("Vesk Rack: " + refusal));
        EXPECT_EQ(host.lastLoadError(), refusal);
    }
    EXPECT_FALSE(host.hasPlugin(2, voice));
    EXPECT_EQ(host.instance(2, fx(0)), before);
    ASSERT_TRUE(load(2, voice, synthBundle()));
    EXPECT_TRUE(host.lastLoadError().isEmpty());

    Vst3Loader loader;
    loader.prepare(44100.0, 512);
    EXPECT_FALSE(loader.loadPlugin(midiBundle()));
    EXPECT_EQ(loader.lastErrorText(), refusal);
}

// Mono plug-ins in the stereo chain, run by the master processor as the audio thread
// does.
class MonoChains : public PluginShapes
{
protected:
    void SetUp() override { master.prepareToPlay(44100.0, 512); }

    void TearDown() override
    {
        master.setGraph(nullptr);
        PluginShapes::TearDown();
    }

    // Runs one block of a live device with the given level on inputs 0 and 1.
    void run(float left, float right)
    {
        buffer.setSize(2, 512);
        juce::FloatVectorOperations::fill(buffer.getWritePointer(0), left, 512);
        juce::FloatVectorOperations::fill(buffer.getWritePointer(1), right, 512);
        master.processBlock(buffer, unused);
    }

    MasterProcessor master;
    juce::AudioBuffer<float> buffer{2, 512};
    juce::MidiBuffer unused;
};

TEST_F(MonoChains, AMonoInstrumentSoundsOnBothSides)
{
    ASSERT_TRUE(load(0, voice, monoBundle()));
    auto plugin = host.instance(0, voice);
    ASSERT_EQ(plugin->getTotalNumOutputChannels(), 1);
    plugin->setPlayHead(&master.tempoPlayHead());
    auto config = std::make_shared<GraphConfig>();
    config->chains[0].processors = {plugin};
    config->chains[0].hasVoice = true;
    master.setGraph(config.get());
    master.setKeyboardTrack(0);

    auto note = juce::MidiMessage::noteOn(1, 60, 1.0f);
    note.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    master.keyboardCollector().addMessageToQueue(note);
    for (int block = 0; block < 3; ++block)
        run(0.0f, 0.0f);
    const float left = buffer.getMagnitude(0, 0, 512);
    EXPECT_GT(left, 0.05f);
    EXPECT_EQ(buffer.getMagnitude(1, 0, 512), left);
    for (int i = 0; i < 512; i += 37)
        EXPECT_EQ(buffer.getSample(1, i), buffer.getSample(0, i)) << i;
}

TEST_F(MonoChains, AOneInOneOutEffectHearsBothSidesAndFeedsBoth)
{
    // A live input feeds the stereo effect, then the mono one, then the stereo one again.
    ASSERT_TRUE(load(0, fx(0), effectBundle()));
    ASSERT_TRUE(load(0, fx(1), monoEffectBundle()));
    ASSERT_TRUE(load(0, fx(2), effectBundle()));
    auto mono = host.instance(0, fx(1));
    ASSERT_EQ(mono->getTotalNumInputChannels(), 1);
    ASSERT_EQ(mono->getTotalNumOutputChannels(), 1);

    struct Case
    {
        std::vector<int> effects;
        float left, right, expectedLeft, expectedRight;
    };
    for (const Case& c : {Case{{1}, 0.4f, 0.2f, 0.3f, 0.3f}, Case{{1}, 0.0f, 0.5f, 0.25f, 0.25f},
                          Case{{0, 1, 2}, 0.6f, -0.2f, 0.2f, 0.2f}, Case{{0, 2}, 0.6f, -0.2f, 0.6f, -0.2f}})
    {
        SCOPED_TRACE(::testing::Message() << c.effects.size() << " effects, " << c.left << " / " << c.right);
        auto config = std::make_shared<GraphConfig>();
        config->chains[0].inputChannelBase = 0;
        for (const int e : c.effects)
            config->chains[0].processors.push_back(host.instance(0, fx(e)));
        master.setGraph(config.get());
        run(c.left, c.right);
        EXPECT_NEAR(buffer.getSample(0, 200), c.expectedLeft, 1.0e-6);
        EXPECT_NEAR(buffer.getSample(1, 200), c.expectedRight, 1.0e-6);
        master.setGraph(nullptr);
    }
}

TEST_F(MonoChains, TheSplitInstrumentPlaysItsLevelThroughTheChain)
{
    ASSERT_TRUE(load(0, voice, splitBundle()));
    ASSERT_TRUE(load(0, fx(0), monoEffectBundle()));
    auto config = std::make_shared<GraphConfig>();
    config->chains[0].processors = {host.instance(0, voice), host.instance(0, fx(0))};
    config->chains[0].hasVoice = true;
    master.setGraph(config.get());
    master.setKeyboardTrack(0);
    host.setParameter(0, voice, "p50", 0.8f);

    auto note = juce::MidiMessage::noteOn(1, 60, 1.0f);
    note.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    master.keyboardCollector().addMessageToQueue(note);
    for (int block = 0; block < 3; ++block)
        run(0.0f, 0.0f);
    EXPECT_NEAR(buffer.getSample(0, 300), 0.8f, 1.0e-6);
    EXPECT_NEAR(buffer.getSample(1, 300), 0.8f, 1.0e-6);
}

} // namespace

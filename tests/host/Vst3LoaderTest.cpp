// VST3 instance creation and the single-instance loader, against the real test bundles.
#include "host/Vst3Loader.h"
#include "host/TestPlugins.h"

using namespace harvo::test;

namespace
{

// Each test gets its own format manager with JUCE's default formats registered, VST3 among them,
// so no test depends on what another left behind. createVst3Instance takes the manager by
// argument, which lets a test pass a different one.
class Vst3CreationTest : public PluginTest
{
protected:
    Vst3CreationTest() { formats.addDefaultFormats(); }
    juce::AudioPluginFormatManager formats;
};

// Spelled as its three UTF-8 bytes and wrapped in CharPointer_UTF8, because juce::String's plain
// char pointer constructor expects ASCII. The refusal text compared below holds this character.
const juce::String emDash{juce::CharPointer_UTF8("\xe2\x80\x94")};

} // namespace

TEST_F(Vst3CreationTest, InstrumentPassesWithNoInputAndStereoOutput)
{
    auto result = createVst3Instance(formats, synthBundle(), 44100.0, 512);
    // ASSERT rather than EXPECT: the lines below dereference the instance, so the test has to end
    // here on null, printing the loader's error.
    ASSERT_NE(result.instance, nullptr) << result.error;
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(result.name, synthName);
    EXPECT_EQ(result.instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ(result.instance->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(result.instance->getSampleRate(), 44100.0);
    EXPECT_EQ(result.instance->getBlockSize(), 512);
}

// Switched-off buses still exist, so both directions go on reporting two buses. Only enabled buses
// count towards the channel totals, which is why these come to 2 in and 2 out.
TEST_F(Vst3CreationTest, SideChainAndAuxiliaryBusesAreSwitchedOff)
{
    auto result = createVst3Instance(formats, effectBundle(), 44100.0, 512);
    ASSERT_NE(result.instance, nullptr) << result.error;
    auto& plugin = *result.instance;
    ASSERT_EQ(plugin.getBusCount(true), 2);
    ASSERT_EQ(plugin.getBusCount(false), 2);
    EXPECT_TRUE(plugin.getBus(true, 0)->isEnabled());
    EXPECT_FALSE(plugin.getBus(true, 1)->isEnabled());
    EXPECT_TRUE(plugin.getBus(false, 0)->isEnabled());
    EXPECT_FALSE(plugin.getBus(false, 1)->isEnabled());
    EXPECT_EQ(plugin.getTotalNumInputChannels(), 2);
    EXPECT_EQ(plugin.getTotalNumOutputChannels(), 2);
}

// Stereo is asked for but not demanded: a plug-in that stays at one output is accepted as it is,
// and the instance reports 1 channel.
TEST_F(Vst3CreationTest, MonoOutputThatDeclinesStereoPasses)
{
    auto result = createVst3Instance(formats, monoBundle(), 44100.0, 512);
    ASSERT_NE(result.instance, nullptr) << result.error;
    EXPECT_EQ(result.name, monoName);
    EXPECT_EQ(result.instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ(result.instance->getTotalNumOutputChannels(), 1);
}

TEST_F(Vst3CreationTest, FourChannelPluginIsRefused)
{
    auto result = createVst3Instance(formats, quadBundle(), 44100.0, 512);
    EXPECT_EQ(result.instance, nullptr);
    EXPECT_TRUE(result.name.isEmpty());
    // The plug-in's name appears only inside the error text; result.name stays empty on a refusal,
    // so a caller cannot take it for a loaded plug-in.
    EXPECT_EQ(result.error, "refused Harvo Test Quad " + emDash +
                                " needs 4 in / 4 out after forcing stereo; the chain is 2-channel");
}

TEST_F(Vst3CreationTest, PathsWithoutVst3TypesAreRefused)
{
    // TemporaryFile only picks an unused name. The directory exists once createDirectory has run,
    // giving a bundle path with nothing inside.
    juce::TemporaryFile emptyBundle(".vst3");
    ASSERT_TRUE(emptyBundle.getFile().createDirectory());
    const juce::String missing = emptyBundle.getFile().getSiblingFile("Missing.vst3").getFullPathName();
    for (const auto& path : {emptyBundle.getFile().getFullPathName(), missing, juce::String()})
    {
        auto result = createVst3Instance(formats, path, 44100.0, 512);
        EXPECT_EQ(result.instance, nullptr);
        EXPECT_EQ(result.error, "no VST3 types in " + path);
    }
    emptyBundle.getFile().deleteRecursively();
}

TEST_F(Vst3CreationTest, CreationFailureCarriesTheFrameworksText)
{
    // The bundle lists its type, but a manager without the VST3 format cannot create it.
    juce::AudioPluginFormatManager noFormats;
    auto result = createVst3Instance(noFormats, synthBundle(), 44100.0, 512);
    EXPECT_EQ(result.instance, nullptr);
    EXPECT_TRUE(result.name.isEmpty());
    // The part after the prefix is JUCE's own wording, passed through unchanged, so a JUCE update
    // that rewords it fails this line. The prefix also shows that the type was found first: a
    // failed scan would say "no VST3 types in".
    EXPECT_EQ(result.error, "VST3 load failed: No compatible plug-in format exists for this plug-in");
}

// The loader starts unprepared in each test, so a test that loads a plug-in has to call prepare()
// first.
class Vst3LoaderTest : public PluginTest
{
protected:
    Vst3Loader loader;
};

TEST_F(Vst3LoaderTest, LoadingBeforePrepareIsRefused)
{
    EXPECT_FALSE(loader.loadPlugin(synthBundle()));
    EXPECT_EQ(loader.lastErrorText(), "prepare() must be called before loadPlugin()");
    EXPECT_FALSE(loader.hasPlugin());

    // One bad value is enough to leave the loader unprepared: a zero rate, a zero block size or a
    // negative rate, each beside an acceptable partner.
    for (auto [rate, block] : {std::pair{0.0, 512}, std::pair{44100.0, 0}, std::pair{-1.0, 64}})
    {
        loader.prepare(rate, block);
        EXPECT_FALSE(loader.isPrepared());
        EXPECT_FALSE(loader.loadPlugin(synthBundle()));
        EXPECT_EQ(loader.lastErrorText(), "prepare() must be called before loadPlugin()");
    }
}

TEST_F(Vst3LoaderTest, PlaysNotesIntoTheInstrument)
{
    loader.prepare(44100.0, 512);
    ASSERT_TRUE(loader.loadPlugin(synthBundle())) << loader.lastErrorText();
    EXPECT_TRUE(loader.lastErrorText().isEmpty());
    EXPECT_EQ(loader.pluginName(), synthName);

    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    EXPECT_TRUE(loader.process(buffer));
    // This silent block is the baseline: the peak measured after noteOn can then only come from
    // the note.
    EXPECT_EQ(peakOf(buffer), 0.0f) << "silent before any note";

    loader.noteOn(1, 69, 1.0f, 0);
    buffer.clear();
    ASSERT_TRUE(loader.process(buffer));
    EXPECT_GT(peakOf(buffer), 0.05f);
    EXPECT_TRUE(loader.pendingEvents().isEmpty());

    // Note-off and all-notes-off let the sound die away.
    loader.noteOff(1, 69, 0);
    loader.allNotesOff();
    // 40 blocks of 512 frames are 20480 frames, about 0.46 s at 44100 Hz, for the release to fade.
    // The buffer is cleared before each block, so the peak checked afterwards is the last block's
    // alone.
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        loader.process(buffer);
    }
    EXPECT_LT(peakOf(buffer), 1.0e-3f);
}

// Mono plug-ins play in the single-plug-in host as they do in a track: a mono
// instrument is heard on both sides, a one-in one-out effect hears both sides mixed and
// feeds both.
TEST_F(Vst3LoaderTest, MonoPluginsSoundOnBothSides)
{
    loader.prepare(44100.0, 512);
    ASSERT_TRUE(loader.loadPlugin(monoBundle())) << loader.lastErrorText();
    ASSERT_EQ(loader.plugin()->getTotalNumOutputChannels(), 1);
    juce::AudioBuffer<float> buffer(2, 512);
    loader.noteOn(1, 60, 1.0f, 0);
    for (int block = 0; block < 3; ++block)
    {
        buffer.clear();
        ASSERT_TRUE(loader.process(buffer));
    }
    const float left = buffer.getMagnitude(0, 0, 512);
    EXPECT_GT(left, 0.05f);
    // Samples 0, 37, 74 and so on up to 481 are compared. Equality is exact because both sides
    // carry the same mono signal.
    for (int i = 0; i < 512; i += 37)
        EXPECT_EQ(buffer.getSample(1, i), buffer.getSample(0, i)) << i;

    // Loads over the mono instrument without another prepare(): the rate and block size given
    // earlier still hold.
    ASSERT_TRUE(loader.loadPlugin(monoEffectBundle())) << loader.lastErrorText();
    ASSERT_EQ(loader.plugin()->getTotalNumInputChannels(), 1);
    // The mix is the average of both sides: 0.4 and 0.2 give 0.3 on each, 0.0 and 0.5 give 0.25.
    // The second pair has a silent left side, so an effect fed from the left channel alone would
    // fail.
    for (const auto& [l, r] : {std::pair{0.4f, 0.2f}, std::pair{0.0f, 0.5f}})
    {
        juce::FloatVectorOperations::fill(buffer.getWritePointer(0), l, 512);
        juce::FloatVectorOperations::fill(buffer.getWritePointer(1), r, 512);
        ASSERT_TRUE(loader.process(buffer));
        EXPECT_NEAR(buffer.getSample(0, 100), (l + r) / 2, 1.0e-6);
        EXPECT_NEAR(buffer.getSample(1, 100), (l + r) / 2, 1.0e-6);
    }
}

// Queuing needs neither prepare() nor a plug-in. The negative offset -20 becomes 0, while 100 is
// kept.
TEST_F(Vst3LoaderTest, QueuesMidiAtClampedOffsets)
{
    loader.noteOn(3, 60, 1.0f, -20);
    loader.noteOff(3, 60, 100);
    std::vector<std::pair<int, juce::MidiMessage>> events;
    for (const auto event : loader.pendingEvents())
        events.emplace_back(event.samplePosition, event.getMessage());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, 0);
    EXPECT_TRUE(events[0].second.isNoteOn());
    EXPECT_EQ(events[0].second.getChannel(), 3);
    EXPECT_EQ(events[0].second.getVelocity(), 127);
    EXPECT_EQ(events[1].first, 100);
    EXPECT_TRUE(events[1].second.isNoteOff());
    EXPECT_EQ(events[1].second.getVelocity(), 0);

    loader.prepare(44100.0, 256); // preparing drops what was pending
    EXPECT_TRUE(loader.pendingEvents().isEmpty());

    loader.allNotesOff();
    std::vector<juce::MidiMessage> panic;
    for (const auto event : loader.pendingEvents())
    {
        EXPECT_EQ(event.samplePosition, 0);
        panic.push_back(event.getMessage());
    }
    // Two controllers on each of 16 channels make 32 messages, paired by channel: channel 1 is at
    // indices 0 and 1, channel 16 at 30 and 31. Controller 123 (all notes off) comes before 120
    // (all sound off).
    ASSERT_EQ(panic.size(), 32u);
    for (int ch = 1; ch <= 16; ++ch)
    {
        const auto& notesOff = panic[static_cast<size_t>(2 * (ch - 1))];
        const auto& soundOff = panic[static_cast<size_t>(2 * (ch - 1) + 1)];
        EXPECT_TRUE(notesOff.isController() && notesOff.getControllerNumber() == 123 &&
                    notesOff.getControllerValue() == 0 && notesOff.getChannel() == ch);
        EXPECT_TRUE(soundOff.isController() && soundOff.getControllerNumber() == 120 &&
                    soundOff.getControllerValue() == 0 && soundOff.getChannel() == ch);
    }
}

TEST_F(Vst3LoaderTest, ProcessWithoutInstanceSilencesAndReportsFalse)
{
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    for (int i = 0; i < 64; ++i)
        buffer.setSample(0, i, 0.5f);
    loader.noteOn(1, 60, 1.0f, 0);
    // With no instance the block is silenced rather than left holding its input, and the queued
    // note is dropped, so it cannot sound in a plug-in loaded later.
    EXPECT_FALSE(loader.process(buffer));
    EXPECT_EQ(peakOf(buffer), 0.0f);
    EXPECT_TRUE(loader.pendingEvents().isEmpty());
    EXPECT_TRUE(loader.pluginName().isEmpty());
}

TEST_F(Vst3LoaderTest, FailedLoadKeepsTheErrorAndLeavesNoInstance)
{
    loader.prepare(44100.0, 512);
    ASSERT_TRUE(loader.loadPlugin(synthBundle()));
    EXPECT_FALSE(loader.loadPlugin(quadBundle()));
    EXPECT_TRUE(loader.lastErrorText().startsWith("refused Harvo Test Quad"));
    EXPECT_FALSE(loader.hasPlugin()) << "the previous instance is unloaded before the new load";

    // A successful load clears the earlier refusal's text, and the failed load did not undo
    // prepare().
    ASSERT_TRUE(loader.loadPlugin(effectBundle()));
    EXPECT_TRUE(loader.lastErrorText().isEmpty());
    // Preparing again with a plug-in loaded keeps it loaded and moves it to the new rate and block
    // size.
    loader.prepare(48000.0, 128);
    EXPECT_EQ(loader.plugin()->getSampleRate(), 48000.0);
    EXPECT_EQ(loader.plugin()->getBlockSize(), 128);
    loader.unload();
    EXPECT_FALSE(loader.hasPlugin());
}

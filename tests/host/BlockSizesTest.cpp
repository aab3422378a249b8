// The rack with the real test instrument and effect at the block sizes and rates musicians run their
// servers at: a plug-in loaded at one size and played at another is prepared for the other, and a
// device block longer than the size the plug-ins were prepared for reaches them in pieces. The
// sanitizer build stops on any plug-in handed more samples than it allocated for.
#include "host/BlockPieces.h"
#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"
#include "host/TestPlugins.h"
#include "support/Pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vesk::core::Rack;
using vesk::core::Slot;
using vesk::core::SlotKind;
using vesk::core::TargetType;

namespace
{

// Middle C, the test note.
const double testNoteHz = juce::MidiMessage::getMidiNoteInHertz(60);

struct BlockRow
{
    double rate;
    int block;
    // The size the device starts at again while the rack plays.
    int changedTo;
};

class RackAtBlockSizes : public harvo::test::PluginTest, public ::testing::WithParamInterface<BlockRow>
{
protected:
    void loadInto(int track)
    {
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        ASSERT_TRUE(
            host.loadPlugin(track, {SlotKind::Voice, 0}, harvo::test::synthBundle(), name, descriptors));
        ASSERT_TRUE(
            host.loadPlugin(track, {SlotKind::Fx, 0}, harvo::test::effectBundle(), name, descriptors));
        rack.track(track).voice = Slot{};
        rack.track(track).voice->targetType = TargetType::VstInstrument;
        Slot fx;
        fx.kind = SlotKind::Fx;
        fx.targetType = TargetType::VstFx;
        rack.track(track).fx = {fx};
    }

    // Plays the test note on `track` for about half a second in device blocks of `block` and gives
    // the pitch heard on the left output.
    double pitchPlayed(int track, double rate, int block)
    {
        engine.setKeyboardTrack(track);
        engine.panic();
        std::vector<float> heard;
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer unused;
        for (int i = 0; i < 4; ++i) // the panic's sequence and the old note's end
            master->processBlock(buffer, unused);
        engine.playTestNote();
        const int skip = static_cast<int>(rate * 0.05); // the note's start
        while (static_cast<int>(heard.size()) < skip + static_cast<int>(rate * 0.5))
        {
            buffer.clear();
            master->processBlock(buffer, unused);
            heard.insert(heard.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        }
        heard.erase(heard.begin(), heard.begin() + skip);
        return vesk::test::pitchOf(heard, rate);
    }

    JucePluginHost host;
    Rack rack;
    JuceAudioEngine engine;
    vesk::host::MasterProcessor* master = nullptr;
};

} // namespace

TEST_P(RackAtBlockSizes, TheNoteSoundsAtItsPitchAfterLoadsAndAChangeOfBlockSize)
{
    const auto row = GetParam();
    // The plug-ins load at the host's own rate and size, before any device is known.
    loadInto(0);
    engine.start();
    engine.audioDeviceManager().closeAudioDevice();
    master = engine.masterProcessor();
    ASSERT_NE(master, nullptr);

    // The device starts, then the set's plug-ins join the graph.
    master->prepareToPlay(row.rate, row.block);
    engine.rebuildGraph(host, rack);
    EXPECT_NEAR(pitchPlayed(0, row.rate, row.block), testNoteHz, testNoteHz * 0.01);

    // A plug-in loaded into a slot while the rack plays joins at the device's size.
    loadInto(1);
    engine.rebuildGraph(host, rack);
    EXPECT_NEAR(pitchPlayed(1, row.rate, row.block), testNoteHz, testNoteHz * 0.01);

    // The device stops and starts again at another block size while the rack plays.
    master->releaseResources();
    master->prepareToPlay(row.rate, row.changedTo);
    EXPECT_NEAR(pitchPlayed(0, row.rate, row.changedTo), testNoteHz, testNoteHz * 0.01);
    EXPECT_NEAR(pitchPlayed(1, row.rate, row.changedTo), testNoteHz, testNoteHz * 0.01);

    // A device block longer than the one it started with (the server's size grew before the device
    // was started again) reaches the plug-ins in pieces they were prepared for.
    EXPECT_NEAR(pitchPlayed(0, row.rate, row.changedTo * 2 + 17), testNoteHz, testNoteHz * 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RackAtBlockSizes,
    ::testing::Values(BlockRow{44100.0, 64, 1024}, BlockRow{44100.0, 256, 64}, BlockRow{44100.0, 1024, 4096},
                      BlockRow{44100.0, 2048, 256}, BlockRow{44100.0, 4096, 512}, BlockRow{48000.0, 64, 2048},
                      BlockRow{48000.0, 256, 1024}, BlockRow{48000.0, 1024, 512},
                      BlockRow{48000.0, 2048, 4096}, BlockRow{48000.0, 4096, 64}, BlockRow{96000.0, 64, 256},
                      BlockRow{96000.0, 256, 2048}, BlockRow{96000.0, 1024, 64},
                      BlockRow{96000.0, 2048, 1024}, BlockRow{96000.0, 4096, 2048}),
    [](const ::testing::TestParamInfo<BlockRow>& row)
    { return std::to_string(static_cast<int>(row.param.rate)) + "Hz" + std::to_string(row.param.block); });

namespace
{

// A device that only says what it started with.
class AnnouncingDevice : public juce::AudioIODevice
{
public:
    AnnouncingDevice(int blockSize, int inputs, int outputs)
        : juce::AudioIODevice("announcing", "test")
        , block(blockSize)
        , ins(inputs)
        , outs(outputs)
    {
    }
    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {block}; }
    int getDefaultBufferSize() override { return block; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return mask(outs); }
    juce::BigInteger getActiveInputChannels() const override { return mask(ins); }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    static juce::BigInteger mask(int count)
    {
        juce::BigInteger bits;
        bits.setRange(0, count, true);
        return bits;
    }
    int block;
    int ins;
    int outs;
};

// Records the length of every block and where its channels start.
class PieceRecorder : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext&) override
    {
        lengths.push_back(numSamples);
        firstInput.push_back(numInputs > 0 ? inputs[0] : nullptr);
        firstOutput.push_back(numOutputs > 0 ? outputs[0] : nullptr);
        for (int ch = 0; ch < numOutputs; ++ch)
            for (int i = 0; i < numSamples; ++i)
                outputs[ch][i] = 1.0f;
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override {}

    std::vector<int> lengths;
    std::vector<const float*> firstInput;
    std::vector<float*> firstOutput;
    int starts = 0;
};

} // namespace

TEST(BlockPieces, ABlockLongerThanTheDeviceAnnouncedIsHandedOnInPiecesOfThatSize)
{
    struct Case
    {
        int announced;
        int block;
        std::vector<int> pieces;
    };
    const Case cases[] = {{512, 512, {512}},
                          {512, 256, {256}},
                          {512, 1024, {512, 512}},
                          {256, 1000, {256, 256, 256, 232}},
                          {1024, 4096, {1024, 1024, 1024, 1024}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.announced) + " announced, " + std::to_string(c.block) + " came");
        PieceRecorder inner;
        vesk::host::BlockPieces pieces(inner);
        AnnouncingDevice device(c.announced, 2, 2);
        pieces.audioDeviceAboutToStart(&device);
        EXPECT_EQ(inner.starts, 1);

        juce::AudioBuffer<float> in(2, c.block);
        juce::AudioBuffer<float> out(2, c.block);
        out.clear();
        pieces.audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(),
                                                2, c.block, {});
        EXPECT_EQ(inner.lengths, c.pieces);
        int start = 0;
        for (size_t i = 0; i < inner.lengths.size(); ++i)
        {
            EXPECT_EQ(inner.firstInput[i], in.getReadPointer(0, start));
            EXPECT_EQ(inner.firstOutput[i], out.getWritePointer(0, start));
            start += inner.lengths[i];
        }
        // Every sample of the device's block was written, none past it.
        EXPECT_EQ(out.findMinMax(1, 0, c.block), juce::Range<float>(1.0f, 1.0f));
    }
}

TEST(BlockPieces, MoreChannelsThanTheDeviceStartedWithGiveSilenceRatherThanAnOverrun)
{
    PieceRecorder inner;
    vesk::host::BlockPieces pieces(inner);
    AnnouncingDevice device(256, 1, 2);
    pieces.audioDeviceAboutToStart(&device);

    juce::AudioBuffer<float> in(4, 512);
    juce::AudioBuffer<float> out(2, 512);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(out.getWritePointer(ch), 0.5f, 512);
    pieces.audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), 4, out.getArrayOfWritePointers(), 2,
                                            512, {});
    EXPECT_TRUE(inner.lengths.empty());
    EXPECT_EQ(out.getMagnitude(0, 512), 0.0f);
    EXPECT_EQ(out.getMagnitude(1, 0, 512), 0.0f);
}

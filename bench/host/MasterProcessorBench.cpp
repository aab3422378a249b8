// One 512-sample block at 44.1 kHz through 16 tracks of a voice and three light effects:
// through the master processor, through the same topology as a juce::AudioProcessorGraph,
// and the floor: a plain loop that only sums 16 stereo buffers. Besides, tails that decay through
// the denormal range against tails of zeros.
#include "host/MasterProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

namespace
{

constexpr int numTracks = 16;
constexpr int blockSize = 512;
constexpr double sampleRate = 44100.0;

// Shared scaffolding of the light processors.
class LightProcessor : public juce::AudioPluginInstance
{
public:
    explicit LightProcessor(bool isVoice)
        : juce::AudioPluginInstance(
              isVoice ? BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true)
                      : BusesProperties()
                            .withInput("In", juce::AudioChannelSet::stereo(), true)
                            .withOutput("Out", juce::AudioChannelSet::stereo(), true))
    {
    }
    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = getName(); }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

// A saw oscillator.
class SawVoice final : public LightProcessor
{
public:
    explicit SawVoice(float hz) : LightProcessor(true), step(hz / static_cast<float>(sampleRate)) {}
    const juce::String getName() const override { return "Saw"; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        auto* left = buffer.getWritePointer(0);
        auto* right = buffer.getWritePointer(1);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            phase += step;
            if (phase >= 1.0f)
                phase -= 1.0f;
            const float v = 0.2f * (2.0f * phase - 1.0f);
            left[i] = v;
            right[i] = v;
        }
    }

private:
    float step;
    float phase = 0.0f;
};

// A voice that only writes a constant (vectorised): the lightest possible sound source.
class ConstantVoice final : public LightProcessor
{
public:
    explicit ConstantVoice(float v) : LightProcessor(true), value(v) {}
    const juce::String getName() const override { return "Constant"; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), value, buffer.getNumSamples());
    }

private:
    float value;
};

// An effect that returns without touching the buffer: the lightest possible effect.
class PassThrough final : public LightProcessor
{
public:
    PassThrough() : LightProcessor(false) {}
    const juce::String getName() const override { return "PassThrough"; }
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

class Gain final : public LightProcessor
{
public:
    Gain() : LightProcessor(false) {}
    const juce::String getName() const override { return "Gain"; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.applyGain(0.8f);
    }
};

class OnePole final : public LightProcessor
{
public:
    OnePole() : LightProcessor(false) {}
    const juce::String getName() const override { return "OnePole"; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* x = buffer.getWritePointer(ch);
            float s = state[static_cast<size_t>(ch)];
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                s += 0.3f * (x[i] - s);
                x[i] = s;
            }
            state[static_cast<size_t>(ch)] = s;
        }
    }

private:
    std::array<float, 2> state{};
};

class Clip final : public LightProcessor
{
public:
    Clip() : LightProcessor(false) {}
    const juce::String getName() const override { return "Clip"; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clip(buffer.getWritePointer(ch), buffer.getReadPointer(ch), -0.5f,
                                              0.5f, buffer.getNumSamples());
    }
};

// The chain variants, the benchmarks' argument.
enum Variant : int
{
    light = 0,    // a constant voice, gain, clip, gain, all vectorised, so that the routing's cost shows
    moderate = 1, // a saw voice, gain, one-pole low-pass, clip, where the processors' own work dominates
    bare = 2,     // a constant voice and three effects that return at once: almost nothing but the routing
};

// One track's chain of a voice and three effects.
std::array<std::unique_ptr<juce::AudioPluginInstance>, 4> makeChain(int track, std::int64_t variant)
{
    const float level = 0.01f * static_cast<float>(track + 1);
    if (variant == moderate)
        return {std::make_unique<SawVoice>(110.0f * static_cast<float>(track + 1)), std::make_unique<Gain>(),
                std::make_unique<OnePole>(), std::make_unique<Clip>()};
    if (variant == bare)
        return {std::make_unique<ConstantVoice>(level), std::make_unique<PassThrough>(),
                std::make_unique<PassThrough>(), std::make_unique<PassThrough>()};
    return {std::make_unique<ConstantVoice>(level), std::make_unique<Gain>(), std::make_unique<Clip>(),
            std::make_unique<Gain>()};
}

// The master processor's block; the second argument is the number of channels the device hands
// it (a device with live inputs hands one channel per input, the outputs being the first two).
void BM_MasterProcessor(benchmark::State& state)
{
    vesk::host::MasterProcessor master;
    master.prepareToPlay(sampleRate, blockSize);
    vesk::host::GraphConfig config;
    for (int t = 0; t < numTracks; ++t)
    {
        auto& chain = config.chains[static_cast<size_t>(t)];
        for (auto& p : makeChain(t, state.range(0)))
            chain.processors.push_back(std::shared_ptr<juce::AudioPluginInstance>(std::move(p)));
        chain.hasVoice = true;
        for (auto& p : chain.processors)
            p->prepareToPlay(sampleRate, blockSize);
    }
    master.setGraph(&config);
    juce::AudioBuffer<float> buffer(static_cast<int>(state.range(1)), blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        master.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    master.setGraph(nullptr);
}
BENCHMARK(BM_MasterProcessor)
    ->Args({light, 2})
    ->Args({moderate, 2})
    ->Args({bare, 2})
    ->Args({bare, vesk::host::MasterProcessor::numLiveInputs});

// A voice whose output decays towards silence through a feedback loop, as a reverb or filter tail
// does: started either in the denormal range (the tail's last stretch) or at exact zero. Each block
// starts the tail afresh, so it never leaves the range it was started in.
class DecayingTail final : public LightProcessor
{
public:
    explicit DecayingTail(float startValue) : LightProcessor(true), start(startValue) {}
    const juce::String getName() const override { return "DecayingTail"; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* x = buffer.getWritePointer(ch);
            float s = start;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                s = s * 0.9995f + 0.0f * x[i];
                x[i] = s;
            }
        }
    }

private:
    float start;
};

// 16 tracks of a decaying tail through the master processor: argument 0 starts every tail at zero,
// 1 in the denormal range. With denormals flushed for the block the two cost the same.
void BM_MasterProcessorTails(benchmark::State& state)
{
    const float start = state.range(0) == 0 ? 0.0f : 1.0e-39f;
    vesk::host::MasterProcessor master;
    master.prepareToPlay(sampleRate, blockSize);
    vesk::host::GraphConfig config;
    for (auto& chain : config.chains)
    {
        chain.processors.push_back(std::make_shared<DecayingTail>(start));
        chain.hasVoice = true;
    }
    master.setGraph(&config);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        master.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    master.setGraph(nullptr);
}
BENCHMARK(BM_MasterProcessorTails)->ArgName("denormal")->Arg(0)->Arg(1);

void BM_JuceProcessorGraph(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInit; // the graph rebuilds on the message thread
    using Graph = juce::AudioProcessorGraph;
    Graph graph;
    graph.setPlayConfigDetails(0, 2, sampleRate, blockSize);
    auto output = graph.addNode(
        std::make_unique<Graph::AudioGraphIOProcessor>(Graph::AudioGraphIOProcessor::audioOutputNode), {},
        Graph::UpdateKind::async);
    for (int t = 0; t < numTracks; ++t)
    {
        auto processors = makeChain(t, state.range(0));
        std::array<Graph::Node::Ptr, 4> chain;
        for (size_t i = 0; i < chain.size(); ++i)
            chain[i] = graph.addNode(std::move(processors[i]), {}, Graph::UpdateKind::async);
        for (size_t i = 0; i < chain.size(); ++i)
        {
            const auto to = i + 1 < chain.size() ? chain[i + 1]->nodeID : output->nodeID;
            for (int ch = 0; ch < 2; ++ch)
                graph.addConnection({{chain[i]->nodeID, ch}, {to, ch}}, Graph::UpdateKind::async);
        }
    }
    graph.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.clear();
        graph.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    if (buffer.getMagnitude(0, blockSize) == 0.0f)
        state.SkipWithError("the graph produced silence");
    graph.releaseResources();
}
BENCHMARK(BM_JuceProcessorGraph)->Arg(light)->Arg(moderate)->Arg(bare);

// The same processors called directly, one chain after another, then summed: the work itself
// without any routing (shows what the master processor adds on top).
void BM_DirectChains(benchmark::State& state)
{
    std::array<std::array<std::unique_ptr<juce::AudioPluginInstance>, 4>, numTracks> chains;
    std::array<juce::AudioBuffer<float>, numTracks> buffers;
    for (int t = 0; t < numTracks; ++t)
    {
        chains[static_cast<size_t>(t)] = makeChain(t, state.range(0));
        buffers[static_cast<size_t>(t)].setSize(2, blockSize);
    }
    juce::AudioBuffer<float> out(2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        out.clear();
        for (size_t t = 0; t < chains.size(); ++t)
        {
            buffers[t].clear();
            for (auto& p : chains[t])
                p->processBlock(buffers[t], midi);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::add(out.getWritePointer(ch), buffers[t].getReadPointer(ch),
                                                 blockSize);
        }
        benchmark::DoNotOptimize(out.getReadPointer(0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectChains)->Arg(light)->Arg(moderate)->Arg(bare);

// The floor: only summing 16 stereo buffers into the output.
void BM_SumSixteenStereoBuffers(benchmark::State& state)
{
    std::array<juce::AudioBuffer<float>, numTracks> tracks;
    for (int t = 0; t < numTracks; ++t)
    {
        tracks[static_cast<size_t>(t)].setSize(2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(tracks[static_cast<size_t>(t)].getWritePointer(ch),
                                              0.01f * static_cast<float>(t), blockSize);
    }
    juce::AudioBuffer<float> out(2, blockSize);
    for (auto _ : state)
    {
        out.clear();
        for (const auto& track : tracks)
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::add(out.getWritePointer(ch), track.getReadPointer(ch),
                                                 blockSize);
        benchmark::DoNotOptimize(out.getReadPointer(0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SumSixteenStereoBuffers);

} // namespace

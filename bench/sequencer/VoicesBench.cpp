// One 512-sample block at 44.1 kHz through the built-in voices with every pool full: sixteen
// tracks spread over the four sound engines, long decays and fresh notes every block, so that
// OSC-1, FM-2OP and SAMPLE hold 32 voices each and NOISE 12, stealing as they go. Also one pool
// alone per engine, to see which one costs what.
#include "sequencer/SequencerCatalog.h"
#include "sequencer/voices/SequencerVoices.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr int kBlock = 512;
constexpr double kRate = 44100.0;

std::shared_ptr<vesk::SampleData> longSample()
{
    auto s = std::make_shared<vesk::SampleData>();
    s->sampleRate = 44100;
    s->frames = 441000;
    s->channels = 1;
    s->left.resize(s->frames);
    for (std::uint32_t i = 0; i < s->frames; ++i)
        s->left[i] = static_cast<float>(0.5 * std::sin(0.05 * i));
    s->right = s->left;
    return s;
}

struct BusyVoices
{
    vesk::SequencerSong song;
    vesk::SequencerEvents events;
    std::unique_ptr<vesk::SequencerVoices> voices = std::make_unique<vesk::SequencerVoices>();
    std::vector<float> left = std::vector<float>(kBlock);
    std::vector<float> right = std::vector<float>(kBlock);
    int block = 0;

    // engine 0: the tracks cycle through all four engines; 1..4: every track on that engine.
    explicit BusyVoices(int engine)
    {
        voices->sample.storeShared(1, longSample());
        const auto presets = vesk::voicePresets();
        for (int t = 0; t < vesk::kSequencerTrackCount; ++t)
        {
            auto& track = song.tracks[static_cast<std::size_t>(t)];
            track.soundEngine = static_cast<std::uint8_t>(engine == 0 ? 1 + t % 4 : engine);
            track.voicePreset = presets[static_cast<std::size_t>(t) % presets.size()].id;
            track.params.values[vesk::ParamId::Decay] = 3000;
            song.trackSampleSlot[static_cast<std::size_t>(t)] = 1;
        }
    }

    void render()
    {
        events.clear();
        for (int t = 0; t < vesk::kSequencerTrackCount; ++t)
        {
            vesk::SequencerNoteOn n;
            n.track = static_cast<std::uint8_t>(t);
            n.note = static_cast<std::uint8_t>(36 + (t * 5 + block) % 48);
            n.velocity = 100;
            n.sampleOffset = (t * 32 + block * 7) % kBlock;
            events.noteOns.push(n);
        }
        ++block;
        float* channels[2] = {left.data(), right.data()};
        voices->render(song, events, channels, kBlock, kRate);
    }
};

void BM_VoicesBlock(benchmark::State& state)
{
    BusyVoices busy(static_cast<int>(state.range(0)));
    for (int i = 0; i < 8; ++i) // fill the pools first
        busy.render();
    for (auto _ : state)
    {
        busy.render();
        benchmark::DoNotOptimize(busy.left.data());
        benchmark::ClobberMemory();
    }
    int active = 0;
    for (int engine = 1; engine <= 4; ++engine)
        active += busy.voices->activeVoices(engine);
    state.counters["voices"] = active;
}
BENCHMARK(BM_VoicesBlock)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

} // namespace

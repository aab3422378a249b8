// One 512-sample block at 44.1 kHz through the sequencer's whole per-block path (commands, tempo,
// clock, machines, note scheduling, snapshot, note hand-over): busy tracks, stopped, and with a
// full command ring. The busy case runs with 1, 2, 4, 8 and 16 busy tracks to show how the cost
// grows with the number of tracks. A block's real-time budget is 512 / 44100 s = 11.6 ms.
#include "sequencer/SequencerLink.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{

using vesk::SequencerCommand;
using T = vesk::SequencerCommandType;

class CountingSink final : public vesk::SequencerMidiSink
{
public:
    void noteOn(int, int, float, int) noexcept override { ++events; }
    void noteOff(int, int, int) noexcept override { ++events; }
    long events = 0;
};

constexpr int kBlock = 512;
constexpr double kRate = 44100.0;

// busyTracks tracks play dense patterns (step tracks with repeats, arpeggios over held notes,
// generative tracks); the others keep their clocks but play nothing.
std::unique_ptr<vesk::SequencerLink> makeBusy(int busyTracks)
{
    auto link = std::make_unique<vesk::SequencerLink>();
    auto& engine = link->engine;
    engine.song.setMasterValue(vesk::ParamId::Tempo, 300);
    for (int t = 0; t < 16; ++t)
    {
        auto& track = engine.song.tracks[static_cast<std::size_t>(t)];
        if (t >= busyTracks)
        {
            track.machine = vesk::MachineType{0};
            continue;
        }
        track.params.values[vesk::ParamId::Div] = 6; // 1/64: 551 samples a step at 300 BPM
        track.params.values[vesk::ParamId::RndTime] = 20;
        track.params.values[vesk::ParamId::RndVel] = 20;
        switch (t % 3)
        {
            case 0: // step with repeats on every step
                track.machine = vesk::MachineType::Step;
                for (auto& s : track.livePage.steps)
                {
                    s.on = true;
                    s.repeatsAuthored = true;
                    s.repeats = 4;
                }
                track.storeLivePage();
                break;
            case 1: // arpeggio over four held notes
                track.machine = vesk::MachineType::Arpeggiator;
                for (int n = 0; n < 4; ++n)
                    engine.heldNotes[static_cast<std::size_t>(t)].notes[static_cast<std::size_t>(n)] =
                        static_cast<std::uint8_t>(60 + n * 4);
                engine.heldNotes[static_cast<std::size_t>(t)].count = 4;
                track.params.values[vesk::ParamId::Repeat] = 3;
                break;
            default: // generative, cycling through the three modes
                track.machine = vesk::MachineType::Generative;
                track.generatorMode = static_cast<vesk::GenMode>(1 + (t / 3) % 3);
                track.params.values[vesk::ParamId::Repeat] = 3;
                break;
        }
    }
    link->push(SequencerCommand(T::Start));
    return link;
}

void BM_BusyBlock(benchmark::State& state)
{
    auto link = makeBusy(static_cast<int>(state.range(0)));
    CountingSink sink;
    for (auto _ : state)
        link->renderBlock(kBlock, kRate, sink);
    state.counters["events/block"] =
        benchmark::Counter(static_cast<double>(sink.events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BusyBlock)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16);

void BM_StoppedBlock(benchmark::State& state)
{
    auto link = std::make_unique<vesk::SequencerLink>();
    CountingSink sink;
    for (auto _ : state)
        link->renderBlock(kBlock, kRate, sink);
}
BENCHMARK(BM_StoppedBlock);

// A full ring before every block (255 waiting; the block applies 64 of them), 16 busy tracks.
void BM_FullCommandRingBlock(benchmark::State& state)
{
    auto link = makeBusy(16);
    CountingSink sink;
    const SequencerCommand mix[] = {
        {T::ToggleStep, 3},   {T::AdjustParameter, 4, 2}, {T::Pad, 5},           {T::SetStepVelocity, 2, 90},
        {T::LaunchScene, 0},  {T::SetRole, 7, 6},         {T::EditVariation, 1}, {T::SelectPage, 0},
        {T::NoteOn, 64, 100}, {T::NoteOff, 64},           {T::ShiftPage, 0, 1},  {T::SetSoundVariant, 7, 3},
    };
    constexpr int kMix = static_cast<int>(sizeof(mix) / sizeof(mix[0]));
    int next = 0;
    for (auto _ : state)
    {
        while (link->push(mix[next % kMix]))
            ++next;
        const auto start = std::chrono::steady_clock::now();
        link->renderBlock(kBlock, kRate, sink);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_FullCommandRingBlock)->UseManualTime();

} // namespace

// Loading a plug-in into a slot and saving and restoring its state, with the
// project's own test plug-ins.
#include "host/JucePluginHost.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{

juce::String bundleOf(const char* binaryPath)
{
    return juce::File(juce::String(binaryPath))
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory()
        .getFullPathName();
}

const vesk::core::SlotRef voice{vesk::core::SlotKind::Voice, 0};
const vesk::core::SlotRef firstFx{vesk::core::SlotKind::Fx, 0};

void loadInto(benchmark::State& state, const char* binary, vesk::core::SlotRef slot)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    JucePluginHost host;
    const juce::String path = bundleOf(binary);
    std::string name;
    std::vector<vesk::core::ParameterDescriptor> descriptors;
    for (auto _ : state)
    {
        // Each load replaces (and frees) the instance loaded before.
        if (!host.loadPlugin(0, slot, path, name, descriptors))
            state.SkipWithError("load failed");
    }
}

void BM_LoadInstrumentIntoVoice(benchmark::State& state)
{
    loadInto(state, HARVO_TEST_SYNTH_BINARY, voice);
}
BENCHMARK(BM_LoadInstrumentIntoVoice)->Unit(benchmark::kMillisecond);

void BM_LoadEffectIntoSlot(benchmark::State& state)
{
    loadInto(state, HARVO_TEST_EFFECT_BINARY, firstFx);
}
BENCHMARK(BM_LoadEffectIntoSlot)->Unit(benchmark::kMillisecond);

struct LoadedSynth
{
    LoadedSynth()
    {
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        ok = host.loadPlugin(0, voice, bundleOf(HARVO_TEST_SYNTH_BINARY), name, descriptors);
    }
    juce::ScopedJuceInitialiser_GUI juceInit;
    JucePluginHost host;
    juce::TemporaryFile file{".vststate"};
    bool ok = false;
};

void BM_SaveState(benchmark::State& state)
{
    LoadedSynth synth;
    if (!synth.ok)
        state.SkipWithError("load failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(synth.host.saveState(0, voice, synth.file.getFile()));
    state.SetBytesProcessed(state.iterations() * synth.file.getFile().getSize());
}
BENCHMARK(BM_SaveState)->Unit(benchmark::kMicrosecond);

void BM_RestoreState(benchmark::State& state)
{
    LoadedSynth synth;
    if (!synth.ok || !synth.host.saveState(0, voice, synth.file.getFile()))
        state.SkipWithError("load or save failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(synth.host.loadState(0, voice, synth.file.getFile()));
    state.SetBytesProcessed(state.iterations() * synth.file.getFile().getSize());
}
BENCHMARK(BM_RestoreState)->Unit(benchmark::kMicrosecond);

// A preset loaded into a slot as the preset browser loads it: the plug-in made and prepared, its
// state handed over, the instance put in place. The instrument stands for one that reads its
// samples from its state; the argument is how long that reading takes, in microseconds, each
// time the plug-in is handed a state.
void BM_LoadPresetIntoSampler(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::DynamicLibrary module;
    if (!module.open(HARVO_TEST_SAMPLER_BINARY))
    {
        state.SkipWithError("no sampler module");
        return;
    }
    auto* readingTime = reinterpret_cast<void (*)(int)>(module.getFunction("harvoSamplerReadingTime"));
    auto* handOvers = reinterpret_cast<int (*)()>(module.getFunction("harvoSamplerStateHandOvers"));
    if (readingTime == nullptr || handOvers == nullptr)
    {
        state.SkipWithError("no sampler switches");
        return;
    }
    JucePluginHost host;
    const juce::String path = bundleOf(HARVO_TEST_SAMPLER_BINARY);
    auto first = host.preparePlugin(path);
    if (!first)
    {
        state.SkipWithError("load failed");
        return;
    }
    juce::MemoryBlock preset;
    first->record.instance->getStateInformation(preset);
    readingTime(static_cast<int>(state.range(0)));
    const int handedBefore = handOvers();
    for (auto _ : state)
    {
        auto prepared = host.preparePlugin(path);
        if (!prepared || !JucePluginHost::applyState(*prepared->record.instance, preset))
            state.SkipWithError("preset load failed");
        else
            host.install(0, voice, std::move(*prepared));
    }
    readingTime(0);
    state.counters["states per load"] =
        static_cast<double>(handOvers() - handedBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadPresetIntoSampler)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond);

// What the parameter pages poll at 15 Hz.
void BM_ListParameters(benchmark::State& state)
{
    LoadedSynth synth;
    if (!synth.ok)
        state.SkipWithError("load failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(synth.host.listParameters(0, voice));
}
BENCHMARK(BM_ListParameters)->Unit(benchmark::kMicrosecond);

} // namespace

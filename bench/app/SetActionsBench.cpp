// Saving and loading a full set through the set actions: 16 tracks, each the project's test
// instrument and four test effects with state. Each is measured beside its floor, the plug-in
// work alone: writing the 80 state files, and creating the 80 instances and restoring their state.
#include "app/SetActions.h"
#include "host/AppModel.h"
#include "host/PluginStateFiles.h"
#include "sequencer/SequencerLink.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;

constexpr int effectsPerTrack = 4;

juce::String bundleOf(const char* binaryPath)
{
    return juce::File(juce::String(binaryPath))
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory()
        .getFullPathName();
}

// The model with every track filled, parameter values moved away from the defaults so each
// plug-in has a state of its own to write and restore.
struct FullRack
{
    FullRack()
    {
        juce::Logger::setCurrentLogger(&quiet);
        const auto synth = bundleOf(HARVO_TEST_SYNTH_BINARY);
        const auto effect = bundleOf(HARVO_TEST_EFFECT_BINARY);
        for (int t = 0; t < vesk::core::Rack::trackCount && ok; ++t)
        {
            ok = add(t, {SlotKind::Voice, 0}, synth, vesk::core::TargetType::VstInstrument);
            for (int f = 0; f < effectsPerTrack && ok; ++f)
                ok = add(t, {SlotKind::Fx, f}, effect, vesk::core::TargetType::VstFx);
        }
        model.engine.rebuildGraph(model.host, model.set.rack);
        folder.deleteRecursively();
    }
    ~FullRack()
    {
        folder.deleteRecursively();
        juce::Logger::setCurrentLogger(nullptr);
    }

    bool add(int track, SlotRef ref, const juce::String& path, vesk::core::TargetType type)
    {
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        if (!model.host.loadPlugin(track, ref, path, name, descriptors))
            return false;
        model.host.setParameter(track, ref, "p0", 0.1f + 0.05f * static_cast<float>(track % 10));
        vesk::core::Slot slot;
        slot.kind = ref.kind;
        slot.name = name;
        slot.targetType = type;
        slot.identityFormat = "VST3";
        slot.identityPath = path.toStdString();
        auto& t = model.set.rack.track(track);
        if (ref.kind == SlotKind::Voice)
            t.voice = slot;
        else
            t.fx.push_back(slot);
        return true;
    }

    // Every slot of the rack with its plug-in file and its state file in `dir`.
    template <typename Fn>
    void forEachSlot(Fn&& fn)
    {
        for (int t = 0; t < vesk::core::Rack::trackCount; ++t)
        {
            auto& track = model.set.rack.track(t);
            fn(t, SlotRef{SlotKind::Voice, 0}, *track.voice);
            for (int f = 0; f < static_cast<int>(track.fx.size()); ++f)
                fn(t, SlotRef{SlotKind::Fx, f}, track.fx[static_cast<size_t>(f)]);
        }
    }

    struct Quiet : juce::Logger
    {
        void logMessage(const juce::String&) override {}
    } quiet;
    juce::ScopedJuceInitialiser_GUI juceInit;
    AppModel model;
    juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("harvo-bench-set");
    bool ok = true;
};

void BM_SaveSet(benchmark::State& state)
{
    FullRack rack;
    SetActions actions(rack.model);
    if (!rack.ok)
        state.SkipWithError("plug-ins did not load");
    for (auto _ : state)
        if (actions.saveSet(rack.folder, rack.folder).folder == juce::File())
            state.SkipWithError("save failed");
}
BENCHMARK(BM_SaveSet)->Unit(benchmark::kMillisecond);

// A save with the built-in sequencer and no audio device running: no block will hand the song
// over, so the save takes it at once (it must not wait for a block that never comes). A few
// step edits wait in the ring each time, as a musician makes them between saves.
void BM_SaveSetWithSequencerWithoutDevice(benchmark::State& state)
{
    FullRack rack;
    vesk::SequencerLink link;
    rack.model.sequencer = &link;
    SetActions actions(rack.model);
    if (!rack.ok)
        state.SkipWithError("plug-ins did not load");
    if (rack.model.engine.audioRunning())
        state.SkipWithError("an audio device runs here: this case is for a machine without one");
    int step = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 4; ++i)
            link.push(
                vesk::SequencerCommand(vesk::SequencerCommandType::ToggleStep, step++ % vesk::kStepsPerPage));
        if (actions.saveSet(rack.folder, rack.folder).folder == juce::File())
            state.SkipWithError("save failed");
    }
    rack.model.sequencer = nullptr;
}
BENCHMARK(BM_SaveSetWithSequencerWithoutDevice)->Unit(benchmark::kMillisecond);

// The floor of a save: the 80 state files alone.
void BM_SaveSetFloor_StateFilesOnly(benchmark::State& state)
{
    FullRack rack;
    if (!rack.ok)
        state.SkipWithError("plug-ins did not load");
    const auto dir = rack.folder.getChildFile("plugin-states");
    dir.createDirectory();
    int n = 0;
    rack.forEachSlot([&](int, SlotRef, vesk::core::Slot& slot)
                     { slot.stateRef = vesk::host::stateFileName(n++ == 0 ? "voice-" : "fx-"); });
    for (auto _ : state)
        rack.forEachSlot([&](int t, SlotRef ref, const vesk::core::Slot& slot)
                         { rack.model.host.saveState(t, ref, dir.getChildFile(slot.stateRef)); });
}
BENCHMARK(BM_SaveSetFloor_StateFilesOnly)->Unit(benchmark::kMillisecond);

void BM_LoadSet(benchmark::State& state)
{
    FullRack rack;
    SetActions actions(rack.model);
    const auto saved = actions.saveSet(rack.folder, {}).folder;
    if (!rack.ok || saved == juce::File())
        state.SkipWithError("set not saved");
    for (auto _ : state)
        if (actions.loadSet(saved, saved).outcome != SetActions::LoadOutcome::loaded)
            state.SkipWithError("load failed");
}
BENCHMARK(BM_LoadSet)->Unit(benchmark::kMillisecond);

// The floor of a load: releasing the instances, then creating the 80 instances and restoring
// their state from the same files, without the set file, the graph or the rack.
void BM_LoadSetFloor_InstancesAndStateOnly(benchmark::State& state)
{
    FullRack rack;
    SetActions actions(rack.model);
    const auto saved = actions.saveSet(rack.folder, {}).folder;
    if (!rack.ok || saved == juce::File())
        state.SkipWithError("set not saved");
    const auto dir = saved.getChildFile("plugin-states");
    rack.model.engine.clearGraph();
    for (auto _ : state)
    {
        rack.model.host.clear();
        rack.forEachSlot(
            [&](int t, SlotRef ref, const vesk::core::Slot& slot)
            {
                std::string name;
                std::vector<vesk::core::ParameterDescriptor> descriptors;
                rack.model.host.loadPlugin(t, ref, juce::String(slot.identityPath), name, descriptors);
                rack.model.host.loadState(t, ref, dir.getChildFile(slot.stateRef));
            });
    }
}
BENCHMARK(BM_LoadSetFloor_InstancesAndStateOnly)->Unit(benchmark::kMillisecond);

} // namespace

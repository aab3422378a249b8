// The idle cost of the rack views with a full rack: 16 tracks of the test synth with four
// test effects each, eight knobs a page. One frame of the main window in the perform mode
// (1100 x 680, with the perform view), the 15 Hz poll, the refresh of the track views, and
// the 4 Hz and 2 Hz timers of the perform view and its status bar.
//
// Counters: "core_percent" is the share of one core the timer takes at its rate;
// "frame_percent" is the share of one 60 Hz frame a paint takes.
#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "host/AppModel.h"
#include "ui/AppLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;

juce::String bundleOf(const char* binaryPath)
{
    return juce::File(juce::String(binaryPath))
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory()
        .getFullPathName();
}

// A counter of the share, in percent, that the measured time per iteration takes of a
// period that recurs `hz` times a second.
benchmark::Counter percentAt(double hz)
{
    return benchmark::Counter(1.0 / (hz * 100.0),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The user data folder in a fresh temporary home, set before anything reads it.
struct TemporaryHome
{
    TemporaryHome()
    {
        folder = juce::File::createTempFile("harvo-bench-home");
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome() { folder.deleteRecursively(); }
    juce::File folder;
};

class FullRack
{
public:
    FullRack()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        const auto synth = bundleOf(HARVO_TEST_SYNTH_BINARY);
        const auto fx = bundleOf(HARVO_TEST_EFFECT_BINARY);
        for (int track = 0; track < vesk::core::Rack::trackCount; ++track)
        {
            load(track, {SlotKind::Voice, 0}, synth);
            for (int i = 0; i < 4; ++i)
                load(track, {SlotKind::Fx, i}, fx);
        }
        model.set.rack.track(3).soloed = true;
        model.set.rack.track(5).muted = true;
        model.engine.rebuildGraph(model.host, model.set.rack);
        main = std::make_unique<MainComponent>(model, nullptr, &rail, nullptr);
        main->setMode(MainComponent::performMode);
        main->setSize(1100, 680);
        main->refreshTrackViews();
    }

    ~FullRack()
    {
        main.reset();
        model.engine.clearGraph();
        model.host.clear();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    bool complete() const { return loaded == 16 * 5; }

    TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    AppLookAndFeel lookAndFeel;
    AppModel model;
    harvo::studio::HarvoRailModel rail{nullptr};
    std::unique_ptr<MainComponent> main;

private:
    void load(int track, SlotRef ref, const juce::String& bundle)
    {
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        if (!model.host.loadPlugin(track, ref, bundle, name, descriptors))
            return;
        vesk::core::Slot slot;
        slot.kind = ref.kind;
        slot.name = name;
        slot.targetType = ref.kind == SlotKind::Voice ? vesk::core::TargetType::VstInstrument
                                                      : vesk::core::TargetType::VstFx;
        auto& t = model.set.rack.track(track);
        if (ref.kind == SlotKind::Voice)
            t.voice = slot;
        else
            t.fx.push_back(slot);
        ++loaded;
    }

    int loaded = 0;
};

FullRack& rack()
{
    static FullRack instance;
    return instance;
}

void BM_PaintPerformMode(benchmark::State& state)
{
    auto& r = rack();
    if (!r.complete())
        state.SkipWithError("the test plug-ins did not load");
    juce::Image frame(juce::Image::ARGB, 1100, 680, true);
    for (auto _ : state)
    {
        juce::Graphics g(frame);
        r.main->paintEntireComponent(g, true);
    }
    state.counters["frame_percent"] = percentAt(60.0);
}
BENCHMARK(BM_PaintPerformMode)->Unit(benchmark::kMillisecond);

void BM_IdlePoll(benchmark::State& state)
{
    auto& r = rack();
    if (!r.complete())
        state.SkipWithError("the test plug-ins did not load");
    for (auto _ : state)
        r.main->pollUi();
    state.counters["core_percent"] = percentAt(MainComponent::pollHz);
}
BENCHMARK(BM_IdlePoll)->Unit(benchmark::kMicrosecond);

void BM_RefreshTrackViews(benchmark::State& state)
{
    auto& r = rack();
    if (!r.complete())
        state.SkipWithError("the test plug-ins did not load");
    for (auto _ : state)
        r.main->refreshTrackViews();
}
BENCHMARK(BM_RefreshTrackViews)->Unit(benchmark::kMicrosecond);

void BM_IdleBadgeAndStatusTimers(benchmark::State& state)
{
    auto& r = rack();
    auto& perform = r.main->getPerformView();
    for (auto _ : state)
    {
        perform.timerCallback();
        benchmark::DoNotOptimize(perform.statusBar.poll());
    }
    // The badge timer runs at 4 Hz (only with an auxiliary source), the status bar at 2.
    state.counters["core_percent"] = percentAt(4.0);
}
BENCHMARK(BM_IdleBadgeAndStatusTimers)->Unit(benchmark::kMicrosecond);

} // namespace

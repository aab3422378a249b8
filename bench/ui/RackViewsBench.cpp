// The idle cost of the rack views with a full rack: 16 tracks of the test synth with four
// test effects each, eight knobs a page. One frame of the main window in the perform mode
// (1100 x 680, with the perform view), the 15 Hz poll, the refresh of the track views, and
// the 4 Hz and 2 Hz timers of the perform view and its status bar.
//
// With the studio as the auxiliary source and its step panel open in the perform view (an empty
// rack, the transport running or stopped), one round of every timer the perform mode runs (the
// studio's 30 Hz tick, the 15 Hz poll, the badges and the status bar) and the repaint of what
// the round asked to repaint, as the window does it: PerformTickPlayheadOnly when only the
// playhead moved on by a step, PerformTickNothingChanged when nothing changed.
//
// Counters: "core_percent" is the share of one core the timer takes at its rate;
// "frame_percent" is the share of one 60 Hz frame a paint takes.
#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "studio/SeqTrackAux.h"
#include "tests/support/RepaintRecorder.h"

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

class StudioPerform
{
public:
    StudioPerform()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        aux.stopTimer();
        main = std::make_unique<MainComponent>(model, &aux, &rail, aux.transportStrip());
        main->setMode(MainComponent::performMode);
        main->setSize(1100, 680);
        main->refreshTrackViews();
        auto& perform = main->getPerformView();
        if (perform.auxButton != nullptr)
            perform.auxButton->onClick();
        round(2);
        juce::Graphics g(frame);
        main->paintEntireComponent(g, true);
        recorder = std::make_unique<harvo::test::RepaintRecorder>(*main);
    }

    ~StudioPerform()
    {
        recorder.reset();
        main.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    void setPlaying(bool playing)
    {
        harvo::studio::sendCommand(source, playing ? vesk::SequencerCommandType::Start
                                                   : vesk::SequencerCommandType::Stop);
        round(2);
        repaint();
    }

    void render(int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            midi.clear();
            source.render(midi, 512, 44100.0);
        }
    }

    // One round of the timers after `blocks` audio blocks.
    void round(int blocks)
    {
        render(blocks);
        aux.timerCallback();
        main->pollUi();
        main->getPerformView().timerCallback();
        main->getPerformView().statusBar.poll();
    }

    int repaint()
    {
        return harvo::test::RepaintRecorder::pixelsIn(
            recorder->repaintInto(frame, juce::Colour(AppPalette::window)));
    }

    TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    AppLookAndFeel lookAndFeel;
    AppModel model;
    harvo::studio::SeqToRackSource source;
    harvo::studio::SeqTrackAux aux{source, model, {}};
    harvo::studio::HarvoRailModel rail{&aux};
    std::unique_ptr<MainComponent> main;
    juce::MidiBuffer midi;
    juce::Image frame{juce::Image::RGB, 1100, 680, true};
    std::unique_ptr<harvo::test::RepaintRecorder> recorder;
};

StudioPerform& studioPerform()
{
    static StudioPerform instance;
    return instance;
}

// Eleven blocks of 512 between rounds move the playhead by a sixteenth at 120 BPM.
void PerformTickPlayheadOnly(benchmark::State& state)
{
    auto& s = studioPerform();
    s.setPlaying(true);
    std::int64_t pixels = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        s.render(11);
        state.ResumeTiming();
        s.round(0);
        pixels += s.repaint();
    }
    state.counters["pixels_per_tick"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kAvgIterations);
}
BENCHMARK(PerformTickPlayheadOnly)->Unit(benchmark::kMicrosecond);

void PerformTickNothingChanged(benchmark::State& state)
{
    auto& s = studioPerform();
    s.setPlaying(false);
    std::int64_t pixels = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        s.render(3);
        state.ResumeTiming();
        s.round(0);
        pixels += s.repaint();
    }
    state.counters["pixels_per_tick"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kAvgIterations);
}
BENCHMARK(PerformTickNothingChanged)->Unit(benchmark::kMicrosecond);

} // namespace

// The studio's 30 Hz tick with 16 busy tracks: take the snapshot, update every studio view,
// and paint what a tick shows. Three audio blocks are rendered between two ticks (44.1 kHz,
// 512 samples: about 86 blocks a second), outside the timing. The goal: the tick and its
// repaints within 2% of one core, that is 667 us per tick at 30 ticks a second.
//
//   TickOnly            the snapshot and the views' updates
//   TickAndPaintBoth    the same, then both workspaces painted whole into images (more than a
//                       real repaint, which covers only what changed)
//   TickAndPaintSeen    the same with only the workspace on screen painted (the rail shows one)
//   TickPlayheadOnly    the sequence workspace on screen, one step track selected and nothing on:
//                       a tick where only the playheads move on by a step, and the repaint of
//                       what that tick asked to repaint, as the window does it
//   TickNothingChanged  the same with the transport stopped: a tick that changes nothing
#include "host/AppModel.h"
#include "studio/SeqTrackAux.h"
#include "ui/AppLookAndFeel.h"

#include "tests/support/RepaintRecorder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

using T = vesk::SequencerCommandType;

struct Studio
{
    Studio()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        aux.stopTimer();
        aux.sequenceWorkspace()->setBounds(0, 0, 1022, 680);
        aux.sessionWorkspace()->setBounds(0, 0, 1022, 680);
        aux.getPanel().setBounds(0, 0, 990, 330);
        // 16 step tracks with dense pages, two pages each, all playing.
        for (int t = 0; t < 16; ++t)
        {
            push(T::Pad, t);
            for (int s = 0; s < 16; s += 1 + t % 3)
                push(T::ToggleStep, s);
            push(T::AddPage);
            for (int s = 1; s < 16; s += 2)
                push(T::ToggleStep, s);
            push(T::SelectPage, 0);
            render(1);
        }
        push(T::Pad, 0);
        push(T::Start);
        render(8);
    }
    ~Studio() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    void push(T type, int index = 0) { harvo::studio::sendCommand(source, type, index); }

    void render(int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            midi.clear();
            source.render(midi, 512, 44100.0);
        }
    }

    void paint(juce::Component& c, juce::Image& image)
    {
        juce::Graphics g(image);
        c.paintEntireComponent(g, true);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    AppLookAndFeel lookAndFeel;
    harvo::studio::SeqToRackSource source;
    AppModel model;
    harvo::studio::SeqTrackAux aux{source, model, {}};
    juce::MidiBuffer midi;
    juce::Image sequenceImage{juce::Image::ARGB, 1022, 680, true};
    juce::Image sessionImage{juce::Image::ARGB, 1022, 680, true};
};

Studio& studio()
{
    static Studio s;
    return s;
}

void TickOnly(benchmark::State& state)
{
    auto& s = studio();
    for (auto _ : state)
    {
        state.PauseTiming();
        s.render(3);
        state.ResumeTiming();
        s.aux.timerCallback();
    }
}

void TickAndPaintBoth(benchmark::State& state)
{
    auto& s = studio();
    for (auto _ : state)
    {
        state.PauseTiming();
        s.render(3);
        state.ResumeTiming();
        s.aux.timerCallback();
        s.paint(*s.aux.sequenceWorkspace(), s.sequenceImage);
        s.paint(*s.aux.sessionWorkspace(), s.sessionImage);
    }
}

void TickAndPaintSeen(benchmark::State& state)
{
    auto& s = studio();
    for (auto _ : state)
    {
        state.PauseTiming();
        s.render(3);
        state.ResumeTiming();
        s.aux.timerCallback();
        s.paint(*s.aux.sequenceWorkspace(), s.sequenceImage);
    }
}

// What a tick repaints at the least: the sequence workspace's step editor panel, whole, as the
// panel asks for on every update; the overview only when a row changed (every step here).
void TickAndPaintPanel(benchmark::State& state)
{
    auto& s = studio();
    auto& panel = s.aux.sequenceWorkspace()->getPanel();
    juce::Image image(juce::Image::ARGB, std::max(1, panel.getWidth()), std::max(1, panel.getHeight()), true);
    for (auto _ : state)
    {
        state.PauseTiming();
        s.render(3);
        state.ResumeTiming();
        s.aux.timerCallback();
        s.paint(panel, image);
    }
}

void PaintOverview(benchmark::State& state)
{
    auto& s = studio();
    auto& overview = s.aux.sequenceWorkspace()->getOverview();
    juce::Image image(juce::Image::ARGB, std::max(1, overview.getWidth()), std::max(1, overview.getHeight()),
                      true);
    s.aux.timerCallback();
    for (auto _ : state)
        s.paint(overview, image);
}

void PaintMatrix(benchmark::State& state)
{
    auto& s = studio();
    auto& matrix = s.aux.sessionWorkspace()->getMatrix();
    juce::Image image(juce::Image::ARGB, std::max(1, matrix.getWidth()), std::max(1, matrix.getHeight()),
                      true);
    s.aux.timerCallback();
    for (auto _ : state)
        s.paint(matrix, image);
}

// An empty studio with the sequence workspace shown at the size the window gives it; ticks paint
// only what they asked to repaint into the window's picture.
struct QuietStudio
{
    QuietStudio()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        aux.stopTimer();
        aux.sequenceWorkspace()->setBounds(0, 0, 1022, 680);
        render(2);
        aux.timerCallback();
        juce::Graphics g(screen);
        aux.sequenceWorkspace()->paintEntireComponent(g, true);
        recorder = std::make_unique<harvo::test::RepaintRecorder>(*aux.sequenceWorkspace());
    }
    ~QuietStudio()
    {
        recorder.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    void render(int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            midi.clear();
            source.render(midi, 512, 44100.0);
        }
    }

    void setPlaying(bool playing)
    {
        harvo::studio::sendCommand(source, playing ? T::Start : T::Stop);
        render(2);
        aux.timerCallback();
        recorder->repaintInto(screen, juce::Colour(AppPalette::window));
    }

    juce::ScopedJuceInitialiser_GUI gui;
    AppLookAndFeel lookAndFeel;
    harvo::studio::SeqToRackSource source;
    AppModel model;
    harvo::studio::SeqTrackAux aux{source, model, {}};
    juce::MidiBuffer midi;
    juce::Image screen{juce::Image::RGB, 1022, 680, true};
    std::unique_ptr<harvo::test::RepaintRecorder> recorder;
};

QuietStudio& quietStudio()
{
    static QuietStudio s;
    return s;
}

// A sixteenth at 120 BPM lasts 5512.5 samples: eleven blocks of 512 move the playheads by one
// step (now and then by two).
void TickPlayheadOnly(benchmark::State& state)
{
    auto& s = quietStudio();
    s.setPlaying(true);
    std::int64_t pixels = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        s.render(11);
        state.ResumeTiming();
        s.aux.timerCallback();
        pixels += harvo::test::RepaintRecorder::pixelsIn(
            s.recorder->repaintInto(s.screen, juce::Colour(AppPalette::window)));
    }
    state.counters["pixels_per_tick"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kAvgIterations);
}

void TickNothingChanged(benchmark::State& state)
{
    auto& s = quietStudio();
    s.setPlaying(false);
    std::int64_t pixels = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        s.render(3);
        state.ResumeTiming();
        s.aux.timerCallback();
        pixels += harvo::test::RepaintRecorder::pixelsIn(
            s.recorder->repaintInto(s.screen, juce::Colour(AppPalette::window)));
    }
    state.counters["pixels_per_tick"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(TickPlayheadOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(TickNothingChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(TickAndPaintPanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintOverview)->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintMatrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(TickOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(TickAndPaintBoth)->Unit(benchmark::kMicrosecond);
BENCHMARK(TickAndPaintSeen)->Unit(benchmark::kMicrosecond);

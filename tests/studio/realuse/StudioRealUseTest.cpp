// The studio in the main component as the application builds it, with the JACK dummy device
// running the audio for real and the message loop running the timers: the test instrument on tracks 1 and 2,
// steps entered on track 1 in the "sequence" mode, the space bar, and the instrument sounding at the steps'
// times at the device; then a variation launched in the "session" mode while the pattern runs. Screenshots of
// both workspaces go to $HARVO_STUDIO_SHOTS when it is set.
#include "app/HarvoApplication.h"
#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "host/AppModel.h"
#include "host/AudioTestProcessors.h"
#include "host/TestPlugins.h"
#include "studio/SeqTrackAux.h"
#include "support/JackServer.h"
#include "support/PostedMessages.h"
#include "ui/AppLookAndFeel.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using vesk::core::SlotKind;
using vesk::core::SlotRef;

// After the instrument: remembers the device time (in samples) of every block in which sound
// starts after silence. Audio thread only writes; the test reads once the transport stopped.
class OnsetProbe : public harvo::test::RecordingProcessor
{
public:
    OnsetProbe() : RecordingProcessor(Role::effect, 1.0f) {}

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        RecordingProcessor::processBlock(buffer, midi);
        const float peak = buffer.getMagnitude(0, buffer.getNumSamples());
        const bool sounding = peak > 0.01f;
        if (sounding && !wasSounding)
        {
            const int i = count.load();
            if (i < static_cast<int>(onsets.size()))
            {
                onsets[static_cast<std::size_t>(i)] = samples;
                count.store(i + 1);
            }
        }
        wasSounding = sounding;
        samples += buffer.getNumSamples();
    }

    std::array<std::int64_t, 256> onsets{};
    std::atomic<int> count{0};

private:
    bool wasSounding = false;
    std::int64_t samples = 0;
};

// Runs the message loop for a while: timers, repaints and posted clicks happen for real.
void runFor(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(2ms);
}

// Runs the message loop until `done` holds or a generous limit passes; whether it holds. The
// snapshot the views show comes from the audio thread by the studio's timer, so a change made
// by a click or a key shows a few turns later, later still on a loaded machine.
template <typename Done>
bool runUntil(Done done, std::chrono::milliseconds limit = 60s)
{
    vesk::test::runPostedMessagesUntil(done, limit);
    return done();
}

void press(juce::Component& c, juce::Point<int> p)
{
    const auto pos = p.toFloat();
    const auto now = juce::Time::getCurrentTime();
    c.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos,
                                 juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &c, &c, now, pos, now, 1, false));
}

void shoot(juce::Component& c, const char* name)
{
    const char* dir = std::getenv("HARVO_STUDIO_SHOTS");
    if (dir == nullptr)
        return;
    const auto image = c.createComponentSnapshot(c.getLocalBounds());
    juce::File file = juce::File(dir).getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

bool jackOpen(juce::AudioDeviceManager& devices)
{
    auto* d = devices.getCurrentAudioDevice();
    return d != nullptr && d->getTypeName() == "JACK" && d->isOpen();
}

TEST(StudioRealUse, StepsEnteredInTheSequenceModeSoundOnTimeAndASessionLaunchTakesOver)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";

    vesk::test::JackServer jack("harvo-studio");
    ASSERT_TRUE(jack.started());
    ASSERT_TRUE(jack.waitUntilReady(15s)) << "jackd did not come up:\n" << jack.log();

    juce::ScopedJuceInitialiser_GUI gui;
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    {
        harvo::studio::SeqToRackSource source;
        AppModel model;
        auto& devices = model.engine.audioDeviceManager();
        for (int attempt = 0; attempt < 20 && !jackOpen(devices); ++attempt)
        {
            devices.setCurrentAudioDeviceType("JACK", true);
            if (!jackOpen(devices))
                std::this_thread::sleep_for(300ms);
        }
        ASSERT_TRUE(jackOpen(devices));

        // The test instrument on tracks 1 and 2, each followed by a probe.
        std::array<std::shared_ptr<OnsetProbe>, 2> probes{std::make_shared<OnsetProbe>(),
                                                          std::make_shared<OnsetProbe>()};
        auto& rack = model.set.rack;
        for (int t = 0; t < 2; ++t)
        {
            std::string name;
            std::vector<vesk::core::ParameterDescriptor> descriptors;
            ASSERT_TRUE(model.host.loadPlugin(t, SlotRef{SlotKind::Voice, 0}, harvo::test::synthBundle(),
                                              name, descriptors));
            rack.track(t).voice = vesk::core::Slot{};
            rack.track(t).voice->name = "Test Synth " + std::to_string(t + 1);
            rack.track(t).voice->targetType = vesk::core::TargetType::VstInstrument;
            rack.track(t).fx.resize(1);
            rack.track(t).fx[0].targetType = vesk::core::TargetType::VstFx;
        }
        model.engine.rebuildGraph(
            [&](int track, SlotRef ref) -> std::shared_ptr<juce::AudioPluginInstance>
            {
                if (track < 2 && ref.kind == SlotKind::Fx)
                    return probes[static_cast<std::size_t>(track)];
                return model.host.instance(track, ref);
            },
            rack);
        model.engine.setSequencerSource(&source);

        // The studio, the rail and the main component, wired as the main window wires them.
        auto aux = std::make_unique<harvo::studio::SeqTrackAux>(
            source, model, [&](double bpm) { model.engine.setTempo(bpm); });
        auto rail = std::make_unique<harvo::studio::HarvoRailModel>(aux.get());
        auto main = std::make_unique<MainComponent>(model, aux.get(), rail.get(), aux->transportStrip());
        // The main window's space bar rule.
        const auto space = [&]
        {
            const juce::KeyPress key(juce::KeyPress::spaceKey);
            EXPECT_TRUE(HarvoApplication::MainWindow::isTransportToggle(key));
            aux->togglePlay();
        };
        runFor(500ms);

        // "sequence": track 1 is selected; enter steps 1, 5, 9 and 13 in its grid.
        main->selectRail("sequence");
        auto& sequence = *aux->sequenceWorkspace();
        auto& grid = sequence.getPanel().getGrid();
        runFor(200ms);
        ASSERT_TRUE(grid.isVisible() && sequence.isVisible());
        // The grid learns of its selection on the studio's next tick: the second press toggles
        // only once the grid shows the step selected.
        for (int step : {4, 8, 12, 0})
        {
            press(grid, grid.cellBounds(step).getCentre()); // select
            ASSERT_TRUE(runUntil([&] { return grid.getSelectedStep() == step; })) << step;
            press(grid, grid.cellBounds(step).getCentre()); // toggle
            ASSERT_TRUE(
                runUntil([&] { return (aux->getSnapshot().tracks[0].pageStepMask >> step & 1) != 0; }))
                << step;
        }
        ASSERT_EQ(aux->getSnapshot().tracks[0].pageStepMask, 0x1111);

        // The space bar starts the transport: a quarter note apart at 120 BPM. A round of the page
        // and its first step again make five onsets, and the next page boundary is a round away.
        for (auto& p : probes)
            p->count.store(0);
        space();
        ASSERT_TRUE(runUntil([&] { return probes[0]->count.load() >= 5; })) << probes[0]->count.load();
        EXPECT_TRUE(runUntil([&] { return aux->getSnapshot().playing; }));
        shoot(sequence, "sequence.png");

        const int n = probes[0]->count.load();
        for (int i = 1; i < n; ++i)
        {
            const auto gap = probes[0]->onsets[static_cast<std::size_t>(i)] -
                             probes[0]->onsets[static_cast<std::size_t>(i - 1)];
            EXPECT_NEAR(static_cast<double>(gap), 22050.0, 512.0) << i;
        }
        EXPECT_EQ(probes[1]->count.load(), 0); // track 2 has no steps

        // "session": launch B on track 1 while playing; it takes over at the page boundary.
        main->selectRail("session");
        auto& session = *aux->sessionWorkspace();
        auto& matrix = session.getMatrix();
        runFor(200ms);
        press(matrix, matrix.cellBounds(0, 1).getCentre());
        // Queued first: the snapshot shows the launch waiting before B plays.
        runUntil(
            [&] {
                return aux->getSnapshot().tracks[0].queued == 1 || aux->getSnapshot().tracks[0].playing == 1;
            });
        EXPECT_EQ(aux->getSnapshot().tracks[0].queued, 1);
        shoot(session, "session-queued.png");
        EXPECT_TRUE(runUntil([&] { return aux->getSnapshot().tracks[0].playing == 1; }));
        EXPECT_EQ(aux->getSnapshot().tracks[0].queued, 255);
        shoot(session, "session.png");
        // B is a copy of A: it plays the same steps.
        const int before = probes[0]->count.load();
        EXPECT_TRUE(runUntil([&] { return probes[0]->count.load() > before; }));

        // Space again stops it.
        space();
        EXPECT_TRUE(runUntil([&] { return !aux->getSnapshot().playing; }));

        model.engine.setSequencerSource(nullptr);
        main.reset();
        rail.reset();
        aux.reset();
        model.engine.clearGraph();
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

} // namespace

#include "app/HarvoApplication.h"

#include "app/DisplayLoss.h"
#include "app/EndWatchdog.h"
#include "app/MainComponent.h"
#include "app/QuitRequests.h"
#include "studio/SeqTrackAux.h"
#include "ui/AppMetrics.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{

// How long the quit's teardown may take: deleting the main window (a plug-in's editor, and up to
// 5 s for the library refresh tool to stop), then the plug-ins, and closing the audio device and
// the MIDI inputs. Past this something waits for good (an editor whose destruction hangs, an audio
// server that stopped answering, a plug-in's own message thread) and the process ends without the
// rest. Every file is written on the message thread, which has left the message loop by now, so
// none is being written when the teardown begins.
constexpr auto quitLimit = std::chrono::seconds(10);

} // namespace

HarvoApplication::MainWindow::MainWindow(const juce::String& title, AppModel& model,
                                         harvo::studio::SeqTrackAux* studio,
                                         harvo::rack::ui::RailModel* railModel, juce::Component* header)
    : juce::DocumentWindow(title, juce::Colour(AppPalette::window), juce::DocumentWindow::allButtons, false)
    , trackAux(studio)
{
    // Off the desktop until it has its style: the framework builds a window on the desktop anew at
    // each change of its title bar or its resizing, and shows it at once, at whatever size it has.
    setUsingNativeTitleBar(true);
    auto* mainComponent = new MainComponent(model, trackAux, railModel, header);
    // A track chosen in a studio workspace goes through the model's rack dispatch like any other
    // change of the rack: the keyboard target follows at once, the main component's views at
    // the next message-loop turn.
    setContentOwned(mainComponent, true);
    // Full screen is the window manager's, as the fit asks for it.
    mainComponent->fullScreenToggle = [this] { fit.toggleFullScreen(); };
    setResizable(/*shouldBeResizable*/ true, /*useBottomRightCornerResizer*/ true);
    addToDesktop();
    // Inside the screen, as big as it holds the first size; never smaller than where the views
    // show whole, the frame aside.
    fit.open(AppMetrics::windowWidth, AppMetrics::windowHeight);
    setVisible(true);
    // A toggle held down acts once (see KeyHold).
    KeyHold::askForRepeatsWithoutReleases();
    // The shortcuts (Escape for panic above all) work from the first key press, without
    // a click into the window first.
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
}

HarvoApplication::MainWindow::~MainWindow() = default;

bool HarvoApplication::MainWindow::isTransportToggle(const juce::KeyPress& key)
{
    if (!(key == juce::KeyPress(juce::KeyPress::spaceKey)))
        return false;
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return false;
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*>(c) != nullptr)
            return false;
    return true;
}

bool HarvoApplication::MainWindow::keyPressed(const juce::KeyPress& key)
{
    if (trackAux != nullptr && isTransportToggle(key))
    {
        if (keyHold.pressStarts(juce::KeyPress::spaceKey))
            trackAux->togglePlay();
        return true;
    }
    // A key reaches the window when nothing below used it. With the keyboard focus on the main
    // component or inside it, its shortcuts have already seen the key. But the focus is often
    // elsewhere: on no component at all once a tapped button gave it away, on the window itself
    // when the desktop gives the window the focus at start or after a chooser or an editor
    // window closed. The shortcuts (Escape's panic above all) must work then too.
    if (auto* main = dynamic_cast<MainComponent*>(getContentComponent());
        main != nullptr && !main->hasKeyboardFocus(true))
        return main->keyPressed(key);
    return false;
}

bool HarvoApplication::MainWindow::keyStateChanged(bool isKeyDown)
{
    // Reaches the window as keyPressed does: the main component hears of it here when the keyboard
    // focus is not inside it.
    if (!isKeyDown)
    {
        keyHold.keysChanged();
        if (auto* main = dynamic_cast<MainComponent*>(getContentComponent());
            main != nullptr && !main->hasKeyboardFocus(true))
            main->keyStateChanged(false);
    }
    return false;
}

void HarvoApplication::MainWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    // A key let go while another window had the keyboard tells this one nothing.
    if (!isActiveWindow())
    {
        keyHold.forget();
        if (auto* main = dynamic_cast<MainComponent*>(getContentComponent()))
            main->forgetHeldKeys();
    }
}

void HarvoApplication::MainWindow::closeButtonPressed()
{
    // Quits at once: nothing is saved and nothing is asked.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void HarvoApplication::ButtonFocusHygiene::mouseUp(const juce::MouseEvent&)
{
    juce::MessageManager::callAsync(
        []
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (focused != nullptr && dynamic_cast<juce::Button*>(focused) != nullptr)
                focused->giveAwayKeyboardFocus();
        });
}

// The engine starts in initialise, once this start is known to be the one instance.
HarvoApplication::HarvoApplication() : model(AppModel::EngineStart::later) {}

HarvoApplication::~HarvoApplication() = default;

void HarvoApplication::initialise(const juce::String&)
{
    // Only now, past the framework's single-instance check: a refused second start opens no audio
    // client and no MIDI input, and cannot wait on an audio server that stopped answering.
    // Nor does this start wait on one: the default audio device opens once a scan on its own
    // thread has answered. A JACK server that stopped answering would otherwise hold this thread
    // with no window shown and every quit request unread, for as long as it stays stopped; now
    // the window shows, the status bar says "NO AUDIO", and the device opens by itself once the
    // server answers again. Plug-ins loaded before then were prepared for the engine's default
    // rate and block size: the graph is built again for the device's.
    model.engine.start(JuceAudioEngine::DeviceOpening::afterScan,
                       [this]
                       {
                           model.engine.clearGraph();
                           model.engine.rebuildGraph(model.host, model.set.rack);
                       });
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    // From the next audio block on the master processor renders the sequencer's MIDI.
    model.engine.setSequencerSource(&sequencerSource);
    model.sequencer = &sequencerSource;
    trackAux = std::make_unique<harvo::studio::SeqTrackAux>(
        sequencerSource, model, [this](double bpm) { model.engine.setTempo(bpm); });
    railModel = std::make_unique<harvo::studio::HarvoRailModel>(trackAux.get());
    mainWindow = std::make_unique<MainWindow>(getApplicationName(), model, trackAux.get(), railModel.get(),
                                              trackAux->transportStrip());
    // Only the main window's keys matter here, so the hygiene listens to it and what it holds: a
    // listener on the whole desktop would have the framework ask the X server where the pointer
    // is ten to fifty times a second for as long as the program runs.
    mainWindow->addMouseListener(&focusHygiene, /*wantsEventsForAllNestedChildComponents*/ true);
    // The main window has opened the framework's connection to the X server.
    DisplayLoss::watch([this] { endWithoutDisplay(); });
    QuitRequests::listen(*mainWindow);
}

void HarvoApplication::shutdown()
{
    if (DisplayLoss::happened())
        endWithoutDisplay();
    // A refused second start comes here too, with nothing built beyond the model and the engine
    // never started.
    if (mainWindow == nullptr)
        return;
    QuitRequests::stopListening();
    // Before the window's teardown, which can itself hang.
    EndWatchdog::start(quitLimit, "Harvo did not finish quitting in time; it stops now.\n", 1);
    mainWindow->removeMouseListener(&focusHygiene);
    model.engine.setSequencerSource(nullptr);
    model.sequencer = nullptr;
    // Deleting the main component ends the refresh tool and a file chooser that is open.
    mainWindow.reset();
    railModel.reset();
    // Every studio view has left its parent by now.
    trackAux.reset();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

void HarvoApplication::endWithoutDisplay()
{
    // The windows stay: deleting a plug-in's editor needs the plug-in's own connection, which
    // its message loop may hold while it waits in the display-loss handler. The refresh tool
    // is ended as at every exit, and stopping the engine lets a scan of the audio devices under
    // way finish, as the quit does.
    if (mainWindow != nullptr)
        if (auto* main = dynamic_cast<MainComponent*>(mainWindow->getContentComponent()))
            main->getRefresher().stop();
    model.engine.stop();
    std::fflush(nullptr);
    std::_Exit(1);
}

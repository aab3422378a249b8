// The program's top: the application object with the root model, the main window and
// the order in which everything is built at start and torn down at exit.
#pragma once

#include "app/HarvoRailModel.h"
#include "app/KeyHold.h"
#include "app/WindowFit.h"
#include "host/AppModel.h"
#include "sequencer/bridge/SeqToRackSource.h"
#include "ui/AppLookAndFeel.h"
#include "ui/AppMetrics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace harvo::studio
{
class SeqTrackAux;
}

class HarvoApplication : public juce::JUCEApplication
{
public:
    // The one main window. Its content is the MainComponent; it starts and stops the
    // sequencer's transport on the space bar, and hands the main component's shortcuts the keys
    // that reach the window while the keyboard focus is not inside the main component.
    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow(const juce::String& title, AppModel& model, harvo::studio::SeqTrackAux* trackAux,
                   harvo::rack::ui::RailModel* railModel, juce::Component* header);
        ~MainWindow() override;

        bool keyPressed(const juce::KeyPress& key) override;
        bool keyStateChanged(bool isKeyDown) override;
        void activeWindowStatusChanged() override;
        void closeButtonPressed() override;

        // Whether the key is the bare space bar and nothing else wants it: no modal
        // component is open and no text editor holds (or contains) the keyboard focus.
        static bool isTransportToggle(const juce::KeyPress& key);

    private:
        harvo::studio::SeqTrackAux* trackAux; // not owned; null: the space bar passes on
        KeyHold keyHold;
        // Its limits and its place on the screen.
        WindowFit fit{*this, {AppMetrics::minimumWindowWidth, AppMetrics::minimumWindowHeight}, true};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
    };

    // After every mouse-up, a button that holds the keyboard focus gives it away, so the
    // space bar reaches the window instead of clicking the button again.
    class ButtonFocusHygiene : public juce::MouseListener
    {
    public:
        void mouseUp(const juce::MouseEvent&) override;
    };

    HarvoApplication();
    ~HarvoApplication() override;

    const juce::String getApplicationName() override { return "Harvo"; }
    const juce::String getApplicationVersion() override { return "0.2.0"; }
    bool moreThanOneInstanceAllowed() override { return false; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;

private:
    // After the display was lost, instead of the usual shut-down: ends the refresh tool, closes
    // the audio device and the MIDI inputs (nothing is saved at any exit) and ends the process at
    // once, without deleting windows or plug-ins, whose own message loops may be held up by the
    // lost display.
    [[noreturn]] void endWithoutDisplay();

    AppLookAndFeel lookAndFeel;
    // The sequencer bridge is built before the model and destroyed after it: the engine,
    // whose audio thread renders from the bridge, is gone by then.
    harvo::studio::SeqToRackSource sequencerSource;
    // Its engine starts in initialise, past the single-instance check.
    AppModel model;
    // The studio layer: built once the engine renders the bridge, deleted after the main window.
    std::unique_ptr<harvo::studio::SeqTrackAux> trackAux;
    std::unique_ptr<harvo::studio::HarvoRailModel> railModel;
    ButtonFocusHygiene focusHygiene;
    std::unique_ptr<MainWindow> mainWindow;
};

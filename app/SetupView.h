// The page of the setup mode: the default library's state with the refresh buttons and their
// progress, the audio input and output devices with the input's stereo pairs, and the MIDI
// inputs card. It only draws and reports; the main window fills it and carries out its actions.
#pragma once

#include "app/MidiInputsCard.h"
#include "ui/NoticeRoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

class SetupView : public juce::Component, public harvo::rack::ui::NoticeRoom
{
public:
    SetupView();

    std::function<void(juce::String)> onInputDevice;
    std::function<void(juce::String)> onOutputDevice;
    std::function<void(bool assetsOnly)> onRefresh;
    std::function<void()> onCancelRefresh;
    std::function<void()> onRefreshMidi;
    std::function<void(std::string id, MidiRole role)> onMidiRole;

    // The line under the input box for the input device names, whether an input is open, and the
    // open input's stereo pair labels.
    static juce::String pairsTextFor(const std::vector<std::string>& inputNames, bool inputOpen,
                                     const std::vector<juce::String>& pairLabels);
    // The same line while the input device chosen waits to be opened until the audio server answers.
    static juce::String inputWaitsText(const juce::String& inputName);
    // The line beside the output box while the output device chosen waits to be opened until the
    // audio server answers.
    static juce::String outputWaitsText(const juce::String& outputName);

    // Fills both device boxes (the current name selected when listed, else the placeholder) and
    // the pairs line. A box without names is disabled and says so.
    void setDevices(const std::vector<std::string>& inputNames, const std::string& currentInput,
                    const juce::String& pairs, const std::vector<std::string>& outputNames,
                    const std::string& currentOutput);
    // The line beside the output box: what the musician should know about the audio device
    // (stopped, none open, the devices not answering); empty when all is well.
    void setAudioNote(const juce::String& note);
    static juce::String audioNoteFor(bool answering, bool running, bool hadDevice, bool anyOutputs);
    void setMidiInputs(std::vector<MidiInputsCard::Input> inputs);
    // The library card's path, state word ("Ready", "Refreshing", "Not built") and whether the
    // library still waits for its first refresh.
    void setLibraryStatus(const juce::String& path, const juce::String& state, bool first);

    void showRefreshProgress(double fraction, const juce::String& text);
    void showRefreshResult(const juce::String& message, bool ok);
    void updateRefreshControls();

    void paint(juce::Graphics&) override;
    void resized() override;
    // The room below its last card.
    int spareHeightIn(juce::Rectangle<int> full) const override;
    // Down to the last card's foot: the MIDI inputs card grows with the machine's inputs.
    int neededHeight(int width) const override;

    // What the page shows, for the main window's tests.
    bool isRefreshing() const { return refreshing; }
    double getProgress() const { return progress; }
    const juce::String& getPairsText() const { return pairsText; }
    const juce::String& getAudioNote() const { return audioNote; }
    const juce::String& getLibraryState() const { return libraryState; }
    const juce::String& getRefreshDetail() const { return refreshDetail; }
    juce::ComboBox& getInputBox() { return inputBox; }
    juce::ComboBox& getOutputBox() { return outputBox; }
    juce::TextButton& getRefreshButton() { return refreshButton; }
    juce::TextButton& getAssetsButton() { return assetsButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    juce::ProgressBar& getProgressBar() { return progressBar; }
    MidiInputsCard& getMidiCard() { return midiCard; }

private:
    // What a device box shows that was not tapped (the device that runs, or nothing), and a tap's
    // choice the box has not told yet when it was refilled.
    struct DeviceChoice
    {
        int shownId = 0;
        juce::String untold;
    };
    void fillDeviceBox(juce::ComboBox& box, DeviceChoice& choice, const std::vector<std::string>& names,
                       const std::string& current);
    void tellChoice(juce::ComboBox& box, DeviceChoice& choice, const std::function<void(juce::String)>& tell);

    juce::ComboBox inputBox;
    juce::ComboBox outputBox;
    DeviceChoice inputChoice;
    DeviceChoice outputChoice;
    juce::TextButton refreshButton{"Full Refresh"};
    juce::TextButton assetsButton{"Assets only"};
    juce::TextButton cancelButton{"Cancel"};
    MidiInputsCard midiCard;
    double progress = 0.0;
    juce::ProgressBar progressBar{progress};
    juce::String pairsText{juce::CharPointer_UTF8("\xe2\x80\x94")};
    juce::String audioNote;
    juce::String libraryPath;
    juce::String libraryState;
    juce::String refreshDetail;
    bool firstRefresh = false;
    bool refreshing = false;
    juce::Rectangle<int> headerArea, libraryArea, audioArea;

    // The page's layout in `bounds`, from which its room for a notice and the height it needs come
    // too.
    struct Areas
    {
        juce::Rectangle<int> header, library, audio, midi;
    };
    Areas areasIn(juce::Rectangle<int> bounds) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SetupView)
};

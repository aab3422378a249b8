/*
 * Draws and lays out the setup page and passes its taps on through callbacks that the owner sets.
 * Data comes in through the setters, which store it, refill the child controls and ask for a new
 * layout or repaint. Layout has one source, areasIn, which resized, spareHeightIn and neededHeight
 * share; resized stores the card areas that paint then draws into, so the offsets in those two
 * must agree. A device choice takes a longer way, since a box can be refilled between the tap and
 * the moment it reports: a small record per box carries the choice across.
 */
#include "app/SetupView.h"

#include "ui/AppLookAndFeel.h"

namespace
{

// The literals are spelled as UTF-8 bytes, and juce::String's plain char constructor expects
// ASCII, so text with a dash or dot has to come through here.
juce::String utf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}

} // namespace

SetupView::SetupView()
{
    inputBox.setTextWhenNothingSelected("Tap to choose an input");
    outputBox.setTextWhenNothingSelected("Tap to choose an output");

    // Both boxes report through tellChoice rather than straight to the callback, because by then a
    // refill may have changed what the box shows. The callback members are read when the event
    // fires, so they can be set after construction.
    inputBox.onChange = [this] { tellChoice(inputBox, inputChoice, onInputDevice); };
    outputBox.onChange = [this] { tellChoice(outputBox, outputChoice, onOutputDevice); };
    refreshButton.onClick = [this]
    {
        // The flag is assetsOnly: false asks for the full refresh, true for the assets alone.
        if (onRefresh)
            onRefresh(false);
    };
    assetsButton.onClick = [this]
    {
        if (onRefresh)
            onRefresh(true);
    };
    cancelButton.onClick = [this]
    {
        if (onCancelRefresh)
            onCancelRefresh();
    };
    midiCard.onRefresh = [this]
    {
        if (onRefreshMidi)
            onRefreshMidi();
    };
    midiCard.onRoleChanged = [this](std::string id, MidiRole role)
    {
        if (onMidiRole)
            onMidiRole(std::move(id), role);
    };

    addAndMakeVisible(inputBox);
    addAndMakeVisible(outputBox);
    addAndMakeVisible(refreshButton);
    addAndMakeVisible(assetsButton);
    addAndMakeVisible(cancelButton);
    addAndMakeVisible(midiCard);
    // Added without being made visible; updateRefreshControls shows it only while a refresh runs.
    addChildComponent(progressBar);

    // Needed last: addAndMakeVisible has just shown the cancel button, and this call hides it
    // again until a refresh starts.
    updateRefreshControls();
}

// The first case that applies wins, so an empty device list outranks a closed input, and a closed
// input outranks missing pairs. With the labels "1/2" and "3/4" on an open input the result is
// "Pairs: 1/2 · 3/4".
juce::String SetupView::pairsTextFor(const std::vector<std::string>& inputNames, bool inputOpen,
                                     const std::vector<juce::String>& pairLabels)
{
    if (inputNames.empty())
        return "Plug in an audio interface, then reopen Setup.";
    // No input is open (the output's device opens without one): its pairs are not known yet.
    if (!inputOpen)
        return utf8("\xe2\x80\x94");
    if (pairLabels.empty())
        return utf8("This device has no stereo pairs \xe2\x80\x94 mono input only.");
    juce::StringArray labels;
    for (const auto& label : pairLabels)
        labels.add(label);
    return "Pairs: " + labels.joinIntoString(utf8(" \xc2\xb7 "));
}

juce::String SetupView::inputWaitsText(const juce::String& inputName)
{
    return "Input " + inputName + " waits for the audio server.";
}

juce::String SetupView::outputWaitsText(const juce::String& outputName)
{
    return "Output " + outputName + " waits for the audio server.";
}

// Clears the box and lists the names with ids 1, 2, 3 ...; the last entry equal to the current
// name is selected, else nothing is and the box shows its placeholder. A tap's choice reaches
// onChange only after the tap (the box tells it asynchronously): refilled in between (a device
// scan answering), the box would have lost it, or shown the device that runs in its place. A
// choice not told yet is kept, and told then.
void SetupView::fillDeviceBox(juce::ComboBox& box, DeviceChoice& choice,
                              const std::vector<std::string>& names, const std::string& current)
{
    // An id that differs from shownId can only come from a tap not yet reported. Say device 1 was
    // shown and 3 is tapped: 3 differs from 1, so its text is saved before the clear below loses
    // it. A second refill before the report finds the id equal to shownId and leaves the saved
    // name alone.
    if (const int tapped = box.getSelectedId(); tapped > 0 && tapped != choice.shownId)
        choice.untold = box.getText();
    // Silent, like the selection below: a refill is no choice by the user and must not reach the
    // device callback.
    box.clear(juce::dontSendNotification);
    int selected = 0;
    for (size_t i = 0; i < names.size(); ++i)
    {
        // Ids start at 1 because a ComboBox uses 0 for "nothing selected"; shownId relies on the
        // same meaning.
        const int id = static_cast<int>(i) + 1;
        box.addItem(juce::String::fromUTF8(names[i].c_str()), id);
        if (names[i] == current)
            selected = id;
    }
    if (selected > 0)
        box.setSelectedId(selected, juce::dontSendNotification);
    choice.shownId = selected;
}

// Runs from the box's onChange and picks the name to report. If the box shows 3 while shownId is
// 1, the box's own text is told; if a refill has put it back to 1, the saved name is told instead.
// With neither, the name is empty and nothing is told.
void SetupView::tellChoice(juce::ComboBox& box, DeviceChoice& choice,
                           const std::function<void(juce::String)>& tell)
{
    // The box shows a choice of its own unless it was refilled since the tap.
    const int id = box.getSelectedId();
    const auto name = id > 0 && id != choice.shownId ? box.getText() : choice.untold;
    // The record is settled before the callback runs, because the callback may refill this very
    // box through setDevices. A name left in untold would be reported again by a later change.
    choice.untold = {};
    choice.shownId = id;
    if (tell && name.isNotEmpty())
        tell(name);
}

void SetupView::setDevices(const std::vector<std::string>& inputNames, const std::string& currentInput,
                           const juce::String& pairs, const std::vector<std::string>& outputNames,
                           const std::string& currentOutput)
{
    fillDeviceBox(inputBox, inputChoice, inputNames, currentInput);
    fillDeviceBox(outputBox, outputChoice, outputNames, currentOutput);
    inputBox.setTextWhenNothingSelected(inputNames.empty() ? "No audio inputs found"
                                                           : "Tap to choose an input");
    inputBox.setEnabled(!inputNames.empty());
    outputBox.setTextWhenNothingSelected(outputNames.empty() ? "No audio outputs found"
                                                             : "Tap to choose an output");
    outputBox.setEnabled(!outputNames.empty());
    pairsText = pairs;
    // The pairs line is drawn by paint and is no child component, so nothing else would refresh
    // it.
    repaint();
}

// The first case that applies wins: devices that do not answer are mentioned even while audio
// runs, and a lost device is named before the general advice to choose one. With no outputs and no
// earlier device the note stays empty, as setDevices already makes the output box say that none
// were found.
juce::String SetupView::audioNoteFor(bool answering, bool running, bool hadDevice, bool anyOutputs)
{
    if (!answering)
        return utf8("Audio devices not answering \xe2\x80\x94 showing the last list.");
    if (running)
        return {};
    if (hadDevice)
        return utf8("Audio stopped \xe2\x80\x94 choose the output again to reconnect.");
    if (anyOutputs)
        return utf8("No audio device open \xe2\x80\x94 choose an output.");
    return {};
}

void SetupView::setAudioNote(const juce::String& note)
{
    if (note == audioNote)
        return;
    audioNote = note;
    repaint(audioArea);
}

void SetupView::setMidiInputs(std::vector<MidiInputsCard::Input> inputs)
{
    midiCard.setInputs(std::move(inputs));
    // The page's own bounds have not changed, so JUCE would not lay it out again by itself, and
    // the card would keep its old height.
    resized();
    // The card's height, and with it the page's, follows the number of inputs.
    roomChanged();
}

void SetupView::setLibraryStatus(const juce::String& path, const juce::String& state, bool first)
{
    libraryPath = path;
    libraryState = state;
    firstRefresh = first;
    updateRefreshControls();
}

// Each call puts the page in its refreshing state, and only showRefreshResult takes it out again.
// The previous result text is kept but not drawn meanwhile.
void SetupView::showRefreshProgress(double fraction, const juce::String& text)
{
    refreshing = true;
    // The bar holds a reference to this member and reads it by itself. It is clamped because a
    // JUCE progress bar shows a value outside 0 to 1 as an activity of unknown length.
    progress = juce::jlimit(0.0, 1.0, fraction);
    progressBar.setTextToDisplay(text);
    updateRefreshControls();
}

void SetupView::showRefreshResult(const juce::String& message, bool ok)
{
    juce::ignoreUnused(ok);
    refreshing = false;
    progress = 0.0;
    // The result is drawn on a single line, so line breaks become two spaces.
    refreshDetail = message.replace("\n", "  ").trim();
    updateRefreshControls();
}

// Brings the controls in line with refreshing and firstRefresh; whatever changes either flag must
// call this afterwards. Both refresh buttons are disabled during a refresh, so a second one cannot
// be started from here.
void SetupView::updateRefreshControls()
{
    progressBar.setVisible(refreshing);
    cancelButton.setVisible(refreshing);
    refreshButton.setEnabled(!refreshing);
    assetsButton.setEnabled(!refreshing);
    refreshButton.setButtonText(firstRefresh ? "Run First Refresh" : "Full Refresh");
    resized();
    repaint();
}

namespace
{
constexpr int insetX = 26;
constexpr int insetY = 22;
constexpr int headerHeight = 32;
constexpr int headerGap = 10;
constexpr int libraryHeight = 150;
constexpr int audioHeight = 138;
constexpr int cardGap = 12;
} // namespace

// Only the position and width of the given bounds count, never the height. From a top of 0 the
// header starts at 22, the library card at 22 + 32 + 10 = 64, the audio card at 64 + 150 + 12 =
// 226 and the MIDI card at 226 + 138 + 12 = 376.
SetupView::Areas SetupView::areasIn(juce::Rectangle<int> bounds) const
{
    // The cards keep their heights, top down, whatever the room: a page shorter than they are is
    // scrolled by its owner, never squeezed.
    const int x = bounds.getX() + insetX;
    const int width = std::max(0, bounds.getWidth() - 2 * insetX);
    int y = bounds.getY() + insetY;
    // Each call moves y down, so the calls below must stay in the page's order from top to bottom.
    const auto next = [&](int height, int gapBelow)
    {
        const juce::Rectangle<int> area(x, y, width, height);
        y += height + gapBelow;
        return area;
    };
    Areas areas;
    areas.header = next(headerHeight, headerGap);
    areas.library = next(libraryHeight, cardGap);
    areas.audio = next(audioHeight, cardGap);
    areas.midi = next(MidiInputsCard::heightFor(static_cast<int>(midiCard.getInputs().size())), 0);
    return areas;
}

int SetupView::spareHeightIn(juce::Rectangle<int> full) const
{
    // The bottom inset is not counted as spare, and a page too short for its cards gives 0 instead
    // of a negative height.
    return std::max(0, full.getBottom() - insetY - areasIn(full).midi.getBottom());
}

int SetupView::neededHeight(int width) const
{
    // A height of 0 is enough here, as areasIn does not read it.
    return areasIn({0, 0, width, 0}).midi.getBottom() + insetY;
}

void SetupView::resized()
{
    const auto areas = areasIn(getLocalBounds());
    headerArea = areas.header;
    libraryArea = areas.library;
    audioArea = areas.audio;
    midiCard.setBounds(areas.midi);

    auto library = libraryArea.reduced(16, 13);
    // Leaves room for the text paint draws above the buttons: 15 + 3 + 19 + 16 = 53. Changing a
    // line height there means changing this too.
    library.removeFromTop(53);
    auto row = library.removeFromTop(34);
    row.removeFromTop(6);
    refreshButton.setBounds(row.removeFromLeft(150));
    row.removeFromLeft(8);
    assetsButton.setBounds(row.removeFromLeft(120));
    row.removeFromLeft(8);
    cancelButton.setBounds(row.removeFromLeft(90));
    library.removeFromTop(6);
    progressBar.setBounds(library.removeFromTop(18).withWidth(std::min(380, library.getWidth())));

    auto audio = audioArea.reduced(16, 13);
    const int boxWidth = std::min(340, audio.getWidth());
    // Matches paint's 15 for the "AUDIO INPUT" label plus a gap of 3. The 39 between the boxes
    // holds the pairs line and the "OUTPUT" label, which ends at 83, just where the output box
    // begins (18 + 26 + 39).
    audio.removeFromTop(18);
    inputBox.setBounds(audio.removeFromTop(26).withWidth(boxWidth));
    audio.removeFromTop(39);
    outputBox.setBounds(audio.removeFromTop(26).withWidth(boxWidth));
}

void SetupView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(AppPalette::window));

    g.setColour(juce::Colour(AppPalette::text));
    g.setFont(AppLookAndFeel::font(20.0f, true));
    g.drawText("Setup", headerArea, juce::Justification::topLeft, true);
    // There is no application object when the page runs outside a JUCE application, and then the
    // version is left out.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
    {
        g.setColour(juce::Colour(AppPalette::textQuiet));
        g.setFont(AppLookAndFeel::font(13.0f));
        g.drawText("Harvo Rack v" + app->getApplicationVersion(), headerArea,
                   juce::Justification::centredRight, true);
    }

    MidiInputsCard::paintCardPlate(g, libraryArea);
    auto library = libraryArea.withTrimmedLeft(16).withTrimmedRight(16).withTrimmedTop(13);
    g.setColour(juce::Colour(AppPalette::textSecondary));
    g.setFont(AppLookAndFeel::font(11.5f));
    g.drawText("LIBRARY", library.removeFromTop(15), juce::Justification::topLeft, true);
    library.removeFromTop(3);
    g.setColour(juce::Colour(AppPalette::text));
    g.setFont(AppLookAndFeel::font(13.5f, true));
    g.drawText(libraryPath, library.removeFromTop(19), juce::Justification::topLeft, true);
    g.setFont(AppLookAndFeel::font(11.5f));
    if (firstRefresh)
    {
        g.setColour(juce::Colour(AppPalette::accent));
        g.drawText(utf8("Library not built yet \xe2\x80\x94 run your first Refresh to scan plugins, presets, "
                        "NKS + art."),
                   library.removeFromTop(16), juce::Justification::topLeft, true);
    }
    else
    {
        g.setColour(juce::Colour(AppPalette::textQuiet));
        g.drawText(libraryState.isEmpty() ? juce::String("Run a Refresh after installing plugins or content.")
                                          : "Status: " + libraryState,
                   library.removeFromTop(16), juce::Justification::topLeft, true);
    }
    // This line starts at 53 + 40 = 93 below the card's inset, the same place where resized puts
    // the progress bar (53 + 34 + 6), so the two must not show together.
    if (!refreshing && refreshDetail.isNotEmpty())
    {
        library.removeFromTop(40);
        g.setColour(juce::Colour(AppPalette::textQuiet));
        g.setFont(AppLookAndFeel::font(11.0f));
        g.drawText(refreshDetail, library.removeFromTop(16), juce::Justification::topLeft, true);
    }

    MidiInputsCard::paintCardPlate(g, audioArea);
    auto audio = audioArea.withTrimmedLeft(16).withTrimmedRight(16).withTrimmedTop(13);
    g.setColour(juce::Colour(AppPalette::textSecondary));
    g.setFont(AppLookAndFeel::font(11.5f));
    g.drawText("AUDIO INPUT", audio.removeFromTop(15), juce::Justification::topLeft, true);
    audio.removeFromTop(35);
    g.setColour(juce::Colour(AppPalette::textQuiet));
    g.drawText(pairsText, audio.removeFromTop(15), juce::Justification::topLeft, true);
    audio.removeFromTop(3);
    g.setColour(juce::Colour(AppPalette::textSecondary));
    g.drawText("OUTPUT", audio.removeFromTop(15), juce::Justification::topLeft, true);

    if (audioNote.isNotEmpty())
    {
        const auto box = outputBox.getBounds();
        const int left = box.getRight() + 16;
        const int right = audioArea.getRight() - 16;
        g.setColour(juce::Colour(AppPalette::alert));
        g.setFont(AppLookAndFeel::font(11.5f));
        // On a narrow page the space right of the box can fall below zero, so the width stops at
        // 0; a note too long for its space is cut with an ellipsis.
        g.drawText(audioNote,
                   juce::Rectangle<int>(left, box.getY(), std::max(0, right - left), box.getHeight()),
                   juce::Justification::centredLeft, true);
    }
}

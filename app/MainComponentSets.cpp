// The main window's set actions, its set panel, its setup page and the library refresh.
#include "app/MainComponent.h"

#include "app/FileChoices.h"
#include "app/SetActions.h"
#include "host/UserDataFolder.h"

#include <chrono>
#include <utility>

void MainComponent::addSetupView()
{
    content.add(setupView);
    setupView.onInputDevice = [this](juce::String name) { chooseAudioDevice(true, name); };
    setupView.onOutputDevice = [this](juce::String name) { chooseAudioDevice(false, name); };
    setupView.onRefresh = [this](bool assetsOnly) { startRefresh(assetsOnly); };
    setupView.onCancelRefresh = [this] { refresher.signalThreadShouldExit(); };
    setupView.onRefreshMidi = [this]
    {
        model.engine.refreshMidiInputs();
        refreshSetup();
    };
    setupView.onMidiRole = [this](std::string id, MidiRole role)
    {
        midiRouting.setRole(id, role);
        model.engine.reattachMidiInputs();
        refreshSetup();
    };
}

void MainComponent::wireRefresher(juce::Component::SafePointer<MainComponent> self)
{
    // Posted from the refresher's thread: nothing happens once this component is gone.
    refresher.onProgress = [self](double fraction, juce::String text)
    {
        if (self != nullptr)
            self->setupView.showRefreshProgress(fraction, text);
    };
    refresher.onFinished = [self](juce::String message, bool ok)
    {
        if (self != nullptr)
            self->refreshFinished(message, ok);
    };
}

void MainComponent::addSetPanel()
{
    content.add(setPanel);
    // Above the set panel: a Save As started there may ask.
    content.add(replaceQuestion);
    // Above everything in the content area (it keeps itself on top). The views and overlays make
    // room for it when it comes and take the room back when it goes.
    addChildComponent(noticeBanner);
    noticeBanner.onChange = [this] { resized(); };
    setPanel.onNewSet = [this]
    {
        setPanel.setVisible(false);
        newSet();
    };
    setPanel.onLoadSet = [this]
    {
        setPanel.setVisible(false);
        doLoad();
    };
    setPanel.onSaveSet = [this]
    {
        setPanel.setVisible(false);
        saveSet();
    };
    setPanel.onSaveSetAs = [this]
    {
        setPanel.setVisible(false);
        doSaveAs();
    };
    setPanel.onDismiss = [this] { setPanel.setVisible(false); };
    setPanel.onOpenSet = [this](juce::File folder)
    {
        setPanel.setVisible(false);
        loadSetFrom(folder);
    };
}

// ---------------------------------------------------------------------------------------------
// Set actions

namespace
{

// A file chooser needs a screen to open on; without one (a program started with no display)
// the framework's own dialog cannot be placed, so the action is only logged.
bool canShowChooser()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        return true;
    juce::Logger::writeToLog("Vesk Rack: no display for the set chooser");
    return false;
}

} // namespace

void MainComponent::doLoad()
{
    const auto sets = setsFolder();
    sets.createDirectory();
    if (!canShowChooser())
        return;
    // A set is a folder; a file directly inside one (its "project.json") stands for it too.
    const auto ask =
        folderItemChooser(juce::FileChooser::isPlatformDialogAvailable(), "*.veskrack", "project.json");
    chooser = std::make_unique<juce::FileChooser>("Load set", sets, ask.patterns, true, false, nullptr);
    juce::Component::SafePointer<MainComponent> self(this);
    chooser->launchAsync(ask.flags,
                         [self](const juce::FileChooser& fc)
                         {
                             if (self != nullptr)
                                 self->loadSetFrom(setFolderForChoice(fc.getResult()));
                         });
}

void MainComponent::newSet()
{
    closeEditorWindow();
    SetActions(model).newSet();
    currentSetFile = juce::File();
    inputsNotice = {};
    showNotice({});
    model.rackDispatch.releaseMidiLock();
    model.rackDispatch.edited();
}

void MainComponent::saveSet()
{
    // In place means the folder exactly as it was loaded or saved, extension or not.
    if (SetActions::savesInPlace(currentSetFile))
        saveInto(currentSetFile);
    else
        doSaveAs();
}

void MainComponent::doSaveAs()
{
    // A question still open about an earlier answer is answered by this new Save As: not there.
    replaceQuestion.cancel();
    setsFolder().createDirectory();
    askSaveAs(SetActions::saveAsStart(currentSetFile, model.set.name));
}

void MainComponent::askSaveAs(const juce::File& start)
{
    // The chooser leaves the window usable: another set may be shown by the time it answers.
    const auto generation = model.setGeneration;
    // An empty folder changed from now on was made for the answer (zenity in folder mode makes the
    // folder it returns). File times come from the kernel's coarse clock, and some file systems
    // (a FAT stick) keep them to 2 s: the margin keeps such a folder from looking older than the
    // chooser. A folder made empty by hand in the 2 s before is the one taken along with them.
    const auto opened = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2);
    juce::Component::SafePointer<MainComponent> self(this);
    auto answered = [self, generation, opened](const juce::File& answer)
    {
        if (self != nullptr)
            self->saveAsAnswered(answer, generation, opened);
    };
    if (saveAsChooser)
    {
        saveAsChooser(start, std::move(answered));
        return;
    }
    if (!canShowChooser())
        return;
    chooser = std::make_unique<juce::FileChooser>("Save set as", start, "*.veskrack", true, false, nullptr);
    chooser->launchAsync(saveSetChooserFlags(),
                         [answered](const juce::FileChooser& fc) { answered(fc.getResult()); });
}

void MainComponent::saveAsAnswered(const juce::File& answer, std::uint64_t setGeneration,
                                   std::filesystem::file_time_type chooserOpened)
{
    if (answer == juce::File())
        return;
    // A folder the chooser made, empty, for this answer is the chooser's doing, not the
    // musician's: unless the set goes into it, it goes again (only while it is empty), so no
    // empty "Gig" stays beside "Gig.veskrack" after each Save As.
    const bool answerIsNew = SetActions::emptyFolderMadeSince(answer, chooserOpened);
    const auto dropNewAnswer = [&]
    {
        if (answerIsNew && answer.isDirectory())
            answer.deleteFile(); // removes a folder only while it is empty
    };
    if (setGeneration != model.setGeneration)
    {
        dropNewAnswer();
        saveAsDropped();
        return;
    }
    const auto folder = SetActions::withSetExtension(answer);
    if (folder != answer)
        dropNewAnswer();
    if (SetActions::needsOverwriteQuestion(answer, currentSetFile))
    {
        // Nothing is written before the musician says so, whatever the chooser asked or not.
        replaceQuestion.ask(folder.getFileName(),
                            [this, folder, setGeneration]
                            {
                                if (setGeneration != model.setGeneration)
                                    saveAsDropped();
                                else
                                    saveInto(folder);
                            });
        return;
    }
    saveInto(folder, folder == answer && answerIsNew);
}

void MainComponent::saveAsDropped()
{
    juce::Logger::writeToLog("Vesk Rack: Save As dropped: another set was opened while the chooser was open");
    showNotice("Save As dropped: another set is open now");
}

void MainComponent::loadSetFrom(const juce::File& folder)
{
    if (folder == juce::File())
        return;
    closeEditorWindow();
    const auto actions = loadActions ? loadActions(model) : std::make_unique<SetActions>(model);
    const auto result = actions->loadSet(folder, currentSetFile);
    // A load that failed says so: otherwise a click on the set would seem to do nothing. A good
    // load may still have slots whose saved state the plug-in did not take: both are said.
    // The banner names every slot with its reason; the status line may shorten the list.
    auto notice = result.notice;
    auto details = result.notice;
    if (result.outcome == SetActions::LoadOutcome::loaded)
    {
        const auto unapplied = SetActions::unappliedStatesNotice(model.host);
        if (unapplied.isNotEmpty() && !juce::StringArray::fromLines(notice).contains(unapplied))
        {
            const auto all = SetActions::unappliedStatesDetails(model.host);
            notice = notice.isEmpty() ? unapplied : notice + "\n" + unapplied;
            details = details.isEmpty() ? all : details + "\n" + all;
        }
    }
    inputsNotice = {};
    showNotice(details, notice);
    switch (result.outcome)
    {
        case SetActions::LoadOutcome::loaded:
            currentSetFile = folder;
            model.rackDispatch.releaseMidiLock();
            model.rackDispatch.edited();
            break;
        case SetActions::LoadOutcome::restored:
            // The previous set is back with its plug-ins; its folder is still the current one.
            model.rackDispatch.edited();
            break;
        case SetActions::LoadOutcome::emptied:
            currentSetFile = juce::File();
            model.rackDispatch.releaseMidiLock();
            model.rackDispatch.edited();
            break;
        case SetActions::LoadOutcome::unchanged:
            break;
    }
}

void MainComponent::saveSetTo(const juce::File& folder)
{
    saveInto(SetActions::withSetExtension(folder));
}

void MainComponent::saveInto(const juce::File& folder, bool madeForThisSave)
{
    const auto outcome = SetActions(model).saveSet(folder, currentSetFile, madeForThisSave);
    showNotice(outcome.notice);
    if (outcome.folder == juce::File())
        return;
    currentSetFile = outcome.folder;
    // The set may have taken the folder's name.
    model.rackDispatch.edited();
}

void MainComponent::showNotice(const juce::String& text)
{
    showNotice(text, text);
}

void MainComponent::showNotice(const juce::String& text, const juce::String& statusText)
{
    // The status line has one line: the notices follow each other there.
    performView.statusBar.setNotice(juce::StringArray::fromLines(statusText.trim())
                                        .joinIntoString(juce::CharPointer_UTF8("  \xc2\xb7  ")));
    noticeBanner.show(text.trim());
}

void MainComponent::keepNoticeRoom()
{
    content.keep();
}

void MainComponent::showSetPanel()
{
    setPanel.setSets(juce::String::fromUTF8(model.set.name.c_str()), SetPanel::savedSetsIn(setsFolder()));
    setPanel.setVisible(true);
    setPanel.toFront(true);
}

// ---------------------------------------------------------------------------------------------
// Setup page and library refresh

void MainComponent::refreshSetup()
{
    refreshSetupPage();
    // The device lists come from a scan of their own: the page shows what is known until then.
    model.engine.scanAudioDevices();
}

void MainComponent::refreshSetupDevices()
{
    auto& engine = model.engine;
    const auto inputs = engine.inputDeviceNames();
    const auto outputs = engine.outputDeviceNames();
    std::vector<juce::String> pairLabels;
    for (const auto& pair : engine.inputPairs())
        pairLabels.push_back(juce::String::fromUTF8(pair.label.c_str()));
    // While no device runs, nothing is selected: choosing the device it had, too, reconnects it.
    // An input is shown chosen only while it is open: the device the output uses opens without
    // one, and choosing that device in the input box must open its input, which a box showing it
    // chosen already would not report. While an input chosen (in Setup, or by a set's live input)
    // waits for the audio server, the line under the box says what it waits for.
    const bool running = engine.audioRunning();
    const auto currentOutput = engine.currentOutputDeviceName();
    const auto waitingInput = engine.inputChoiceWaiting();
    const auto openInput = running && !waitingInput ? engine.openInputDeviceName() : std::string();
    setupView.setDevices(inputs, openInput,
                         waitingInput
                             ? SetupView::inputWaitsText(juce::String::fromUTF8(waitingInput->c_str()))
                             : SetupView::pairsTextFor(inputs, !openInput.empty(), pairLabels),
                         outputs, running ? currentOutput : std::string());
    // An output chosen and not carried out yet is said in the note beside its box, which shows
    // what plays until then.
    const auto waitingOutput = engine.outputChoiceWaiting();
    setupView.setAudioNote(waitingOutput
                               ? SetupView::outputWaitsText(juce::String::fromUTF8(waitingOutput->c_str()))
                               : SetupView::audioNoteFor(engine.audioDevicesAnswering(), running,
                                                         !currentOutput.empty(), !outputs.empty()));
}

void MainComponent::refreshSetupPage()
{
    refreshSetupDevices();

    const bool built = libraryIsBuilt();
    const juce::String state = refresher.isThreadRunning() ? "Refreshing" : built ? "Ready" : "Not built";
    setupView.setLibraryStatus(defaultLibraryFolder().getFullPathName(), state, !built);

    std::vector<MidiInputsCard::Input> midiInputs;
    for (const auto& [name, id] : model.engine.midiInputs())
        midiInputs.push_back({juce::String::fromUTF8(name.c_str()), juce::String::fromUTF8(id.c_str()),
                              midiRouting.roleFor(id)});
    setupView.setMidiInputs(std::move(midiInputs));
    // A MIDI input come or gone changes the room the setup page gives a notice.
    keepNoticeRoom();
}

void MainComponent::chooseAudioDevice(bool input, const juce::String& name)
{
    // The engine carries the choice out once a scan begun after it has answered (a server that
    // does not answer would hold the message thread in the device's opening and in the closing of
    // the old one); the page shows the device once that scan has answered. A choice made while a
    // scan runs past its time to answer is kept too: a server back after its end can take longer
    // than that on a loaded machine, and the musician who chose its output expects it to play
    // once it answers. Meanwhile the page says what the choice waits for.
    if (input)
        model.engine.setAudioInputDevice(name, model.host, model.set.rack);
    else
        model.engine.setAudioOutputDevice(name, model.host, model.set.rack);
    model.rackDispatch.edited();
    refreshSetupDevices();
}

void MainComponent::audioDevicesScanned(bool)
{
    // A choice the answer carried out was carried out before this.
    refreshSetupDevices();
    sayLiveInputsNotOpen();
}

juce::String MainComponent::liveInputsNotOpen()
{
    juce::StringArray lines;
    for (int i = 0; i < vesk::core::Rack::trackCount; ++i)
    {
        const auto& voice = model.set.rack.track(i).voice;
        if (!voice.has_value() || voice->targetType != vesk::core::TargetType::AudioInput ||
            voice->inputDevice.empty() || model.engine.inputPlays(voice->inputDevice))
            continue;
        lines.add("Track " + juce::String(i + 1) + " (" + juce::String::fromUTF8(voice->name.c_str()) +
                  "): input " + juce::String::fromUTF8(voice->inputDevice.c_str()) +
                  " is not open; choose it in Setup");
    }
    return lines.joinIntoString("\n");
}

void MainComponent::sayLiveInputsNotOpen()
{
    // Until the audio runs and every device chosen has been opened, an input may still come.
    auto& engine = model.engine;
    if (!engine.audioRunning())
    {
        // Once it runs again, an input still not open is said again, also where its notice was
        // tapped away before: the musician may think it came back with the audio.
        sayInputsAgain = true;
        return;
    }
    if (engine.deviceChoicePending() || engine.deviceOpeningPending())
        return;
    const auto text = liveInputsNotOpen();
    const bool again = std::exchange(sayInputsAgain, false);
    if (text == inputsNotice && !(again && text.isNotEmpty()))
        return;
    const auto said = std::exchange(inputsNotice, text);
    if (text.isNotEmpty())
        showNotice(text);
    else if (said.isNotEmpty() && noticeBanner.getText() == said)
        showNotice({});
}

void MainComponent::startRefresh(bool assetsOnly)
{
    if (refresher.isThreadRunning())
        return;
    setupView.showRefreshProgress(
        0.0, juce::String(juce::CharPointer_UTF8(assetsOnly ? "Refreshing assets\xe2\x80\xa6"
                                                            : "Starting refresh\xe2\x80\xa6")));
    refresher.start(assetsOnly, defaultLibraryFolder());
}

void MainComponent::refreshFinished(juce::String message, bool ok)
{
    if (ok)
        reloadBrowsers();
    setupView.showRefreshResult(message, ok);
    setupView.resized();
    setupView.repaint();
    // The result is posted just before the run returns: waiting for that end lets the page
    // say "Ready" rather than a stale "Refreshing".
    refresher.waitForThreadToExit(1000);
    refreshSetup();
}

void MainComponent::reloadBrowsers()
{
    // Each browser catches its own reader's errors and shows them in its status line, so a
    // damaged index never throws out of this posted callback.
    presetBrowser.openLibrary(defaultLibraryFolder());
    pluginBrowser.openLibrary(defaultLibraryFolder());
}

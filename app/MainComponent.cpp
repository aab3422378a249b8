/*
 * Builds the main window's content, wires it to the model and the engine, and decides which one of
 * its views is on show. A rail click or shortcut ends either in a direct call on the engine or in
 * a change of view: setMode shows a built-in page, selectRail a workspace of the rail model. Both
 * keep `mode`, `currentView` and the rail's highlight in step, and updateBrowserVisibility reads
 * the first two. The constructor sets up views and hooks before it picks the first mode, and the
 * destructor takes back the hooks that would reach into the component.
 */
#include "app/MainComponent.h"

#include "host/SnapshotCapture.h"
#include "host/UserDataFolder.h"
#include "ui/AppLookAndFeel.h"
#include "ui/AppMetrics.h"

bool libraryIsBuilt()
{
    return defaultLibraryFolder().getChildFile("index").getChildFile("browser-index.json").existsAsFile();
}

MainComponent::MainComponent(AppModel& appModel, harvo::rack::ui::TrackAuxSource* trackAux,
                             harvo::rack::ui::RailModel* rail, juce::Component* header)
    : model(appModel)
{
    setWantsKeyboardFocus(true);
    // Opaque is a promise that paint covers the whole area, which its fillAll keeps; a paint that
    // left gaps would show stale pixels there.
    setOpaque(true);

    // Snapshots capture what the plug-ins hold now, not the last values the rack stored.
    model.controller.setCaptureSource([this] { return captureRackSnapshot(model.host, model.set.rack); });

    railModel = rail;

    // The keys stay with this component, as they do with the content's viewport.
    railPort.setWantsKeyboardFocus(false);
    railPort.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);
    railPort.setScrollBarsShown(true, false);
    railPort.setScrollBarThickness(AppMetrics::scrollBarThickness);
    // The false leaves ownership here: the rail is a member, so the viewport must not delete it.
    railPort.setViewedComponent(&modeRail, false);
    addAndMakeVisible(railPort);
    if (railModel != nullptr)
        modeRail.entries = railModel->modes();
    modeRail.repaint();
    modeRail.onSelect = [this](const juce::String& id) { selectRail(id); };

    if (railModel != nullptr)
    {
        for (const auto& entry : railModel->modes())
        {
            // An entry without a view still stands in the rail, but as it never gets into
            // `railViews`, selecting it changes nothing unless its id is a built-in one.
            if (auto* view = railModel->viewFor(entry.id))
            {
                content.add(*view);
                railViews[entry.id] = view;
            }
        }
    }

    addPerformView(trackAux, header);

    // The predicate goes in before the inputs are attached again, so it is already in place during
    // that call.
    model.engine.setSequencerPortPredicate([this](const std::string& id) { return isSequencerInput(id); });
    model.engine.reattachMidiInputs();

    wirePerformView();
    wireBrowsers();
    addEditView();
    addSetupView();
    {
        // The scan's answer may come after this component is gone; the safe pointer is null by
        // then and the answer is dropped.
        juce::Component::SafePointer<MainComponent> self(this);
        wireControllerActions();
        model.engine.setControllerActionHandler(controllerActionHook());
        wireRefresher(self);
        model.engine.setAudioDeviceScanHandler(
            [self](bool answered)
            {
                if (self != nullptr)
                    self->audioDevicesScanned(answered);
            });
    }
    wireSourcePicker();
    addSetPanel();

    // The step editor panel's room counts through the perform view it lies in.
    if (trackAux != nullptr)
        if (auto* panel = trackAux->panel())
            content.addInner(*panel);

    setSize(AppMetrics::windowWidth, AppMetrics::windowHeight);
    // Without a built library the program opens on the setup page. That path already calls
    // refreshSetup, which asks for a device scan, so the scan handler has to be set before this
    // line.
    setMode(libraryIsBuilt() ? performMode : setupMode);
    // The views start from the rack as it is, then follow each change of it.
    refreshTrackViews();
    model.rackDispatch.addChangeListener(this);

    uiPoll.tick = [this] { pollUi(); };
    uiPoll.followFramesOf(*this);
    uiPoll.startTimerHz(pollHz);
}

MainComponent::~MainComponent()
{
    // The engine and the rack controller must never call into a component that is gone.
    model.rackDispatch.removeChangeListener(this);
    model.engine.setSequencerPortPredicate({});
    model.controller.setCaptureSource({});
    model.engine.setControllerActionHandler({});
    model.engine.setAudioDeviceScanHandler({});
    // Both timers call back into this component, so they stop while all its members still exist.
    uiPoll.stopTimer();
    morphPump.stopTimer();
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(AppPalette::window));
}

void MainComponent::resized()
{
    auto area = getLocalBounds();
    layOutRail(area.removeFromLeft(std::min(ModeRail::width, area.getWidth())));
    content.layOut(area);
}

void MainComponent::layOutRail(juce::Rectangle<int> area)
{
    railPort.setBounds(area);
    // The rail fills the area or keeps its smallest height, whichever is larger, and gives up
    // width only when a scroll bar shows. With a smallest height of 400 and a bar of 10, an area
    // of 80 by 300 gives a rail of 70 by 400, and one of 80 by 500 a rail of 80 by 500.
    const int height = std::max(area.getHeight(), modeRail.smallestHeight());
    const int scrollBar = height > area.getHeight() ? railPort.getScrollBarThickness() : 0;
    modeRail.setSize(std::max(0, area.getWidth() - scrollBar), height);
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    // Modifiers must match exactly, so Ctrl+Shift+S is not Ctrl+S; the text character 0 leaves the
    // typed character out of the comparison.
    const auto matches = [&key](int code, int modifiers)
    { return key == juce::KeyPress(code, juce::ModifierKeys(modifiers), 0); };
    const auto letter = [&](char c)
    { return matches(c, ctrl) || matches(juce::CharacterFunctions::toUpperCase(c), ctrl); };

    if (letter('s'))
    {
        saveSet();
        return true;
    }
    if (letter('o'))
    {
        doLoad();
        return true;
    }
    if (letter('p'))
    {
        doLoadPluginFile();
        return true;
    }
    if (matches(juce::KeyPress::F11Key, 0))
    {
        // A held key repeats, and only the press that begins the hold may toggle, or the window
        // would flip back and forth. The repeats still count as handled.
        if (keyHold.pressStarts(juce::KeyPress::F11Key))
            toggleFullScreen();
        return true;
    }
    if (matches(juce::KeyPress::escapeKey, 0))
    {
        // The panic comes first, whatever is shown; a Save As question open is answered "no".
        panic();
        replaceQuestion.cancel();
        return true;
    }
    return false;
}

bool MainComponent::keyStateChanged(bool isKeyDown)
{
    if (!isKeyDown)
        keyHold.keysChanged();
    // False lets the key change travel on to other components, as nothing is used up here.
    return false;
}

void MainComponent::selectRail(const juce::String& id)
{
    // Built-in ids are tested first, so they win over a workspace of the same id; an unknown id
    // does nothing.
    if (id == "perform")
        setMode(performMode);
    else if (id == "browse")
        showBrowser({});
    else if (id == "edit")
        setMode(editMode);
    else if (id == "setup")
        setMode(setupMode);
    else if (id == "set")
        showSetPanel();
    else if (id == "test")
        playTestNote();
    else if (id == "full")
        toggleFullScreen();
    else if (id == "panic")
        panic();
    else if (auto it = railViews.find(id); it != railViews.end() && it->second != nullptr)
    {
        sourcePicker.setVisible(false);
        setPanel.setVisible(false);
        performView.setVisible(false);
        presetBrowser.setVisible(false);
        pluginBrowser.setVisible(false);
        editView.setVisible(false);
        setupView.setVisible(false);
        for (auto& [viewId, view] : railViews)
            view->setVisible(viewId == id);
        // `mode` keeps its old value under a workspace, so a non-empty `currentView` is what tells
        // that a workspace covers the mode.
        currentView = id;
        modeRail.current = id;
        modeRail.repaint();
    }
}

void MainComponent::setMode(int newMode)
{
    mode = newMode;
    sourcePicker.setVisible(false);
    setPanel.setVisible(false);
    for (auto& [id, view] : railViews)
        view->setVisible(false);
    // Cleared before updateBrowserVisibility runs below, which would otherwise keep both browsers
    // hidden.
    currentView = {};

    switch (newMode)
    {
        case performMode:
            modeRail.current = "perform";
            break;
        case browseMode:
            modeRail.current = "browse";
            break;
        case editMode:
            modeRail.current = "edit";
            break;
        default:
            modeRail.current = "setup";
            break;
    }
    modeRail.repaint();

    performView.setVisible(newMode == performMode);
    updateBrowserVisibility();
    editView.setVisible(newMode == editMode);
    setupView.setVisible(newMode == setupMode);
    if (newMode == setupMode)
        refreshSetup();
}

void MainComponent::updateBrowserVisibility()
{
    // With browseMode still stored while a workspace is open, this is false and neither browser
    // comes up over it.
    const bool browsing = mode == browseMode && currentView.isEmpty();
    presetBrowser.setVisible(browsing && !showPluginsTab);
    pluginBrowser.setVisible(browsing && showPluginsTab);
}

void MainComponent::showBrowser(const std::string& filter)
{
    presetBrowser.setFilter(filter);
    pluginBrowser.setFilter(filter);
    // The tab is chosen before setMode, which reads it to decide which browser to show.
    showPluginsTab = false;
    setMode(browseMode);
}

void MainComponent::toggleFullScreen()
{
    if (fullScreenToggle)
    {
        fullScreenToggle();
        return;
    }
    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getKioskModeComponent() != nullptr)
    {
        desktop.setKioskModeComponent(nullptr);
        return;
    }
    // Only a window on the desktop can fill the screen.
    auto* window = getTopLevelComponent();
    // The false keeps the system's menus and bars away while the window fills the screen.
    if (window != nullptr && window->isOnDesktop())
        desktop.setKioskModeComponent(window, false);
}

void MainComponent::panic()
{
    model.engine.panic();
}

void MainComponent::playTestNote()
{
    model.engine.playTestNote();
}

// The role is looked up at each call, so a changed role counts from the next question on without
// setting the predicate again.
bool MainComponent::isSequencerInput(const std::string& deviceId) const
{
    return midiRouting.roleFor(deviceId) == MidiRole::Sequencer;
}

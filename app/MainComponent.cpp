#include "app/MainComponent.h"

#include "host/SnapshotCapture.h"
#include "host/UserDataFolder.h"
#include "ui/AppLookAndFeel.h"
#include "ui/AppMetrics.h"
#include "ui/NoticeRoom.h"

bool libraryIsBuilt()
{
    return defaultLibraryFolder().getChildFile("index").getChildFile("browser-index.json").existsAsFile();
}

void limitMainWindowSize(juce::ResizableWindow& window)
{
    int width = AppMetrics::minimumWindowWidth;
    int height = AppMetrics::minimumWindowHeight;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        width = std::min(width, display->userArea.getWidth());
        height = std::min(height, display->userArea.getHeight());
    }
    // No largest size: full screen takes the whole screen, whatever its size.
    constexpr int unlimited = 1 << 15;
    window.setResizeLimits(width, height, unlimited, unlimited);
}

MainComponent::MainComponent(AppModel& appModel, harvo::rack::ui::TrackAuxSource* trackAux,
                             harvo::rack::ui::RailModel* rail, juce::Component* header)
    : model(appModel)
{
    setWantsKeyboardFocus(true);
    setOpaque(true);

    // Snapshots capture what the plug-ins hold now, not the last values the rack stored.
    model.controller.setCaptureSource([this] { return captureRackSnapshot(model.host, model.set.rack); });

    railModel = rail;

    addAndMakeVisible(modeRail);
    if (railModel != nullptr)
        modeRail.entries = railModel->modes();
    modeRail.repaint();
    modeRail.onSelect = [this](const juce::String& id) { selectRail(id); };

    if (railModel != nullptr)
    {
        for (const auto& entry : railModel->modes())
        {
            if (auto* view = railModel->viewFor(entry.id))
            {
                addChildComponent(view);
                railViews[entry.id] = view;
            }
        }
    }

    addPerformView(trackAux, header);

    model.engine.setSequencerPortPredicate([this](const std::string& id) { return isSequencerInput(id); });
    model.engine.reattachMidiInputs();

    wirePerformView();
    wireBrowsers();
    addEditView();
    addSetupView();
    {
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

    // While a notice shows, which view or overlay is shown decides the room it has.
    if (trackAux != nullptr)
        auxPanel = trackAux->panel();
    for (auto* view : contentViews())
    {
        view->addComponentListener(this);
        if (auto* room = dynamic_cast<harvo::rack::ui::NoticeRoom*>(view))
            room->onRoomChanged = [this] { keepNoticeRoom(); };
    }

    setSize(AppMetrics::windowWidth, AppMetrics::windowHeight);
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
    // The rail's views and the auxiliary panel outlive this component.
    for (auto* view : contentViews())
    {
        view->removeComponentListener(this);
        if (auto* room = dynamic_cast<harvo::rack::ui::NoticeRoom*>(view))
            room->onRoomChanged = nullptr;
    }
    uiPoll.stopTimer();
    morphPump.stopTimer();
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(AppPalette::window));
}

juce::Rectangle<int> MainComponent::contentArea() const
{
    return getLocalBounds().withTrimmedLeft(std::min(ModeRail::width, getWidth()));
}

std::vector<juce::Component*> MainComponent::contentViews()
{
    std::vector<juce::Component*> views{&performView, &presetBrowser, &pluginBrowser, &editView,
                                        &setupView,   &sourcePicker,  &setPanel,      &replaceQuestion};
    for (auto& [id, view] : railViews)
        views.push_back(view);
    if (auxPanel != nullptr)
        views.push_back(auxPanel);
    return views;
}

void MainComponent::resized()
{
    auto area = getLocalBounds();
    modeRail.setBounds(area.removeFromLeft(std::min(ModeRail::width, area.getWidth())));

    // While a notice shows, everything below gives up the strip the banner takes and is laid out
    // above it: nothing a musician taps lies under the banner. Each view gives that strip from its
    // empty space first, and the banner holds what fits there.
    area = placeNoticeBanner(area);

    performView.setBounds(area);
    presetBrowser.setBounds(area);
    pluginBrowser.setBounds(area);
    editView.setBounds(area);
    setupView.setBounds(area);
    // Every view and overlay shares the content area; only one is visible at a time.
    for (auto& [id, view] : railViews)
        view->setBounds(area);
    sourcePicker.setBounds(area);
    setPanel.setBounds(area);
    replaceQuestion.setBounds(area);
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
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

void MainComponent::selectRail(const juce::String& id)
{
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
    const bool browsing = mode == browseMode && currentView.isEmpty();
    presetBrowser.setVisible(browsing && !showPluginsTab);
    pluginBrowser.setVisible(browsing && showPluginsTab);
}

void MainComponent::showBrowser(const std::string& filter)
{
    presetBrowser.setFilter(filter);
    pluginBrowser.setFilter(filter);
    showPluginsTab = false;
    setMode(browseMode);
}

void MainComponent::toggleFullScreen()
{
    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getKioskModeComponent() != nullptr)
    {
        desktop.setKioskModeComponent(nullptr);
        return;
    }
    // Only a window on the desktop can fill the screen.
    auto* window = getTopLevelComponent();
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

bool MainComponent::isSequencerInput(const std::string& deviceId) const
{
    return midiRouting.roleFor(deviceId) == MidiRole::Sequencer;
}

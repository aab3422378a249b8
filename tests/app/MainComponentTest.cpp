// The application's model and main component, built for real (the engine starts and
// finds no sound card) with the user data folder in a temporary home.
#include "AppTestSupport.h"
#include "support/TempHome.h"

#include "app/HarvoApplication.h"
#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "host/AppModel.h"
#include "ui/AppMetrics.h"

#include <cstdlib>
#include <vector>

namespace
{

// A rail whose "sequence" and "session" entries have workspace views of their own, as
// the studio layer's rail will.
class WorkspaceRail : public harvo::rack::ui::RailModel
{
public:
    const std::vector<harvo::rack::ui::RailEntry>& modes() const override { return program.modes(); }
    juce::Component* viewFor(const juce::String& id) override
    {
        if (id == "sequence")
            return &sequence;
        if (id == "session")
            return &session;
        return nullptr;
    }

    harvo::studio::HarvoRailModel program{nullptr};
    juce::Component sequence;
    juce::Component session;
};

class MainComponentTest : public apptest::GuiTest
{
protected:
    std::unique_ptr<MainComponent> makeMain(harvo::rack::ui::RailModel* rail = nullptr)
    {
        return std::make_unique<MainComponent>(model, nullptr, rail != nullptr ? rail : &programRail,
                                               nullptr);
    }

    void buildLibrary() const
    {
        const auto index = home.userData().getChildFile("Library").getChildFile("index");
        ASSERT_TRUE(index.createDirectory());
        ASSERT_TRUE(index.getChildFile("browser-index.json").replaceWithText("{}\n"));
    }

    vesk::test::TempHome home;
    AppModel model;
    harvo::studio::HarvoRailModel programRail{nullptr};
};

juce::KeyPress key(int code, int modifiers = 0)
{
    return juce::KeyPress(code, juce::ModifierKeys(modifiers), 0);
}

} // namespace

TEST_F(MainComponentTest, ModelStartsWithANewUntitledSetAndARunningEngine)
{
    EXPECT_EQ(model.set.name, "Untitled set");
    EXPECT_EQ(model.set.origin, "vesk-rack");
    EXPECT_TRUE(model.set.pairedProjectId.empty());
    ASSERT_EQ(model.set.projectId.size(), 36u);
    EXPECT_EQ(model.set.projectId[14], '4');
    EXPECT_EQ(model.controller.rack, &model.set.rack);
    EXPECT_EQ(model.controller.sink, &model.host);
    // Started although there is no sound card: the master processor exists.
    EXPECT_NE(model.engine.masterProcessor(), nullptr);

    AppModel other;
    EXPECT_NE(other.set.projectId, model.set.projectId);
}

TEST_F(MainComponentTest, OpensInSetupUntilTheDefaultLibraryIsBuilt)
{
    {
        auto main = makeMain();
        EXPECT_EQ(main->getMode(), MainComponent::setupMode);
        EXPECT_EQ(main->getModeRail().current, "setup");
    }
    // A folder of the index file's name does not count.
    const auto index = home.userData().getChildFile("Library").getChildFile("index");
    ASSERT_TRUE(index.getChildFile("browser-index.json").createDirectory());
    EXPECT_FALSE(libraryIsBuilt());
    EXPECT_EQ(makeMain()->getMode(), MainComponent::setupMode);

    ASSERT_TRUE(index.getChildFile("browser-index.json").deleteRecursively());
    buildLibrary();
    EXPECT_TRUE(libraryIsBuilt());
    auto main = makeMain();
    EXPECT_EQ(main->getMode(), MainComponent::performMode);
    EXPECT_EQ(main->getModeRail().current, "perform");
    EXPECT_EQ(main->getBounds(), juce::Rectangle<int>(0, 0, 1100, 680));
}

TEST_F(MainComponentTest, SettingsStoresAreLoadedAndTheRoutingFileWrittenWhenMissing)
{
    const auto routing = home.userData().getChildFile("midi-routing.json");
    {
        auto main = makeMain();
        EXPECT_TRUE(routing.existsAsFile());
        EXPECT_TRUE(main->getMidiRouting().allRoles().empty());
        EXPECT_FALSE(home.userData().getChildFile("plugin-paths.json").exists());
    }

    // A stored sequencer role decides the engine's sequencer-port predicate.
    MidiRoutingStore(routing).setRole("usb-seq", MidiRole::Sequencer);
    const auto before = routing.loadFileAsString();
    auto main = makeMain();
    EXPECT_TRUE(main->isSequencerInput("usb-seq"));
    EXPECT_FALSE(main->isSequencerInput("usb-keys"));
    EXPECT_EQ(routing.loadFileAsString(), before);
}

TEST_F(MainComponentTest, RailSwitchesModesAndWorkspaces)
{
    buildLibrary();
    WorkspaceRail rail;
    auto main = makeMain(&rail);

    // Workspaces are hidden children, laid out in the content area beside the rail.
    ASSERT_EQ(main->getRailViews().size(), 2u);
    EXPECT_EQ(rail.sequence.getParentComponent(), &main->getContentPage());
    EXPECT_FALSE(rail.sequence.isVisible());
    EXPECT_EQ(main->getLocalArea(&rail.sequence, rail.sequence.getLocalBounds()),
              juce::Rectangle<int>(78, 0, 1022, 680));
    EXPECT_EQ(main->getLocalArea(&main->getModeRail(), main->getModeRail().getLocalBounds()),
              juce::Rectangle<int>(0, 0, 78, 680));

    struct Step
    {
        const char* id;
        int mode;
        const char* current;
        const char* view;
    };
    const Step steps[] = {
        {"sequence", 0, "sequence", "sequence"},
        {"panic", 0, "sequence", "sequence"}, // actions keep what is shown
        {"test", 0, "sequence", "sequence"},
        {"set", 0, "sequence", "sequence"},
        {"full", 0, "sequence", "sequence"},
        {"session", 0, "session", "session"},
        {"edit", 2, "edit", ""},
        {"browse", 1, "browse", ""},
        {"setup", 3, "setup", ""},
        {"nothing-like-this", 3, "setup", ""},
        {"Perform", 3, "setup", ""}, // ids are case-sensitive
        {"perform", 0, "perform", ""},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.id);
        main->selectRail(step.id);
        EXPECT_EQ(main->getMode(), step.mode);
        EXPECT_EQ(main->getModeRail().current, step.current);
        EXPECT_EQ(main->getCurrentView(), step.view);
        EXPECT_EQ(rail.sequence.isVisible(), juce::String(step.view) == "sequence");
        EXPECT_EQ(rail.session.isVisible(), juce::String(step.view) == "session");
    }

    // A click on the rail goes the same way.
    main->getModeRail().mouseDown(apptest::pressAt(main->getModeRail(), 30.0f, 16.0f + 62.0f + 10.0f));
    EXPECT_EQ(main->getCurrentView(), "sequence");
}

TEST_F(MainComponentTest, BrowseAlwaysOpensThePresetsTab)
{
    auto main = makeMain();
    main->showBrowser("fx");
    EXPECT_EQ(main->getMode(), MainComponent::browseMode);
    EXPECT_FALSE(main->isShowingPluginsTab());
    main->selectRail("browse");
    EXPECT_FALSE(main->isShowingPluginsTab());
}

TEST_F(MainComponentTest, TestNoteAndPanicReachTheEngine)
{
    auto main = makeMain();
    main->selectRail("test");
    EXPECT_TRUE(model.engine.testNoteTimer().isTimerRunning());
    // Panic cancels the pending release along with everything that sounds.
    main->selectRail("panic");
    EXPECT_FALSE(model.engine.testNoteTimer().isTimerRunning());

    main->playTestNote();
    EXPECT_TRUE(main->keyPressed(key(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(model.engine.testNoteTimer().isTimerRunning());
}

// Escape is the panic key wherever the keyboard focus is. One click on the number under a knob
// opens its value box for an edit; Escape there ends the edit (the box shows the knob's value
// again) and stops the sound too, at the first press. Every text field the window shows is one of
// these boxes, on the perform view's two pages and the edit view's page.
TEST_F(MainComponentTest, EscapeInAKnobsValueBoxEndsTheEditAndPanics)
{
    auto main = makeMain();
    std::vector<vesk::core::ParameterDescriptor> parameters(2);
    parameters[0].id = "cutoff";
    parameters[0].max = 1.0f;
    parameters[1].id = "drive";
    parameters[1].max = 1.0f;
    const struct
    {
        const char* field;
        int mode;
        ParameterPage& page;
    } fields[] = {{"a voice knob's value", MainComponent::performMode, main->getPerformView().voicePage},
                  {"an effect knob's value", MainComponent::performMode, main->getPerformView().fxPage},
                  {"an edit page knob's value", MainComponent::editMode, main->getEditView().page}};
    for (const auto& row : fields)
    {
        SCOPED_TRACE(row.field);
        main->setMode(row.mode);
        row.page.setParameters({}, parameters, {{"cutoff", 0.25f}});
        auto& slider = row.page.knobs[0]->slider;
        juce::Label* box = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                box = label;
        ASSERT_NE(box, nullptr);
        const auto shown = box->getText();
        // What one click on the number does, and a value typed in.
        box->showEditor();
        auto* field = box->getCurrentTextEditor();
        ASSERT_NE(field, nullptr);
        field->setText("0.9", false);

        main->playTestNote();
        ASSERT_TRUE(model.engine.testNoteTimer().isTimerRunning());
        EXPECT_TRUE(apptest::deliverKey(*field, key(juce::KeyPress::escapeKey)));
        // The panic cancels the test note's release with everything that sounds.
        EXPECT_FALSE(model.engine.testNoteTimer().isTimerRunning());
        apptest::runPostedMessages();
        EXPECT_FALSE(box->isBeingEdited());
        EXPECT_EQ(box->getText(), shown);
        EXPECT_DOUBLE_EQ(slider.getValue(), 0.25);
    }
}

TEST_F(MainComponentTest, ShortcutsNeedExactlyTheirModifiers)
{
    auto main = makeMain();
    // Ctrl+P asks for a ".vst3" file; no dialog can open without a display.
    juce::StringArray asked;
    main->pluginFileChooser = [&](const juce::String& title, std::function<void(const juce::File&)> done)
    {
        asked.add(title);
        done({});
    };
    const int ctrl = juce::ModifierKeys::ctrlModifier;
    const int shift = juce::ModifierKeys::shiftModifier;
    const int alt = juce::ModifierKeys::altModifier;

    for (const auto& k : {key('s', ctrl), key('S', ctrl), key('o', ctrl), key('O', ctrl), key('p', ctrl),
                          key(juce::KeyPress::F11Key), key(juce::KeyPress::escapeKey)})
        EXPECT_TRUE(main->keyPressed(k)) << k.getTextDescription();

    for (const auto& k :
         {key('s', ctrl | shift), key('s'), key('o', alt), key(juce::KeyPress::F11Key, shift),
          key(juce::KeyPress::escapeKey, ctrl), key(juce::KeyPress::spaceKey), key('x', ctrl)})
        EXPECT_FALSE(main->keyPressed(k)) << k.getTextDescription();

    EXPECT_EQ(asked, juce::StringArray("Load a VST3 into the selected slot (VOICE or FX)"));
    // F11 without a window on the desktop leaves kiosk mode alone.
    EXPECT_EQ(juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
}

TEST_F(MainComponentTest, SpaceBarAloneTogglesTheTransport)
{
    using Window = HarvoApplication::MainWindow;
    EXPECT_TRUE(Window::isTransportToggle(key(juce::KeyPress::spaceKey)));
    for (int mods : {int(juce::ModifierKeys::shiftModifier), int(juce::ModifierKeys::ctrlModifier),
                     int(juce::ModifierKeys::altModifier)})
        EXPECT_FALSE(Window::isTransportToggle(key(juce::KeyPress::spaceKey, mods))) << mods;
    EXPECT_FALSE(Window::isTransportToggle(key('a')));
    EXPECT_FALSE(Window::isTransportToggle(key(juce::KeyPress::returnKey)));

    // Not while a modal component is open.
    juce::Component dialog;
    dialog.enterModalState(false);
    EXPECT_FALSE(Window::isTransportToggle(key(juce::KeyPress::spaceKey)));
    dialog.exitModalState(0);
    EXPECT_TRUE(Window::isTransportToggle(key(juce::KeyPress::spaceKey)));
}

TEST_F(MainComponentTest, LayoutGivesTheRailSeventyEightPixelsAndTheRestToTheViews)
{
    WorkspaceRail rail;
    auto main = makeMain(&rail);
    // Narrower than the rail: the rail's viewport takes the whole width, the views' none. Both
    // scroll: the rail is as high as its entries need, and the views keep the window's smallest
    // content size on their page.
    main->setSize(50, 300);
    EXPECT_EQ(main->getRailPort().getBounds(), juce::Rectangle<int>(0, 0, 50, 300));
    EXPECT_EQ(main->getModeRail().getHeight(), main->getModeRail().smallestHeight());
    EXPECT_EQ(main->getContentPort().getBounds(), juce::Rectangle<int>(50, 0, 0, 300));
    EXPECT_EQ(rail.session.getBounds(), juce::Rectangle<int>(0, 0, AppMetrics::minimumWindowWidth - 78,
                                                             AppMetrics::minimumWindowHeight));

    main->setSize(1100, 680);
    auto image = apptest::paintOver(*main, juce::Colours::white);
    // Above the setup page's cards (the window opens in setup without a library).
    EXPECT_EQ(image.getPixelAt(600, 10).getARGB(), AppPalette::window);
    EXPECT_EQ(image.getPixelAt(4, 300).getARGB(), AppPalette::rail);
}

TEST_F(MainComponentTest, PollRunsAtFifteenHertzAndHooksGoWithTheComponent)
{
    auto main = makeMain();
    EXPECT_TRUE(main->getUiPoll().isTimerRunning());
    EXPECT_EQ(main->getUiPoll().getTimerInterval(), 1000 / 15);
    EXPECT_TRUE(static_cast<bool>(model.controller.captureSource));

    const int lost = harvo::rack::ui::FrameTimer::componentsLostWhileFollowed();
    main.reset();
    EXPECT_FALSE(static_cast<bool>(model.controller.captureSource));
    // The poll follows the component's frames and, a member, goes before the component does.
    EXPECT_EQ(harvo::rack::ui::FrameTimer::componentsLostWhileFollowed(), lost);
    // Captures fall back to the stored values once the component is gone.
    model.controller.apply(vesk::core::commands::CaptureSnapshot{vesk::core::SnapshotSlot::A});
    EXPECT_TRUE(model.controller.morph.hasA);
}

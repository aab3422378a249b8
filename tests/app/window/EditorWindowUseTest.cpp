// The plug-in editor windows as the user meets them, on a virtual X display: the main
// component in a window of its own, the project's test plug-ins loaded into slots through
// the real VST3 path, the pointer moved and clicked through the X server's test
// extension, and the close request sent as a window manager sends it. Every step waits for
// the state it needs (a window mapped where it was placed, an editor drawn, the pointer and
// the button seen by the program), never for a time.
#include "app/AppTestSupport.h"
#include "host/TestPlugins.h"
#include "support/TempHome.h"

#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "host/AppModel.h"
#include "support/PostedMessages.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using vesk::core::SlotKind;
using vesk::core::SlotRef;

constexpr SlotRef voice{SlotKind::Voice, 0};
constexpr SlotRef firstEffect{SlotKind::Fx, 0};

class EditorWindowUseTest : public apptest::GuiTest
{
protected:
    EditorWindowUseTest()
    {
        display = XOpenDisplay(nullptr);
        main = std::make_unique<MainComponent>(model, nullptr, &rail, nullptr);
        window = std::make_unique<juce::DocumentWindow>("Harvo", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar(true);
        window->setContentNonOwned(main.get(), true);
        window->setTopLeftPosition(0, 0);
        window->setVisible(true);
        main->setMode(MainComponent::performMode);
        waitUntil([this] { return isShownInPlace(*window); });
    }

    ~EditorWindowUseTest() override
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        main.reset();
        pump(100ms);
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // Runs the message thread's work (X events included) for a while.
    static void pump(std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end)
        {
            while (juce::dispatchNextMessageOnSystemQueue(true))
            {
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    // Loads a test plug-in into a slot of track 0 as the load actions do: the host, the
    // rack's slot, the graph.
    void load(SlotRef ref, const juce::String& bundle, vesk::core::TargetType type)
    {
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        ASSERT_TRUE(model.host.loadPlugin(0, ref, bundle, name, descriptors));
        vesk::core::Slot slot;
        slot.kind = ref.kind;
        slot.name = name;
        slot.targetType = type;
        slot.identityFormat = "VST3";
        slot.identityPath = bundle.toStdString();
        auto& track = model.set.rack.track(0);
        if (ref.kind == SlotKind::Voice)
            track.voice = slot;
        else
            track.fx.push_back(slot);
        model.engine.rebuildGraph(model.host, model.set.rack);
        main->refreshTrackViews();
    }

    // Runs the message thread's work (X events included) until `done` holds or a generous limit
    // passes; whether it holds.
    template <typename Done>
    static bool waitUntil(Done done, std::chrono::milliseconds limit = 30s)
    {
        vesk::test::runPostedMessagesUntil(done, limit);
        return done();
    }

    static Window handleOf(juce::Component& topLevel)
    {
        auto* peer = topLevel.getPeer();
        return peer != nullptr ? reinterpret_cast<Window>(peer->getNativeHandle()) : Window{};
    }

    // Whether the X server shows the component's window, mapped, with its top-left corner where
    // the program placed it: before that, a point of the screen reaches something else.
    bool isShownInPlace(juce::Component& topLevel) const
    {
        const auto handle = handleOf(topLevel);
        XWindowAttributes attributes{};
        if (handle == Window{} || XGetWindowAttributes(display, handle, &attributes) == 0 ||
            attributes.map_state != IsViewable)
            return false;
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display, handle, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return juce::Point<int>(x, y) == topLevel.getScreenPosition();
    }

    // The colour the X server shows at a point of the component's window (its children drawn by
    // other clients, a plug-in's own view, included).
    std::optional<juce::Colour> shownColour(juce::Component& topLevel, juce::Point<int> at) const
    {
        const auto handle = handleOf(topLevel);
        if (handle == Window{})
            return std::nullopt;
        XImage* image = XGetImage(display, handle, at.x, at.y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return std::nullopt;
        const auto pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return juce::Colour(static_cast<juce::uint8>((pixel >> 16) & 0xff),
                            static_cast<juce::uint8>((pixel >> 8) & 0xff),
                            static_cast<juce::uint8>(pixel & 0xff));
    }

    // A left click at a point of the screen, with the pointer moved there first, as a mouse makes
    // it. Each event has reached the X server before the next goes; what the program makes of
    // them is for the caller to wait for.
    void clickAt(juce::Point<int> point)
    {
        XTestFakeMotionEvent(display, -1, point.x, point.y, CurrentTime);
        XSync(display, False);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }

    // A left click on a component of the program's own at a point of its own, each step once the
    // program has had the one before: its window shown in place, the pointer over it, the button
    // down on it, the button up again. A view can still be laid out after its window shows (the
    // generic editor places its rows a turn later), so the pointer follows the target until the
    // program finds it over the target.
    void clickOn(juce::Component& target, juce::Point<int> local)
    {
        auto& topLevel = *target.getTopLevelComponent();
        ASSERT_TRUE(waitUntil([&] { return isShownInPlace(topLevel); }))
            << "the window is not shown where it was placed: " << topLevel.getScreenBounds().toString();
        std::optional<juce::Point<int>> sent;
        ASSERT_TRUE(waitUntil(
            [&]
            {
                const auto point = target.localPointToGlobal(local);
                if (sent != point)
                {
                    XTestFakeMotionEvent(display, -1, point.x, point.y, CurrentTime);
                    XFlush(display);
                    sent = point;
                }
                return target.isMouseOver();
            }))
            << "the pointer never reached the target";
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        ASSERT_TRUE(waitUntil([&] { return target.isMouseButtonDown(); }))
            << "the press never reached the target";
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        ASSERT_TRUE(waitUntil([&] { return !target.isMouseButtonDown(); }))
            << "the release never reached the target";
    }

    // What a window manager sends when the user clicks a window's close button.
    void requestClose(juce::Component& topLevel)
    {
        const auto handle = reinterpret_cast<Window>(topLevel.getPeer()->getNativeHandle());
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = handle;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, handle, False, NoEventMask, &event);
        XFlush(display);
        // The request can sit unread until the next event from the server arrives.
        pump(100ms);
        XTestFakeMotionEvent(display, -1, 1, 1, CurrentTime);
        XFlush(display);
    }

    // Closes the open editor window as the user does, repeating the request while the
    // window stays: a request the framework has not read yet may need another.
    void closeEditorByWindowManager()
    {
        auto* open = main->getEditorWindow();
        for (int attempt = 0; attempt < 20 && open != nullptr && main->getEditorWindow() == open; ++attempt)
        {
            requestClose(*open);
            pump(250ms);
        }
    }

    // With HARVO_SCREENSHOT_DIR set, the whole screen as the user sees it now.
    static void screenshot(const char* name)
    {
        if (const char* folder = std::getenv("HARVO_SCREENSHOT_DIR"))
        {
            const auto file = juce::File(folder).getChildFile(name).getFullPathName();
            const auto command = "import -window root '" + file + "'";
            EXPECT_EQ(std::system(command.toRawUTF8()), 0);
        }
    }

    static float parameterValue(const juce::AudioPluginInstance& instance, int index)
    {
        return instance.getParameters()[index]->getValue();
    }

    // The parameter's value once it has passed `least`: the X server hands the click over in its
    // own time, so a loaded machine can deliver it after clickAt has returned. Gives up after a
    // generous limit and returns the value then.
    static float parameterValueAbove(const juce::AudioPluginInstance& instance, int index, float least)
    {
        waitUntil([&] { return parameterValue(instance, index) > least; });
        return parameterValue(instance, index);
    }

    float stored(SlotRef ref, const std::string& id)
    {
        const auto* slot = model.set.rack.track(0).slot(ref);
        if (slot == nullptr || slot->parameters.count(id) == 0)
            return -1.0f;
        return slot->parameters.at(id);
    }

    Display* display = nullptr;
    vesk::test::TempHome home;
    AppModel model;
    harvo::studio::HarvoRailModel rail{nullptr};
    std::unique_ptr<MainComponent> main;
    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F(EditorWindowUseTest, TheSynthsOwnEditorMovesAKnobThatTheSlotKeepsOnClose)
{
    ASSERT_NE(display, nullptr) << "no X display: run this test under xvfb-run";
    load(voice, harvo::test::synthBundle(), vesk::core::TargetType::VstInstrument);
    main->getPerformView().actions.openEditor();
    auto* editorWindow = main->getEditorWindow();
    ASSERT_NE(editorWindow, nullptr);
    EXPECT_EQ(editorWindow->getName(), harvo::test::synthName);
    EXPECT_EQ(dynamic_cast<juce::GenericAudioProcessorEditor*>(editorWindow->getContentComponent()), nullptr);
    EXPECT_EQ(editorWindow->getContentComponent()->getWidth(), 360);
    // The window shows before the plug-in's own view is attached to it; the view paints its
    // background once it is, and only then does a click reach its sliders.
    const auto editorBackground = juce::Colour(0xff2a4d69);
    ASSERT_TRUE(waitUntil(
        [&]
        {
            const auto origin =
                editorWindow->getLocalPoint(editorWindow->getContentComponent(), juce::Point<int>());
            return isShownInPlace(*editorWindow) &&
                   shownColour(*editorWindow, origin + juce::Point<int>(10, 80)) == editorBackground;
        }))
        << "the synth's own editor never showed";

    // Asking again brings the same window to the front.
    main->getEditView().actions.openEditor();
    EXPECT_EQ(main->getEditorWindow(), editorWindow);

    // The synth's "Level" slider spans (20, 20, 320, 50) of its editor: a click at 90 %
    // of its track sets the level there.
    const auto& instance = *editorWindow->instance;
    const auto origin = editorWindow->getContentComponent()->getScreenPosition();
    clickAt(origin + juce::Point<int>(20 + 288, 45));
    const float level = parameterValueAbove(instance, 0, 0.85f);
    EXPECT_GT(level, 0.85f);
    EXPECT_LT(level, 0.95f);
    screenshot("editor-own.png");

    // The model has not heard of it yet; closing the window reads it back.
    EXPECT_NE(stored(voice, "p0"), level);
    closeEditorByWindowManager();
    EXPECT_FLOAT_EQ(stored(voice, "p0"), level);
    EXPECT_EQ(main->getEditorWindow(), nullptr);
}

TEST_F(EditorWindowUseTest, AnEffectWithoutEditorGetsTheGenericOneInPlaceOfTheOpenWindow)
{
    ASSERT_NE(display, nullptr);
    load(voice, harvo::test::synthBundle(), vesk::core::TargetType::VstInstrument);
    load(firstEffect, harvo::test::effectBundle(), vesk::core::TargetType::VstFx);
    main->doEditPlugin();
    ASSERT_NE(main->getEditorWindow(), nullptr);
    auto synth = main->getEditorWindow()->instance;

    main->dispatch(vesk::core::commands::SelectFx{0});
    main->doEditPlugin();
    auto* editorWindow = main->getEditorWindow();
    ASSERT_NE(editorWindow, nullptr);
    EXPECT_NE(editorWindow->instance, synth); // replaced, not a second window
    EXPECT_EQ(synth->getActiveEditor(), nullptr);
    auto* generic = dynamic_cast<juce::GenericAudioProcessorEditor*>(editorWindow->getContentComponent());
    ASSERT_NE(generic, nullptr);

    // The generic editor's first slider is "Gain": a click near its right end.
    juce::Slider* gain = nullptr;
    std::function<void(juce::Component&)> find = [&](juce::Component& component)
    {
        if (gain == nullptr)
            if (auto* slider = dynamic_cast<juce::Slider*>(&component))
                gain = slider;
        for (auto* child : component.getChildren())
            find(*child);
    };
    find(*generic);
    ASSERT_NE(gain, nullptr);
    clickOn(*gain, {gain->getWidth() - 4, gain->getHeight() / 2});
    const float value = parameterValueAbove(*editorWindow->instance, 0, 0.8f);
    EXPECT_GT(value, 0.8f);
    screenshot("editor-generic.png");

    closeEditorByWindowManager();
    EXPECT_FLOAT_EQ(stored(firstEffect, "p0"), value);
    EXPECT_EQ(main->getEditorWindow(), nullptr);
}

// X11 names its key event KeyPress, a macro that would hide the framework's class of that name.
#pragma push_macro("KeyPress")
#undef KeyPress

// Escape is the panic key in an editor window too, where the musician is when a note hangs: a bare
// Escape that the generic editor's controls leave stops the sound; the main window's other
// shortcuts, and Escape with a modifier, stay unused there. A plug-in's own view keeps the keys
// it takes (the framework's host view for a plug-in's editor takes them all).
TEST_F(EditorWindowUseTest, EscapeThatTheEditorLeavesPanicsAndThePluginsOwnViewKeepsItsKeys)
{
    ASSERT_NE(display, nullptr);
    load(voice, harvo::test::synthBundle(), vesk::core::TargetType::VstInstrument);
    load(firstEffect, harvo::test::effectBundle(), vesk::core::TargetType::VstFx);
    main->dispatch(vesk::core::commands::SelectFx{0});
    main->doEditPlugin();
    auto* editorWindow = main->getEditorWindow();
    ASSERT_NE(editorWindow, nullptr);
    auto* generic = dynamic_cast<juce::GenericAudioProcessorEditor*>(editorWindow->getContentComponent());
    ASSERT_NE(generic, nullptr);
    juce::Slider* gain = nullptr;
    std::function<void(juce::Component&)> find = [&](juce::Component& component)
    {
        if (gain == nullptr)
            if (auto* slider = dynamic_cast<juce::Slider*>(&component))
                gain = slider;
        for (auto* child : component.getChildren())
            find(*child);
    };
    find(*generic);
    ASSERT_NE(gain, nullptr);

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const struct
    {
        juce::KeyPress key;
        bool panics;
    } keys[] = {{juce::KeyPress(juce::KeyPress::escapeKey), true},
                {juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys(shift), 0), false},
                {juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys(ctrl), 0), false},
                {juce::KeyPress(juce::KeyPress::F11Key), false},
                {juce::KeyPress('s', juce::ModifierKeys(ctrl), 0), false}};
    for (const auto& row : keys)
    {
        SCOPED_TRACE(row.key.getTextDescription());
        main->playTestNote();
        ASSERT_TRUE(model.engine.testNoteTimer().isTimerRunning());
        // From the gain slider up to the window, as the window delivers a key.
        EXPECT_EQ(apptest::deliverKey(*gain, row.key), row.panics);
        // The panic cancels the test note's release with everything that sounds.
        EXPECT_EQ(model.engine.testNoteTimer().isTimerRunning(), !row.panics);
        EXPECT_EQ(juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
        main->panic();
    }

    // The instrument's own editor, in the framework's host view: Escape is the plug-in's.
    main->dispatch(vesk::core::commands::SelectVoice{});
    main->doEditPlugin();
    editorWindow = main->getEditorWindow();
    ASSERT_NE(editorWindow, nullptr);
    ASSERT_EQ(dynamic_cast<juce::GenericAudioProcessorEditor*>(editorWindow->getContentComponent()), nullptr);
    main->playTestNote();
    EXPECT_TRUE(
        apptest::deliverKey(*editorWindow->getContentComponent(), juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(model.engine.testNoteTimer().isTimerRunning());
    main->panic();
}

#pragma pop_macro("KeyPress")

TEST_F(EditorWindowUseTest, APostedCloseDeletesOnlyItsOwnWindowAndNothingOnceTheComponentIsGone)
{
    ASSERT_NE(display, nullptr);
    load(voice, harvo::test::synthBundle(), vesk::core::TargetType::VstInstrument);
    load(firstEffect, harvo::test::effectBundle(), vesk::core::TargetType::VstFx);

    // Two presses of the close button, then another editor opened before the posted
    // deletions run: the new window stays.
    main->doEditPlugin();
    main->getEditorWindow()->closeButtonPressed();
    main->getEditorWindow()->closeButtonPressed();
    main->dispatch(vesk::core::commands::SelectFx{0});
    main->doEditPlugin();
    auto* replacement = main->getEditorWindow();
    pump(300ms);
    EXPECT_EQ(main->getEditorWindow(), replacement);

    // A slot action deletes the window; the close posted before it finds nothing to do.
    replacement->closeButtonPressed();
    main->removeSelectedFx();
    EXPECT_EQ(main->getEditorWindow(), nullptr);
    pump(300ms);
    EXPECT_EQ(main->getEditorWindow(), nullptr);
    ASSERT_EQ(model.set.rack.track(0).fx.size(), 0u);

    // Shut-down right after a close: the window goes with the component, and the posted call,
    // which runs after the component is gone, touches nothing (under AddressSanitizer a use
    // of the deleted component or window fails here).
    main->dispatch(vesk::core::commands::SelectVoice{});
    main->doEditPlugin();
    auto* closing = main->getEditorWindow();
    ASSERT_NE(closing, nullptr);
    const juce::Component::SafePointer<juce::Component> closingWindow(closing);
    const auto instance = closing->instance;
    ASSERT_NE(instance->getActiveEditor(), nullptr);
    closing->closeButtonPressed();
    window->clearContentComponent();
    main.reset();
    EXPECT_EQ(closingWindow.getComponent(), nullptr);
    EXPECT_EQ(instance->getActiveEditor(), nullptr);
    pump(300ms);
    EXPECT_EQ(instance->getActiveEditor(), nullptr);
    EXPECT_TRUE(model.host.hasPlugin(0, voice)); // the plug-in itself stays in the rack
}

TEST_F(EditorWindowUseTest, SlotActionsThatTakeThePluginAwayCloseItsWindow)
{
    ASSERT_NE(display, nullptr);
    load(voice, harvo::test::synthBundle(), vesk::core::TargetType::VstInstrument);
    main->doEditPlugin();
    ASSERT_NE(main->getEditorWindow(), nullptr);

    // Removing a voice that is not there, or moving the voice, leaves the window open.
    main->dispatch(vesk::core::commands::SelectTrack{1});
    main->removeVoice();
    main->moveSelectedFx(1);
    main->removeSelectedFx();
    EXPECT_NE(main->getEditorWindow(), nullptr);

    // A live input in place of the voice closes it.
    main->dispatch(vesk::core::commands::SelectTrack{0});
    main->setLiveInput(0, "In 1+2", "Device");
    EXPECT_EQ(main->getEditorWindow(), nullptr);
    EXPECT_FALSE(model.host.hasPlugin(0, voice));

    load(voice, harvo::test::synthBundle(), vesk::core::TargetType::VstInstrument);
    main->doEditPlugin();
    ASSERT_NE(main->getEditorWindow(), nullptr);
    main->removeVoice();
    EXPECT_EQ(main->getEditorWindow(), nullptr);
    EXPECT_FALSE(model.host.hasPlugin(0, voice));
}

TEST_F(EditorWindowUseTest, ACaptureReadsTheLivePluginAndTheSourcePickerShowsOverTheRack)
{
    ASSERT_NE(display, nullptr);
    load(voice, harvo::test::synthBundle(), vesk::core::TargetType::VstInstrument);
    auto instance = model.host.instance(0, voice);
    instance->getParameters()[0]->setValueNotifyingHost(0.25f);

    main->captureSnapshot(vesk::core::SnapshotSlot::A);
    ASSERT_FALSE(model.controller.morph.a.empty());
    EXPECT_EQ(model.controller.morph.a[0].id, "p0");
    EXPECT_FLOAT_EQ(model.controller.morph.a[0].value, 0.25f);
    EXPECT_TRUE(model.controller.morph.a[1].discrete); // "Wave" is a choice
    EXPECT_FLOAT_EQ(stored(voice, "p0"), 0.25f);

    main->getPerformView().actions.addSource();
    EXPECT_TRUE(waitUntil([&] { return main->getSourcePicker().isShowing(); }));
    screenshot("source-picker.png");
}

} // namespace

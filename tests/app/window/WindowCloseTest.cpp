// A window of the program that closes (the main window at the quit, a plug-in's editor window)
// asks nothing more of the window manager: its fit lets go of it without the framework building its
// native window anew, which would show it again and ask the window manager to activate it and bring
// it to the front for as long as the rest of its teardown takes. Another client of the X server
// (the test's own connection, as a window manager listens) sees what the windows ask.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/AppTestSupport.h"
#include "app/PluginEditorWindow.h"
#include "app/WindowFit.h"

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>

namespace
{

// What windows ask of the X server, as a window manager hears it: windows made and shown, and the
// messages sent to the root window (a request to activate a window among them).
class RootListener
{
public:
    RootListener()
    {
        display = XOpenDisplay(nullptr);
        if (display != nullptr)
        {
            XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
            XSync(display, False);
        }
    }

    ~RootListener()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    RootListener(const RootListener&) = delete;
    RootListener& operator=(const RootListener&) = delete;

    // What was asked since the last call.
    std::string heard()
    {
        std::string said;
        if (display == nullptr)
            return "no display";
        XSync(display, False);
        while (XPending(display) > 0)
        {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type == CreateNotify)
                said += "a window made; ";
            else if (event.type == MapNotify)
                said += "a window shown; ";
            else if (event.type == ClientMessage)
                said += "a request to the window manager; ";
        }
        return said;
    }

    Display* display = nullptr;
};

class WindowCloseTest : public apptest::GuiTest
{
};

TEST_F(WindowCloseTest, AClosingWindowAsksNothingOfTheWindowManager)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::Component>()> open;
    };
    const Case cases[] = {
        {"a window with a fit, as the main window",
         []
         {
             struct Fitted : juce::DocumentWindow
             {
                 Fitted()
                     : juce::DocumentWindow("Harvo", juce::Colours::black, juce::DocumentWindow::allButtons,
                                            false)
                 {
                     setUsingNativeTitleBar(true);
                     setResizable(true, true);
                     addToDesktop();
                     fit.open(800, 500);
                     setVisible(true);
                 }
                 WindowFit fit{*this, {600, 400}, true};
             };
             return std::unique_ptr<juce::Component>(std::make_unique<Fitted>());
         }},
        {"a plug-in editor window",
         [] {
             return std::unique_ptr<juce::Component>(
                 std::make_unique<PluginEditorWindow>(nullptr, "Editor", [] {}));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RootListener listener;
        ASSERT_NE(listener.display, nullptr) << "no X display: run this test under xvfb-run";
        auto window = c.open();
        ASSERT_TRUE(window->isShowing());
        apptest::runPostedMessages();
        listener.heard();
        window.reset();
        EXPECT_EQ(listener.heard(), "") << "the closing window asked this of the X server";
    }
}

} // namespace

// Every window test runs on a bare virtual X server (xvfb-run). Without a window manager
// the window manager's atoms do not exist, and the framework only uses those that exist
// when it starts: this environment creates them before any test runs. Without a desktop no
// theme is published, and the framework and each plug-in's copy of it would ask a helper
// command for one: this environment publishes it too.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "support/DesktopTheme.h"

#include <memory>

namespace
{

class VirtualDisplay : public ::testing::Environment
{
public:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display: run these tests under xvfb-run";
        for (const char* atom : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING",
                                 "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE",
                                 "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
            XInternAtom(display, atom, False);
        XSync(display, False);
        theme = std::make_unique<vesk::test::DesktopTheme>(display);
    }

    void TearDown() override
    {
        theme.reset();
        if (display != nullptr)
            XCloseDisplay(display);
    }

private:
    Display* display = nullptr;
    std::unique_ptr<vesk::test::DesktopTheme> theme;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new VirtualDisplay);

} // namespace

// A desktop theme and scale on a test's X server, published the way a desktop's settings daemon
// publishes them (the XSETTINGS protocol: the owner of the selection "_XSETTINGS_S<screen>" keeps
// them in a property of its window). The framework reads both from there; where no desktop
// publishes them, every copy of the framework in a program (each plug-in has its own) runs a helper
// command (gsettings) in a child process at start to learn them, and waits for its output. A copy
// of that child forked by another thread at the same moment keeps the pipe open, and then the
// plug-in's own message thread waits with it, and the program's quit waits for that thread when it
// deletes the plug-in. With the theme published, nothing is started.
//
// A desktop that scales its windows publishes its scale the same way, from a settings daemon of its
// own: `SettingsDaemon` runs xsettingsd with the theme and a window scale, as such a desktop does.
#pragma once

#include "support/TempFolder.h"
#include "support/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vesk::test
{

class DesktopTheme
{
public:
    // Publishes the theme and a window scale of 1 on the display's default screen, over the
    // test's own connection (which must stay open while the theme is wanted). Nothing is published
    // where another client already owns the selection: that desktop's settings stand.
    explicit DesktopTheme(Display* display, const std::string& themeName = "Adwaita") : x(display)
    {
        const int screen = DefaultScreen(x);
        const Atom selection = XInternAtom(x, ("_XSETTINGS_S" + std::to_string(screen)).c_str(), False);
        if (XGetSelectionOwner(x, selection) != None)
            return;
        window = XCreateSimpleWindow(x, RootWindow(x, screen), -10, -10, 1, 1, 0, 0, 0);
        const Atom settings = XInternAtom(x, "_XSETTINGS_SETTINGS", False);
        const auto data = encode(themeName);
        XChangeProperty(x, window, settings, settings, 8, PropModeReplace, data.data(),
                        static_cast<int>(data.size()));
        XSetSelectionOwner(x, selection, window, CurrentTime);
        owned = XGetSelectionOwner(x, selection) == window;
        if (owned)
        {
            // The protocol's announcement to clients that wait for a settings manager.
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = RootWindow(x, screen);
            event.xclient.message_type = XInternAtom(x, "MANAGER", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = CurrentTime;
            event.xclient.data.l[1] = static_cast<long>(selection);
            event.xclient.data.l[2] = static_cast<long>(window);
            XSendEvent(x, RootWindow(x, screen), False, StructureNotifyMask, &event);
        }
        XSync(x, False);
    }

    // Takes the theme away with its window (the display is still open).
    ~DesktopTheme()
    {
        if (window != 0)
        {
            XDestroyWindow(x, window);
            XSync(x, False);
        }
    }

    DesktopTheme(const DesktopTheme&) = delete;
    DesktopTheme& operator=(const DesktopTheme&) = delete;

    // Whether this theme is the one published on the display.
    bool published() const { return owned; }

private:
    // The settings in the protocol's layout, in this machine's byte order: a header (byte order,
    // serial, count), then each setting (type, name, serial of its last change, value), every
    // text padded to a multiple of four bytes.
    static std::vector<unsigned char> encode(const std::string& themeName)
    {
        // Built as a string: GCC 12's optimiser warns wrongly about the vector inserts this took.
        std::string out;
        const auto card32 = [&out](std::uint32_t value)
        { out.append(reinterpret_cast<const char*>(&value), sizeof value); };
        const auto text = [&out](const std::string& value)
        {
            out += value;
            out.append((4 - value.size() % 4) % 4, '\0');
        };
        const auto name = [&out, &text](char type, const std::string& value)
        {
            const auto length = static_cast<std::uint16_t>(value.size());
            out += type;
            out += '\0';
            out.append(reinterpret_cast<const char*>(&length), sizeof length);
            text(value);
        };
        const std::uint16_t probe = 1;
        out += static_cast<char>(*reinterpret_cast<const unsigned char*>(&probe) == 1 ? LSBFirst : MSBFirst);
        out.append(3, '\0');
        card32(1);                // the settings' serial
        card32(2);                // two settings
        name(1, "Net/ThemeName"); // a text
        card32(1);
        card32(static_cast<std::uint32_t>(themeName.size()));
        text(themeName);
        name(0, "Gdk/WindowScalingFactor"); // a number
        card32(1);
        card32(1);
        return {out.begin(), out.end()};
    }

    Display* x;
    Window window = 0;
    bool owned = false;
};

// xsettingsd on the given display, publishing the theme and `scale` as the window scaling factor,
// until it goes. It has published once it owns the settings selection of the display's screen.
class SettingsDaemon
{
public:
    SettingsDaemon(const std::string& display, int scale, const std::string& themeName = "Adwaita")
    {
        const auto settings = folder_.path() / "xsettingsd.conf";
        std::ofstream(settings) << "Net/ThemeName \"" << themeName << "\"\nGdk/WindowScalingFactor " << scale
                                << "\n";
        pid = spawnChild({"xsettingsd", "-c", settings.string()}, {"DISPLAY=" + display},
                         (folder_.path() / "xsettingsd.log").string());
        Display* x = XOpenDisplay(display.c_str());
        if (x == nullptr)
            return;
        const Atom selection =
            XInternAtom(x, ("_XSETTINGS_S" + std::to_string(DefaultScreen(x))).c_str(), False);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!published && std::chrono::steady_clock::now() < end)
        {
            published = XGetSelectionOwner(x, selection) != None;
            if (!published)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(x);
    }

    ~SettingsDaemon()
    {
        if (pid > 0)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    SettingsDaemon(const SettingsDaemon&) = delete;
    SettingsDaemon& operator=(const SettingsDaemon&) = delete;

    bool published = false;

private:
    TempFolder folder_{"harvo-xsettings"};
    pid_t pid = -1;
};

} // namespace vesk::test

// The framework's X11 layer is reached through its own headers, with Xlib's beside them: they stay
// in this file, whose interface names nothing of X.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/WindowFit.h"

#include "app/DisplayLoss.h"
#include "ui/AppMetrics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <poll.h>
#include <string>
#include <vector>

namespace
{

// No largest size: full screen takes the whole screen, whatever its size.
constexpr int unlimited = 1 << 15;
// How long the window manager may take to say how big its frame will be, as the window opens, and to
// give full screen once asked.
constexpr int frameAnswerLimit = 250;
constexpr juce::uint32 fullScreenAnswerLimit = 2000;
// How long a window's size and surroundings stay the same before it is fitted.
constexpr juce::uint32 settleTime = 500;
// News comes in bursts (a window manager sets the frame, the state and the place one after the
// other): the surroundings are read once the burst is in.
constexpr int newsGathering = 20;
// When a move of the fit's own, or news of the surroundings that the framework reads on its own
// connection too (the screens, the scale), is looked at again, whatever came back meanwhile.
constexpr int secondLook = 1000;
// How many moves in a row the fit makes that the window manager answers with something else.
constexpr int attemptLimit = 3;
// The framework lets go of a window's image once it has painted nothing for 3 s, and its next paint
// makes a new one and sets the window's bounds again, as for a window just made: the window manager
// answers with a configure event, which the framework takes for a drag of the title bar and which
// dismisses an open popup menu. The tap that opens a box's list paints the box too, so after a rest
// the list closed as it opened; a touch screen's tap brings the pointer and the press in the same
// moment, so nothing the pointer does can make the image anew first. The framework counts the image
// as used whenever it is asked to paint what is pending, even when nothing is: asked that more
// often than the image's time runs out, it keeps the image, and nothing is painted or asked of the
// X server for it.
constexpr int keepImageInterval = 1000;
// The frame taken for granted where the window manager does not say before the window shows: more
// than the usual title bar and borders, so that the window is not made as big as the screen.
const juce::BorderSize<int> frameGuess(40, 8, 8, 8);

using XLock = juce::XWindowSystemUtilities::ScopedXLock;

::Display* xDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr || DisplayLoss::happened())
        return nullptr;
    return system->getDisplay();
}

::Window handleOf(const juce::ComponentPeer* peer)
{
    return peer != nullptr ? reinterpret_cast<::Window>(peer->getNativeHandle()) : 0;
}

// A property of 32-bit items of the window, as many as it has up to `count`.
std::vector<long> itemsOf(::Display* x, ::Window window, const char* name, Atom type, long count)
{
    std::vector<long> items;
    const Atom property = juce::XWindowSystemUtilities::Atoms::getIfExists(x, name);
    if (property == None || window == 0)
        return items;
    juce::XWindowSystemUtilities::GetXProperty read(x, window, property, 0, count, false, type);
    if (!read.success || read.actualFormat != 32 || read.data == nullptr)
        return items;
    const auto* values = reinterpret_cast<const long*>(read.data);
    items.assign(values, values + read.numItems);
    return items;
}

::Window rootOf(::Display* x)
{
    const XLock lock;
    return DefaultRootWindow(x);
}

bool listed(const std::vector<long>& atoms, ::Display* x, const char* name)
{
    const Atom atom = juce::XWindowSystemUtilities::Atoms::getIfExists(x, name);
    return atom != None && std::find(atoms.begin(), atoms.end(), static_cast<long>(atom)) != atoms.end();
}

// Whether a window manager runs and says it does what `name` names.
bool windowManagerOffers(::Display* x, const char* name)
{
    const auto root = rootOf(x);
    return !itemsOf(x, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).empty() &&
           listed(itemsOf(x, root, "_NET_SUPPORTED", XA_ATOM, 1024), x, name);
}

// A request to the window manager about `window`, sent as the EWMH says.
void ask(::Display* x, ::Window window, const char* type, long first = 0, long second = 0, long third = 0)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = juce::XWindowSystemUtilities::Atoms::getCreating(x, type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    // From the program itself.
    event.xclient.data.l[3] = 1;
    const auto root = rootOf(x);
    const XLock lock;
    XSendEvent(x, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(x);
}

bool isFullScreenState(::Display* x, ::Window window)
{
    return listed(itemsOf(x, window, "_NET_WM_STATE", XA_ATOM, 64), x, "_NET_WM_STATE_FULLSCREEN");
}

// The frame the window manager says it draws around the window: left, right, top, bottom.
std::optional<juce::BorderSize<int>> frameOf(::Display* x, ::Window window)
{
    const auto extents = itemsOf(x, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (extents.size() != 4)
        return std::nullopt;
    return juce::BorderSize<int>(static_cast<int>(extents[2]), static_cast<int>(extents[0]),
                                 static_cast<int>(extents[3]), static_cast<int>(extents[1]));
}

// A window's place on the screen and its size, as the X server has them.
std::optional<juce::Rectangle<int>> boundsOnScreen(::Display* x, ::Window window)
{
    const XLock lock;
    ::Window root = 0;
    ::Window child = 0;
    int left = 0;
    int top = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (XGetGeometry(x, window, &root, &left, &top, &width, &height, &border, &depth) == 0 ||
        XTranslateCoordinates(x, window, root, 0, 0, &left, &top, &child) == 0)
        return std::nullopt;
    return juce::Rectangle<int>(left, top, static_cast<int>(width), static_cast<int>(height));
}

// The frame around the window as the X server has it: from the window's content to the edges of
// the window manager's own window that holds it (the child of the root it lies in). Some window
// managers draw that window bigger than the frame they say they draw (metacity's invisible borders
// to grab): only where nothing else is known is this the frame.
std::optional<juce::BorderSize<int>> frameAround(::Display* x, ::Window window)
{
    ::Window outer = window;
    {
        const XLock lock;
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        for (int depth = 0; depth < 16; ++depth)
        {
            if (XQueryTree(x, outer, &root, &parent, &children, &count) == 0)
                return std::nullopt;
            if (children != nullptr)
                XFree(children);
            children = nullptr;
            if (parent == 0 || parent == root)
                break;
            outer = parent;
        }
    }
    if (outer == window)
        return std::nullopt;
    const auto outerBounds = boundsOnScreen(x, outer);
    const auto inner = boundsOnScreen(x, window);
    if (!outerBounds || !inner)
        return std::nullopt;
    const int top = inner->getY() - outerBounds->getY();
    const int left = inner->getX() - outerBounds->getX();
    const int bottom = outerBounds->getBottom() - inner->getBottom();
    const int right = outerBounds->getRight() - inner->getRight();
    if (top < 0 || left < 0 || bottom < 0 || right < 0)
        return std::nullopt;
    return juce::BorderSize<int>(top, left, bottom, right);
}

// A rectangle of the screen's own pixels in the framework's, which come in steps of the scale:
// the size rounded down, never more than the rectangle, and the place rounded up, or down where
// that would take the far edge past the rectangle's, so that the window never reaches past what it
// was fitted to.
juce::Rectangle<int> toLogical(juce::Rectangle<int> physical)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect(physical, true);
    if (display == nullptr || display->scale <= 0.0)
        return displays.physicalToLogical(physical);
    const double scale = display->scale;
    const auto from = display->topLeftPhysical;
    const auto to = display->totalArea.getTopLeft();
    const auto place = [scale](int offset, int size, int logicalSize)
    {
        const int up = static_cast<int>(std::ceil(offset / scale - 1.0e-9));
        if (static_cast<int>(std::floor((up + logicalSize) * scale + 1.0e-9)) <= offset + size)
            return up;
        return static_cast<int>(std::floor(offset / scale + 1.0e-9));
    };
    const int width = std::max(1, static_cast<int>(std::floor(physical.getWidth() / scale + 1.0e-9)));
    const int height = std::max(1, static_cast<int>(std::floor(physical.getHeight() / scale + 1.0e-9)));
    return {to.x + place(physical.getX() - from.x, physical.getWidth(), width),
            to.y + place(physical.getY() - from.y, physical.getHeight(), height), width, height};
}

// Hands the window manager the peer's size limits now, rather than at its next move or resize: the
// window manager holds a resize it is asked for to the limits it has.
void tellWindowManager(juce::ComponentPeer* peer)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* x = xDisplay();
    if (peer == nullptr || x == nullptr)
        return;
    system->updateConstraints(handleOf(peer));
    const XLock lock;
    XFlush(x);
}

} // namespace

// The requests sent while it lives, on the framework's connection and on the fit's own, counted
// once however deep such counts are nested.
class WindowFit::Counted
{
public:
    explicit Counted(WindowFit& owner) : fit(owner), outermost(fit.counting++ == 0)
    {
        if (outermost)
            before = sent();
    }
    ~Counted()
    {
        --fit.counting;
        if (outermost)
            fit.requests += sent() - before;
    }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

private:
    juce::uint64 sent() const;

    WindowFit& fit;
    const bool outermost;
    juce::uint64 before = 0;
};

// The desktop's news, on a connection of the fit's own: the framework's reads every event that
// comes on it and hands on none of these. Events on a window reach every client that asked for
// them on it, whoever made the window, so the root window, the program's window and the window
// manager's frame around it are all followed from here. The connection's socket is watched by the
// message thread's own loop: nothing is asked of the X server to learn that nothing happened.
class WindowFit::News : private juce::ComponentMovementWatcher
{
public:
    explicit News(WindowFit& owner) : juce::ComponentMovementWatcher(&owner.window), fit(owner)
    {
        auto* framework = xDisplay();
        if (framework == nullptr)
            return;
        {
            const XLock lock;
            own = XOpenDisplay(XDisplayString(framework));
        }
        if (own == nullptr)
            return;
        root = DefaultRootWindow(own);
        const auto atom = [this](const char* name) { return XInternAtom(own, name, False); };
        workArea = atom("_NET_WORKAREA");
        currentDesktop = atom("_NET_CURRENT_DESKTOP");
        frameExtents = atom("_NET_FRAME_EXTENTS");
        state = atom("_NET_WM_STATE");
        settingsSelection = atom(("_XSETTINGS_S" + std::to_string(DefaultScreen(own))).c_str());
        settingsProperty = atom("_XSETTINGS_SETTINGS");
        manager = atom("MANAGER");
        // The root's own structure: a screen that changes its size.
        XSelectInput(own, root, PropertyChangeMask | StructureNotifyMask);
        followSettings();
        XFlush(own);
        juce::LinuxEventLoop::registerFdCallback(ConnectionNumber(own), [this](int) { read(); });
        follow(handleOf(fit.window.getPeer()));
    }

    ~News() override
    {
        if (own == nullptr)
            return;
        // Unwatched already where the server went away: unwatching again does nothing.
        juce::LinuxEventLoop::unregisterFdCallback(ConnectionNumber(own));
        // A connection to a server that is gone is left as it is: Xlib would answer its close as a
        // broken connection.
        if (!DisplayLoss::happened())
            XCloseDisplay(own);
    }

    News(const News&) = delete;
    News& operator=(const News&) = delete;

    juce::uint64 nextRequest() const { return own != nullptr ? XNextRequest(own) : 0; }

    // Asks the window manager for the frame it will draw around the window and waits for its answer,
    // up to `limit` milliseconds: whether it came.
    bool frameAnswered(int limit)
    {
        if (own == nullptr || client == 0)
            return false;
        {
            auto* x = xDisplay();
            ask(x, client, "_NET_REQUEST_FRAME_EXTENTS");
        }
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(limit);
        bool answered = false;
        while (!answered)
        {
            while (!answered && XPending(own) > 0)
            {
                XEvent event{};
                XNextEvent(own, &event);
                answered = event.type == PropertyNotify && event.xproperty.window == client &&
                           event.xproperty.atom == frameExtents;
                note(event);
            }
            const auto now = juce::Time::getMillisecondCounter();
            if (answered || now >= end)
                break;
            pollfd ready{ConnectionNumber(own), POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(end - now)) <= 0)
                break;
        }
        return answered;
    }

    // The program's window and the frame around it, once it has one (a window manager makes its
    // frame and takes the window in as it first shows it).
    void follow(::Window window)
    {
        if (own == nullptr || window == client)
            return;
        client = window;
        frame = 0;
        if (client != 0)
        {
            XSelectInput(own, client, PropertyChangeMask | StructureNotifyMask);
            followFrame();
        }
        // Asked for before anything is asked of the window manager on the framework's connection,
        // whose requests the server may take first: its answer must not come unheard.
        XSync(own, False);
        if (XEventsQueued(own, QueuedAlready) > 0)
            fit.lookIn(newsGathering);
    }

private:
    void followFrame()
    {
        ::Window outer = client;
        for (int depth = 0; depth < 16 && outer != 0; ++depth)
        {
            ::Window top = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(own, outer, &top, &parent, &children, &count) == 0)
                return;
            if (children != nullptr)
                XFree(children);
            if (parent == 0 || parent == top)
                break;
            outer = parent;
        }
        if (outer != client && outer != frame)
        {
            frame = outer;
            XSelectInput(own, frame, StructureNotifyMask);
        }
    }

    // The desktop's settings (the display's scale), which the framework follows on its own
    // connection: their news is looked at again once the framework has read it too.
    void followSettings()
    {
        settingsOwner = XGetSelectionOwner(own, settingsSelection);
        if (settingsOwner != None)
            XSelectInput(own, settingsOwner, PropertyChangeMask | StructureNotifyMask);
    }

    void read()
    {
        // A server that is gone leaves the socket readable for good; the framework's connection,
        // watched before this one, has found it gone first and the program ends.
        if (DisplayLoss::happened())
        {
            juce::LinuxEventLoop::unregisterFdCallback(ConnectionNumber(own));
            return;
        }
        const Counted counted(fit);
        if (drain())
            fit.lookIn(newsGathering);
    }

public:
    // Takes in every event that has come: whether any is news to look at. Xlib keeps the events
    // that came before the answer to a question on this connection, which the socket no longer
    // shows: they are taken in here too.
    bool drain()
    {
        if (own == nullptr || DisplayLoss::happened())
            return false;
        bool any = false;
        while (XPending(own) > 0)
        {
            XEvent event{};
            XNextEvent(own, &event);
            any = note(event) || any;
        }
        XFlush(own);
        return any;
    }

private:
    // Takes in one event: whether it is news to look at.
    bool note(const XEvent& event)
    {
        const auto on = event.xany.window;
        switch (event.type)
        {
            case PropertyNotify:
                if (on == root)
                    return event.xproperty.atom == workArea || event.xproperty.atom == currentDesktop;
                if (on == client)
                    return event.xproperty.atom == frameExtents || event.xproperty.atom == state;
                if (on == settingsOwner && event.xproperty.atom == settingsProperty)
                {
                    fit.lookIn(secondLook);
                    return true;
                }
                return false;
            case ReparentNotify:
                if (on == client)
                {
                    frame = 0;
                    followFrame();
                }
                return on == client;
            case DestroyNotify:
                if (on == settingsOwner)
                    settingsOwner = None;
                if (on == frame)
                    frame = 0;
                return on == frame;
            case ClientMessage:
                // A new settings daemon announces itself on the root window.
                if (on == root && event.xclient.message_type == manager &&
                    static_cast<Atom>(event.xclient.data.l[1]) == settingsSelection)
                {
                    followSettings();
                    fit.lookIn(secondLook);
                    return true;
                }
                return false;
            case ConfigureNotify:
                // The screens, which the framework reads again on its own connection.
                if (on == root)
                    fit.lookIn(secondLook);
                return on == root || on == client || on == frame;
            case MapNotify:
            case UnmapNotify:
                return on == client;
            default:
                return false;
        }
    }

    // A new window for the same component (the framework makes one anew for some changes of style),
    // and its moves and changes of size, which the framework makes on its own (a change of scale).
    void componentPeerChanged() override { follow(handleOf(fit.window.getPeer())); }
    void componentMovedOrResized(bool, bool) override { fit.lookIn(newsGathering); }
    void componentVisibilityChanged() override { fit.lookIn(newsGathering); }

    WindowFit& fit;
    ::Display* own = nullptr;
    ::Window root = 0;
    ::Window client = 0;
    ::Window frame = 0;
    ::Window settingsOwner = None;
    Atom workArea = None;
    Atom currentDesktop = None;
    Atom frameExtents = None;
    Atom state = None;
    Atom settingsSelection = None;
    Atom settingsProperty = None;
    Atom manager = None;
};

juce::uint64 WindowFit::Counted::sent() const
{
    juce::uint64 total = 0;
    if (auto* x = xDisplay())
    {
        const XLock lock;
        total += XNextRequest(x);
    }
    if (fit.news != nullptr)
        total += fit.news->nextRequest();
    return total;
}

// Keeps the window's image (see keepImageInterval).
class WindowFit::ImageKeeper : private juce::Timer
{
public:
    explicit ImageKeeper(WindowFit& owner) : fit(owner) { startTimer(keepImageInterval); }
    ~ImageKeeper() override { stopTimer(); }

    ImageKeeper(const ImageKeeper&) = delete;
    ImageKeeper& operator=(const ImageKeeper&) = delete;

private:
    void timerCallback() override
    {
        // What is pending is painted now rather than at the next frame: nothing, at rest.
        if (auto* peer = fit.window.getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    WindowFit& fit;
};

WindowFit::WindowFit(juce::ResizableWindow& resizableWindow, juce::Point<int> smallestContent,
                     bool scrollsWhenShort)
    : window(resizableWindow)
    , smallest(smallestContent)
    , scrolls(scrollsWhenShort)
{
    const Counted counted(*this);
    window.setConstrainer(this);
    applied = surroundingsNow();
    applyLimits();
    news = std::make_unique<News>(*this);
    keeper = std::make_unique<ImageKeeper>(*this);
}

WindowFit::~WindowFit()
{
    keeper.reset();
    news.reset();
    // Handed no constrainer, the framework builds a window with a native title bar anew and asks the
    // window manager to activate it and bring it to the front: a closing window would do so for as
    // long as the rest of its teardown takes. It leaves the desktop first.
    if (window.isOnDesktop())
        window.removeFromDesktop();
    window.setConstrainer(nullptr);
}

WindowFit::Surroundings WindowFit::surroundingsNow()
{
    Surroundings now;
    auto* peer = window.getPeer();
    if (peer != nullptr)
    {
        now.scale = peer->getPlatformScaleFactor();
        if (const auto frame = peer->getFrameSizeIfPresent())
            now.frameworkFrame = *frame;
    }
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect(window.getScreenBounds());
    if (display != nullptr)
        now.area = displays.logicalToPhysical(display->totalArea, display);
    now.fullScreen =
        juce::Desktop::getInstance().getKioskModeComponent() == &window ||
        (fullScreenAsked && juce::Time::getMillisecondCounter() - fullScreenAskedAt < fullScreenAnswerLimit);

    auto* x = xDisplay();
    const auto client = handleOf(peer);
    if (x == nullptr || client == 0)
        return now;
    if (const auto frame = frameOf(x, client))
    {
        now.frame = *frame;
        now.framed = true;
    }
    // The work area of the desktop shown, where the window manager publishes one: the screen less
    // the panels' struts. It spans every screen of the display, so the screen's part of it counts.
    const auto root = rootOf(x);
    const auto desktop = itemsOf(x, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
    const auto index = static_cast<std::size_t>(desktop.empty() ? 0 : std::max(0L, desktop[0]));
    const auto areas = itemsOf(x, root, "_NET_WORKAREA", XA_CARDINAL, 4 * 64);
    if (areas.size() >= 4 * (index + 1))
    {
        const juce::Rectangle<int> work(
            static_cast<int>(areas[4 * index]), static_cast<int>(areas[4 * index + 1]),
            static_cast<int>(areas[4 * index + 2]), static_cast<int>(areas[4 * index + 3]));
        if (const auto usable = work.getIntersection(now.area); !usable.isEmpty())
            now.area = usable;
    }
    const auto state = itemsOf(x, client, "_NET_WM_STATE", XA_ATOM, 64);
    now.fullScreen = now.fullScreen || listed(state, x, "_NET_WM_STATE_FULLSCREEN");
    now.maximised =
        listed(state, x, "_NET_WM_STATE_MAXIMIZED_VERT") && listed(state, x, "_NET_WM_STATE_MAXIMIZED_HORZ");
    now.managed = listed(state, x, "_NET_WM_STATE_MAXIMIZED_VERT") ||
                  listed(state, x, "_NET_WM_STATE_MAXIMIZED_HORZ") ||
                  listed(state, x, "_NET_WM_STATE_HIDDEN");
    // xfwm4 at twice the scale now and then says it draws a frame of a title bar and no borders (its
    // frame around a maximised window) around a normal window, and goes on saying so, while it draws
    // the normal frame it said first: fitted to the frame said, the window lay past the screen's edges,
    // and the fit, moving it where it already was, made it a pixel shorter and the window manager a
    // pixel taller again, twice a second for good. Where the frame around the window is exactly
    // the one the window manager said first (the one the framework read, within its rounding),
    // that is the frame drawn.
    const auto& read = now.frameworkFrame;
    const auto scaled = [&now](int size) { return juce::roundToInt(size * now.scale); };
    const juce::BorderSize<int> first(scaled(read.getTop()), scaled(read.getLeft()), scaled(read.getBottom()),
                                      scaled(read.getRight()));
    if (now.framed && !now.fullScreen && !now.managed && now.frame != first)
    {
        const int step = std::max(0, static_cast<int>(std::ceil(now.scale)) - 1);
        const auto near = [step](int a, int b) { return std::abs(a - b) <= step; };
        if (const auto drawn = frameAround(x, client);
            drawn && !first.isEmpty() && near(drawn->getTop(), first.getTop()) &&
            near(drawn->getLeft(), first.getLeft()) && near(drawn->getBottom(), first.getBottom()) &&
            near(drawn->getRight(), first.getRight()))
            now.frame = *drawn;
    }
    return now;
}

int WindowFit::handedOn(int wanted, int frameworkFrame, double scale, bool smallestSize)
{
    const double exact = (wanted + frameworkFrame) / scale;
    const int limit = static_cast<int>(smallestSize ? std::ceil(exact - 1.0e-9) : std::floor(exact + 1.0e-9));
    return std::max(1, limit);
}

WindowFit::ContentLimits WindowFit::contentLimits(juce::Point<int> smallest, juce::Point<int> room,
                                                  double scale, bool fullScreen)
{
    const auto largestOf = [scale, fullScreen](int size)
    {
        return fullScreen || size >= unlimited ? unlimited
                                               : std::max(1, static_cast<int>(std::floor(size / scale)));
    };
    // A smallest size that is all the room holds, at an odd number of pixels at twice the scale,
    // rounds to half a pixel more than the room: the framework would then take the window bigger
    // than the area holds.
    const auto smallestOf = [scale](int size, int largest)
    { return std::clamp(juce::roundToInt(size / scale), 1, largest); };
    const juce::Point<int> largest(largestOf(room.x), largestOf(room.y));
    return {{smallestOf(smallest.x, largest.x), smallestOf(smallest.y, largest.y)}, largest};
}

void WindowFit::applyLimits()
{
    // The frame of the window as it is normally: a maximised window's or a window's at full screen
    // is thinner or none, and a smallest size worked out with it would hold the window bigger than
    // the area holds it once back.
    const auto frame = normalFrame.value_or(applied.frame);
    const double scale = applied.scale;
    const auto toScreen = [scale](int size) { return juce::roundToInt(size * scale); };
    int smallestWidth = toScreen(smallest.x);
    int smallestHeight = toScreen(smallest.y);
    int largestWidth = unlimited;
    int largestHeight = unlimited;
    int roomWidth = unlimited;
    int roomHeight = unlimited;
    if (!applied.area.isEmpty())
    {
        roomWidth = std::max(1, applied.area.getWidth() - frame.getLeftAndRight());
        roomHeight = std::max(1, applied.area.getHeight() - frame.getTopAndBottom());
        // Too short a screen: the views' page scrolls, and its scroll bar takes a little width
        // beside them.
        if (scrolls && roomHeight < smallestHeight)
            smallestWidth += toScreen(AppMetrics::scrollBarThickness);
        smallestWidth = std::min(smallestWidth, roomWidth);
        smallestHeight = std::min(smallestHeight, roomHeight);
        smallestOnScreen = {smallestWidth, smallestHeight};
        // As big as the window manager's maximise makes it: the area with the frame the window
        // manager draws around a maximised window, where it has been seen, else the area itself.
        // Window managers refuse to maximise a window whose largest size is less than that (xfwm4,
        // and openbox a window whose smallest and largest sizes are the same); a window made bigger
        // than the area holds with its frame another way is brought back inside by the fit.
        const auto thinnest = maximisedFrame.value_or(juce::BorderSize<int>());
        if (!applied.fullScreen)
        {
            largestWidth = std::max(smallestWidth, applied.area.getWidth() - thinnest.getLeftAndRight());
            largestHeight = std::max(smallestHeight, applied.area.getHeight() - thinnest.getTopAndBottom());
        }
    }
    const auto limits =
        contentLimits({smallestWidth, smallestHeight}, {roomWidth, roomHeight}, scale, applied.fullScreen);
    content.setSizeLimits(limits.smallest.x, limits.smallest.y, limits.largest.x, limits.largest.y);
    // What the framework hands the window manager, once it has multiplied it by the scale and taken
    // its own frame away.
    const auto& taken = applied.frameworkFrame;
    const auto largest = [&](int size, int takenFrame)
    { return size >= unlimited ? unlimited : handedOn(size, takenFrame, scale, false); };
    // A smallest size is rounded up, unless it is all the area holds: then down, so that the frame
    // stays inside.
    const int handedSmallestWidth =
        handedOn(smallestWidth, taken.getLeftAndRight(), scale, smallestWidth < roomWidth);
    const int handedSmallestHeight =
        handedOn(smallestHeight, taken.getTopAndBottom(), scale, smallestHeight < roomHeight);
    int handedLargestWidth = largest(largestWidth, taken.getLeftAndRight());
    int handedLargestHeight = largest(largestHeight, taken.getTopAndBottom());
    // Limits the same both ways tell the window manager the window cannot be resized: openbox then
    // takes its maximise away, undoes a maximise under way and drops the frame's grip, and the
    // thinner frame that follows holds the limits the same for good. On a screen smaller than the
    // smallest size they come out so whenever a frame is read as the window manager changes it: the
    // state says maximised while the frame is still the normal one, or the other way round. The
    // largest is then the area itself; a window made that big is brought back inside by the fit.
    if (handedLargestWidth <= handedSmallestWidth && handedLargestHeight <= handedSmallestHeight &&
        !applied.area.isEmpty() && !applied.fullScreen)
    {
        handedLargestWidth =
            std::max(handedSmallestWidth, largest(applied.area.getWidth(), taken.getLeftAndRight()));
        handedLargestHeight =
            std::max(handedSmallestHeight, largest(applied.area.getHeight(), taken.getTopAndBottom()));
    }
    // One way alone, a largest rounded down may come out below a smallest rounded up: the framework
    // takes the smallest for both then, as it is told here.
    handedLargestWidth = std::max(handedLargestWidth, handedSmallestWidth);
    handedLargestHeight = std::max(handedLargestHeight, handedSmallestHeight);
    setSizeLimits(handedSmallestWidth, handedSmallestHeight, handedLargestWidth, handedLargestHeight);
    tellWindowManager(window.getPeer());
}

void WindowFit::open(int width, int height)
{
    const Counted counted(*this);
    asked = {width, height};
    auto* peer = window.getPeer();
    auto* x = xDisplay();
    const auto client = handleOf(peer);
    applied = surroundingsNow();
    if (applied.area.isEmpty() || peer == nullptr)
    {
        window.centreWithSize(width, height);
        return;
    }
    const juce::Rectangle<int> wanted(juce::roundToInt(width * applied.scale),
                                      juce::roundToInt(height * applied.scale));
    const auto placeWith = [&](juce::BorderSize<int> frame)
    {
        normalFrame = frame;
        applyLimits();
        const auto bounds =
            placedInside(frame.subtractedFrom(frame.addedTo(wanted).withCentre(applied.area.getCentre())),
                         frame, applied.area);
        if (peer->getFrameSizeIfPresent() || x == nullptr)
        {
            moveContentTo(bounds, frame);
            return;
        }
        // The framework has no frame yet and would put the window's frame where its content is to
        // go: it is told where the content goes (what it reads back once the window shows, and moves
        // from then on with the frame it reads then), and the window is put where its frame goes,
        // which is where the window manager takes it from as it shows it.
        window.setBounds(toLogical(bounds));
        const XLock lock;
        XMoveWindow(x, client, bounds.getX() - frame.getLeft(), bounds.getY() - frame.getTop());
        XFlush(x);
    };
    // Until the window manager says, a frame bigger than most; then the frame it says, asked before
    // the window shows (it answers at once, or not at all). It says it for the window as it is
    // (xfwm4 answers for a window it has maximised with the frame of a maximised window), so the
    // window has a size the area holds first, and what it said before goes. That frame is the frame
    // of the window as it normally is, whatever the window manager makes of it as it shows it (xfwm4
    // maximises a window whose frame fills the area).
    const bool asks = x != nullptr && client != 0 && windowManagerOffers(x, "_NET_REQUEST_FRAME_EXTENTS");
    if (!asks)
    {
        // Without a window manager (a bare X server) there is no frame.
        const bool windowManagerRuns =
            x != nullptr && !itemsOf(x, rootOf(x), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).empty();
        placeWith(applied.framed ? applied.frame : windowManagerRuns ? frameGuess : juce::BorderSize<int>());
        return;
    }
    // The answer is the window manager's setting of the frame's property, which comes as news on
    // the fit's own connection: nothing is asked of the X server while it is awaited.
    placeWith(frameGuess);
    if (news == nullptr)
        return;
    news->follow(client);
    if (!news->frameAnswered(frameAnswerLimit))
        return;
    const auto frame = frameOf(x, client);
    if (!frame)
        return;
    applied = surroundingsNow();
    placeWith(*frame);
}

void WindowFit::toggleFullScreen()
{
    const Counted counted(*this);
    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getKioskModeComponent() == &window)
    {
        desktop.setKioskModeComponent(nullptr);
        return;
    }
    auto* x = xDisplay();
    const auto client = handleOf(window.getPeer());
    if (x != nullptr && client != 0 && windowManagerOffers(x, "_NET_WM_STATE_FULLSCREEN"))
    {
        const bool toFullScreen = !isFullScreenState(x, client);
        fullScreenAsked = toFullScreen;
        fullScreenAskedAt = juce::Time::getMillisecondCounter();
        // The place and size to come back to: some window managers do not give them back (icewm
        // leaves the window at the screen's size, its frame past the screen).
        if (toFullScreen)
            beforeFullScreen =
                applied.framed && !applied.managed ? std::optional(contentNow()) : std::nullopt;
        comeBack = !toFullScreen && beforeFullScreen.has_value();
        if (toFullScreen)
        {
            // The largest size is lifted before the window manager resizes the window: some hold a
            // window at full screen to it.
            applied = surroundingsNow();
            applyLimits();
        }
        ask(x, client, "_NET_WM_STATE", toFullScreen ? 1 : 0,
            static_cast<long>(
                juce::XWindowSystemUtilities::Atoms::getCreating(x, "_NET_WM_STATE_FULLSCREEN")));
        // Where the window manager does not answer, the limits come back once it may no longer.
        if (toFullScreen)
            lookIn(static_cast<int>(fullScreenAnswerLimit) + newsGathering);
        return;
    }
    // Only a window on the desktop can fill the screen.
    if (window.isOnDesktop())
        desktop.setKioskModeComponent(&window, false);
}

void WindowFit::lookIn(int milliseconds)
{
    const auto due =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(std::max(1, milliseconds));
    if (isTimerRunning() && static_cast<juce::int32>(lookDueAt - due) <= 0)
        return;
    lookDueAt = due;
    startTimer(std::max(1, milliseconds));
}

void WindowFit::timerCallback()
{
    stopTimer();
    const Counted counted(*this);
    // What came meanwhile is taken in by this look.
    if (news != nullptr)
        news->drain();
    look();
}

void WindowFit::fitTo(juce::Rectangle<int> bounds, juce::BorderSize<int> frame)
{
    // A window manager that gives the window a size of its own rather than the one asked for (or
    // holds it to other limits) would be asked for it again for as long as the window is open.
    if (attempts >= attemptLimit)
    {
        awaitingAnswer = false;
        return;
    }
    ++attempts;
    awaitingAnswer = true;
    moveContentTo(bounds, frame);
    // A move the window manager does not answer, or answers with what the window already had,
    // brings no news: it is looked at once more.
    checkDue = true;
    changedAt = juce::Time::getMillisecondCounter();
    lookIn(secondLook);
}

void WindowFit::look()
{
    const auto was = applied;
    const auto normalWas = normalFrame;
    const auto maximisedWas = maximisedFrame;
    applied = surroundingsNow();
    if (applied.framed && !applied.fullScreen && !applied.managed)
        normalFrame = applied.frame;
    if (applied.framed && !applied.fullScreen && applied.maximised)
        maximisedFrame = applied.frame;
    if (!(applied == was) || normalFrame != normalWas || maximisedFrame != maximisedWas)
        applyLimits();
    if (fullScreenAsked && !applied.fullScreen)
        fullScreenAsked = false;

    const auto now = juce::Time::getMillisecondCounter();
    if (applied.fullScreen != was.fullScreen || applied.managed != was.managed ||
        applied.frame != was.frame || applied.area != was.area || applied.scale != was.scale)
    {
        // Surroundings of their own: the fit may try again.
        changedAt = now;
        checkDue = true;
        attempts = 0;
        awaitingAnswer = false;
    }
    auto* x = xDisplay();
    const auto client = handleOf(window.getPeer());
    if (x == nullptr || client == 0 || !applied.framed || applied.fullScreen || applied.managed ||
        applied.area.isEmpty())
        return;
    {
        XWindowAttributes attributes{};
        const XLock lock;
        if (XGetWindowAttributes(x, client, &attributes) == 0 || attributes.map_state != IsViewable)
            return;
    }
    const auto shown = contentNow();
    if (shown.getWidth() != lastContent.getWidth() || shown.getHeight() != lastContent.getHeight())
    {
        changedAt = now;
        checkDue = true;
    }
    lastContent = shown;
    const auto& frame = applied.frame;
    const juce::Point<int> room(applied.area.getWidth() - frame.getLeftAndRight(),
                                applied.area.getHeight() - frame.getTopAndBottom());
    if (!placed)
    {
        // Once framed: the size it opened at, or what the area holds with the frame, inside the area.
        placed = true;
        checkDue = false;
        const auto wanted = shown.withSize(std::min(juce::roundToInt(asked.x * applied.scale), room.x),
                                           std::min(juce::roundToInt(asked.y * applied.scale), room.y));
        if (const auto inside = placedInside(asked.x > 0 ? wanted : shown, frame, applied.area);
            inside != shown)
            fitTo(inside, frame);
        return;
    }
    // A window manager takes a moment to carry out a change (back from full screen or maximised it
    // clears the state before it gives the window its size back), and a drag of the frame goes on
    // for as long as the hand moves: the window is fitted once its size and its surroundings have
    // stayed the same for a moment.
    if (!checkDue)
        return;
    if (now - changedAt < settleTime)
    {
        lookIn(static_cast<int>(settleTime - (now - changedAt)) + 1);
        return;
    }
    checkDue = false;
    // A change that does not answer a move of the fit's own (a resize by hand, by a tool) is the
    // fit's to follow anew.
    if (!awaitingAnswer)
        attempts = 0;
    awaitingAnswer = false;
    if (comeBack)
    {
        comeBack = false;
        if (const auto before = *beforeFullScreen; before != shown)
        {
            fitTo(placedInside(before, frame, applied.area), frame);
            return;
        }
    }
    // Within its limits (icewm and fluxbox give a window any size it asks for itself), and inside.
    const auto sized =
        shown.withSize(std::clamp(shown.getWidth(), std::min(smallestOnScreen.x, room.x), room.x),
                       std::clamp(shown.getHeight(), std::min(smallestOnScreen.y, room.y), room.y));
    if (const auto inside = placedInside(sized, frame, applied.area); inside != shown)
        fitTo(inside, frame);
    else
        attempts = 0;
}

juce::Rectangle<int> WindowFit::contentNow()
{
    auto* x = xDisplay();
    const auto client = handleOf(window.getPeer());
    if (x == nullptr || client == 0)
        return {};
    return boundsOnScreen(x, client).value_or(juce::Rectangle<int>());
}

void WindowFit::moveContentTo(juce::Rectangle<int> bounds, juce::BorderSize<int> frame)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return;
    // The framework moves the window's frame to the bounds less the frame it read first (as it
    // multiplies it by the scale); the window manager puts the frame it draws now there.
    const double scale = peer->getPlatformScaleFactor();
    const auto taken = peer->getFrameSizeIfPresent() ? peer->getFrameSizeIfPresent()->multipliedBy(scale)
                                                     : juce::BorderSize<int>();
    const auto asHanded =
        bounds.translated(taken.getLeft() - frame.getLeft(), taken.getTop() - frame.getTop());
    const auto logical = toLogical(asHanded);
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* x = xDisplay();
    if (window.getBounds() != logical || system == nullptr || x == nullptr)
    {
        window.setBounds(logical);
        return;
    }
    // The framework takes the window to be there already (it keeps the bounds it asked for until
    // the window manager says otherwise, and a window manager that carried out nothing says
    // nothing) and would ask for nothing: the request goes out as it would have sent it.
    system->setBounds(handleOf(peer), juce::Desktop::getInstance().getDisplays().logicalToPhysical(logical),
                      false);
    const XLock lock;
    XFlush(x);
}

juce::Rectangle<int> WindowFit::placedInside(juce::Rectangle<int> content, juce::BorderSize<int> frame,
                                             juce::Rectangle<int> screen)
{
    return frame.subtractedFrom(frame.addedTo(content).constrainedWithin(screen));
}

void WindowFit::checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                            const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                            bool isStretchingBottom, bool isStretchingRight)
{
    content.checkBounds(bounds, previous, limits, isStretchingTop, isStretchingLeft, isStretchingBottom,
                        isStretchingRight);
}

// The framework's X11 layer is reached through its own headers, with Xlib's beside them: they stay
// in this file, whose interface names nothing of X.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/WindowFit.h"

#include "app/DisplayLoss.h"
#include "ui/AppMetrics.h"

#include <algorithm>

namespace
{

// No largest size: full screen takes the whole screen, whatever its size.
constexpr int unlimited = 1 << 15;

// Hands the window manager the peer's size limits now, rather than at its next move or resize: the
// window manager holds a resize it is asked for to the limits it has.
void tellWindowManager(juce::ComponentPeer* peer)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr || DisplayLoss::happened())
        return;
    system->updateConstraints(reinterpret_cast<::Window>(peer->getNativeHandle()));
    XFlush(system->getDisplay());
}

} // namespace

WindowFit::WindowFit(juce::ResizableWindow& resizableWindow, juce::Point<int> smallestContent,
                     bool scrollsWhenShort)
    : window(resizableWindow)
    , smallest(smallestContent)
    , scrolls(scrollsWhenShort)
    , frames(&resizableWindow, [this] { follow(); })
{
    window.setConstrainer(this);
    applied = surroundingsNow();
    limitsApplied = true;
    applyLimits();
}

WindowFit::~WindowFit()
{
    window.setConstrainer(nullptr);
}

WindowFit::Surroundings WindowFit::surroundingsNow() const
{
    Surroundings now;
    if (auto* peer = window.getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            now.frame = *frame;
    if (const auto* display =
            juce::Desktop::getInstance().getDisplays().getDisplayForRect(window.getScreenBounds()))
        now.screen = display->userArea;
    now.fullScreen = juce::Desktop::getInstance().getKioskModeComponent() == &window;
    return now;
}

void WindowFit::applyLimits()
{
    const auto& frame = applied.frame;
    int smallestWidth = smallest.x;
    int smallestHeight = smallest.y;
    int largestWidth = unlimited;
    int largestHeight = unlimited;
    if (!applied.screen.isEmpty())
    {
        const int roomWidth = applied.screen.getWidth() - frame.getLeftAndRight();
        const int roomHeight = applied.screen.getHeight() - frame.getTopAndBottom();
        // Too short a screen: the views' page scrolls, and its scroll bar takes a little width
        // beside them.
        if (scrolls && roomHeight < smallestHeight)
            smallestWidth += AppMetrics::scrollBarThickness;
        smallestWidth = std::max(1, std::min(smallestWidth, roomWidth));
        smallestHeight = std::max(1, std::min(smallestHeight, roomHeight));
        if (!applied.fullScreen)
        {
            largestWidth = std::max(smallestWidth, roomWidth);
            largestHeight = std::max(smallestHeight, roomHeight);
        }
    }
    content.setSizeLimits(smallestWidth, smallestHeight, largestWidth, largestHeight);
    // What the framework hands the window manager, less the frame.
    setSizeLimits(smallestWidth + frame.getLeftAndRight(), smallestHeight + frame.getTopAndBottom(),
                  largestWidth + frame.getLeftAndRight(), largestHeight + frame.getTopAndBottom());
    tellWindowManager(window.getPeer());
}

void WindowFit::open(int width, int height)
{
    const auto screen = applied.screen;
    const auto& frame = applied.frame;
    if (screen.isEmpty())
    {
        window.centreWithSize(width, height);
        return;
    }
    window.setBounds(
        placedInside(frame.subtractedFrom(
                         frame.addedTo(juce::Rectangle<int>(width, height)).withCentre(screen.getCentre())),
                     frame, screen));
}

void WindowFit::follow()
{
    if (const auto now = surroundingsNow(); now != applied)
    {
        applied = now;
        applyLimits();
    }
    // Until the window manager has framed the window, where its frame will lie is not known.
    auto* peer = window.getPeer();
    if (placed || peer == nullptr || !peer->getFrameSizeIfPresent() || applied.fullScreen)
        return;
    placed = true;
    fitInside();
}

void WindowFit::fitInside()
{
    const auto screen = applied.screen;
    if (screen.isEmpty())
        return;
    const auto bounds = window.getBounds();
    if (const auto inside = placedInside(bounds, applied.frame, screen); inside != bounds)
        window.setBounds(inside);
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

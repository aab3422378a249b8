#include "app/ContentLayout.h"

#include "ui/AppMetrics.h"
#include "ui/NoticeRoom.h"

#include <algorithm>

using harvo::rack::ui::NoticeRoom;

ContentLayout::ContentLayout(juce::Component& ownerComponent, NoticeBanner& noticeBanner)
    : owner(ownerComponent)
    , banner(noticeBanner)
{
    // The keys stay with the owner. A drag on a touch screen turns a knob or moves a fader rather
    // than the page: the scroll bars and the wheel scroll it.
    port.setWantsKeyboardFocus(false);
    port.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);
    port.setScrollBarThickness(AppMetrics::scrollBarThickness);
    port.setViewedComponent(&page, false);
    owner.addAndMakeVisible(port);
}

ContentLayout::~ContentLayout()
{
    for (auto* view : views)
        view->removeComponentListener(this);
    for (auto* view : innerViews)
        view->removeComponentListener(this);
    for (auto* view : views)
        if (auto* room = dynamic_cast<NoticeRoom*>(view))
            room->onRoomChanged = nullptr;
    for (auto* view : innerViews)
        if (auto* room = dynamic_cast<NoticeRoom*>(view))
            room->onRoomChanged = nullptr;
}

void ContentLayout::add(juce::Component& view)
{
    page.addChildComponent(view);
    views.push_back(&view);
    follow(view);
}

void ContentLayout::addInner(juce::Component& view)
{
    innerViews.push_back(&view);
    follow(view);
}

void ContentLayout::follow(juce::Component& view)
{
    // Which view or overlay shows decides the room a notice has and the page's height.
    view.addComponentListener(this);
    if (auto* room = dynamic_cast<NoticeRoom*>(&view))
        room->onRoomChanged = [this] { keep(); };
}

void ContentLayout::componentVisibilityChanged(juce::Component& component)
{
    // A view or overlay that comes opens at its top, not where the page was scrolled for another.
    if (component.isVisible() && std::find(views.begin(), views.end(), &component) != views.end())
        port.setViewPosition(0, 0);
    keep();
}

juce::Rectangle<int> ContentLayout::roomFor(juce::Rectangle<int> area, int scrollBar)
{
    return {std::max(area.getWidth() - scrollBar, AppMetrics::minimumWindowWidth - AppMetrics::railWidth),
            std::max(area.getHeight(), AppMetrics::minimumWindowHeight)};
}

int ContentLayout::noticeRoomIn(juce::Rectangle<int> room) const
{
    int least = NoticeBanner::noLimit;
    for (auto* view : views)
        if (view->isVisible())
        {
            const auto* given = dynamic_cast<const NoticeRoom*>(view);
            least = std::min(least, given != nullptr ? given->spareHeightIn(room) : 0);
        }
    return least;
}

int ContentLayout::neededHeightAt(int width) const
{
    int most = 0;
    for (auto* view : views)
        if (const auto* room = dynamic_cast<const NoticeRoom*>(view); room != nullptr && view->isVisible())
            most = std::max(most, room->neededHeight(width));
    return most;
}

void ContentLayout::layOut(juce::Rectangle<int> newArea)
{
    area = newArea;
    laidOut = true;
    // A window shorter than its smallest size scrolls its page; a view's long list may make it scroll
    // too, and then the page is laid out beside the scroll bar.
    const int thickness = port.getScrollBarThickness();
    const bool tooShort = area.getHeight() < AppMetrics::minimumWindowHeight;
    juce::Rectangle<int> room;
    int pageHeight = 0;
    for (const int bar : {tooShort ? thickness : 0, thickness})
    {
        scrollBar = bar;
        room = roomFor(area, bar);
        noticeRoom = banner.isVisible() ? noticeRoomIn(room) : 0;
        strip = banner.stripIn(area, noticeRoom).getHeight();
        pageHeight = std::max(room.getHeight() - strip, neededHeightAt(room.getWidth()));
        if (bar > 0 || pageHeight <= area.getHeight() - strip)
            break;
    }

    if (banner.isVisible())
        banner.place(area, noticeRoom);
    // The auxiliary panel's share comes from the view it lies in.
    for (auto* view : views)
        if (auto* given = dynamic_cast<NoticeRoom*>(view))
            given->setStripHeight(strip);
    port.setBounds(area.withTrimmedBottom(strip));
    page.setSize(room.getWidth(), pageHeight);
    // Every view and overlay shares the page; only one is visible at a time.
    for (auto* view : views)
        view->setBounds(page.getLocalBounds());
}

void ContentLayout::keep()
{
    if (!laidOut)
        return;
    const auto room = roomFor(area, scrollBar);
    const bool roomChanged = banner.isVisible() && noticeRoomIn(room) != noticeRoom;
    const int pageHeight = std::max(room.getHeight() - strip, neededHeightAt(room.getWidth()));
    if (roomChanged || pageHeight != page.getHeight())
        layOut(area);
}

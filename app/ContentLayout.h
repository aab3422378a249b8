// The content area beside the mode rail, laid out: the views and overlays on a page in a viewport,
// and the notice of the last set action (app/NoticeBanner.h) in the area's bottom right corner, in
// front of them.
//
// While a notice shows, the views and overlays give up the strip along the bottom that the banner
// takes and are laid out above it: nothing a musician taps lies under the banner. Each gives that
// strip from its empty space first (ui/NoticeRoom.h), and the banner holds what fits there.
//
// The page is as big as the area, and never smaller than the window's smallest content size, nor
// than the height a view or overlay shown needs to show each control of a list that grows with the
// machine (Setup's MIDI inputs, the source picker's inputs): where the area is smaller (a window on
// a screen smaller than that size) or the list longer, the viewport scrolls the page, and every
// control keeps its size and can be reached. The notice keeps its place at the foot of the area,
// which the viewport ends above.
#pragma once

#include "app/NoticeBanner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ContentLayout : private juce::ComponentListener
{
public:
    // Adds the viewport to `owner` (the main component), which holds `banner` in front of it. Both
    // must outlive this object; so must every view added.
    ContentLayout(juce::Component& owner, NoticeBanner& banner);
    ~ContentLayout() override;

    // A view or overlay of the content area, put on the page (shown or hidden as it is): every one
    // has the page's bounds; which of them shows decides the room a notice has and the page's height.
    void add(juce::Component& view);
    // A view that another view lays out in its own room (the perform view's auxiliary panel): its
    // showing or hiding, and a change of the room it gives, lay the content out again, and its room
    // counts through the view that holds it.
    void addInner(juce::Component& view);

    // Lays the banner, the viewport, the page and the views out for the content area `area`.
    void layOut(juce::Rectangle<int> area);
    // Lays them out again if the room the views shown give a notice (while one shows), or the
    // height they need, changed.
    void keep();

    juce::Component& getPage() { return page; }
    juce::Viewport& getPort() { return port; }

private:
    void follow(juce::Component& view);
    void componentVisibilityChanged(juce::Component&) override;

    // The views' whole room in the area with a vertical scroll bar `scrollBar` wide beside it: the
    // area, or the window's smallest content size where the area is smaller.
    static juce::Rectangle<int> roomFor(juce::Rectangle<int> area, int scrollBar);
    // The room the views and overlays shown can give a notice along the bottom of `room`: the least
    // any of them gives, as each lies behind the banner.
    int noticeRoomIn(juce::Rectangle<int> room) const;
    // The most height a view or overlay shown needs at `width` for its list.
    int neededHeightAt(int width) const;

    juce::Component& owner;
    NoticeBanner& banner;
    juce::Component page;
    juce::Viewport port;
    std::vector<juce::Component*> views;
    std::vector<juce::Component*> innerViews;
    // What the last layout had: the area, the room given a notice, the banner's strip and the
    // width of the scroll bar the page was laid out beside.
    juce::Rectangle<int> area;
    bool laidOut = false;
    int noticeRoom = 0;
    int strip = 0;
    int scrollBar = 0;

    JUCE_DECLARE_NON_COPYABLE(ContentLayout)
};

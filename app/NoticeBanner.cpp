#include "app/NoticeBanner.h"

#include "ui/AppLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int padX = 16;
// The alert colour's stripe along the left edge.
constexpr int stripe = 8;
constexpr int padY = 10;
// The column on the right where the dismiss mark sits.
constexpr int closeColumn = 30;
// The column left of it where "More" sits while the text is cut.
constexpr int moreColumn = 64;
constexpr int minHeight = 40;
constexpr float corner = 10.0f;

juce::Font noticeFont()
{
    return AppLookAndFeel::font(15.0f, true);
}

// The width of the text on a plate `plateWidth` wide, with the column of "More" or without.
float textWidthOn(int plateWidth, bool cut)
{
    return static_cast<float>(plateWidth - stripe - 2 * padX - closeColumn - (cut ? moreColumn : 0));
}

} // namespace

NoticeBanner::NoticeBanner()
{
    setVisible(false);
    // In front of the views and of the overlays (set panel, source picker, the question before a
    // set is replaced), whichever of them was brought to the front last.
    setAlwaysOnTop(true);
    // A tap dismisses it; the keys stay with the main window (Escape is the panic).
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

NoticeBanner::~NoticeBanner()
{
    open = false;
    followOpen();
}

void NoticeBanner::show(const juce::String& newText)
{
    text = newText;
    shown = text;
    open = false;
    followOpen();
    setVisible(text.isNotEmpty());
    repaint();
    if (onChange)
        onChange();
}

void NoticeBanner::dismiss()
{
    show({});
}

void NoticeBanner::setOpen(bool shouldBeOpen)
{
    if (open == shouldBeOpen)
        return;
    open = shouldBeOpen;
    followOpen();
    repaint();
    if (onChange)
        onChange();
}

juce::TextLayout NoticeBanner::layoutFor(const juce::String& someText, float width)
{
    juce::AttributedString attributed;
    attributed.append(someText, noticeFont(), juce::Colour(AppPalette::text));
    attributed.setJustification(juce::Justification::centredLeft);
    attributed.setWordWrap(juce::AttributedString::byWord);
    attributed.setLineSpacing(4.0f);
    juce::TextLayout layout;
    layout.createLayout(attributed, std::max(1.0f, width));
    return layout;
}

juce::String NoticeBanner::firstLines(float width, float height) const
{
    const auto whole = layoutFor(text, width);
    int fit = 0;
    while (fit < whole.getNumLines() && whole.getLine(fit).getLineBoundsY().getEnd() <= height + 0.5f)
        ++fit;
    fit = std::max(1, fit);
    if (fit >= whole.getNumLines())
        return text;
    // Whole words up to the end of the last line that fits, and "…" where the rest was: words go
    // until "…" fits on that line too.
    auto head = text.substring(0, whole.getLine(fit - 1).stringRange.getEnd()).trimEnd();
    const juce::String ellipsis = juce::String::fromUTF8("\xe2\x80\xa6");
    while (head.isNotEmpty() && layoutFor(head + ellipsis, width).getNumLines() > fit)
    {
        const int space = head.lastIndexOfAnyOf(" \n");
        head = space > 0 ? head.substring(0, space).trimEnd() : head.dropLastCharacters(1);
    }
    return head + ellipsis;
}

NoticeBanner::Fit NoticeBanner::fitIn(juce::Rectangle<int> area, int mostHeight) const
{
    const auto inner = area.reduced(margin);
    const int room = std::max(0, inner.getWidth());
    const auto plateFor = [](float textHeight)
    { return std::max(minHeight, static_cast<int>(std::ceil(textHeight)) + 2 * padY); };
    const auto textHeightAt = [this](int plateWidth)
    { return layoutFor(text, textWidthOn(plateWidth, false)).getHeight(); };
    int width = std::min(maxWidth, room);
    auto textHeight = textHeightAt(width);
    // The views give up the strip's whole width whatever the plate's: a notice that wraps there
    // takes all of it, and every line it saves is height given back to the views above.
    if (room > width)
        if (const auto wide = textHeightAt(room); wide < textHeight)
        {
            width = room;
            textHeight = wide;
        }
    if (const int height = plateFor(textHeight); height <= mostHeight)
        return {width, height, text};

    // Too long for the room: the whole width, and the lines that fit beside "More".
    const auto textWidth = textWidthOn(room, true);
    const auto head = firstLines(textWidth, static_cast<float>(std::max(minHeight, mostHeight) - 2 * padY));
    return {room, plateFor(layoutFor(head, textWidth).getHeight()), head};
}

juce::Rectangle<int> NoticeBanner::boundsIn(juce::Rectangle<int> area, int room) const
{
    const auto inner = area.reduced(margin);
    // Half the content area at most: a notice never hides the whole view.
    const auto fit = fitIn(area, std::min(inner.getHeight() / 2, room - 2 * margin));
    const int height = std::min(fit.height, std::max(0, inner.getHeight()));
    return {inner.getRight() - fit.width, inner.getBottom() - height, fit.width, height};
}

juce::Rectangle<int> NoticeBanner::stripIn(juce::Rectangle<int> area, int room) const
{
    if (!isVisible())
        return {area.getX(), area.getBottom(), area.getWidth(), 0};
    const int top = std::max(area.getY(), boundsIn(area, room).getY() - margin);
    return area.withTop(top);
}

void NoticeBanner::place(juce::Rectangle<int> area, int room)
{
    const auto inner = area.reduced(margin);
    auto fit = fitIn(area, std::min(inner.getHeight() / 2, room - 2 * margin));
    // A text that the room holds whole has nothing more to open.
    if (fit.shown == text)
    {
        open = false;
        followOpen();
    }
    if (open)
        fit = fitIn(area, inner.getHeight());
    const int height = std::min(fit.height, std::max(0, inner.getHeight()));
    shown = fit.shown;
    setBounds(inner.getRight() - fit.width, inner.getBottom() - height, fit.width, height);
    repaint();
}

juce::Rectangle<int> NoticeBanner::moreArea() const
{
    if (!isCut() || open)
        return {};
    return getLocalBounds().withTrimmedRight(closeColumn + padX).removeFromRight(moreColumn);
}

juce::Rectangle<int> NoticeBanner::textArea() const
{
    return getLocalBounds()
        .withTrimmedLeft(stripe)
        .reduced(padX, padY)
        .withTrimmedRight(closeColumn + (moreArea().isEmpty() ? 0 : moreColumn));
}

void NoticeBanner::paint(juce::Graphics& g)
{
    // Light text on a dark plate reads best at a glance; the alert colour's stripe and outline
    // set it apart from everything else on the screen.
    const auto plate = getLocalBounds().toFloat();
    g.setColour(juce::Colour(AppPalette::raised));
    g.fillRoundedRectangle(plate, corner);
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(getLocalBounds().removeFromLeft(stripe));
        g.setColour(juce::Colour(AppPalette::alert));
        g.fillRoundedRectangle(plate, corner);
    }
    g.setColour(juce::Colour(AppPalette::alert));
    g.drawRoundedRectangle(plate.reduced(1.0f), corner, 2.0f);

    const auto area = textArea();
    layoutFor(shown, static_cast<float>(area.getWidth())).draw(g, area.toFloat());

    // "More" on a pill of its own: what opens the rest of a cut notice.
    if (const auto more = moreArea(); !more.isEmpty())
    {
        const auto pill = more.withSizeKeepingCentre(more.getWidth() - 8, 26).toFloat();
        g.setColour(juce::Colour(AppPalette::accent));
        g.drawRoundedRectangle(pill.reduced(0.5f), 8.0f, 1.0f);
        g.setFont(AppLookAndFeel::font(13.0f, true));
        g.drawText("More", pill, juce::Justification::centred, false);
    }

    // The dismiss mark: a small cross, centred in its column.
    const auto mark = getLocalBounds()
                          .removeFromRight(closeColumn + padX / 2)
                          .withTrimmedRight(padX / 2)
                          .withSizeKeepingCentre(10, 10)
                          .toFloat();
    g.setColour(juce::Colour(AppPalette::textSecondary));
    g.drawLine({mark.getTopLeft(), mark.getBottomRight()}, 2.0f);
    g.drawLine({mark.getBottomLeft(), mark.getTopRight()}, 2.0f);
}

void NoticeBanner::followOpen()
{
    auto* parent = open ? getParentComponent() : nullptr;
    if (listenedTo == parent)
        return;
    if (listenedTo != nullptr)
        listenedTo->removeMouseListener(&tapElsewhere);
    listenedTo = parent;
    if (parent != nullptr)
        parent->addMouseListener(&tapElsewhere, /*wantsEventsForAllNestedChildComponents*/ true);
}

void NoticeBanner::TapElsewhere::mouseDown(const juce::MouseEvent& e)
{
    // Told after the component pressed has had the press: the tap reaches what it was meant for,
    // and the text it may have lain beside closes.
    if (e.eventComponent != &banner && !banner.isParentOf(e.eventComponent))
        banner.setOpen(false);
}

void NoticeBanner::mouseUp(const juce::MouseEvent& e)
{
    // A press that slid off the banner before its release is no tap.
    const auto at = e.getEventRelativeTo(this).getPosition();
    if (!getLocalBounds().contains(at))
        return;
    if (moreArea().contains(at))
        setOpen(true);
    // The whole text closes back to the plate, unless the dismiss mark was tapped.
    else if (open && !getLocalBounds().removeFromRight(closeColumn + padX).contains(at))
        setOpen(false);
    else
        dismiss();
}

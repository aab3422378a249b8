#include "app/NoticeBanner.h"

#include "ui/AppLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int padX = 16;
// The alert colour's stripe along the left edge.
constexpr int stripe = 8;
constexpr int padY = 12;
// The column on the right where the dismiss mark sits.
constexpr int closeColumn = 30;
constexpr int minHeight = 48;
constexpr float corner = 10.0f;

juce::Font noticeFont()
{
    return AppLookAndFeel::font(15.0f, true);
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

void NoticeBanner::show(const juce::String& newText)
{
    text = newText;
    setVisible(text.isNotEmpty());
    repaint();
    if (onChange)
        onChange();
}

void NoticeBanner::dismiss()
{
    show({});
}

juce::TextLayout NoticeBanner::layoutFor(float width) const
{
    juce::AttributedString attributed;
    attributed.append(text, noticeFont(), juce::Colour(AppPalette::text));
    attributed.setJustification(juce::Justification::centredLeft);
    attributed.setWordWrap(juce::AttributedString::byWord);
    attributed.setLineSpacing(4.0f);
    juce::TextLayout layout;
    layout.createLayout(attributed, std::max(1.0f, width));
    return layout;
}

juce::Rectangle<int> NoticeBanner::boundsIn(juce::Rectangle<int> area) const
{
    const auto inner = area.reduced(margin);
    const int room = std::max(0, inner.getWidth());
    const auto textHeightAt = [this](int plateWidth)
    { return layoutFor(static_cast<float>(plateWidth - stripe - 2 * padX - closeColumn)).getHeight(); };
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
    // Half the content area at most: a notice never hides the whole view.
    const int height = std::min(std::max(minHeight, static_cast<int>(std::ceil(textHeight)) + 2 * padY),
                                inner.getHeight() / 2);
    return {inner.getRight() - width, inner.getBottom() - height, width, std::max(0, height)};
}

juce::Rectangle<int> NoticeBanner::stripIn(juce::Rectangle<int> area) const
{
    if (!isVisible())
        return {area.getX(), area.getBottom(), area.getWidth(), 0};
    const int top = std::max(area.getY(), boundsIn(area).getY() - margin);
    return area.withTop(top);
}

juce::Rectangle<int> NoticeBanner::textArea() const
{
    return getLocalBounds().withTrimmedLeft(stripe).reduced(padX, padY).withTrimmedRight(closeColumn);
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
    layoutFor(static_cast<float>(area.getWidth())).draw(g, area.toFloat());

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

void NoticeBanner::mouseUp(const juce::MouseEvent& e)
{
    // A press that slid off the banner before its release is no tap.
    if (getLocalBounds().contains(e.getEventRelativeTo(this).getPosition()))
        dismiss();
}

/*
 * Turns presses on two buttons and a track into capture, recall and morph callbacks, and draws the
 * result. One timer serves two phases: a press on a captured button arms the hold, and a capture
 * arms the highlight, so starting one phase replaces the other's wait. mouseDown picks the target,
 * then timerCallback or mouseUp, whichever comes first, settles a hold as a recapture or a recall.
 * Hit tests, dragging and painting share the geometry methods, so what is drawn is what reacts.
 */
#include "ui/MorphBar.h"

#include "ui/AppLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr juce::uint32 trackFill = AppPalette::window;
constexpr juce::uint32 numberColour = AppPalette::rail;

using vesk::core::SnapshotSlot;

} // namespace

MorphBar::MorphBar() = default;

MorphBar::~MorphBar()
{
    stopTimer();
}

void MorphBar::setState(bool newHasA, bool newHasB, float newPosition)
{
    if (newHasA == hasA && newHasB == hasB && newPosition == position)
        return;
    hasA = newHasA;
    hasB = newHasB;
    position = newPosition;
    repaint();
}

juce::Rectangle<int> MorphBar::buttonCell(SnapshotSlot slot) const
{
    const auto r = getLocalBounds();
    // The cells take 60 pixels at each end. In a bar under 120 wide they overlap, and mouseDown's
    // order then gives the shared part to A.
    const int cell = std::min(60, r.getWidth());
    if (slot == SnapshotSlot::A)
        return {r.getX(), r.getY(), cell, r.getHeight()};
    return {r.getX() + r.getWidth() - cell, r.getY(), cell, r.getHeight()};
}

juce::Rectangle<int> MorphBar::trackBounds() const
{
    const auto r = getLocalBounds();
    // 74 is a 60 pixel button plus a 14 pixel gap, taken at both ends: a bar 400 wide has a track
    // of 252.
    return {r.getX() + 74, r.getY(), std::max(0, r.getWidth() - 148), r.getHeight()};
}

int MorphBar::travel() const
{
    // What is left for the thumb to move in after 3 pixels of inset at each end and the thumb's
    // own 28: a 252 pixel track gives 218. A track under 34 pixels gives a negative result, which
    // setPositionFromX checks for.
    return std::max(0, trackBounds().getWidth() - 6) - 28;
}

juce::Rectangle<int> MorphBar::thumbBounds() const
{
    const auto t = trackBounds();
    const int offset = static_cast<int>(std::round(static_cast<float>(travel()) * position));
    return {t.getX() + 3 + offset, getLocalBounds().getY() + 3, 28, std::max(0, getHeight() - 6)};
}

void MorphBar::mouseDown(const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    if (buttonCell(SnapshotSlot::A).contains(at))
        press(SnapshotSlot::A);
    else if (buttonCell(SnapshotSlot::B).contains(at))
        press(SnapshotSlot::B);
    else if (hasA && hasB && trackBounds().contains(at))
    {
        dragging = true;
        setPositionFromX(e.position.x);
    }
}

void MorphBar::mouseDrag(const juce::MouseEvent& e)
{
    if (dragging)
        setPositionFromX(e.position.x);
}

void MorphBar::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
    // Still armed means the timer has not fired. After a recapture, or a press on an empty button,
    // the hold is not armed and the release ends here.
    if (!hold.armed)
        return;
    // Released within the hold time: a recall.
    stopTimer();
    const auto slot = hold.slot;
    hold.armed = false;
    flash.armed = false;
    // Moves the thumb at once rather than waiting for setState. The callback comes last, with the
    // hold already cleared, so it may call back into the bar.
    position = slot == SnapshotSlot::A ? 0.0f : 1.0f;
    repaint();
    if (onRecall)
        onRecall(slot);
}

void MorphBar::press(SnapshotSlot slot)
{
    const bool captured = slot == SnapshotSlot::A ? hasA : hasB;
    if (!captured)
    {
        // An empty button captures on the press itself and arms no hold, so keeping it down does
        // not capture twice.
        flash = {slot, true};
        startTimer(flashMs);
        if (onCapture)
            onCapture(slot);
        repaint();
        return;
    }
    hold = {slot, true};
    startTimer(holdMs);
}

void MorphBar::timerCallback()
{
    // The timer repeats by itself, so it is stopped first to make each phase a single tick.
    stopTimer();
    if (hold.armed)
    {
        // Held long enough: capture again, and the release that follows does nothing.
        const auto slot = hold.slot;
        flash = {slot, true};
        hold.armed = false;
        startTimer(flashMs);
        if (onCapture)
            onCapture(slot);
    }
    else if (flash.armed)
        flash.armed = false;
    repaint();
}

void MorphBar::setPositionFromX(float x)
{
    const int usable = travel();
    float p = 0.0f;
    // The 14 is half the thumb, so the thumb's centre follows the pointer: in a bar 400 wide, x =
    // 200 gives (200 - 77 - 14) / 218 = 0.5. Without any travel the position is 0.
    if (usable > 0)
        p = std::clamp((x - static_cast<float>(trackBounds().getX() + 3) - 14.0f) /
                           static_cast<float>(usable),
                       0.0f, 1.0f);
    if (p == position)
        return;
    position = p;
    repaint();
    if (onMorph)
        onMorph(p);
}

void MorphBar::paint(juce::Graphics& g)
{
    drawButton(g, buttonCell(SnapshotSlot::A), hasA, SnapshotSlot::A, "A");
    drawButton(g, buttonCell(SnapshotSlot::B), hasB, SnapshotSlot::B, "B");

    const bool ready = hasA && hasB;
    const auto track = trackBounds().toFloat();
    g.setColour(juce::Colour(trackFill));
    g.fillRoundedRectangle(track, 8.0f);
    g.setColour(ready ? juce::Colour(AppPalette::white) : juce::Colour(AppPalette::white).withAlpha(0.45f));
    g.drawRoundedRectangle(track, 8.0f, 1.2f);

    const auto thumb = thumbBounds();
    g.setColour(ready ? juce::Colour(AppPalette::accent)
                      : juce::Colour(AppPalette::textQuiet).withAlpha(0.35f));
    g.fillRoundedRectangle(thumb.toFloat(), 7.0f);

    if (ready)
    {
        g.setColour(juce::Colour(numberColour));
        g.setFont(AppLookAndFeel::font(11.5f, true));
        g.drawText(juce::String(static_cast<int>(std::round(position * 100.0f))), thumb,
                   juce::Justification::centred, false);
    }
}

void MorphBar::drawButton(juce::Graphics& g, juce::Rectangle<int> r, bool has, SnapshotSlot slot,
                          const juce::String& letter) const
{
    const bool flashing = flash.armed && flash.slot == slot;
    // One pixel in on each side, so the outer half of the widest stroke, 2 pixels, still falls
    // inside the cell.
    const juce::Rectangle<float> face(static_cast<float>(r.getX() + 1), static_cast<float>(r.getY() + 1),
                                      static_cast<float>(std::max(0, r.getWidth() - 2)),
                                      static_cast<float>(std::max(0, r.getHeight() - 2)));
    if (flashing)
    {
        g.setColour(juce::Colour(AppPalette::accent).withAlpha(0.45f));
        g.fillRoundedRectangle(face, 8.0f);
    }
    else if (has)
    {
        g.setColour(juce::Colour(AppPalette::accentPlate));
        g.fillRoundedRectangle(face, 8.0f);
    }
    g.setColour(juce::Colour(has || flashing ? AppPalette::accent : AppPalette::textQuiet));
    g.drawRoundedRectangle(face, 8.0f, flashing ? 2.0f : 1.2f);

    const int half = r.getHeight() / 2;
    if (!has && !flashing)
    {
        g.setColour(juce::Colour(AppPalette::textQuiet));
        g.setFont(AppLookAndFeel::font(8.5f));
        g.drawText("CAPTURE",
                   juce::Rectangle<int>(r.getX(), r.getY(), r.getWidth(), r.getHeight() - half + 2),
                   juce::Justification::centredBottom, false);
        g.setFont(AppLookAndFeel::font(14.0f, true));
        g.drawText(letter,
                   juce::Rectangle<int>(r.getX(), r.getY() + half, r.getWidth(), r.getHeight() - half),
                   juce::Justification::centredTop, false);
        return;
    }

    g.setColour(juce::Colour(AppPalette::accent));
    g.setFont(AppLookAndFeel::font(16.0f, true));
    g.drawText(letter,
               juce::Rectangle<int>(r.getX(), r.getY(), r.getWidth(), std::max(0, r.getHeight() - 18)),
               juce::Justification::centred, false);
    g.setColour(juce::Colour(AppPalette::textSecondary));
    g.setFont(AppLookAndFeel::font(7.0f));
    g.drawText("HOLD TO", juce::Rectangle<int>(r.getX(), r.getY() + r.getHeight() - 19, r.getWidth(), 10),
               juce::Justification::centred, false);
    g.drawText("RECAPTURE", juce::Rectangle<int>(r.getX(), r.getY() + r.getHeight() - 10, r.getWidth(), 10),
               juce::Justification::centred, false);
}

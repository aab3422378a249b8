/*
 * Turns one stored copy of a step into five side-by-side cards, and mouse gestures on them into
 * callbacks. setStep replaces the copy; painting and the value queries read it, and a press or
 * drag never writes to it, so a card shows a new value only after setStep is called again. Drawing
 * and mouse handling take the card columns and the RESET box from the same functions, which keeps
 * what is seen and what is hit together. A press picks the card and records its starting value,
 * and the drags that follow depend on both.
 */
#include "studio/StepInspector.h"

#include <array>

namespace harvo::studio
{
namespace
{

// Guards the cast to Prop in mouseDrag, where -1 means that no drag is in progress.
bool validProp(int prop)
{
    return prop >= 0 && prop <= 4;
}

} // namespace

void StepInspector::setStep(int index, const vesk::StepView& view)
{
    // The cards show the step's number and its five values with their authored marks; whether
    // the step is on or under the playhead shows elsewhere.
    const auto shown = [](const vesk::StepView& s)
    {
        return std::array<int, 10>{s.pitchAuthored,   s.pitch,  s.velocityAuthored,    s.velocity,
                                   s.gateAuthored,    s.gate,   s.probabilityAuthored, s.probability,
                                   s.repeatsAuthored, s.repeats};
    };
    // Compared before the copy is overwritten. The step is stored even when nothing shown differs,
    // so the copy stays current without a repaint.
    const bool changed = index != stepIndex || shown(view) != shown(step);
    stepIndex = index;
    step = view;
    if (changed)
        repaint();
}

juce::String StepInspector::caption(Prop prop)
{
    switch (prop)
    {
        case Prop::Pitch:
            return "PITCH";
        case Prop::Velocity:
            return "VELOCITY";
        case Prop::Gate:
            return "GATE";
        case Prop::Probability:
            return "PROBABILITY";
        case Prop::Repeats:
            return "REPEATS";
    }
    return {};
}

// Five cards with four gaps of 8 take 32 px from the width: 432 gives cards of 80, and card 2
// starts at 2 * 88 = 176. The division can leave up to 4 px free at the right edge. The top 14 px
// are kept for the step number.
juce::Rectangle<int> StepInspector::cardBounds(int prop) const
{
    const int h = getHeight();
    const int cardWidth = (getWidth() - 32) / 5;
    return {prop * (cardWidth + 8), 14, cardWidth, h >= 15 ? h - 14 : 0};
}

juce::Rectangle<int> StepInspector::innerBounds(int prop) const
{
    const int h = getHeight();
    const auto card = cardBounds(prop);
    // Insets of 10 px at the sides and 6 px at top and bottom: at height 80 the card spans 14 to
    // 80 and this area 20 to 74.
    return {card.getX() + 10, 20, std::max(0, card.getWidth() - 20), h >= 15 ? std::max(0, h - 26) : 0};
}

// Sits in the inner area's bottom right corner and shrinks with it. The label and value rows take
// 36 px from the top, so this box stays clear of them from a component height of 78 up.
juce::Rectangle<int> StepInspector::resetBounds(int prop) const
{
    const auto inner = innerBounds(prop);
    const int w = std::min(48, inner.getWidth());
    const int h = std::min(16, inner.getHeight());
    return {inner.getRight() - w, inner.getBottom() - h, w, h};
}

int StepInspector::propAt(juce::Point<int> point) const
{
    const int h = getHeight();
    for (int i = 0; i < 5; ++i)
    {
        // The gaps between cards and the strip above them hit nothing. At a height of 14 or less
        // the vertical range is empty, so every point gives -1.
        const auto card = cardBounds(i);
        if (point.x >= card.getX() && point.x < card.getX() + card.getWidth() && point.y >= 14 &&
            point.y < std::max(h, 14))
            return i;
    }
    return -1;
}

bool StepInspector::isAuthored(Prop prop) const
{
    switch (prop)
    {
        case Prop::Pitch:
            return step.pitchAuthored;
        case Prop::Velocity:
            return step.velocityAuthored;
        case Prop::Gate:
            return step.gateAuthored;
        case Prop::Probability:
            return step.probabilityAuthored;
        case Prop::Repeats:
            return step.repeatsAuthored;
    }
    return false;
}

int StepInspector::value(Prop prop) const
{
    switch (prop)
    {
        case Prop::Pitch:
            return step.pitch;
        case Prop::Velocity:
            return step.velocity;
        case Prop::Gate:
            return step.gate;
        case Prop::Probability:
            return step.probability;
        case Prop::Repeats:
            return step.repeats;
    }
    return 0;
}

juce::String StepInspector::valueText(Prop prop) const
{
    const int v = value(prop);
    switch (prop)
    {
        case Prop::Pitch:
        {
            static const char* const names[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                "F#", "G",  "G#", "A",  "A#", "B"};
            // Note 60 has remainder 0 and octave 60 / 12 - 1 = 4, so it reads C4, then a dot and
            // 60. The value must not be negative, because the remainder indexes the table.
            return juce::String(names[v % 12]) + juce::String(v / 12 - 1) +
                   juce::String::fromUTF8("  \xc2\xb7  ") + juce::String(v);
        }
        case Prop::Velocity:
            return juce::String(v);
        case Prop::Gate:
        case Prop::Probability:
            return juce::String(v) + "%";
        case Prop::Repeats:
            return v >= 2 ? juce::String(v) + "x" : juce::String(v);
    }
    return {};
}

void StepInspector::paint(juce::Graphics& g)
{
    const auto smallFont = studioFont(10.0f);
    const auto valueFont = studioFont(16.0f, true);
    for (int i = 0; i < 5; ++i)
    {
        // The loop index doubles as the enum's number, so the numbering of Prop fixes the cards'
        // order from left to right.
        const auto prop = static_cast<Prop>(i);
        const auto card = cardBounds(i).toFloat();
        g.setColour(juce::Colour(AppPalette::card));
        g.fillRoundedRectangle(card, 7.0f);
        g.setColour(juce::Colour(AppPalette::outlineQuiet));
        // The half pixel inset keeps the 1 px stroke, which is centred on its path, inside the
        // filled card.
        g.drawRoundedRectangle(card.getX() + 0.5f, card.getY() + 0.5f, std::max(card.getWidth() - 1.0f, 0.0f),
                               std::max(card.getHeight() - 1.0f, 0.0f), 7.0f, 1.0f);

        auto inner = innerBounds(i);
        const auto labelRow = inner.removeFromTop(std::min(14, inner.getHeight()));
        const auto valueRow = inner.removeFromTop(std::min(22, inner.getHeight()));

        g.setFont(smallFont);
        g.setColour(juce::Colour(AppPalette::textQuiet));
        g.drawText(caption(prop), labelRow, juce::Justification::centredLeft, true);
        const bool authored = isAuthored(prop);
        g.setColour(juce::Colour(authored ? AppPalette::accent : AppPalette::textQuiet));
        g.drawText(authored ? "authored" : "inherited", labelRow, juce::Justification::centredRight, true);

        g.setFont(valueFont);
        g.setColour(juce::Colour(AppPalette::text));
        g.drawText(valueText(prop), valueRow, juce::Justification::centredLeft, true);

        if (authored)
        {
            const auto reset = resetBounds(i);
            g.setFont(smallFont);
            g.setColour(juce::Colour(AppPalette::textSecondary));
            g.drawText("RESET", reset, juce::Justification::centred, true);
            const auto r = reset.toFloat();
            g.setColour(juce::Colour(AppPalette::outlineQuiet));
            g.drawRoundedRectangle(r.getX() + 0.5f, r.getY() + 0.5f, std::max(r.getWidth() - 1.0f, 0.0f),
                                   std::max(r.getHeight() - 1.0f, 0.0f), 4.0f, 1.0f);
        }
    }

    g.setFont(studioFont(10.5f));
    g.setColour(juce::Colour(AppPalette::textQuiet));
    g.drawText("STEP " + juce::String(stepIndex + 1), 0, 0, getWidth(), std::min(12, getHeight()),
               juce::Justification::centredRight, true);
}

void StepInspector::mouseDown(const juce::MouseEvent& e)
{
    const int hit = propAt(e.getPosition());
    // Stored for a miss too, so that -1 makes mouseDrag ignore a gesture that began outside the
    // cards.
    dragProp = hit;
    if (hit < 0)
        return;
    const auto prop = static_cast<Prop>(hit);
    if (resetBounds(hit).contains(e.getPosition()))
    {
        // RESET only means something for a property the step sets itself; a press there
        // never starts a drag.
        if (isAuthored(prop) && onReset)
            onReset(prop);
        dragProp = -1;
        return;
    }
    // Kept fixed for the whole gesture: each drag event works from the total distance, so values
    // arriving through setStep meanwhile don't add up.
    dragStartValue = value(prop);
}

void StepInspector::mouseDrag(const juce::MouseEvent& e)
{
    if (!validProp(dragProp) || !onChange)
        return;
    const auto prop = static_cast<Prop>(dragProp);
    // Dragging up raises the value, since the distance is negative upwards: 9 px up from 60 gives
    // 60 + 3 = 63. Repeats needs 24 px per unit. The division rounds towards zero, so smaller
    // moves report the starting value again.
    const int perUnit = prop == Prop::Repeats ? 24 : 3;
    // Not clamped here: the sequencer clamps, and a value below 0 makes the step inherit.
    onChange(prop, dragStartValue - e.getDistanceFromDragStartY() / perUnit);
}

} // namespace harvo::studio

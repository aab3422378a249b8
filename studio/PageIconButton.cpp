/*
 * Draws one of six page-operation icons with vector strokes and fills, chosen by kind, in a colour
 * that follows the button's enabled and hover state. Every shape is placed relative to a 14 by 14
 * box centred in the button, so the icon keeps its size when the button is resized.
 */
#include "studio/PageIconButton.h"

namespace harvo::studio
{

juce::Colour PageIconButton::iconColour(bool highlighted) const
{
    // Tested first, so a disabled button stays dim even with the mouse over it.
    if (!isEnabled())
        return juce::Colour(AppPalette::textQuiet);
    return juce::Colour(highlighted ? AppPalette::text : AppPalette::textSecondary);
}

void PageIconButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    // The integer division puts the box on a whole pixel: a 22 pixel wide button gives ox = 4 and
    // cx = 11.
    const float ox = static_cast<float>((getWidth() - 14) / 2);
    const float oy = static_cast<float>((getHeight() - 14) / 2);
    const float cx = ox + 7.0f;
    const float cy = oy + 7.0f;
    g.setColour(iconColour(highlighted));

    switch (kind)
    {
        case Add:
            g.drawLine(cx - 5.0f, cy, cx + 5.0f, cy, 1.5f);
            g.drawLine(cx, cy - 5.0f, cx, cy + 5.0f, 1.5f);
            break;
        case Duplicate:
            g.drawRoundedRectangle(ox, oy + 3.0f, 9.0f, 10.0f, 2.0f, 1.3f);
            g.drawRoundedRectangle(ox + 5.0f, oy, 9.0f, 10.0f, 2.0f, 1.3f);
            break;
        case Clear:
            g.drawRoundedRectangle(ox + 1.0f, oy + 1.0f, 12.0f, 12.0f, 2.5f, 1.3f);
            g.drawLine(cx - 2.6f, cy - 2.6f, cx + 2.6f, cy + 2.6f, 1.3f);
            g.drawLine(cx - 2.6f, cy + 2.6f, cx + 2.6f, cy - 2.6f, 1.3f);
            break;
        case Remove:
        {
            g.drawLine(ox + 1.0f, oy + 3.0f, ox + 13.0f, oy + 3.0f, 1.3f);
            g.drawLine(cx - 2.5f, oy + 1.0f, cx + 2.5f, oy + 1.0f, 1.3f);
            juce::Path body;
            // The tapering bin, 9 wide at the top and 7 at the bottom, below the two lines that
            // form its lid and handle.
            body.startNewSubPath(ox + 2.5f, oy + 5.0f);
            body.lineTo(ox + 3.5f, oy + 14.0f);
            body.lineTo(ox + 10.5f, oy + 14.0f);
            body.lineTo(ox + 11.5f, oy + 5.0f);
            body.closeSubPath();
            g.strokePath(body, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved,
                                                    juce::PathStrokeType::rounded));
            break;
        }
        case ShiftEarlier:
        {
            juce::Path triangle;
            // The tip points left; ShiftLater uses the same triangle mirrored about cx.
            triangle.addTriangle(cx - 5.0f, cy, cx + 3.0f, cy - 5.0f, cx + 3.0f, cy + 5.0f);
            g.fillPath(triangle);
            break;
        }
        case ShiftLater:
        {
            juce::Path triangle;
            triangle.addTriangle(cx + 5.0f, cy, cx - 3.0f, cy - 5.0f, cx - 3.0f, cy + 5.0f);
            g.fillPath(triangle);
            break;
        }
        // kind is a plain int, so it can hold a value outside the enum; the button then draws no
        // icon.
        default:
            break;
    }
}

} // namespace harvo::studio

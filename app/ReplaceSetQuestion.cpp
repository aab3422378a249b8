/*
 * Puts a yes-or-no question over its parent and runs a stored callback only when the answer is
 * yes. Visibility is the whole state: ask() fills in the text and callback and shows the
 * component, while cancel() or a tap on either answer hides it and lets the callback go. resized()
 * works out the card and button rectangles once, and painting, hovering and taps all read those
 * same rectangles, so what is drawn and what reacts cannot drift apart.
 */
#include "app/ReplaceSetQuestion.h"

#include "ui/AppLookAndFeel.h"

#include <algorithm>
#include <utility>

namespace
{

constexpr int cardWidth = 460;
constexpr int cardHeight = 176;
constexpr int buttonWidth = 132;
constexpr int buttonHeight = 40;

} // namespace

ReplaceSetQuestion::ReplaceSetQuestion()
{
    setVisible(false);
}

void ReplaceSetQuestion::ask(const juce::String& folderName, std::function<void()> replace)
{
    question = folderName + " exists. Replace it?";
    onReplace = std::move(replace);
    // A highlight left from an earlier question would otherwise show until the mouse moved.
    hoverIndex = -1;
    setVisible(true);
    // Above the views and the other overlays, without taking the keys from the main window:
    // Escape must still reach it.
    toFront(false);
    repaint();
}

void ReplaceSetQuestion::cancel()
{
    onReplace = nullptr;
    setVisible(false);
}

int ReplaceSetQuestion::spareHeightIn(juce::Rectangle<int> full) const
{
    // In a content area 600 high this gives 424; one shorter than the card gives 0, never a
    // negative height.
    return std::max(0, full.getHeight() - cardHeight);
}

void ReplaceSetQuestion::resized()
{
    cardBounds = getLocalBounds().withSizeKeepingCentre(std::min(cardWidth, getWidth()),
                                                        std::min(cardHeight, getHeight()));
    // At full size the padding leaves 412 by 132 inside the card, and the buttons take the bottom
    // 40 of that.
    auto buttons = cardBounds.reduced(24, 22).removeFromBottom(buttonHeight);
    // Cancel takes its width first, so a narrow card squeezes Replace: 200 wide leaves 152 inside,
    // 132 for Cancel, 12 for the gap and 8 for Replace.
    cancelBounds = buttons.removeFromRight(std::min(buttonWidth, buttons.getWidth()));
    buttons.removeFromRight(12);
    replaceBounds = buttons.removeFromRight(std::min(buttonWidth, std::max(0, buttons.getWidth())));
}

void ReplaceSetQuestion::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(AppPalette::window).withAlpha(0.94f));

    const auto card = cardBounds.toFloat();
    g.setColour(juce::Colour(AppPalette::raised));
    g.fillRoundedRectangle(card, 12.0f);
    g.setColour(juce::Colour(AppPalette::outlineHover));
    g.drawRoundedRectangle(card.reduced(0.5f), 12.0f, 1.0f);

    auto text = cardBounds.reduced(24, 22);
    g.setColour(juce::Colour(AppPalette::text));
    g.setFont(AppLookAndFeel::font(18.0f, true));
    // A name too long for the line is cut with an ellipsis, which takes the closing words first.
    g.drawText(question, text.removeFromTop(26), juce::Justification::centredLeft, true);
    text.removeFromTop(6);
    g.setColour(juce::Colour(AppPalette::textSecondary));
    g.setFont(AppLookAndFeel::font(12.5f));
    g.drawText("The set saved there is replaced by this one.", text.removeFromTop(20),
               juce::Justification::centredLeft, true);

    paintButton(g, replaceBounds, "Replace", true, hoverIndex == 0);
    paintButton(g, cancelBounds, "Cancel", false, hoverIndex == 1);
}

void ReplaceSetQuestion::paintButton(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text,
                                     bool strong, bool highlighted) const
{
    const auto plate = bounds.toFloat();
    // Replacing loses the set saved there: its button wears the alert colour.
    g.setColour(juce::Colour(strong ? AppPalette::alert : AppPalette::card));
    g.fillRoundedRectangle(plate, 8.0f);
    g.setColour(juce::Colour(highlighted ? AppPalette::accentLight : AppPalette::outlineHover));
    g.drawRoundedRectangle(plate.reduced(0.5f), 8.0f, highlighted ? 1.5f : 1.0f);
    g.setColour(juce::Colour(strong ? AppPalette::white : AppPalette::text));
    g.setFont(AppLookAndFeel::font(14.0f, true));
    g.drawText(text, bounds, juce::Justification::centred, false);
}

void ReplaceSetQuestion::mouseMove(const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    const int index = replaceBounds.contains(at) ? 0 : cancelBounds.contains(at) ? 1 : -1;
    // Repaints only when the mouse crosses a button's edge, not on every move.
    if (index != hoverIndex)
    {
        hoverIndex = index;
        repaint();
    }
}

void ReplaceSetQuestion::mouseExit(const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void ReplaceSetQuestion::mouseUp(const juce::MouseEvent& e)
{
    const auto at = e.getEventRelativeTo(this).getPosition();
    if (replaceBounds.contains(at))
    {
        // Taken before the question goes: the answer may ask again, and replace it.
        auto replace = std::exchange(onReplace, nullptr);
        // Hidden before the callback runs: hiding afterwards would also hide a question the
        // callback had just asked.
        setVisible(false);
        if (replace)
            replace();
        return;
    }
    // A tap on the card itself, beside its buttons, is no answer.
    if (cardBounds.contains(at) && !cancelBounds.contains(at))
        return;
    // Reached from the Cancel button and from anywhere outside the card.
    cancel();
}

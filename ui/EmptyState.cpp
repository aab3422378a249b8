/*
 * Centres a headline, a message and an optional button in one box; painting and button layout both
 * take it from contentBox, which keeps them aligned.
 */
#include "ui/EmptyState.h"

#include "ui/AppLookAndFeel.h"

EmptyState::EmptyState()
{
    actionButton.onClick = [this]
    {
        if (onAction)
            onAction();
    };
    // Starts hidden, until setContent gets an action text.
    addChildComponent(actionButton);
}

void EmptyState::setContent(const juce::String& newTitle, const juce::String& newMessage,
                            const juce::String& action)
{
    title = newTitle;
    message = newMessage;
    actionButton.setButtonText(action);
    actionButton.setVisible(action.isNotEmpty());
    // New content leaves the bounds alone, so no resize follows by itself; this must come after
    // setVisible, as resized skips a hidden button.
    resized();
    repaint();
}

juce::Rectangle<int> EmptyState::contentBox() const
{
    const auto inner = getLocalBounds().reduced(20);
    const int w = std::max(0, std::min(460, inner.getWidth()));
    // 82 is the headline's 34, a gap of 8 and the message's 40; the button adds a gap of 14 and
    // its own 40, giving 136.
    const int h = std::max(0, std::min(inner.getHeight(), actionButton.isVisible() ? 136 : 82));
    return juce::Rectangle<int>(w, h).withCentre(inner.getCentre());
}

void EmptyState::paint(juce::Graphics& g)
{
    auto box = contentBox();
    if (box.isEmpty())
        return;
    g.setColour(juce::Colour(AppPalette::text));
    g.setFont(AppLookAndFeel::font(22.0f, true));
    g.drawText(title, box.removeFromTop(34), juce::Justification::centred, true);
    box.removeFromTop(8);
    g.setColour(juce::Colour(AppPalette::textQuiet));
    g.setFont(AppLookAndFeel::font(13.5f));
    g.drawText(message, box.removeFromTop(40), juce::Justification::centredTop, true);
}

void EmptyState::resized()
{
    if (!actionButton.isVisible())
        return;
    auto box = contentBox();
    box.removeFromTop(96);
    const auto strip = box.removeFromTop(40);
    actionButton.setBounds(juce::Rectangle<int>(160, 40).withCentre(strip.getCentre()));
}

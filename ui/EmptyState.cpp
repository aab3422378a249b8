#include "ui/EmptyState.h"

EmptyState::EmptyState()
{
    actionButton.onClick = [this]
    {
        if (onAction)
            onAction();
    };
    addChildComponent(actionButton);
}

void EmptyState::setContent(const juce::String& newTitle, const juce::String& newMessage,
                            const juce::String& action)
{
    title = newTitle;
    message = newMessage;
    actionButton.setButtonText(action);
    actionButton.setVisible(action.isNotEmpty());
    resized();
    repaint();
}

juce::Rectangle<int> EmptyState::contentBox() const
{
    const auto inner = getLocalBounds().reduced(20);
    const int w = std::max(0, std::min(460, inner.getWidth()));
    const int h = std::max(0, std::min(inner.getHeight(), actionButton.isVisible() ? 136 : 82));
    return juce::Rectangle<int>(w, h).withCentre(inner.getCentre());
}

void EmptyState::paint(juce::Graphics& g)
{
    auto box = contentBox();
    if (box.isEmpty())
        return;
    juce::Font headline("Avenir Next", 22.0f, juce::Font::plain);
    headline.setTypefaceStyle("Medium");
    g.setColour(juce::Colour(0xffeef0f4));
    g.setFont(headline);
    g.drawText(title, box.removeFromTop(34), juce::Justification::centred, true);
    box.removeFromTop(8);
    g.setColour(juce::Colour(0xff6b7280));
    g.setFont(juce::Font("Avenir Next", 13.5f, juce::Font::plain));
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

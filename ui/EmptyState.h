// What a browser shows in place of its cards when none is shown: a headline, a one-line
// message and an optional action button, all set by the owner.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class EmptyState : public juce::Component
{
public:
    // The action button was clicked.
    std::function<void()> onAction;

    EmptyState();

    // The button shows exactly when action is not empty.
    void setContent(const juce::String& title, const juce::String& message, const juce::String& action);

    const juce::String& getTitle() const { return title; }
    const juce::String& getMessage() const { return message; }
    const juce::TextButton& getActionButton() const { return actionButton; }

    // The box the texts and the button are laid out in.
    juce::Rectangle<int> contentBox() const;

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    juce::String title;
    juce::String message;
    juce::TextButton actionButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EmptyState)
};

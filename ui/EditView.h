// The edit mode's page: the selected slot with an initial-letter badge, its title, an
// "Open plugin editor" button and a parameter page of its own.
#pragma once

#include "core/ParameterDescriptor.h"
#include "ui/ParameterPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class EditView : public juce::Component
{
public:
    EditView();

    std::function<void(const std::string& id, float value)> onParameter;
    std::function<void()> onOpenEditor;

    // Shows a slot: its title, the badge and the button's state when it holds an
    // instance, and its parameters on the page.
    void showSlot(const juce::String& title, bool hasInstance,
                  std::vector<vesk::core::ParameterDescriptor> parameters,
                  const std::map<std::string, float>& values);

    void paint(juce::Graphics&) override;
    void resized() override;

    juce::Label titleLabel;
    juce::TextButton editorButton{"Open plugin editor"};
    ParameterPage page; // the main window writes live values into it
    juce::Rectangle<int> badgeBounds;
    juce::String badgeText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditView)
};

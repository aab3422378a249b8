// The edit mode's page: the selected slot with an initial-letter badge, its title, an
// "Open plugin editor" button and a parameter page of its own.
#pragma once

#include "core/ParameterDescriptor.h"
#include "core/SetModel.h"
#include "ui/ParameterPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// What the edit view shows of the selected slot; made by makeEditViewState.
struct EditViewState
{
    juce::String title;
    bool hasInstance = false;
    std::vector<vesk::core::ParameterDescriptor> parameters;
    std::map<std::string, float> values; // the knobs' starting values, by parameter identifier

    bool operator==(const EditViewState&) const = default;
};

// The rack's selected slot: its caption, whether it holds a plug-in instance and the
// parameters its plug-in has, with the values the slot stores.
EditViewState makeEditViewState(const vesk::core::Rack& rack, juce::String caption, bool hasInstance,
                                std::vector<vesk::core::ParameterDescriptor> parameters);

// What the edit view asks for. Every callback is set (it does nothing until its owner says
// otherwise).
struct EditViewActions
{
    std::function<void(const std::string& id, float value)> parameter = [](const std::string&, float) {};
    std::function<void()> openEditor = [] {};
};

class EditView : public juce::Component
{
public:
    EditView();

    EditViewActions actions;

    // Shows a slot: its title, the badge and the button's state when it holds an
    // instance, and its parameters on the page. An unchanged state changes nothing.
    void setState(const EditViewState& next);

    void paint(juce::Graphics&) override;
    void resized() override;

    juce::Label titleLabel;
    juce::TextButton editorButton{"Open plugin editor"};
    ParameterPage page; // the main window writes live values into it
    juce::Rectangle<int> badgeBounds;
    juce::String badgeText;
    EditViewState state;

private:
    bool stateShown = false; // until the first setState the view shows no slot at all

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditView)
};

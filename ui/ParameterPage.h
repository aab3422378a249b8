// A slot's parameters as a grid of knobs, eight to a row, each a rotary slider with its
// name above it. The owner rebuilds the page with setParameters and moves the knobs with
// setValues; a knob the user is dragging is never moved by setValues, so a poll cannot
// fight the user's hand. A rebuild retires the old knobs rather than deleting them, so it may
// come from within a knob's own move (the owner catching up with the rack before it acts).
#pragma once

#include "core/ParameterDescriptor.h"
#include "ui/RetiredParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class ParameterPage : public juce::Component
{
public:
    ParameterPage() = default;

    // A knob moved by the user (a drag or its value box), while it is one of the knobs shown.
    std::function<void(const std::string& id, float value)> onChange;

    struct Knob
    {
        std::string id;
        juce::Slider slider;
        juce::Label label;
    };

    // Replaces the title and every knob; a knob starts at its value in the map, else at
    // its descriptor's default.
    void setParameters(juce::String newTitle, std::vector<vesk::core::ParameterDescriptor> parameters,
                       const std::map<std::string, float>& values);
    // Moves the knobs named in the map, without notification, except the one being dragged.
    void setValues(const std::map<std::string, float>& values);

    void paint(juce::Graphics&) override;
    void resized() override;

    // How much less than `height` the page can be, its knobs keeping three quarters of their
    // height: all of it without knobs.
    int spareHeightIn(int height) const;

    juce::String title;
    juce::OwnedArray<Knob> knobs;
    std::string draggingId;
    // How many times the knobs were built: a move answered after a rebuild came from a knob that
    // is no longer shown.
    int builds = 0;

    static constexpr int columns = 8;
    static constexpr int maxRowHeight = 128;

private:
    // The height of a row of knobs on a page `height` high.
    int rowHeightIn(int height) const;

    // Knobs of an earlier build, out of the page until the posted deletion: one of them may be
    // the knob whose move is running.
    RetiredParts<Knob> retired{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterPage)
};

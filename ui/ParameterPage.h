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

    // How much less high than `page` (its whole room) the page can be, the dials of its knobs
    // keeping three quarters of their size: all of it without knobs.
    int spareHeightIn(juce::Rectangle<int> page) const;

    // Where knob `index` of `count` goes on a page with the bounds `page` (a title above the knobs
    // when `titled`): its name, and its slider, whose dial is drawn in it above the value box.
    struct KnobPlace
    {
        juce::Rectangle<int> label;
        juce::Rectangle<int> slider;
    };
    static KnobPlace placeOf(int index, int count, juce::Rectangle<int> page, bool titled);
    // The dial the look draws in a knob's slider `slider` bounds: the slider less its value box, as
    // the framework lays the slider out.
    static juce::Rectangle<float> dialIn(juce::Rectangle<int> slider);

    juce::String title;
    juce::OwnedArray<Knob> knobs;
    std::string draggingId;
    // How many times the knobs were built: a move answered after a rebuild came from a knob that
    // is no longer shown.
    int builds = 0;

    static constexpr int columns = 8;
    static constexpr int maxRowHeight = 128;

    static constexpr int labelHeight = 18;
    static constexpr int valueBoxWidth = 72;
    static constexpr int valueBoxHeight = 18;

private:
    // Knobs of an earlier build, out of the page until the posted deletion: one of them may be
    // the knob whose move is running.
    RetiredParts<Knob> retired{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterPage)
};

// The five properties of the selected step (pitch, velocity, gate, probability, repeats):
// each a card that says whether the step sets it itself, shows the value and offers RESET.
// Dragging a card reports a new value; the owner turns it into a sequencer command.
#pragma once

#include "studio/StudioShared.h"

#include <functional>

namespace harvo::studio
{

class StepInspector : public juce::Component
{
public:
    // The number is also the offset of the property's command from SetStepPitch.
    enum class Prop
    {
        Pitch = 0,
        Velocity = 1,
        Gate = 2,
        Probability = 3,
        Repeats = 4,
    };

    std::function<void(Prop, int value)> onChange;
    std::function<void(Prop)> onReset;

    StepInspector() = default;

    // Shows the step (its index on the page and the snapshot's view of it); repaints.
    void setStep(int stepIndex, const vesk::StepView& view);

    juce::Rectangle<int> cardBounds(int prop) const;
    juce::Rectangle<int> resetBounds(int prop) const;
    // The card under a point, or -1.
    int propAt(juce::Point<int> point) const;
    bool isAuthored(Prop prop) const;
    int value(Prop prop) const;
    juce::String valueText(Prop prop) const;

    static juce::String caption(Prop prop);

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;

    int getStepIndex() const { return stepIndex; }

private:
    juce::Rectangle<int> innerBounds(int prop) const;

    int stepIndex = 0;
    vesk::StepView step{};
    int dragProp = -1;
    int dragStartValue = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StepInspector)
};

} // namespace harvo::studio

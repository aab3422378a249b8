// The 16 steps of the edited page as one row of numbered cells. A click selects a step, a
// click on the selected step toggles it; the grid only reports, its owner sends.
#pragma once

#include "studio/StudioShared.h"

#include <array>
#include <functional>

namespace harvo::studio
{

class SeqStepGrid : public juce::Component
{
public:
    using Steps = vesk::StepView[vesk::kStepsPerPage];

    std::function<void(int step)> onSelect;
    std::function<void(int step)> onToggle;

    SeqStepGrid() = default;

    // Stores the steps, whether the page shown is the page being played, and the selected
    // step; repaints only the cells whose look changed (values alone draw nothing).
    void setSteps(const Steps& steps, bool live, int selectedStep);

    // The cell under a point, or -1.
    int stepAt(juce::Point<int> point) const;
    juce::Rectangle<int> cellBounds(int i) const;
    // The height of the cells in a grid of that size.
    static int cellHeightIn(int width, int height);

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;

    const vesk::StepView& stepView(int i) const { return steps[static_cast<std::size_t>(i)]; }
    bool isLive() const { return live; }
    int getSelectedStep() const { return selectedStep; }

private:
    // What cell i shows, as bits: on, lit by the last hit, the playhead, selected, authored.
    static int cellLook(const vesk::StepView& s, int i, bool isLive, int selected);

    std::array<vesk::StepView, vesk::kStepsPerPage> steps{};
    bool live = false;
    int selectedStep = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SeqStepGrid)
};

} // namespace harvo::studio

// The tooltip window, there only while the pointer is in use. The framework's tooltip window
// asks the display where the pointer is eight times a second for as long as it exists; on a
// stage where the set is played from keyboards and controllers, that polling would be most of
// what the idle program costs. So the window is made when the pointer moves over the area and
// let go once the pointer has rested a while with no tip on show. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TooltipsOnDemand : public juce::MouseListener, private juce::Timer
{
public:
    // Serves `area` and every component inside it; `area` must outlive this. The window goes
    // once the pointer has rested `restMilliseconds` with no tip on show.
    TooltipsOnDemand(juce::Component& area, int millisecondsBeforeTipAppears, int restMilliseconds = 3000);
    ~TooltipsOnDemand() override;

    // The tooltip window while there is one.
    juce::TooltipWindow* window() const { return tips.get(); }

    void mouseEnter(const juce::MouseEvent&) override { wake(); }
    void mouseMove(const juce::MouseEvent&) override { wake(); }
    void mouseDrag(const juce::MouseEvent&) override { wake(); }

private:
    void timerCallback() override;
    void wake();

    juce::Component& area;
    const int delayMs;
    const int restMs;
    std::unique_ptr<juce::TooltipWindow> tips;

    JUCE_DECLARE_NON_COPYABLE(TooltipsOnDemand)
};

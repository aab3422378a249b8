// The "Presets" / "Plugins" tab strip at the top of both browsers. It draws which tab is
// current and reports presses; the owning browser decides what a press means.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class BrowseTabs : public juce::Component
{
public:
    // Told the index of the tab pressed: 0 "Presets", 1 "Plugins".
    std::function<void(int)> onSelect;

    BrowseTabs();

    // Draws the tab as current; the strip never changes it by itself.
    void setSelected(int index);
    int getSelected() const { return current; }

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

private:
    int current = 0;
    juce::String labels[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrowseTabs)
};

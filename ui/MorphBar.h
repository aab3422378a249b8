// The morph between the rack's snapshots A and B: an "A" button, a slider track and a "B"
// button. Tapping an empty button captures, tapping a captured one recalls it, holding a
// captured one for 500 ms captures it again; the thumb, once both exist, sets the morph
// position. The bar shows the state the main window hands back after every refresh.
#pragma once

#include "core/SetModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MorphBar : public juce::Component, private juce::Timer
{
public:
    MorphBar();
    ~MorphBar() override;

    std::function<void(vesk::core::SnapshotSlot)> onCapture;
    std::function<void(vesk::core::SnapshotSlot)> onRecall;
    std::function<void(float position)> onMorph;

    // Stores the three and repaints when any differs from what is shown (exact compare).
    void setState(bool newHasA, bool newHasB, float newPosition);
    void setMorphState(bool newHasA, bool newHasB, float newPosition)
    {
        setState(newHasA, newHasB, newPosition);
    }

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    // A press on a captured button waiting for the hold, or the capture highlight.
    struct Press
    {
        vesk::core::SnapshotSlot slot = vesk::core::SnapshotSlot::A;
        bool armed = false;
    };

    bool hasA = false;
    bool hasB = false;
    float position = 0.0f;
    bool dragging = false;
    Press hold;
    Press flash;

    static constexpr int holdMs = 500;
    static constexpr int flashMs = 650;

    // Geometry from the local bounds.
    juce::Rectangle<int> buttonCell(vesk::core::SnapshotSlot slot) const;
    juce::Rectangle<int> trackBounds() const;
    int travel() const;
    juce::Rectangle<int> thumbBounds() const;

    // The timer's tick, public so the hold and the highlight can be driven without waiting.
    void timerCallback() override;
    using juce::Timer::getTimerInterval;
    using juce::Timer::isTimerRunning;

private:
    void press(vesk::core::SnapshotSlot slot);
    void setPositionFromX(float x);
    void drawButton(juce::Graphics& g, juce::Rectangle<int> r, bool has, vesk::core::SnapshotSlot slot,
                    const juce::String& letter) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorphBar)
};

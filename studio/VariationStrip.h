// The eight variations A-H of the sequencer's selected track as lettered cells, and LAUNCH.
// A letter chooses the variation to edit (nothing heard changes); LAUNCH plays it. The
// strip only reports, its owner sends.
#pragma once

#include "studio/StudioShared.h"

#include <functional>

namespace harvo::studio
{

class VariationStrip : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int launchWidth = 80;
    static constexpr int none = 255;

    std::function<void(int variation)> onSelect;
    std::function<void()> onLaunch;

    VariationStrip();

    // Stores the state and repaints when it changed; while a variation is queued every call
    // advances the pulse of its ring and repaints.
    void setState(int playingVariation, int editVariation, int queuedVariation, int holdingMusic,
                  int modified, int withNotes, bool playing);
    void setColumns(const CellRow& row);
    juce::Rectangle<int> cellBounds(int i) const;
    // The alpha of the queued ring at a pulse phase: 0.45 to 0.85.
    static float pulseAlpha(int phase);

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;

    juce::TextButton& getLaunchButton() { return launchButton; }
    const CellRow& getColumns() const { return columns; }
    int getBlinkPhase() const { return blinkPhase; }

private:
    juce::TextButton launchButton{"LAUNCH"};
    CellRow columns{};
    int playingVariation = 0;
    int editVariation = 0;
    int queuedVariation = none;
    int holdingMusic = 1;
    int modified = 0;
    int withNotes = 0;
    bool playing = false;
    int blinkPhase = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VariationStrip)
};

} // namespace harvo::studio

// The small icon button of the page operations: add, duplicate, clear, remove, and shift
// the page's steps earlier or later.
#pragma once

#include "studio/StudioShared.h"

namespace harvo::studio
{

class PageIconButton : public juce::Button
{
public:
    enum Kind
    {
        Add = 0,
        Duplicate = 1,
        Clear = 2,
        Remove = 3,
        ShiftEarlier = 4,
        ShiftLater = 5,
    };

    explicit PageIconButton(int iconKind) : juce::Button({}), kind(iconKind) {}

    // The icon's colour: dim when disabled, light under the mouse, grey otherwise.
    juce::Colour iconColour(bool highlighted) const;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    int kind;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PageIconButton)
};

} // namespace harvo::studio

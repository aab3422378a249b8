// The setup page's card of MIDI inputs: one row per input with its name, what its role does and
// a box to choose the role (keyboard or sequencer), and a button to scan the devices again.
#pragma once

#include "host/MidiRole.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

class MidiInputsCard : public juce::Component
{
public:
    struct Input
    {
        juce::String name; // shown
        juce::String id;   // handed back with a role change
        MidiRole role = MidiRole::Keyboard;
    };

    static constexpr int rowHeight = 42;
    static constexpr int roleBoxWidth = 190;
    static constexpr int roleBoxHeight = 24;

    MidiInputsCard();

    std::function<void(std::string id, MidiRole role)> onRoleChanged;
    std::function<void()> onRefresh;

    // Replaces the rows; every role box is made anew.
    void setInputs(std::vector<Input> newInputs);

    // The card's height for a number of inputs: a row per input (one empty row for none), the
    // header and the refresh button.
    static int heightFor(int inputCount) { return rowHeight * std::max(1, inputCount) + 87; }

    // The plate of the setup page's cards: rounded, filled in the card colour, quietly outlined.
    static void paintCardPlate(juce::Graphics& g, juce::Rectangle<int> area);

    void paint(juce::Graphics&) override;
    void resized() override;

    const std::vector<Input>& getInputs() const { return inputs; }
    juce::ComboBox* roleBox(int index) { return boxes[index]; }
    juce::TextButton& getRefreshButton() { return refreshButton; }

private:
    std::vector<Input> inputs;
    juce::OwnedArray<juce::ComboBox> boxes;
    juce::TextButton refreshButton{"Refresh MIDI devices"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiInputsCard)
};

// The program's text fields. Escape is the panic key wherever the keyboard focus is, so a field
// that is being edited ends its edit on Escape, as the framework's fields do, and then lets the
// key go on to the window, whose shortcut stops the sound. Every text field of the program is one
// of these: a knob's value box edits in one (the look makes the value boxes, AppLookAndFeel).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TextField : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    bool keyPressed(const juce::KeyPress&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TextField)
};

// The value box under a knob: the framework's slider box, editing in a TextField.
class ValueBox : public juce::Label
{
public:
    ValueBox() = default;

    // The wheel over the box does nothing, as over the framework's own box.
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

protected:
    juce::TextEditor* createEditorComponent() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ValueBox)
};

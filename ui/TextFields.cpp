#include "ui/TextFields.h"

#include <memory>

bool TextField::keyPressed(const juce::KeyPress& key)
{
    const bool used = juce::TextEditor::keyPressed(key);
    // The edit has ended (the framework answers Escape in a posted call); the window's shortcuts
    // see the key too.
    if (key.isKeyCode(juce::KeyPress::escapeKey))
        return false;
    return used;
}

juce::TextEditor* ValueBox::createEditorComponent()
{
    // The framework's editor comes with the box's font and colours; the field takes them over.
    const std::unique_ptr<juce::TextEditor> framework(juce::Label::createEditorComponent());
    auto field = std::make_unique<TextField>(framework->getName());
    field->applyFontToAllText(framework->getFont());
    framework->copyAllExplicitColoursTo(*field);
    return field.release();
}

std::unique_ptr<juce::AccessibilityHandler> ValueBox::createAccessibilityHandler()
{
    // The slider speaks for its value, as with the framework's own box.
    return createIgnoredAccessibilityHandler(*this);
}

// The window that shows one hosted plug-in's editor: the plug-in's own editor, or the
// framework's generic editor for a plug-in without one. MainComponent keeps at most one.
// Escape is the panic key here too: a note that hangs while the musician tweaks a sound in
// this window must stop without a trip back to the main window first.
#pragma once

#include "app/WindowFit.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PluginEditorWindow : public juce::DocumentWindow
{
public:
    // Opens at once: centred, clipped to the primary display's work area, resizable when
    // clipped or when the editor itself is. Once the window manager has framed it, it lies inside
    // the work area with its frame and title bar (app/WindowFit.h).
    PluginEditorWindow(std::shared_ptr<juce::AudioPluginInstance> instance, const juce::String& title,
                       std::function<void()> onClose);
    // Deletes the editor first, while the instance it belongs to is still alive.
    ~PluginEditorWindow() override;

    // Tells the owner; the window never deletes itself.
    void closeButtonPressed() override;

    // A bare Escape that nothing inside the window used (the generic editor's controls, or a
    // plug-in view that hands the key back) calls onPanic. A key the plug-in's own view takes
    // stays the plug-in's; the main window's other shortcuts do not reach this far.
    bool keyPressed(const juce::KeyPress& key) override;

    // The plug-in shown, kept alive while the window exists.
    std::shared_ptr<juce::AudioPluginInstance> instance;
    std::function<void()> onClose;
    // What Escape does here: the owner's panic.
    std::function<void()> onPanic;

private:
    // Its place inside the screen, however big the editor.
    WindowFit fit{*this, {1, 1}, false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginEditorWindow)
};

#include "app/PluginEditorWindow.h"

#include "ui/AppLookAndFeel.h"

PluginEditorWindow::PluginEditorWindow(std::shared_ptr<juce::AudioPluginInstance> pluginInstance,
                                       const juce::String& title, std::function<void()> closeAction)
    : juce::DocumentWindow(title, juce::Colour(AppPalette::editorWindow), juce::DocumentWindow::allButtons,
                           false)
    , instance(std::move(pluginInstance))
    , onClose(std::move(closeAction))
{
    // Off the desktop until it has its style, as the main window (app/HarvoApplication.cpp).
    setUsingNativeTitleBar(true);

    juce::AudioProcessorEditor* editor = nullptr;
    if (instance != nullptr)
    {
        editor = instance->createEditorIfNeeded();
        if (editor == nullptr)
            editor = new juce::GenericAudioProcessorEditor(*instance);
        setContentOwned(editor, true);
    }

    int width = getWidth();
    int height = getHeight();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        width = std::min(width, display->userArea.getWidth());
        height = std::min(height, display->userArea.getHeight());
    }
    // A clipped editor must be reachable by resizing the window back up.
    const bool clipped = width < getWidth() || height < getHeight();
    setResizable(clipped || (editor != nullptr && editor->isResizable()), false);
    addToDesktop();

    fit.open(width, height);
    setVisible(true);
}

PluginEditorWindow::~PluginEditorWindow()
{
    // The editor talks to its processor until it is gone, so it goes before the last
    // reference to the instance can, and the processor forgets it first.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(getContentComponent());
        editor != nullptr && instance != nullptr)
        instance->editorBeingDeleted(editor);
    clearContentComponent();
    onClose = nullptr;
    onPanic = nullptr;
    instance.reset();
}

void PluginEditorWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

bool PluginEditorWindow::keyPressed(const juce::KeyPress& key)
{
    // Exactly Escape, as in the main window: Shift+Escape and the like may mean something to
    // the plug-in.
    if (key == juce::KeyPress(juce::KeyPress::escapeKey) && onPanic)
    {
        onPanic();
        return true;
    }
    return juce::DocumentWindow::keyPressed(key);
}

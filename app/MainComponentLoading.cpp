// The main component's loading: the browsers' wiring, the native ".vst3" chooser, and the loads
// themselves forwarded to its slot loading (app/SlotLoading.h).
#include "app/MainComponent.h"

#include "app/FileChoices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

using vesk::core::SlotRef;

// Connects the preset and plug-in browsers to the slot loader and supplies the file chooser
// through which the loader asks for a plug-in. A load starts in a browser callback, passes through
// the matching method here into the loader, and reports back through the loader's hooks, which set
// a browser's status text or return to perform mode. Those hooks are filled in wireBrowsers(), so
// it has to run before the first load. The chooser starts in the first default VST3 folder that
// exists, else in the first one listed, and with an empty list it gets no starting folder.
juce::File defaultVst3Folder()
{
    juce::VST3PluginFormat format;
    const auto folders = format.getDefaultLocationsToSearch();
    for (int i = 0; i < folders.getNumPaths(); ++i)
        if (folders[i].isDirectory())
            return folders[i];
    return folders.getNumPaths() > 0 ? folders[0] : juce::File();
}

void MainComponent::wireBrowsers()
{
    content.add(presetBrowser);
    presetBrowser.onBack = [this] { setMode(performMode); };
    presetBrowser.onShowPlugins = [this]
    {
        // The flag carries the choice of tab, since the update takes no argument, so it has to be
        // set first.
        showPluginsTab = true;
        updateBrowserVisibility();
    };
    presetBrowser.onLoadPreset = [this](const vesk::library::BrowserCard& card, const juce::File& sidecar,
                                        juce::ModifierKeys modifiers)
    {
        // Back to the rack only when the preset is in place: a failed load keeps its text in
        // view.
        if (doLoadPreset(card, sidecar, modifiers))
            setMode(performMode);
    };

    content.add(pluginBrowser);
    pluginBrowser.onBack = [this] { setMode(performMode); };
    pluginBrowser.onShowPresets = [this]
    {
        showPluginsTab = false;
        updateBrowserVisibility();
    };
    pluginBrowser.onLoadFile = [this] { doLoadPluginFile(); };
    // No mode change here: this load returns no result, and the way back to the rack is the loaded
    // hook below.
    pluginBrowser.onLoadPlugin = [this](const vesk::library::PluginCard& card, juce::ModifierKeys modifiers)
    { doLoadPluginCard(card, modifiers); };

    auto& hooks = loading.hooks;
    hooks.closeEditor = [this] { closeEditorWindow(); };
    hooks.presetStatus = [this](const juce::String& text) { presetBrowser.showStatus(text); };
    hooks.pluginStatus = [this](const juce::String& text) { pluginBrowser.showStatus(text); };
    // Asked for at the time of use, so a library reopened after a refresh is seen without wiring
    // the hooks again.
    hooks.libraryRoot = [this] { return presetBrowser.getLibraryRoot(); };
    hooks.choosePluginFile = [this](const juce::String& title, std::function<void(const juce::File&)> done)
    { choosePluginFile(title, std::move(done)); };
    hooks.loaded = [this] { setMode(performMode); };
}

// With the native dialog this returns before there is an answer, and done runs later from the
// callback. Cancelling gives an empty file, which still goes on to done, so done has to cope with
// it.
void MainComponent::choosePluginFile(const juce::String& title, std::function<void(const juce::File&)> done)
{
    // A chooser set here takes the place of the dialog and receives done itself, so its answer
    // does not pass through pluginBundleForChoice().
    if (pluginFileChooser)
    {
        pluginFileChooser(title, std::move(done));
        return;
    }
    // A Linux plug-in is a ".vst3" bundle folder; a file inside one stands for it.
    const auto ask = folderItemChooser(juce::FileChooser::isPlatformDialogAvailable(), "*.vst3", "*.so");
    // Held in a member because the chooser must live until it is answered. Assigning a new one
    // destroys the one before, and its callback then never runs; the set choosers share this
    // member.
    chooser =
        std::make_unique<juce::FileChooser>(title, defaultVst3Folder(), ask.patterns, true, false, nullptr);
    chooser->launchAsync(ask.flags, [done = std::move(done)](const juce::FileChooser& finished)
                         { done(pluginBundleForChoice(finished.getResult())); });
}

void MainComponent::doLoadPluginCard(const vesk::library::PluginCard& card,
                                     const juce::ModifierKeys& modifiers)
{
    loading.doLoadPluginCard(card, modifiers);
}

void MainComponent::doLoadPluginFile()
{
    loading.doLoadPluginFile();
}

// The result decides whether onLoadPreset leaves the browser, so false must be returned whenever
// the status text should stay in view.
bool MainComponent::doLoadPreset(const vesk::library::BrowserCard& card, const juce::File& sidecar,
                                 const juce::ModifierKeys& modifiers)
{
    return loading.doLoadPreset(card, sidecar, modifiers);
}

bool MainComponent::loadPluginInto(int track, SlotRef target, const juce::File& file)
{
    return loading.loadPluginInto(track, target, file);
}

bool MainComponent::loadPresetInto(const vesk::library::BrowserCard& card, const juce::File& sidecar,
                                   int track, SlotRef target, const juce::File& pluginFile)
{
    return loading.loadPresetInto(card, sidecar, track, target, pluginFile);
}

juce::String MainComponent::applyPresetState(const vesk::library::BrowserCard& card,
                                             const juce::File& sidecar, int track, SlotRef target)
{
    return loading.applyPresetState(card, sidecar, track, target);
}

juce::String MainComponent::presetMismatchText(const vesk::library::BrowserCard& card, int track,
                                               SlotRef target) const
{
    return loading.presetMismatchText(card, track, target);
}

SlotRef MainComponent::chooseLoadTarget(bool toEffect)
{
    return loading.chooseLoadTarget(toEffect);
}

juce::String MainComponent::slotDisplayName(SlotRef slot)
{
    return SlotLoading::slotDisplayName(slot);
}

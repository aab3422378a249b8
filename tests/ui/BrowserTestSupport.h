// Fixture libraries for the browser tests, made the way the refresh side makes them: preset
// records written with the record writer, turned into index files by the index builder.
#pragma once

#include "library/IndexBuilder.h"
#include "library/IndexFiles.h"
#include "library/LibraryPaths.h"
#include "library/records/PresetRecord.h"
#include "library/records/RegistryFile.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace uitest
{

// The user data folder (and with it the default library) in a fresh temporary home.
using vesk::test::TempHome;

// One preset of a fixture library.
struct FixturePreset
{
    std::string name;
    std::string vendor;
    std::string product;
    bool fx = false;
    std::string category;
    std::vector<std::string> character;
    bool favorite = false;
};

// Writes the presets as records below root, the registry of plug-in files and the presets'
// state files (bytes by preset name) when given, and the index files the builder makes of them.
inline void buildFixtureLibrary(const juce::File& root, const std::vector<FixturePreset>& presets,
                                const std::vector<vesk::library::RegistryEntry>& registry = {},
                                const std::map<std::string, std::string>& sidecars = {})
{
    using namespace vesk::library;
    const LibraryPaths paths(root.getFullPathName().toStdString());
    ensureLibraryFolders(paths.root);
    int n = 0;
    for (const auto& fixture : presets)
    {
        StoredPreset stored;
        Preset& preset = stored.preset;
        preset.presetId = "preset-" + std::to_string(n++);
        preset.name = fixture.name;
        preset.kind = fixture.fx ? PresetKind::Fx : PresetKind::Instrument;
        preset.pluginIdentity.format = "vst3";
        preset.pluginIdentity.vendor = fixture.vendor;
        preset.pluginIdentity.product = fixture.product;
        preset.load.ref = "plugin-states/" + preset.presetId + ".vststate";
        preset.metadata.category = fixture.category;
        preset.metadata.vendor = fixture.vendor;
        preset.metadata.product = fixture.product;
        preset.metadata.character = fixture.character;
        preset.browser.displayName = fixture.name;
        preset.browser.favorite = fixture.favorite;
        writePreset(stored, paths.presets / (preset.presetId + ".json"));
        if (const auto state = sidecars.find(fixture.name); state != sidecars.end())
        {
            const auto file = root.getChildFile(juce::String(preset.load.ref));
            file.getParentDirectory().createDirectory();
            file.replaceWithData(state->second.data(), state->second.size());
        }
    }
    if (!registry.empty())
        writeRegistry(registry, paths.registry / "plugins.json");
    const auto index = buildLibraryIndex(paths);
    writeBrowserIndex(index.cards, paths);
    writePluginIndex(index.plugins, paths);
}

// The framework's GUI side for components built in a test.
class BrowserTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
};

// A click on a list row at x within the row, as the list box reports it.
inline juce::MouseEvent rowClick(juce::Component& row, int x, juce::ModifierKeys mods = {})
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent(source, {static_cast<float>(x), 10.0f}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &row,
                            &row, juce::Time::getCurrentTime(), {static_cast<float>(x), 10.0f},
                            juce::Time::getCurrentTime(), 1, false);
}

// A button press as the button handles a click: a toggling button changes its state (a radio
// button turns on), then its click action runs. Tests have no message loop to deliver the
// framework's own posted click.
inline void press(juce::Button& button)
{
    if (button.getClickingTogglesState())
        button.setToggleState(button.getRadioGroupId() != 0 || !button.getToggleState(),
                              juce::dontSendNotification);
    if (button.onClick)
        button.onClick();
}

} // namespace uitest

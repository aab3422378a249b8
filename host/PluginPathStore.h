#pragma once

// Remembers, across runs, where the user found the file of a plug-in that the content library knows
// only by its plug-in identifier (slug). Kept in "plugin-paths.json" in the user data folder.
// Message thread only.

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>

class PluginPathStore
{
public:
    // The store's file: the user data folder + "plugin-paths.json".
    static juce::File filePath();

    // Reads filePath(); writes nothing until the first remember.
    PluginPathStore();
    // The same store kept in another file.
    explicit PluginPathStore(juce::File storeFile);

    // Stores the file's full path for the slug, replacing any earlier one, and writes the file.
    void remember(const std::string& slug, const juce::File& pluginFile);

    // The remembered file, when a file or a bundle folder (see isPluginBundle) is there.
    std::optional<juce::File> find(const std::string& slug) const;

    const std::map<std::string, std::string>& paths() const noexcept { return entries; }
    const juce::File& storeFile() const noexcept { return file; }

    // The whole file text for these entries, lines ended by line feeds.
    static std::string format(const std::map<std::string, std::string>& entries);

private:
    void load();
    void save();

    juce::File file;
    std::map<std::string, std::string> entries; // slug -> full path (UTF-8)
    // The file exists but holds no entries list that can be read: it is kept aside before the
    // next write replaces it.
    bool unreadable = false;
};

// Whether the folder is a VST3 bundle: a folder with "Contents" inside. A folder whose name merely
// ends in ".vst3", such as the per-user "~/.vst3" folder that holds the bundles, is none.
bool isPluginBundle(const juce::File& folder);

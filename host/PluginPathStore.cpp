/*
 * Keeps a map from slug to full path in memory and mirrors it in a JSON file. Construction reads
 * the file once; after that, lookups use the map, and each remembered path rewrites the whole file
 * from it. Lookups also check the disk every time, so an entry whose plug-in has gone stays stored
 * but is not returned.
 */
#include "host/PluginPathStore.h"

#include "host/SettingsFile.h"
#include "host/UserDataFolder.h"

using vesk::host::settings::appendJsonString;

juce::File PluginPathStore::filePath()
{
    return appDataFolder().getChildFile("plugin-paths.json");
}

PluginPathStore::PluginPathStore() : PluginPathStore(filePath()) {}

PluginPathStore::PluginPathStore(juce::File storeFile) : file(std::move(storeFile))
{
    load();
}

void PluginPathStore::remember(const std::string& slug, const juce::File& pluginFile)
{
    // The map changes before the write, so the path can be found in this run even if saving fails.
    entries[slug] = pluginFile.getFullPathName().toStdString();
    save();
}

std::optional<juce::File> PluginPathStore::find(const std::string& slug) const
{
    const auto it = entries.find(slug);
    if (it == entries.end())
        return std::nullopt;
    // Only a full path names a place; anything else (an empty or relative path) is never found.
    const auto path = juce::String::fromUTF8(it->second.c_str(), static_cast<int>(it->second.size()));
    if (!juce::File::isAbsolutePath(path))
        return std::nullopt;
    const juce::File found(path);
    // A folder that is no bundle was never a plug-in: loading it can only fail.
    if (!found.existsAsFile() && !isPluginBundle(found))
        return std::nullopt;
    return found;
}

bool isPluginBundle(const juce::File& folder)
{
    return folder.isDirectory() && folder.getChildFile("Contents").isDirectory();
}

std::string PluginPathStore::format(const std::map<std::string, std::string>& entries)
{
    std::string text = "{\n  \"version\": 1,\n  \"entries\": [\n";
    if (entries.empty())
        text += '\n';
    size_t n = 0;
    for (const auto& [slug, path] : entries)
    {
        text += "    { \"slug\": ";
        appendJsonString(text, slug);
        text += ", \"path\": ";
        appendJsonString(text, path);
        text += " }";
        // The count goes up before the comparison: with two entries, 1 < 2 adds a comma and 2 < 2
        // does not, so the last one has none.
        text += ++n < entries.size() ? ",\n" : "\n";
    }
    text += "  ]\n}\n";
    return text;
}

void PluginPathStore::load()
{
    // No file yet is a normal first run: the map stays empty and the next save has nothing to keep
    // aside.
    if (!file.existsAsFile())
        return;
    const auto parsed = vesk::host::settings::readJson(file);
    const auto list = vesk::host::settings::arrayMember(parsed, "entries");
    if (list == nullptr)
    {
        unreadable = true;
        juce::Logger::writeToLog("Vesk Rack: cannot read " + file.getFullPathName() +
                                 "; no plug-in paths are known until it is fixed");
        return;
    }
    for (const auto& element : *list)
    {
        auto slug = vesk::host::settings::textMember(element, "slug");
        if (slug.empty())
            continue;
        // If a slug is listed twice, the later element wins.
        entries[std::move(slug)] = vesk::host::settings::textMember(element, "path");
    }
}

void PluginPathStore::save()
{
    if (unreadable)
    {
        // If the old file can't be kept aside, nothing is written over it; the flag stays set, so
        // the next save tries again.
        if (!vesk::host::settings::keepAside(file))
            return;
        unreadable = false;
    }
    (void)vesk::host::settings::writeWithCrLf(file, format(entries));
}

/*
 * Turns folders on disk into plug-in records in three steps that the caller chains: choose the
 * folders to search, list the bundles below them, then read one plug-in's description from each
 * bundle. The steps share no state, and each passes plain paths or records to the next. A folder
 * that does not exist is dropped, and a bundle without a usable plug-in gives an empty result, so
 * neither stops the scan.
 */
#include "tools/vesk-refresh/PluginScan.h"

#include "host/Vst3Loader.h"
#include "tools/vesk-refresh/RegistryUpdate.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;

namespace vesk::refresh
{

std::vector<fs::path> vst3SearchFolders()
{
    std::vector<fs::path> folders;
    if (const char* list = std::getenv("VESK_VST3_PATH"))
    {
#if defined(_WIN32)
        const char separator = ';';
#else
        const char separator = ':';
#endif
        std::string text(list);
        std::size_t start = 0;
        // Empty entries are skipped: "a::b" gives a and b. The last entry has no separator, so its
        // end is the text's size and the next start lies one past it, which ends the loop. An
        // empty value takes one round and adds nothing.
        while (start <= text.size())
        {
            const std::size_t end = std::min(text.find(separator, start), text.size());
            if (end > start)
                folders.emplace_back(text.substr(start, end - start));
            start = end + 1;
        }
        return folders;
    }
    juce::VST3PluginFormat format;
    const auto defaults = format.getDefaultLocationsToSearch();
    for (int i = 0; i < defaults.getNumPaths(); ++i)
        folders.emplace_back(defaults[i].getFullPathName().toStdString());
    return folders;
}

std::vector<fs::path> findVst3Bundles(const std::vector<fs::path>& folders)
{
    juce::FileSearchPath searchPath;
    for (const auto& folder : folders)
    {
        // With the error code, a folder that is missing or cannot be examined counts as no
        // directory instead of throwing. The path is made absolute because juce::File expects a
        // full path.
        std::error_code error;
        if (fs::is_directory(folder, error))
            searchPath.add(juce::File(juce::String(fs::absolute(folder, error).string())));
    }
    std::vector<fs::path> bundles;
    if (searchPath.getNumPaths() == 0)
        return bundles;
    juce::VST3PluginFormat format;
    for (const auto& bundle :
         format.searchPathsForPlugins(searchPath, /*recursive*/ true, /*allowAsync*/ false))
        bundles.emplace_back(bundle.toStdString());
    // Overlapping folders can list a bundle twice; unique drops only neighbouring duplicates, so
    // the sort has to come first.
    std::sort(bundles.begin(), bundles.end());
    bundles.erase(std::unique(bundles.begin(), bundles.end()), bundles.end());
    return bundles;
}

std::optional<ScannedPlugin> scanVst3Bundle(const fs::path& bundle)
{
    const auto type = firstVst3Type(juce::String(bundle.string()));
    if (!type)
        return std::nullopt;
    ScannedPlugin plugin;
    // The unique id is written as eight hexadecimal digits, here and inside the registry
    // identifier alike (the framework's identifier drops leading zeros).
    const juce::String uniqueId = juce::String::toHexString(type->uniqueId).paddedLeft('0', 8);
    // For the id 0x1a2b an identifier ending in "-1a2b" is changed to end in "-00001a2b". An id
    // that already has eight digits is replaced by itself, and an identifier with another ending
    // is kept as it is.
    juce::String registryId = type->createIdentifierString();
    const juce::String unpadded = "-" + juce::String::toHexString(type->uniqueId);
    if (registryId.endsWith(unpadded))
        registryId = registryId.dropLastCharacters(unpadded.length()) + "-" + uniqueId;
    plugin.registryId = registryId.toStdString();
    plugin.path =
        type->fileOrIdentifier.isNotEmpty() ? type->fileOrIdentifier.toStdString() : bundle.string();
    plugin.vendor = type->manufacturerName.toStdString();
    plugin.product = type->name.toStdString();
    plugin.uniqueId = uniqueId.toStdString();
    plugin.version = type->version.toStdString();
    // A plug-in without audio output cannot sound in a slot, whatever it calls itself.
    plugin.kind = type->numOutputChannels == 0 ? midiOnlyKind : type->isInstrument ? "instrument" : "fx";
    plugin.category = type->category.toStdString();
    return plugin;
}

} // namespace vesk::refresh

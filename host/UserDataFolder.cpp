/*
 * Works out where user data and sets live, and carries entries over from an older folder. Asking
 * for the library folder goes through appDataFolder, so it can trigger the move too, while
 * setsFolder stands apart from it.
 */
#include "host/UserDataFolder.h"

namespace
{

juce::File applicationDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

} // namespace

bool migrateLegacyFolder(const juce::File& appData, const juce::File& newFolder)
{
    const juce::File legacy = appData.getChildFile("Harvo Rack");
    if (!legacy.isDirectory())
        return true;

    (void)newFolder.createDirectory();

    // Files and folders, hidden ones included, not recursive.
    constexpr int everything = juce::File::findFilesAndDirectories;
    const auto entries = legacy.findChildFiles(everything, false, "*");
    for (const auto& entry : entries)
    {
        const juce::File target = newFolder.getChildFile(entry.getFileName());
        // exists() follows links, so a link with a missing target needs its own test to count as a
        // taken name.
        if (!target.exists() && !target.isSymbolicLink())
            (void)entry.moveFileTo(target);
    }

    // Counted afresh after the moves, since deleteRecursively would also delete entries that
    // stayed behind.
    if (legacy.getNumberOfChildFiles(everything, "*") == 0)
        (void)legacy.deleteRecursively(false);
    return true;
}

juce::File appDataFolder()
{
    const juce::File base = applicationDataFolder();
    const juce::File folder = base.getChildFile("Harvo");
    // A static local is initialised once, even with several threads calling; later calls skip the
    // move.
    static const bool moved = migrateLegacyFolder(base, folder);
    (void)moved;
    return folder;
}

juce::File defaultLibraryFolder()
{
    return appDataFolder().getChildFile("Library");
}

juce::File setsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory)
        .getChildFile("Harvo Rack")
        .getChildFile("Sets");
}

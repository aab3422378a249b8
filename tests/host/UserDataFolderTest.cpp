// The user data folder and the one-time move of the older "Harvo Rack" folder's entries.
#include "host/UserDataFolder.h"
#include "host/MidiRoutingStore.h"
#include "host/PluginPathStore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

// The application-data folder is HOME/.config in the test's fresh home.
class TempHome : public vesk::test::TempHome
{
public:
    juce::File appData() const { return path().getChildFile(".config"); }
    juce::File legacy() const { return appData().getChildFile("Harvo Rack"); }
    juce::File current() const { return appData().getChildFile("Harvo"); }
};

void put(const juce::File& file, const char* text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText(text);
}

class LegacyMove : public ::testing::Test
{
protected:
    TempHome home;
};

} // namespace

TEST_F(LegacyMove, NoLegacyFolderCreatesNothing)
{
    home.appData().createDirectory();
    EXPECT_TRUE(migrateLegacyFolder(home.appData(), home.current()));
    EXPECT_FALSE(home.current().exists());
}

TEST_F(LegacyMove, EveryEntryMovesAndTheEmptiedFolderIsRemoved)
{
    put(home.legacy().getChildFile("plugin-paths.json"), "paths");
    put(home.legacy().getChildFile(".hidden"), "h");
    put(home.legacy().getChildFile("Library").getChildFile("index").getChildFile("plugin-index.json"), "idx");

    EXPECT_TRUE(migrateLegacyFolder(home.appData(), home.current()));
    EXPECT_EQ(home.current().getChildFile("plugin-paths.json").loadFileAsString(), "paths");
    EXPECT_EQ(home.current().getChildFile(".hidden").loadFileAsString(), "h");
    EXPECT_EQ(home.current().getChildFile("Library/index/plugin-index.json").loadFileAsString(), "idx");
    EXPECT_FALSE(home.legacy().exists());
}

TEST_F(LegacyMove, EntriesWhoseNameExistsStayAndKeepTheLegacyFolder)
{
    put(home.legacy().getChildFile("Library").getChildFile("old.txt"), "old");
    put(home.legacy().getChildFile("midi-routing.json"), "legacy roles");
    put(home.current().getChildFile("Library").getChildFile("new.txt"), "new");

    EXPECT_TRUE(migrateLegacyFolder(home.appData(), home.current()));
    // Never merged: the legacy library stays whole where it was.
    EXPECT_EQ(home.legacy().getChildFile("Library/old.txt").loadFileAsString(), "old");
    EXPECT_FALSE(home.current().getChildFile("Library/old.txt").exists());
    EXPECT_EQ(home.current().getChildFile("Library/new.txt").loadFileAsString(), "new");
    EXPECT_EQ(home.current().getChildFile("midi-routing.json").loadFileAsString(), "legacy roles");
    EXPECT_TRUE(home.legacy().isDirectory());
    EXPECT_EQ(home.legacy().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(LegacyMove, EmptyLegacyFolderIsRemovedAndTheNewFolderCreated)
{
    home.legacy().createDirectory();
    EXPECT_TRUE(migrateLegacyFolder(home.appData(), home.current()));
    EXPECT_TRUE(home.current().isDirectory());
    EXPECT_FALSE(home.legacy().exists());
}

TEST_F(LegacyMove, LegacyNameAsPlainFileIsIgnored)
{
    put(home.legacy(), "not a folder");
    EXPECT_TRUE(migrateLegacyFolder(home.appData(), home.current()));
    EXPECT_TRUE(home.legacy().existsAsFile());
    EXPECT_EQ(home.legacy().loadFileAsString(), "not a folder");
    EXPECT_FALSE(home.current().exists());
}

TEST_F(LegacyMove, EntryThatCannotMoveKeepsTheLegacyFolder)
{
    put(home.legacy().getChildFile("a.txt"), "a");
    // The new folder's name is taken by a file: it cannot be created and nothing can move into it.
    put(home.current(), "in the way");
    EXPECT_TRUE(migrateLegacyFolder(home.appData(), home.current()));
    EXPECT_EQ(home.legacy().getChildFile("a.txt").loadFileAsString(), "a");
    EXPECT_EQ(home.current().loadFileAsString(), "in the way");
}

TEST_F(LegacyMove, FoldersAreComputedFromTheHomeFolder)
{
    EXPECT_EQ(appDataFolder(), home.current());
    EXPECT_EQ(defaultLibraryFolder(), home.current().getChildFile("Library"));
    EXPECT_EQ(setsFolder().getFileName(), "Sets");
    EXPECT_EQ(setsFolder().getParentDirectory().getFileName(), "Harvo Rack");
    EXPECT_EQ(PluginPathStore::filePath(), home.current().getChildFile("plugin-paths.json"));
    EXPECT_EQ(MidiRoutingStore::filePath(), home.current().getChildFile("midi-routing.json"));

    // The stores' own constructors use the user data folder.
    MidiRoutingStore roles;
    EXPECT_EQ(home.current().getChildFile("midi-routing.json").getSize(), 45);
    PluginPathStore paths;
    EXPECT_FALSE(home.current().getChildFile("plugin-paths.json").exists());
}

// The move runs once per process, at the first computation of the user data folder. Each scenario
// runs in a process of its own (a re-run of this test binary), whatever ran before in this one.
TEST(UserDataFolderOncePerProcess, FirstComputationMovesLaterOnesDoNot)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempHome home;
            put(home.legacy().getChildFile("first.txt"), "1");
            bool ok = true;
            auto check = [&ok](bool condition, const char* what)
            {
                if (!condition)
                {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ok = false;
                }
            };

            // The sets folder does not touch the user data folder.
            (void)setsFolder();
            check(home.legacy().getChildFile("first.txt").exists(), "setsFolder moved nothing");

            // The first computation, here through the default library, moves.
            check(defaultLibraryFolder() == home.current().getChildFile("Library"), "library folder");
            check(home.current().getChildFile("first.txt").exists(), "moved at the first computation");
            check(!home.legacy().exists(), "legacy removed");

            // The legacy folder reappears: no second move in this run.
            put(home.legacy().getChildFile("second.txt"), "2");
            check(appDataFolder() == home.current(), "user data folder");
            (void)PluginPathStore::filePath();
            check(home.legacy().getChildFile("second.txt").exists(), "no second move");
            check(!home.current().getChildFile("second.txt").exists(), "nothing moved later");
            home.path().deleteRecursively();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(UserDataFolderOncePerProcess, AppDataFolderFirstMovesToo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempHome home;
            put(home.legacy().getChildFile("plugin-paths.json"), "p");
            const bool ok = appDataFolder() == home.current() &&
                            home.current().getChildFile("plugin-paths.json").existsAsFile() &&
                            !home.legacy().exists();
            home.path().deleteRecursively();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

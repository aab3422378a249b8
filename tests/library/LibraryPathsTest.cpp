/*
 * Checks how a library root becomes a set of folder paths, how those folders are made and listed,
 * and which names and references may be joined to them. Listing takes a LibraryPaths value,
 * creation takes the bare root, and the identifier and reference checks work on text alone. Tests
 * that touch the disk do so below a TempFolder of their own, so they share no state and can run in
 * any order.
 */
#include "library/LibraryPaths.h"

#include "library/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace vesk::library;
using harvo::test::TempFolder;
using harvo::test::writeBytes;

namespace
{

TEST(LibraryPaths, NamesTheSixFolders)
{
    // Joining an empty path to a name adds no separator, so the folders stay relative, "presets"
    // and not "/presets".
    const LibraryPaths empty{fs::path{}};
    EXPECT_EQ(empty.root, fs::path{});
    EXPECT_EQ(empty.presets, fs::path("presets"));
    EXPECT_EQ(empty.templates, fs::path("templates"));
    EXPECT_EQ(empty.pluginStates, fs::path("plugin-states"));
    EXPECT_EQ(empty.assets, fs::path("assets"));
    EXPECT_EQ(empty.index, fs::path("index"));
    EXPECT_EQ(empty.registry, fs::path("registry"));

    // The path join adds a separator only where none stands, so "/lib/" and "/lib" lead to the
    // same strings.
    const LibraryPaths trailing{fs::path("/lib/")};
    EXPECT_EQ(trailing.presets.string(), "/lib/presets");
    const LibraryPaths plain{fs::path("/lib")};
    EXPECT_EQ(plain.index.string(), "/lib/index");
    EXPECT_EQ(plain.pluginStates.string(), "/lib/plugin-states");
}

std::vector<std::string> sortedEntries(const fs::path& folder)
{
    // directory_iterator promises no order, so names are sorted before they are compared with a
    // fixed list.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(EnsureLibraryFolders, CreatesTheTreeAndIsRepeatable)
{
    TempFolder temp;
    // Neither "new" nor "Library" exists yet, so missing parents have to be created too.
    const fs::path root = temp.path() / "new" / "Library";
    ensureLibraryFolders(root);
    const std::vector<std::string> expected{"assets",  "index",    "plugin-states",
                                            "presets", "registry", "templates"};
    EXPECT_EQ(sortedEntries(root), expected);
    EXPECT_EQ(sortedEntries(root / "assets"), std::vector<std::string>{"plugins"});
    ensureLibraryFolders(root);
    EXPECT_EQ(sortedEntries(root), expected);

    // A file where the root should be: nothing is created and nothing is thrown.
    writeBytes(temp.path() / "file", "x");
    EXPECT_NO_THROW(ensureLibraryFolders(temp.path() / "file"));
}

TEST(ListJsonFiles, TakesExactlyJsonStems)
{
    TempFolder temp;
    const LibraryPaths paths(temp.path());
    // The extension match is case-sensitive and drops one suffix: "x.y.json" gives "x.y". ".json"
    // is a stem without extension, and "..json" would give ".", which isSafeIdentifier refuses.
    for (const char* name : {"a.json", "b.JSON", "c.json.bak", "x.y.json", ".json", "notes.txt", "..json"})
        writeBytes(paths.presets / name, "{}");
    // Listing goes by name alone, so a directory called folder.json is counted as well.
    fs::create_directories(paths.presets / "folder.json");
    auto ids = listJsonFiles(paths);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "folder", "x.y"}));

    EXPECT_TRUE(listJsonFiles(LibraryPaths(temp.path() / "missing")).empty());
}

TEST(SafeIdentifiers, RefusesNamesThatLeaveTheFolder)
{
    // Only the exact names "." and ".." are special; longer runs of dots and leading dots pass.
    for (const char* good : {"a", "pad-1", "x.y", "...", "Caf\xC3\xA9", "a b", "..a"})
        EXPECT_TRUE(isSafeIdentifier(good)) << good;
    // The explicit length 3 keeps the NUL inside the string. Built from a plain literal it would
    // end at "a", which is a good name.
    for (const std::string& bad : {std::string(""), std::string("."), std::string(".."),
                                   std::string("/etc/passwd"), std::string("a/b"), std::string("../x"),
                                   std::string("a\\b"), std::string("..\\x"), std::string("a\0b", 3)})
    {
        EXPECT_FALSE(isSafeIdentifier(bad)) << bad;
        EXPECT_THROW(requireSafeIdentifier(bad, "preset"), std::runtime_error);
    }
    try
    {
        requireSafeIdentifier("../x", "template");
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "invalid template identifier \"../x\"");
    }
}

TEST(SafeIdentifiers, ReferencesResolveOnlyInsideTheRoot)
{
    const fs::path root("/lib");
    EXPECT_EQ(resolveLibraryRef(root, "plugin-states/a.vststate"), fs::path("/lib/plugin-states/a.vststate"));
    EXPECT_EQ(resolveLibraryRef(root, "assets/./plugins/../plugins/x.png"),
              fs::path("/lib/assets/plugins/x.png"));
    // References that come out as the root itself, such as "a/..", are refused like those that
    // climb above it. The length 9 makes one of them end in a NUL.
    for (const std::string& bad :
         {std::string(""), std::string("."), std::string("a/.."), std::string("../x"),
          std::string("a/../../x"), std::string("/etc/passwd"), std::string("//server/x"),
          std::string("presets/\0x", 9), std::string("./"), std::string("./.."), std::string("a/../.."),
          std::string("/")})
    {
        EXPECT_FALSE(resolveLibraryRef(root, bad).has_value()) << bad;
        EXPECT_FALSE(isLibraryRef(bad)) << bad;
    }
    for (const char* good : {"a", "a/b.png", "./a", "a/./b", "a/../b", "..a/b", "a..b", "a/"})
        EXPECT_TRUE(isLibraryRef(good)) << good;
}

} // namespace

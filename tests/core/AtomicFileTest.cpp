#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "core/AtomicFile.h"

#include <filesystem>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

using harvo_core_test::readFile;
using harvo_core_test::TempFolder;

TEST(AtomicFile, ReplacesContentByteForByte)
{
    TempFolder dir;
    const auto target = dir.path() / "file.json";
    ASSERT_TRUE(vesk::core::writeFileAtomically(target, "first\r\n"));
    ASSERT_TRUE(vesk::core::writeFileAtomically(target, std::string("second\n\0x", 9)));
    EXPECT_EQ(readFile(target), std::string("second\n\0x", 9));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, FailureLeavesOldFileAndNoLeftovers)
{
    TempFolder dir;
    const auto target = dir.path() / "file.json";
    ASSERT_TRUE(vesk::core::writeFileAtomically(target, "keep"));
    // A target that is a folder cannot be replaced by a file.
    const auto folderTarget = dir.path() / "sub";
    fs::create_directories(folderTarget / "inner");
    EXPECT_FALSE(vesk::core::writeFileAtomically(folderTarget, "x"));
    // A missing parent folder fails too.
    EXPECT_FALSE(vesk::core::writeFileAtomically(dir.path() / "missing" / "f", "x"));
    EXPECT_EQ(readFile(target), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

namespace
{

// What the write syncs, by the file or folder each descriptor stands for.
std::vector<std::pair<dev_t, ino_t>> synced;

int recordingSync(int descriptor)
{
    struct stat status = {};
    if (::fstat(descriptor, &status) == 0)
        synced.emplace_back(status.st_dev, status.st_ino);
    return ::fsync(descriptor);
}

std::pair<dev_t, ino_t> identityOf(const fs::path& path)
{
    struct stat status = {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return {status.st_dev, status.st_ino};
}

} // namespace

// After a power cut the folder must hold the new name: the folder is synced after the rename,
// for a new file and for a replaced one.
TEST(AtomicFile, TheFolderIsSyncedAfterTheRename)
{
    TempFolder dir;
    const auto target = dir.path() / "project.json";
    const auto previous = vesk::core::detail::syncDescriptor;
    vesk::core::detail::syncDescriptor = &recordingSync;
    for (const char* bytes : {"new", "replaced"})
    {
        SCOPED_TRACE(bytes);
        synced.clear();
        EXPECT_TRUE(vesk::core::writeFileAtomically(target, bytes));
        const std::vector<std::pair<dev_t, ino_t>> expected = {identityOf(target), identityOf(dir.path())};
        EXPECT_EQ(synced, expected) << "the file's bytes first, then its folder";
    }
    vesk::core::detail::syncDescriptor = previous;
}

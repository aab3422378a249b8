#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "core/AtomicFile.h"

#include <filesystem>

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

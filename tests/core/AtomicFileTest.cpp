#include <gtest/gtest.h>

#include "core/AtomicFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempDir
{
    fs::path path = fs::temp_directory_path() /
                    ("harvo-atomic-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                     "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

} // namespace

TEST(AtomicFile, ReplacesContentByteForByte)
{
    TempDir dir;
    const auto target = dir.path / "file.json";
    ASSERT_TRUE(vesk::core::writeFileAtomically(target, "first\r\n"));
    ASSERT_TRUE(vesk::core::writeFileAtomically(target, std::string("second\n\0x", 9)));
    EXPECT_EQ(readAll(target), std::string("second\n\0x", 9));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(AtomicFile, FailureLeavesOldFileAndNoLeftovers)
{
    TempDir dir;
    const auto target = dir.path / "file.json";
    ASSERT_TRUE(vesk::core::writeFileAtomically(target, "keep"));
    // A target that is a folder cannot be replaced by a file.
    const auto folderTarget = dir.path / "sub";
    fs::create_directories(folderTarget / "inner");
    EXPECT_FALSE(vesk::core::writeFileAtomically(folderTarget, "x"));
    // A missing parent folder fails too.
    EXPECT_FALSE(vesk::core::writeFileAtomically(dir.path / "missing" / "f", "x"));
    EXPECT_EQ(readAll(target), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

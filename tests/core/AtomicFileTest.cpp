#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "core/AtomicFile.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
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

namespace
{

// A disk that takes its time: the sync of a write waits until the test lets it go on.
std::atomic<bool> syncEntered{false};
std::atomic<bool> syncMayGoOn{false};

int slowSync(int descriptor)
{
    syncEntered = true;
    while (!syncMayGoOn)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ::fsync(descriptor);
}

// Puts the slow disk in place for one test and leaves nothing held behind it.
class AtomicFileHold : public ::testing::Test
{
protected:
    AtomicFileHold()
    {
        syncEntered = false;
        syncMayGoOn = false;
        vesk::core::detail::syncDescriptor = &slowSync;
    }
    ~AtomicFileHold() override
    {
        syncMayGoOn = true;
        vesk::core::detail::releaseFileWrites();
        for (auto* thread : {&writer, &opener, &late})
            if (thread->joinable())
                thread->join();
        vesk::core::detail::syncDescriptor = previous;
    }

    void startWriting(const fs::path& target, const char* bytes)
    {
        writer =
            std::thread([this, target, bytes] { written = vesk::core::writeFileAtomically(target, bytes); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!syncEntered && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(syncEntered);
    }

    vesk::core::detail::SyncFunction previous = vesk::core::detail::syncDescriptor;
    TempFolder dir;
    std::thread writer;
    std::thread opener;
    std::thread late;
    std::atomic<bool> written{false};
};

} // namespace

// An end at once (a watchdog's) lets a write under way finish before it ends the process, and no
// write begins after it: the program ends with its file replaced whole and no temporary file.
TEST_F(AtomicFileHold, TheWriteUnderWayFinishesAndNoOtherBegins)
{
    const auto target = dir.path() / "midi-routing.json";
    syncMayGoOn = true;
    ASSERT_TRUE(vesk::core::writeFileAtomically(target, "old"));
    syncMayGoOn = false;
    syncEntered = false;
    startWriting(target, "new");
    if (HasFatalFailure())
        return;

    opener = std::thread(
        []
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            syncMayGoOn = true;
        });
    EXPECT_TRUE(vesk::core::holdFileWrites(std::chrono::seconds(30)));
    EXPECT_TRUE(syncMayGoOn) << "the hold came back while the write was still under way";
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(readFile(target), "new");

    // A write asked for now makes nothing: the process is about to end.
    std::atomic<bool> lateDone{false};
    late = std::thread(
        [&]
        {
            (void)vesk::core::writeFileAtomically(dir.path() / "plugin-paths.json", "late");
            lateDone = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(lateDone);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    vesk::core::detail::releaseFileWrites();
    late.join();
    EXPECT_TRUE(lateDone);
    EXPECT_EQ(readFile(dir.path() / "plugin-paths.json"), "late");
}

// A write that hangs (a disk that stopped answering) holds the end up only for the hold's limit.
TEST_F(AtomicFileHold, AWriteThatHangsHoldsTheEndNoLongerThanTheLimit)
{
    startWriting(dir.path() / "plugin-paths.json", "stuck");
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(vesk::core::holdFileWrites(std::chrono::milliseconds(100)));
}

// An end at once lets a whole save under way finish, its later files too, not only the file being
// written; a save asked for after the end is decided makes nothing.
TEST_F(AtomicFileHold, AWholeSaveUnderWayFinishesAndNoOtherBegins)
{
    syncMayGoOn = true;
    std::atomic<bool> firstWritten{false};
    std::atomic<bool> mayFinish{false};
    writer = std::thread(
        [&]
        {
            const vesk::core::SaveUnderWay save;
            EXPECT_TRUE(vesk::core::writeFileAtomically(dir.path() / "voice-1.vststate", "state"));
            firstWritten = true;
            while (!mayFinish)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            written = vesk::core::writeFileAtomically(dir.path() / "project.json", "names voice-1");
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!firstWritten && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(firstWritten);

    // Between its two files, as a save is while it gathers the next plug-in's state.
    opener = std::thread(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            mayFinish = true;
        });
    EXPECT_TRUE(vesk::core::holdSaves(std::chrono::seconds(30)));
    EXPECT_TRUE(mayFinish) << "the hold came back while the save was still under way";
    EXPECT_TRUE(vesk::core::holdFileWrites(std::chrono::seconds(30)));
    opener.join();
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(readFile(dir.path() / "project.json"), "names voice-1");

    std::atomic<bool> lateBegun{false};
    late = std::thread(
        [&]
        {
            const vesk::core::SaveUnderWay save;
            lateBegun = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(lateBegun);

    vesk::core::detail::releaseFileWrites();
    late.join();
    EXPECT_TRUE(lateBegun);
}

// A save that hangs (a plug-in that never gives its state) holds the end up only for the limit.
TEST_F(AtomicFileHold, ASaveThatHangsHoldsTheEndNoLongerThanTheLimit)
{
    std::atomic<bool> begun{false};
    std::atomic<bool> mayEnd{false};
    writer = std::thread(
        [&]
        {
            const vesk::core::SaveUnderWay save;
            begun = true;
            while (!mayEnd)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (!begun)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(vesk::core::holdSaves(std::chrono::milliseconds(100)));
    mayEnd = true;
    writer.join();
}

#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace vesk::core
{

// Replaces the file at target with bytes so that a failure never destroys what was there:
// the bytes go to a temporary file in the same folder, are flushed and checked, and only then
// renamed over the target. The folder is synced after the rename, so the new name survives a
// power cut as well as the bytes do. Returns false (and leaves the target untouched, with no
// temporary file behind) when any step up to the rename fails; once the rename is done the
// target holds the new bytes and the result is true, even when the folder cannot be synced.
// The bytes are written as they are: no line-end translation.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes) noexcept;

// For an end that comes at once, without the rest of the program's teardown (a watchdog's, a
// second termination signal's): from now on a write that starts waits where it is for the
// process to end, before it has created anything, and the writes under way are given up to
// `limit` to finish, so that the end leaves no temporary file beside the old one and no file
// half-written. True when none is left under way. Lock-free, and it waits on the calling thread:
// callable on any thread, but not from a signal handler, which may have interrupted the very
// write it would wait for.
bool holdFileWrites(std::chrono::milliseconds limit) noexcept;

// A save of several files that belong together, for as long as it lives: a set's plug-in states,
// then the project file that names them, then the states it no longer names taken away. Cut
// between its files, such a save leaves the set on disk whole but loses what the musician asked to
// keep, and leaves states that nothing names. Once saves are held (holdSaves), one that would
// begin waits here for the process to end, before it has made anything.
class SaveUnderWay
{
public:
    SaveUnderWay() noexcept;
    ~SaveUnderWay();
    SaveUnderWay(const SaveUnderWay&) = delete;
    SaveUnderWay& operator=(const SaveUnderWay&) = delete;
};

// For an end at once, before holdFileWrites: from now on a save that begins waits where it is,
// and the saves under way are given up to `limit` to finish, their file writes going on
// meanwhile. True when none is left under way. Lock-free; callable as holdFileWrites is.
bool holdSaves(std::chrono::milliseconds limit) noexcept;

namespace detail
{
// What makes a descriptor's data durable (::fsync). Only tests replace it, to see what is synced.
using SyncFunction = int (*)(int descriptor);
extern SyncFunction syncDescriptor;
// Lets the saves and writes that holdSaves and holdFileWrites stopped go on. Only tests call it:
// in the program the process ends instead.
void releaseFileWrites() noexcept;
} // namespace detail

} // namespace vesk::core

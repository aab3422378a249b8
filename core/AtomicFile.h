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
// half-written. True when none is left under way. Lock-free: callable on any thread.
bool holdFileWrites(std::chrono::milliseconds limit) noexcept;

namespace detail
{
// What makes a descriptor's data durable (::fsync). Only tests replace it, to see what is synced.
using SyncFunction = int (*)(int descriptor);
extern SyncFunction syncDescriptor;
// Lets the writes that holdFileWrites stopped go on. Only tests call it: in the program the
// process ends instead.
void releaseFileWrites() noexcept;
} // namespace detail

} // namespace vesk::core

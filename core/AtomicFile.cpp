#include "core/AtomicFile.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace vesk::core
{

detail::SyncFunction detail::syncDescriptor = &::fsync;

namespace
{

// How an end at once and the writes meet without a lock: a write counts itself in and then
// looks at the hold; the end sets the hold and then looks at the count. With sequentially
// consistent order one of the two always sees the other.
// Saves meet the end the same way, with a count and a hold of their own: the writes of a save
// under way go on while saves are held.
std::atomic<int> writesUnderWay{0};
std::atomic<bool> writesHeld{false};
std::atomic<int> savesUnderWay{0};
std::atomic<bool> savesHeld{false};

// Counts one in, after waiting (counted out) for as long as `held` is set.
void enter(std::atomic<int>& count, const std::atomic<bool>& held) noexcept
{
    count.fetch_add(1);
    while (held.load())
    {
        count.fetch_sub(1);
        while (held.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count.fetch_add(1);
    }
}

// Sets `held`, then waits up to `limit` for `count` to come to nothing.
bool hold(std::atomic<bool>& held, const std::atomic<int>& count, std::chrono::milliseconds limit) noexcept
{
    held.store(true);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (count.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return count.load() == 0;
}

class WriteUnderWay
{
public:
    WriteUnderWay() noexcept { enter(writesUnderWay, writesHeld); }
    ~WriteUnderWay() { writesUnderWay.fetch_sub(1); }
    WriteUnderWay(const WriteUnderWay&) = delete;
    WriteUnderWay& operator=(const WriteUnderWay&) = delete;
};

std::filesystem::path temporaryNameFor(const std::filesystem::path& target)
{
    static std::atomic<unsigned> counter{0};
    auto name = target.filename().string();
    name = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    return target.parent_path() / name;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty())
    {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A rename is a change of the folder: until the folder's own entry list reaches the disk, a power
// cut can bring back the old name (or none, for a new file) beside the synced bytes.
void syncFolderOf(const std::filesystem::path& target)
{
    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)detail::syncDescriptor(fd);
    (void)::close(fd);
}

} // namespace

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes) noexcept
{
    const WriteUnderWay underWay;
    try
    {
        const auto temporary = temporaryNameFor(target);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;

        bool ok = writeAll(fd, bytes) && detail::syncDescriptor(fd) == 0;
        ok = (::close(fd) == 0) && ok;

        std::error_code ec;
        if (ok && std::filesystem::file_size(temporary, ec) != bytes.size())
            ok = false;
        if (ok)
        {
            std::filesystem::rename(temporary, target, ec);
            ok = !ec;
        }
        if (!ok)
        {
            std::filesystem::remove(temporary, ec);
            return false;
        }
        syncFolderOf(target);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool holdFileWrites(std::chrono::milliseconds limit) noexcept
{
    return hold(writesHeld, writesUnderWay, limit);
}

SaveUnderWay::SaveUnderWay() noexcept
{
    enter(savesUnderWay, savesHeld);
}

SaveUnderWay::~SaveUnderWay()
{
    savesUnderWay.fetch_sub(1);
}

bool holdSaves(std::chrono::milliseconds limit) noexcept
{
    return hold(savesHeld, savesUnderWay, limit);
}

void detail::releaseFileWrites() noexcept
{
    savesHeld.store(false);
    writesHeld.store(false);
}

} // namespace vesk::core

#include "core/AtomicFile.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace vesk::core
{

namespace
{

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

} // namespace

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes) noexcept
{
    try
    {
        const auto temporary = temporaryNameFor(target);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;

        bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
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
            std::filesystem::remove(temporary, ec);
        return ok;
    }
    catch (...)
    {
        return false;
    }
}

} // namespace vesk::core

// A file that cannot be read, for one scope, as one of another owner or on a stick that fails:
// its permissions let nobody read it, and a test run as root (CI's is) gives up, on its own
// thread, the two capabilities with which root reads past permissions. Opening it for reading
// then fails with "Permission denied" while its folder stays as usable as before. Everything goes
// back when the scope ends.
#pragma once

#include <cstdint>
#include <filesystem>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vesk::test
{

class UnreadableFile
{
public:
    explicit UnreadableFile(std::filesystem::path path) : file(std::move(path))
    {
        std::error_code ec;
        mode = std::filesystem::status(file, ec).permissions();
        std::filesystem::permissions(file, std::filesystem::perms::none, ec);
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        if (::syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &=
            ~((std::uint32_t{1} << CAP_DAC_OVERRIDE) | (std::uint32_t{1} << CAP_DAC_READ_SEARCH));
        dropped = ::syscall(SYS_capset, &header, reduced) == 0;
    }
    ~UnreadableFile()
    {
        if (dropped)
            ::syscall(SYS_capset, &header, saved);
        std::error_code ec;
        std::filesystem::permissions(file, mode, ec);
    }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

private:
    std::filesystem::path file;
    std::filesystem::perms mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool dropped = false;
};

} // namespace vesk::test

// Environment variables set for a test and given back their values (or their absence) after it.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk::test
{

// Construction saves each variable's old state just before overwriting it, and destruction replays
// those saves; both act on the whole process, so other threads should not be using the environment
// then.
class ScopedEnvironment
{
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> values)
    {
        for (const auto& [name, value] : values)
        {
            const char* before = std::getenv(name);
            // Copied before setenv, which may invalidate getenv's pointer; nullopt keeps unset
            // distinct from empty.
            saved.emplace_back(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
            ::setenv(name, value.c_str(), 1);
        }
    }

    ~ScopedEnvironment()
    {
        // Backwards, so a name listed twice ends at its first save: from 0, setting 1 then 2 saves
        // 0, 1 and restores 1, 0.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

} // namespace vesk::test

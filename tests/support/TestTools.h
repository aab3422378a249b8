// The programs a test drives (jackd, Xvfb, openbox, xdotool, ImageMagick's import...). A test
// whose program is missing fails and names it: a missing tool never passes for a passed test.
// scripts/setup.sh installs every one of them.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>

namespace vesk::test
{

// Whether `program` is an executable file in one of the folders of PATH.
inline bool toolInstalled(const std::string& program)
{
    const char* folders = std::getenv("PATH");
    std::stringstream list(folders != nullptr ? folders : "/usr/bin:/bin");
    for (std::string folder; std::getline(list, folder, ':');)
        if (::access(((folder.empty() ? std::string(".") : folder) + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The first of the programs that is not installed, or an empty text when all are.
inline std::string missingTool(std::initializer_list<const char*> programs)
{
    for (const char* program : programs)
        if (!toolInstalled(program))
            return std::string(program) + " is not installed (scripts/setup.sh installs it)";
    return {};
}

} // namespace vesk::test

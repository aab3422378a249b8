// HOME pointed at a fresh folder for a test's lifetime, so the user data folder (and with it
// the default library) is HOME/.config/Harvo there.
#pragma once

#include "support/TempFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace vesk::test
{

class TempHome
{
public:
    TempHome() : folder("harvo-home")
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* value = std::getenv(name))
                saved.emplace_back(name, value);
        ::setenv("HOME", folder.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder.path() / ".config").c_str(), 1);
    }
    ~TempHome()
    {
        ::unsetenv("HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        for (const auto& [name, value] : saved)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    juce::File path() const { return juce::File(folder.path().string()); }
    juce::File userData() const { return path().getChildFile(".config").getChildFile("Harvo"); }
    juce::File defaultLibrary() const { return userData().getChildFile("Library"); }

private:
    TempFolder folder;
    std::vector<std::pair<std::string, std::string>> saved;
};

} // namespace vesk::test

// A fresh temporary home for the user data folder, for the lifetime of a test.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace apptest
{

// Points the user data folder at a fresh temporary home for the test's lifetime.
class TempHome
{
public:
    TempHome()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* value = std::getenv(name))
                saved.emplace_back(name, value);
        folder = juce::File::createTempFile("harvo-home");
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    }
    ~TempHome()
    {
        unsetenv("XDG_CONFIG_HOME");
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
        folder.deleteRecursively();
    }

    juce::File userData() const { return folder.getChildFile(".config").getChildFile("Harvo"); }

private:
    juce::File folder;
    std::vector<std::pair<std::string, std::string>> saved;
};

} // namespace apptest

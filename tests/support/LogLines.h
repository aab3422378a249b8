// Every line the framework's logger gets while one of these lives: what a test checks the program
// said about a fault it injected.
#pragma once

#include <juce_core/juce_core.h>

namespace vesk::test
{

class LogLines : public juce::Logger
{
public:
    LogLines() { juce::Logger::setCurrentLogger(this); }
    ~LogLines() override { juce::Logger::setCurrentLogger(nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    void logMessage(const juce::String& message) override { lines.add(message); }

    int countContaining(const juce::String& text) const
    {
        int n = 0;
        for (const auto& line : lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }

    juce::StringArray lines;
};

} // namespace vesk::test

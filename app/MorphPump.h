// Applies morph positions at most 30 times a second: the latest requested position is
// applied on each tick, and the timer stops on the first tick that finds nothing new.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

class MorphPump : public juce::Timer
{
public:
    explicit MorphPump(std::function<void(float)> applyFunction) : apply(std::move(applyFunction)) {}
    ~MorphPump() override { stopTimer(); }

    static constexpr int rateHz = 30;

    std::function<void(float)> apply;
    float target = 0.0f;
    float lastSent = -1.0f;

    void timerCallback() override
    {
        if (target == lastSent)
        {
            stopTimer();
            return;
        }
        lastSent = target;
        if (apply)
            apply(target);
    }

    JUCE_DECLARE_NON_COPYABLE(MorphPump)
};

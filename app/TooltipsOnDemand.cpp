#include "app/TooltipsOnDemand.h"

TooltipsOnDemand::TooltipsOnDemand(juce::Component& watched, int millisecondsBeforeTipAppears,
                                   int restMilliseconds)
    : area(watched)
    , delayMs(millisecondsBeforeTipAppears)
    , restMs(restMilliseconds)
{
    area.addMouseListener(this, /*wantsEventsForAllNestedChildComponents*/ true);
}

TooltipsOnDemand::~TooltipsOnDemand()
{
    stopTimer();
    area.removeMouseListener(this);
}

void TooltipsOnDemand::wake()
{
    if (tips == nullptr)
        tips = std::make_unique<juce::TooltipWindow>(nullptr, delayMs);
    startTimer(restMs);
}

void TooltipsOnDemand::timerCallback()
{
    // A tip on show stays for as long as the pointer rests on its control.
    if (tips != nullptr && tips->isVisible())
        return;
    stopTimer();
    tips.reset();
}

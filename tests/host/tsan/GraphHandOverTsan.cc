// The graph hand-over stress run on its own, for a ThreadSanitizer build (no JUCE, no gtest): the
// target harvo_graph_handover_tsan, run by ctest as GraphHandOverStress.CleanUnderThreadSanitizer.
#include "host/GraphHandOverStress.h"

#include <cstdio>

int main()
{
    const auto result = harvo::test::runHandOverStress(std::chrono::milliseconds(1500));
    std::printf("blocks %llu publications %llu waits %llu torn %llu\n",
                static_cast<unsigned long long>(result.blocks),
                static_cast<unsigned long long>(result.publications),
                static_cast<unsigned long long>(result.waits), static_cast<unsigned long long>(result.torn));
    return result.torn == 0 && result.blocks > 0 && result.publications > 0 ? 0 : 1;
}

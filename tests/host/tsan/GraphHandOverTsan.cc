// The graph hand-over stress run on its own, for a ThreadSanitizer build (no JUCE, no gtest).
// Built and run by GraphHandOver.RunsCleanUnderThreadSanitizer, or by hand:
//   c++ -std=c++20 -fsanitize=thread -g -O1 -I<repo> -I<repo>/tests GraphHandOverTsan.cc -pthread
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

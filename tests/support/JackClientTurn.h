// A JACK client of the test's own (a probe, a listener, a patchbay) is opened and closed in turn
// with the program's, where the test program holds the program's JACK guards: the library frees an
// ended server's clients at any opening, among them one the guards are closing at that moment, and
// any opening or closing sends every client news of it, which a close of the guards' must not cut
// (see host/JackLibraryGuards.h). A test program without them (one that runs the program as a
// process of its own) takes no turn.
#pragma once

#include <mutex>

namespace vesk::host
{
[[gnu::weak]] std::unique_lock<std::mutex> takeJackClientTurn();
}

namespace vesk::test
{

inline std::unique_lock<std::mutex> jackClientTurn()
{
    if (&vesk::host::takeJackClientTurn == nullptr)
        return {};
    return vesk::host::takeJackClientTurn();
}

} // namespace vesk::test

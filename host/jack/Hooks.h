#pragma once
// Moments of a JACK device's life that a test can act in, so that it reaches a moment (a server
// that ends as the device opens, a close under way) without waiting for it by the clock. Each is
// empty in the program.
#include <functional>

namespace vesk::host::jack
{
struct Hooks
{
    // On the opening thread of a device's client, with the program's client lock held: just before
    // the library's opening of the client, and right after it succeeded. They must not open or
    // close a client.
    std::function<void()> beforeClientOpen;
    std::function<void()> afterClientOpen;
    // On the opening thread, with the client's ports registered and the program's client lock
    // held, just before the client is activated. It must not open or close a client.
    std::function<void()> beforeActivation;
    // On the opening thread, right after the library activated the client (the lock held).
    std::function<void()> afterActivation;
    // On a thread of the JACK library (its process thread, now and then), right after the device
    // took note of its server's end. It must not block for long, nor open or close a client.
    std::function<void()> afterServerEndNoted;
    // On the closing thread, with the program's client lock held: before the client's callbacks
    // are handed back (its deactivation, skipped for a server that ended), and between that and
    // the client's close. The device may be deleted already. They must not open or close a client.
    std::function<void()> beforeDeactivation;
    std::function<void()> betweenDeactivationAndClose;
    // Around the library's close of the client, with the program's client lock held, on the
    // thread that closes it (the closing thread, or the opening thread for an opening that failed
    // or came too late). They must not open or close a client.
    std::function<void()> beforeClientClose;
    std::function<void()> afterClientClose;
    // On a scan's thread, once the type's scan has read the server's ports (no lock held).
    std::function<void()> afterScan;
    // On a scan's thread, with the program's client lock held, once the scan has looked, just
    // before it lets go of the client it looked through (the playing device's, or its own, which
    // the library closes next). It must not open or close a client.
    std::function<void()> beforeScanLetsGo;
};
} // namespace vesk::host::jack

#pragma once
// A thread's cancellation held off while it runs code that must not be cut: the JACK library ends
// its threads by cancelling them asynchronously, wherever they are, and a thread cut inside the
// framework's code (holding a lock, posting a message, in a noexcept frame) leaves the lock held
// or ends the program.
//
// Disabling cancellation alone is not enough: the C library acts on an asynchronous cancellation
// asked for just before the thread disabled it even after it did so, now and then. Making the
// cancellation deferred first, then disabling it, holds it off whenever it was asked for. A
// cancellation asked for meanwhile acts in releaseCancellation, as the type is put back: nothing
// between the two calls may leave anything an unwinding would have to undo. The cancellation may
// also land in either function, just before the hold or just after it, so neither of them nor
// any caller up to the thread's start may be noexcept: an unwinding through a noexcept frame ends
// the program. Nor may the frame that holds it have anything to clean up anywhere (a lock, an
// object with a destructor): the cancellation lands on any instruction of that frame before the
// hold, and unwinding such a frame from an instruction that is not a call ends the program too;
// the work that needs one runs in a function of its own. Neither makes a system call: the
// process callback may hold every block.
#include <pthread.h>

// For the functions the library's threads call, which may be cut on any instruction before they
// hold the cancellation off: the address sanitizer cannot follow such an unwinding, leaves the
// frame's guard zones marked on the thread's stack and reports the thread's own end writing there.
// Their frames keep nothing on the stack that needs guarding.
#if defined(__SANITIZE_ADDRESS__)
#define VESK_CUT_ANYWHERE __attribute__((no_sanitize_address))
#else
#define VESK_CUT_ANYWHERE
#endif

namespace vesk::host
{
struct CancellationHold
{
    int type = PTHREAD_CANCEL_DEFERRED;
    int state = PTHREAD_CANCEL_ENABLE;
};

inline void holdCancellation(CancellationHold& held)
{
    ::pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &held.type);
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &held.state);
}

// Where a cancellation was asked for while held, the thread is cancelled in here.
inline void releaseCancellation(const CancellationHold& held)
{
    ::pthread_setcancelstate(held.state, nullptr);
    ::pthread_setcanceltype(held.type, nullptr);
}
} // namespace vesk::host

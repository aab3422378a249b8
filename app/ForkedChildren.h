// Children that the process forks die with the thread that forked them, in sanitizer builds.
// The framework forks for helper commands (the desktop theme query, also from a plug-in's own
// copy of it) and allocates in the child before the command starts. Under AddressSanitizer that
// child can wait forever on an allocator lock that another thread held at the fork: it spins a
// core and keeps the process's open files (a lock a test runs under) long after the process
// ended. Other builds fork as usual.
#pragma once

#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
#include <csignal>
#include <pthread.h>
#include <sys/prctl.h>
#endif

// Called once, early, by the program and by test programs that load plug-ins.
inline void letForkedChildrenDieWithTheirParent()
{
#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
    ::pthread_atfork(nullptr, nullptr, [] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
}

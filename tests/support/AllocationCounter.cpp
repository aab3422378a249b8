/*
 * Replaces the program's global new and delete and counts their calls on a thread while that
 * thread is armed. The new forms go through allocate() and the delete forms through release(),
 * which call malloc and free and add to a per-thread tally. Under the address sanitizer, hooks add
 * direct malloc and free calls to the same tally. Arming clears the tally and disarming returns
 * it, so both must happen on the thread being measured.
 */
#include "support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// Exported by the address sanitizer's runtime (declared here: the compiler ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#define HARVO_HEAP_HOOKS 1
#else
#define HARVO_HEAP_HOOKS 0
#endif

namespace
{

// Each thread has its own flag and tally, so counting needs no lock or atomic.
thread_local bool armed = false;
// Set while the replaced operators call malloc and free, so the heap hooks don't count them twice.
thread_local bool insideOperator = false;
thread_local harvo::test::HeapCalls counted;

#if HARVO_HEAP_HOOKS
void onMalloc(const volatile void*, std::size_t)
{
    if (armed && !insideOperator)
        ++counted.allocations;
}

// A free of null releases nothing and is left out, matching release().
void onFree(const volatile void* p)
{
    if (armed && !insideOperator && p != nullptr)
        ++counted.frees;
}

// The hooks go in once for the whole process and see every thread; the armed flag limits what they
// count.
const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
#endif

// Returns null on failure, so the throwing and nothrow forms can share it. A zero size becomes one
// byte, and larger alignments round the size up to a multiple: 33 bytes at alignment 32 take 64.
void* allocate(std::size_t size, std::size_t alignment)
{
    // Counted before the attempt, so a failed allocation counts too.
    if (armed)
        ++counted.allocations;
    insideOperator = true;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t))
        p = std::malloc(size == 0 ? 1 : size);
    else
        p = std::aligned_alloc(alignment, ((size == 0 ? 1 : size) + alignment - 1) / alignment * alignment);
    insideOperator = false;
    return p;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment)
{
    if (void* p = allocate(size, alignment))
        return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept
{
    if (p == nullptr)
        return;
    if (armed)
        ++counted.frees;
    insideOperator = true;
    std::free(p);
    insideOperator = false;
}

constexpr std::size_t plain = alignof(std::max_align_t);

} // namespace

namespace harvo::test
{

void armAllocationCounter() noexcept
{
#if HARVO_HEAP_HOOKS
    (void)hooksInstalled;
#endif
    // Arming again on the same thread discards the count so far, so nested scopes do not add up.
    counted = {};
    armed = true;
}

HeapCalls disarmAllocationCounter() noexcept
{
    // The tally stays until the next arming; disarming twice returns the same numbers.
    armed = false;
    return counted;
}

void allocateAndFreeOnce()
{
    // Calls through volatile pointers: the compiler cannot know what they call, so it can
    // neither pair them up nor drop them.
    void* (*volatile globalNew)(std::size_t) = static_cast<void* (*)(std::size_t)>(&::operator new);
    void (*volatile globalDelete)(void*) noexcept = static_cast<void (*)(void*) noexcept>(&::operator delete);
    void* volatile block = globalNew(sizeof(int));
    globalDelete(block);
}

} // namespace harvo::test

void* operator new(std::size_t size)
{
    return allocateOrThrow(size, plain);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size, plain);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocateOrThrow(size, static_cast<std::size_t>(a));
}
// The nothrow forms skip allocateOrThrow() and hand the null on to the caller.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, plain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, plain);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
// The size is not needed, as free() finds the block from its pointer.
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
// Memory from aligned_alloc also goes back through free(), so the alignment can be ignored.
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}

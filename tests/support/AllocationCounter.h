#pragma once

// Counts the heap calls of one thread, for the tests that prove the audio thread never allocates
// or frees. Linking harvo_test_allocation_counter replaces the global allocation and deallocation
// functions of the test program; with the address sanitizer the heap hooks also see what C code
// takes from malloc and gives back to free. Nothing is counted on a thread until it arms the
// counter, so the rest of the program is unaffected.

namespace harvo::test
{

struct HeapCalls
{
    long allocations = 0;
    long frees = 0;

    long total() const noexcept { return allocations + frees; }
};

// Starts counting on the calling thread, from zero.
void armAllocationCounter() noexcept;

// Stops counting on the calling thread and returns what it counted since it was armed.
HeapCalls disarmAllocationCounter() noexcept;

// One allocation and one free through the global functions, made so that no optimiser can
// leave them out (a new-expression and its delete may be removed as a pair): the counter's own
// self-checks use it.
void allocateAndFreeOnce();

// Arms the counter for its lifetime on the thread that makes it.
class CountedScope
{
public:
    CountedScope() noexcept { armAllocationCounter(); }
    ~CountedScope()
    {
        if (!stopped)
            (void)disarmAllocationCounter();
    }
    CountedScope(const CountedScope&) = delete;
    CountedScope& operator=(const CountedScope&) = delete;

    // Disarms early and returns the count.
    HeapCalls stop() noexcept
    {
        stopped = true;
        return disarmAllocationCounter();
    }

private:
    bool stopped = false;
};

} // namespace harvo::test

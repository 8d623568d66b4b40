#pragma once

namespace hl72test
{
// Counts heap allocations made by the calling thread while a scope is alive. The whole test
// program's operator new is replaced (AllocationCounter.cpp), so allocations inside JUCE and the
// standard library are seen too.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    long count() const;

    ScopedAllocationCounter(const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator=(const ScopedAllocationCounter&) = delete;
};
} // namespace hl72test

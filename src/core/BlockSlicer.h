#pragma once

#include <algorithm>

namespace hl72
{
// Calls fn(offset, length) for consecutive slices of at most sliceLength samples covering
// numSamples; a block no longer than one slice (0 samples included) is passed on once, whole.
template <typename Fn>
void forEachSlice(int numSamples, int sliceLength, Fn&& fn)
{
    if (numSamples <= sliceLength)
    {
        fn(0, numSamples);
        return;
    }
    for (int offset = 0; offset < numSamples; offset += sliceLength)
        fn(offset, std::min(sliceLength, numSamples - offset));
}
} // namespace hl72

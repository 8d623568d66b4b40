#pragma once

namespace hl72
{
// Two floats worked as one: lane 0 the left channel, lane 1 the right. Recursive per-sample chains
// (filters, followers) of the two channels then run side by side in one register, so each
// sample's arithmetic waits on one chain's latency instead of two. Each lane sees exactly the
// arithmetic of the scalar code it replaces. Comparisons give integer lane masks, and `?:` picks
// per lane.
using Float2 = float __attribute__((vector_size(2 * sizeof(float))));

inline Float2 lanes(float left, float right) noexcept
{
    return Float2{left, right};
}

// Four lanes: two stereo pairs worked side by side (a second, independent chain in lanes 2 and 3).
using Float4 = float __attribute__((vector_size(4 * sizeof(float))));
using Int4 = int __attribute__((vector_size(4 * sizeof(int))));

inline Float4 lanes(Float2 low, Float2 high) noexcept
{
    return Float4{low[0], low[1], high[0], high[1]};
}
} // namespace hl72

#include "engine/SyncDivisions.h"

#include <algorithm>

namespace hl72::sync
{
double divisionSeconds(float rawChoice, double hostBpm, double beatsPerBar) noexcept
{
    // Clamped as a float first so that a NaN or huge value never reaches the int conversion.
    const float bounded =
        rawChoice > 0.0f ? std::min(rawChoice, static_cast<float>(kDivisions.size() - 1)) : 0.0f;
    const int index = static_cast<int>(bounded);
    double beats = kDivisions[static_cast<std::size_t>(index)].beats;
    if (index >= kFirstBarDivision)
        beats = -beats * beatsPerBar;
    return beats * 60.0 / hostBpm;
}
} // namespace hl72::sync

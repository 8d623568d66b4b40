#pragma once

#include <algorithm>
#include <cmath>

namespace hl72
{
struct FocusFilterCutoffs
{
    float lowpassHz;
    float highpassHz;
};

// Cutoffs of the output stage's focus filters for the "mac_focus" value (0..100) in either era,
// before the filters clamp them to their sample-rate limit.
inline FocusFilterCutoffs focusFilterCutoffs(bool pmEra, float focus, float maxCutoff) noexcept
{
    float wantedHp, wantedLp;
    if (pmEra)
    {
        wantedHp = 20.0f + 2.6f * focus;
        wantedLp = 20000.0f * std::pow(0.175f, focus / 100.0f);
    }
    else
    {
        const float f = std::clamp((focus - 50.0f) / 50.0f, -1.0f, 1.0f);
        wantedHp = 20.0f + 70.0f * std::max(f, 0.0f);
        wantedLp = f < 0.0f ? 20000.0f * std::exp2(2.0f * f) : 20000.0f;
    }
    FocusFilterCutoffs c;
    c.highpassHz = wantedHp < 10.0f ? 10.0f : std::min({wantedHp, maxCutoff, 5000.0f});
    c.lowpassHz = wantedLp < 20.0f ? 20.0f : std::min({wantedLp, maxCutoff, 20000.0f});
    return c;
}
} // namespace hl72

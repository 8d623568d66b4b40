#include "engine/TextureCrush.h"

#include "engine/FastTanh.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
constexpr float kMu = 255.0f;
constexpr float kInvLog256 = 0.18033688f; // 1 / ln(1 + mu)
constexpr float kLog256 = 5.5451775f;     // ln(1 + mu)
} // namespace

TextureSettings TextureSettings::fromTexture(float texture0to100) noexcept
{
    const float t = texture0to100 / 100.0f;
    TextureSettings s;
    s.amount = t;
    s.crushBits = std::clamp(static_cast<int>(std::lround(16.0f - 9.0f * t)), 2, 16);
    s.crushLevels = static_cast<float>(1 << (s.crushBits - 1));
    s.crushStep = 1.0f / s.crushLevels;
    s.drive = 1.0f + 0.9f * t;
    s.norm = 1.0f / std::tanh(s.drive);
    return s;
}

float muLawCrush(float y, float levels, float step) noexcept
{
    // Worked on the magnitude: compression and rounding (halves away from zero) are both odd,
    // so the sign is simply put back at the end.
    const float compressed = std::log(1.0f + kMu * std::abs(y)) * kInvLog256;
    // compressed >= 0, so adding a half and truncating rounds halves away from zero (and avoids a
    // library call per sample).
    const float quantised = static_cast<float>(static_cast<int>(levels * compressed + 0.5f)) * step;
    const float expanded = (std::exp(quantised * kLog256) - 1.0f) * (1.0f / kMu);
    return std::copysign(expanded, y);
}

float textureCrush(float x, const TextureSettings& s) noexcept
{
    const float y = std::clamp(fastTanh(x * s.drive) * s.norm, -1.0f, 1.0f);
    const float e = muLawCrush(y, s.crushLevels, s.crushStep);
    return x + s.amount * (e - x);
}
} // namespace hl72

/*
 * Turns the texture knob into saturator and µ-law crusher settings and applies them to samples,
 * either computed per sample (textureCrush) or through TextureCrusher, whose MuLawTable holds the
 * expanded quantisation steps and is rebuilt only when the knob value changes. The block process
 * saturates and finds table indices in one pass, then reads the table in a second.
 * TextureCrusher::prepare must run before setTexture: until the table is sized, setLevels leaves
 * it unbuilt.
 */
#include "engine/TextureCrush.h"

#include "engine/SimdClones.h"

#include "engine/FastLog.h"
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

float saturate(float x, const TextureSettings& s) noexcept
{
    return std::clamp(fastTanh(x * s.drive) * s.norm, -1.0f, 1.0f);
}

float compress(float magnitude) noexcept { return fastLn(1.0f + kMu * magnitude) * kInvLog256; }

float expand(float quantised) noexcept { return (std::exp(quantised * kLog256) - 1.0f) * (1.0f / kMu); }
} // namespace

TextureSettings TextureSettings::fromTexture(float texture0to100) noexcept
{
    const float t = texture0to100 / 100.0f;
    TextureSettings s;
    s.amount = t;
    // Bits fall with the knob: at 50, 16 - 4.5 = 11.5 rounds to 12 bits (2048 levels per
    // polarity); at 100 it gives 7 bits (64 levels).
    s.crushBits = std::clamp(static_cast<int>(std::lround(16.0f - 9.0f * t)), 2, 16);
    s.crushLevels = static_cast<float>(1 << (s.crushBits - 1));
    s.crushStep = 1.0f / s.crushLevels;
    s.drive = 1.0f + 0.9f * t;
    // Drive runs from 1 to 1.9, and dividing by tanh(drive) maps an input of 1 to exactly 1.
    s.norm = 1.0f / std::tanh(s.drive);
    return s;
}

float muLawCrush(float y, float levels, float step) noexcept
{
    // Worked on the magnitude: compression and rounding (halves away from zero) are both odd,
    // so the sign is simply put back at the end.
    const float compressed = compress(std::abs(y));
    // compressed >= 0, so adding a half and truncating rounds halves away from zero (and avoids a
    // library call per sample).
    const float quantised = static_cast<float>(static_cast<int>(levels * compressed + 0.5f)) * step;
    return std::copysign(expand(quantised), y);
}

void MuLawTable::prepare()
{
    expanded.assign((1u << 15) + 1u, 0.0f);
    levels = step = 0.0f;
    count = 0;
}

void MuLawTable::setLevels(float newLevels, float newStep) noexcept
{
    // An unchanged level count skips the rebuild, and so does an unsized table.
    if (newLevels == levels || expanded.empty())
        return;
    levels = newLevels;
    step = newStep;
    // A compressed value of 1 rounds to index levels, so levels + 1 entries are needed; 16 bits
    // fills all 32769.
    count = std::min(static_cast<int>(levels) + 1, static_cast<int>(expanded.size()));
    for (int k = 0; k < count; ++k)
        expanded[static_cast<size_t>(k)] = expand(static_cast<float>(k) * step);
}

void TextureCrusher::prepare()
{
    table.prepare();
    lastTexture = -1.0f;
}

void TextureCrusher::setTexture(float texture0to100) noexcept
{
    // After prepare, lastTexture is -1, so the first knob value always builds the table.
    if (texture0to100 == lastTexture)
        return;
    lastTexture = texture0to100;
    current = TextureSettings::fromTexture(texture0to100);
    table.setLevels(current.crushLevels, current.crushStep);
}

HL72_SIMD_CLONES void TextureCrusher::process(float* samples, int n) const noexcept
{
    // Samples beyond kMaxBlock are left unprocessed.
    n = std::min(n, kMaxBlock);
    float y[kMaxBlock];
    int index[kMaxBlock];
    const float drive = current.drive, norm = current.norm, amount = current.amount;
    for (int i = 0; i < n; ++i)
    {
        float v = fastTanh(samples[i] * drive) * norm;
        v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
        y[i] = v;
        index[i] = table.indexFor(v);
    }
    // The table reads stay in their own loop, so the first loop can vectorise.
    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        samples[i] = x + amount * (table.valueAt(index[i], y[i]) - x);
    }
}

float textureCrush(float x, const TextureSettings& s) noexcept
{
    const float y = saturate(x, s);
    const float e = muLawCrush(y, s.crushLevels, s.crushStep);
    return x + s.amount * (e - x);
}
} // namespace hl72

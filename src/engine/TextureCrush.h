#pragma once

#include "engine/FastLog.h"
#include "engine/FastTanh.h"

#include <cmath>
#include <vector>

namespace hl72
{
// The texture knob's saturator and µ-law crusher, worked out once per slice.
struct TextureSettings
{
    float amount;      // wet share of the crushed signal, 0..1
    int crushBits;     // 16 at rest down to 7 at full texture
    float crushLevels; // 2^(crushBits - 1) steps per polarity
    float crushStep;   // 1 / crushLevels
    float drive;       // saturator input gain
    float norm;        // 1 / tanh(drive): full scale stays full scale

    static TextureSettings fromTexture(float texture0to100) noexcept;
};

// µ-law compresses y (within +-1), rounds it to levels steps per polarity (halves away from
// zero; step = 1 / levels) and expands it again. 0 stays 0 and +-1 stay +-1.
float muLawCrush(float y, float levels, float step) noexcept;

// One sample through the saturator and crusher, mixed with the input by the texture amount.
// Callers skip it altogether below 1 % texture.
float textureCrush(float x, const TextureSettings& s) noexcept;

// µ-law crush with the expansion of every quantisation step looked up in a table, built when the
// number of levels changes. Same results as muLawCrush, for a fraction of the cost per sample.
class MuLawTable
{
public:
    // Sizes the table for 16 bits (32768 levels); the only call that allocates.
    void prepare();
    // levels = 2^(bits - 1) for 2..16 bits, step = 1 / levels.
    void setLevels(float levels, float step) noexcept;
    // y within +-1.
    float crush(float y) const noexcept { return valueAt(indexFor(y), y); }

    // crush() in two steps, so that a loop over many samples can vectorise the first (the table
    // cannot be read from vector lanes): the table index for y...
    int indexFor(float y) const noexcept
    {
        // ln(1 + 255 |y|) / ln 256, scaled to the levels and rounded (halves away from zero).
        const float compressed = fastLn(1.0f + 255.0f * std::abs(y)) * 0.18033688f;
        const int k = static_cast<int>(levels * compressed + 0.5f);
        return k < count ? k : count - 1;
    }
    // ...then the expansion at that index with the sign of y.
    float valueAt(int index, float y) const noexcept
    {
        return std::copysign(expanded[static_cast<size_t>(index)], y);
    }

private:
    float levels = 0.0f, step = 0.0f;
    int count = 0; // entries in use: levels + 1
    std::vector<float> expanded;
};

// textureCrush with the expansion of every quantisation step looked up in a table instead of
// computed per sample: the same results to the bit, for about half the cost. The table is built
// when the bit depth changes.
class TextureCrusher
{
public:
    // Sizes the table for the finest bit depth; the only call that allocates.
    void prepare();
    // Per slice: the texture knob, 0..100.
    void setTexture(float texture0to100) noexcept;

    const TextureSettings& settings() const noexcept { return current; }
    bool isActive() const noexcept { return current.amount > 0.01f; }

    float process(float x) const noexcept
    {
        float y = fastTanh(x * current.drive) * current.norm;
        y = y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
        const float e = table.crush(y);
        return x + current.amount * (e - x);
    }

    static constexpr int kMaxBlock = 64;
    // process() on each of n (at most kMaxBlock) samples in place, as passes that vectorise.
    void process(float* samples, int n) const noexcept;

private:
    TextureSettings current{};
    float lastTexture = -1.0f;
    MuLawTable table;
};
} // namespace hl72


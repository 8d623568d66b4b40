#pragma once

#include "engine/StereoLanes.h"

namespace hl72
{
// One channel of a low-pass followed by a high-pass state-variable TPT filter (the topology of
// juce::dsp::StateVariableTPTFilter), resonance 0.65. Coefficients are recomputed only when a
// cutoff actually changes, so retuning every slice to the same value costs nothing.
//
// A retune under a running signal glides, so that moving a cutoff does not click: the cutoff moves
// geometrically to the new value over kGlideSeconds, one step every kGlideStep samples, each step
// with the coefficients a direct setting of that cutoff gives, the last on the new value itself.
// A filter that has processed nothing since prepare or reset takes a new cutoff at once. The glide
// advances in processSample and processStereo; a StereoRun on its own keeps the coefficients it
// started with.
class ChannelFilter
{
public:
    static constexpr float kResonance = 0.65f;
    static constexpr double kGlideSeconds = 0.03; // how long a retune takes
    static constexpr int kGlideStep = 16;         // samples between two steps of a glide

    void prepare(double sampleRate);
    // Clears the filter states; a glide under way jumps to its end.
    void reset() noexcept;

    // Cutoffs in Hz; each is clamped to maxCutoff() and retuned only when it differs from the last.
    void setLowpass(float cutoffHz) noexcept;
    void setHighpass(float cutoffHz) noexcept;

    float processSample(float x) noexcept
    {
        hasRun = true;
        if (isGliding())
        {
            if (glideCountdown == 0)
                stepGlides();
            if (glideCountdown > 0)
                --glideCountdown;
        }
        const float lp = lowpass.process(x, Output::low);
        return highpass.process(lp, Output::high);
    }

    class StereoRun;

    // Filters two channels in place, one filter each. The filter states live in registers for the
    // whole block and the two channels' recursions interleave, which is several times faster than
    // calling processSample per channel.
    static void processStereo(ChannelFilter& left, ChannelFilter& right, float* l, float* r, int n) noexcept;

    // The cutoffs last set (a glide may still be on its way there).
    float lastLowpass() const noexcept { return lowpassHz; }
    float lastHighpass() const noexcept { return highpassHz; }
    float maxCutoff() const noexcept { return maxCutoffHz; }
    bool isGliding() const noexcept { return lowpassGlide.stepsLeft > 0 || highpassGlide.stepsLeft > 0; }

private:
    enum class Output
    {
        low,
        high
    };

    struct Svf
    {
        float g = 0.0f, h = 1.0f, r2 = 1.0f / kResonance, gPlusR2 = 1.0f / kResonance;
        float s1 = 0.0f, s2 = 0.0f;

        void setCutoff(double cutoffHz, double sampleRate) noexcept;

        float process(float x, Output output) noexcept
        {
            const float yHp = h * (x - s1 * gPlusR2 - s2);
            const float yBp = yHp * g + s1;
            s1 = yHp * g + yBp;
            const float yLp = yBp * g + s2;
            s2 = yBp * g + yLp;
            return output == Output::low ? yLp : yHp;
        }
    };

    // Where a stage's cutoff stands and where it is going: the cutoff is multiplied by ratio each
    // step, and the last step lands on the target exactly.
    struct Glide
    {
        double hz = 0.0, targetHz = 0.0, ratio = 1.0;
        int stepsLeft = 0;
    };

    void retune(Svf& stage, Glide& glide, float cutoffHz) noexcept;
    void step(Svf& stage, Glide& glide) const noexcept;
    void stepGlides() noexcept;
    static void processStereoGliding(ChannelFilter& left, ChannelFilter& right, float* l, float* r,
                                     int n) noexcept;

    Svf lowpass, highpass;
    Glide lowpassGlide, highpassGlide;
    int glideSteps = 1;
    int glideCountdown = 0; // samples until the next glide step
    bool hasRun = false;    // processed anything since prepare or reset
    double sampleRate = 44100.0;
    float lowpassHz = 0.0f, highpassHz = 0.0f, maxCutoffHz = 0.0f;
};

// A left and a right filter with their states copied into locals, for a sample loop of the
// caller's own: process() per stereo sample (the arithmetic of processSample on each channel, the
// two channels side by side in a pair of lanes), then store() puts the states back.
class ChannelFilter::StereoRun
{
public:
    StereoRun(ChannelFilter& leftFilter, ChannelFilter& rightFilter) noexcept
        : left(leftFilter), right(rightFilter), lp(leftFilter.lowpass, rightFilter.lowpass),
          hp(leftFilter.highpass, rightFilter.highpass)
    {
    }

    void process(float& l, float& r) noexcept
    {
        const Float2 y = hp.process(lp.process(lanes(l, r), Output::low), Output::high);
        l = y[0];
        r = y[1];
    }

    void store() noexcept
    {
        lp.store(left.lowpass, right.lowpass);
        hp.store(left.highpass, right.highpass);
        left.hasRun = right.hasRun = true;
    }

    // Svf with each value as a pair of lanes.
    struct Svf2
    {
        Float2 g, h, gPlusR2, s1, s2;

        Svf2(const Svf& l, const Svf& r) noexcept
            : g(lanes(l.g, r.g)), h(lanes(l.h, r.h)), gPlusR2(lanes(l.gPlusR2, r.gPlusR2)), s1(lanes(l.s1, r.s1)),
              s2(lanes(l.s2, r.s2))
        {
        }

        Float2 process(Float2 x, Output output) noexcept
        {
            const Float2 yHp = h * (x - s1 * gPlusR2 - s2);
            const Float2 yBp = yHp * g + s1;
            s1 = yHp * g + yBp;
            const Float2 yLp = yBp * g + s2;
            s2 = yBp * g + yLp;
            return output == Output::low ? yLp : yHp;
        }

        void store(Svf& l, Svf& r) const noexcept
        {
            l.s1 = s1[0];
            l.s2 = s2[0];
            r.s1 = s1[1];
            r.s2 = s2[1];
        }
    };

    // The two stages (g, h, gPlusR2 and the states s1, s2 as lanes), for a caller that runs them in
    // a loop of its own; the states stay here for store().
    Svf2& lowpassLanes() noexcept { return lp; }
    Svf2& highpassLanes() noexcept { return hp; }

private:
    ChannelFilter& left;
    ChannelFilter& right;
    Svf2 lp, hp;
};

inline void ChannelFilter::processStereo(ChannelFilter& left, ChannelFilter& right, float* l, float* r,
                                         int n) noexcept
{
    if (left.isGliding() || right.isGliding())
    {
        processStereoGliding(left, right, l, r, n);
        return;
    }
    StereoRun run(left, right);
    for (int i = 0; i < n; ++i)
        run.process(l[i], r[i]);
    run.store();
}
} // namespace hl72

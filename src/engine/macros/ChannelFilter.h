#pragma once

namespace hl72
{
// One channel of a low-pass followed by a high-pass state-variable TPT filter (the topology of
// juce::dsp::StateVariableTPTFilter), resonance 0.65. Coefficients are recomputed only when a
// cutoff actually changes, so retuning every slice to the same value costs nothing.
class ChannelFilter
{
public:
    static constexpr float kResonance = 0.65f;

    void prepare(double sampleRate);
    void reset() noexcept;

    // Cutoffs in Hz; each is clamped to maxCutoff() and recomputed only when it differs from the last.
    void setLowpass(float cutoffHz) noexcept;
    void setHighpass(float cutoffHz) noexcept;

    float processSample(float x) noexcept
    {
        const float lp = lowpass.process(x, Output::low);
        return highpass.process(lp, Output::high);
    }

    // Filters two channels in place, one filter each. The filter states live in registers for the
    // whole block and the two channels' recursions interleave, which is several times faster than
    // calling processSample per channel.
    static void processStereo(ChannelFilter& left, ChannelFilter& right, float* l, float* r, int n) noexcept
    {
        Svf lpL = left.lowpass, hpL = left.highpass, lpR = right.lowpass, hpR = right.highpass;
        for (int i = 0; i < n; ++i)
        {
            l[i] = hpL.process(lpL.process(l[i], Output::low), Output::high);
            r[i] = hpR.process(lpR.process(r[i], Output::low), Output::high);
        }
        left.lowpass = lpL;
        left.highpass = hpL;
        right.lowpass = lpR;
        right.highpass = hpR;
    }

    float lastLowpass() const noexcept { return lowpassHz; }
    float lastHighpass() const noexcept { return highpassHz; }
    float maxCutoff() const noexcept { return maxCutoffHz; }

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

    Svf lowpass, highpass;
    double sampleRate = 44100.0;
    float lowpassHz = 0.0f, highpassHz = 0.0f, maxCutoffHz = 0.0f;
};
} // namespace hl72

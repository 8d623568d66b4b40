/*
 * Handles the cutoffs and their glides for the two-stage low-pass/high-pass filter. setLowpass and
 * setHighpass clamp a cutoff and drop repeats, then pass it to retune. retune either applies the
 * cutoff at once or sets up a geometric glide. step moves a glide forward by one step and
 * recomputes that stage's coefficients through Svf::setCutoff. stepGlides advances both stages and
 * restarts the sample countdown, and processStereoGliding cuts a block into runs so that each
 * glide step falls between two runs. prepare must run first, since it sets the rate, the glide
 * length and the starting cutoffs.
 */
#include "engine/macros/ChannelFilter.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
void ChannelFilter::Svf::setCutoff(double cutoffHz, double rate) noexcept
{
    // The same arithmetic as juce::dsp::StateVariableTPTFilter::update().
    constexpr double pi = 3.14159265358979323846;
    // g = tan(pi·fc/fs) is the prewarped integrator gain; for example fc = fs/4 gives tan(pi/4) =
    // 1.
    g = static_cast<float>(std::tan(pi * cutoffHz / rate));
    r2 = static_cast<float>(1.0 / static_cast<double>(kResonance));
    // h normalises the feedback loop: with g = 1 and r2 = 1/0.65 ≈ 1.538, h = 1/(1 + 1.538 + 1) ≈
    // 0.283.
    h = static_cast<float>(1.0 / (1.0 + static_cast<double>(r2 * g) + static_cast<double>(g * g)));
    gPlusR2 = g + r2;
}

void ChannelFilter::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    maxCutoffHz = static_cast<float>(0.49 * newSampleRate);
    // At 48000 Hz, 0.03·48000/16 = 90 steps. The max keeps the count at least 1, so the exponent
    // 1/glideSteps in retune stays finite at very low rates.
    glideSteps = std::max(1, static_cast<int>(std::lround(kGlideSeconds * newSampleRate / kGlideStep)));
    lowpassGlide = highpassGlide = Glide{};
    hasRun = false;
    // -1 never equals a clamped cutoff, so the two setters below always retune. hasRun is false,
    // so they apply the cutoff at once.
    lowpassHz = highpassHz = -1.0f;
    setLowpass(std::min(maxCutoffHz, 20000.0f));
    setHighpass(20.0f);
    reset();
}

void ChannelFilter::reset() noexcept
{
    lowpass.s1 = lowpass.s2 = 0.0f;
    highpass.s1 = highpass.s2 = 0.0f;
    // Setting stepsLeft to 1 makes the stepGlides below land an unfinished glide on its target.
    for (auto* glide : {&lowpassGlide, &highpassGlide})
        if (glide->stepsLeft > 0)
            glide->stepsLeft = 1;
    stepGlides();
    hasRun = false;
}

void ChannelFilter::setLowpass(float cutoffHz) noexcept
{
    // Clamping comes before the comparison, so repeated values above the maximum compare equal and
    // are skipped.
    cutoffHz = std::min(cutoffHz, maxCutoffHz);
    if (cutoffHz == lowpassHz)
        return;
    lowpassHz = cutoffHz;
    retune(lowpass, lowpassGlide, cutoffHz);
}

void ChannelFilter::setHighpass(float cutoffHz) noexcept
{
    cutoffHz = std::min(cutoffHz, maxCutoffHz);
    if (cutoffHz == highpassHz)
        return;
    highpassHz = cutoffHz;
    retune(highpass, highpassGlide, cutoffHz);
}

void ChannelFilter::retune(Svf& stage, Glide& glide, float cutoffHz) noexcept
{
    glide.targetHz = static_cast<double>(cutoffHz);
    // Nothing to glide through before the first sample (or from or to 0 Hz).
    if (!hasRun || !(glide.hz > 0.0 && glide.targetHz > 0.0))
    {
        glide.stepsLeft = 1;
        step(stage, glide);
        return;
    }
    // The glide starts from the current glide.hz, even partway through an earlier glide. For 1000
    // Hz to 2000 Hz over 90 steps, ratio = 2^(1/90) ≈ 1.0077.
    glide.ratio = std::pow(glide.targetHz / glide.hz, 1.0 / glideSteps);
    glide.stepsLeft = glideSteps;
}

void ChannelFilter::step(Svf& stage, Glide& glide) const noexcept
{
    if (glide.stepsLeft <= 0)
        return;
    // The last step takes targetHz itself rather than hz·ratio, so rounding in the repeated
    // products never leaves the cutoff off target.
    glide.hz = --glide.stepsLeft == 0 ? glide.targetHz : glide.hz * glide.ratio;
    stage.setCutoff(glide.hz, sampleRate);
}

void ChannelFilter::stepGlides() noexcept
{
    step(lowpass, lowpassGlide);
    step(highpass, highpassGlide);
    // Once both glides have ended the countdown is 0, and the callers stop stepping.
    glideCountdown = isGliding() ? kGlideStep : 0;
}

void ChannelFilter::processStereoGliding(ChannelFilter& left, ChannelFilter& right, float* l, float* r,
                                         int n) noexcept
{
    // Runs of up to kGlideStep samples at fixed coefficients, a glide step between them.
    for (int i = 0; i < n;)
    {
        // count starts at the rest of the block and is cut to the samples left before the next
        // step of each gliding filter. A filter whose glide ended in stepGlides has countdown 0
        // and sets no limit.
        int count = n - i;
        for (ChannelFilter* f : {&left, &right})
            if (f->isGliding())
            {
                if (f->glideCountdown == 0)
                    f->stepGlides();
                if (f->glideCountdown > 0)
                    count = std::min(count, f->glideCountdown);
            }
        // A new StereoRun is built for each run so that it picks up the coefficients set by the
        // step just taken.
        StereoRun run(left, right);
        for (int k = i; k < i + count; ++k)
            run.process(l[k], r[k]);
        run.store();
        for (ChannelFilter* f : {&left, &right})
            f->glideCountdown = std::max(0, f->glideCountdown - count);
        i += count;
    }
}
} // namespace hl72

#include "engine/FreezeEngine.h"

#include "engine/SimdClones.h"

#include "engine/OnePole.h"

#include "engine/ModernPitchShifter.h"
#include "engine/SpeedAndPitch.h"
#include "engine/StereoLanes.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
constexpr double twoPi = 6.283185307179586;


int wrapIndex(int i, int size) noexcept
{
    i %= size;
    return i < 0 ? i + size : i;
}

template <typename Real>
Real wrapPhase(Real p, Real length) noexcept
{
    while (p >= length)
        p -= length;
    while (p < Real(0))
        p += length;
    return p;
}

// Catmull-Rom interpolation of a looped stereo buffer of len samples at position p
// (0 <= p < len); the neighbours wrap around the loop.
template <typename Real>
inline void catmullRom(const float* left, const float* right, int len, Real p, float& outL, float& outR) noexcept
{
    auto i = static_cast<int>(p);
    if (i >= len)
        i = len - 1;
    const auto t = static_cast<float>(p - static_cast<Real>(i));
    int i0 = i - 1, i2 = i + 1, i3 = i + 2;
    if (i0 < 0 || i3 >= len)
    {
        i0 = wrapIndex(i0, len);
        i2 = wrapIndex(i2, len);
        i3 = wrapIndex(i3, len);
    }
    // Both channels in one register: each lane runs the scalar polynomial unchanged.
    const Float2 y0 = lanes(left[i0], right[i0]), y1 = lanes(left[i], right[i]);
    const Float2 y2 = lanes(left[i2], right[i2]), y3 = lanes(left[i3], right[i3]);
    const Float2 out = ((((y3 - y0) * 0.5f + (y1 - y2) * 1.5f) * t + y0 + 2.0f * y2 - 2.5f * y1 - 0.5f * y3) * t +
                        (y2 - y0) * 0.5f) * t +
                       y1;
    outL = out[0];
    outR = out[1];
}

// Linear interpolation of a ring buffer at position p (0 <= p < len), between the sample at p and
// the next one.
inline void linearRingRead(const float* left, const float* right, int len, double p, float& outL,
                           float& outR) noexcept
{
    auto i = static_cast<int>(p);
    if (i >= len)
        i = len - 1;
    const auto t = static_cast<float>(p - static_cast<double>(i));
    const int next = i + 1 < len ? i + 1 : 0;
    outL = left[i] + (left[next] - left[i]) * t;
    outR = right[i] + (right[next] - right[i]) * t;
}

// The sample a voice read at `rate` played `back` samples before its current phase (its speed and
// direction as now, without drift's offsets): what a shifter that starts now has missed.
inline void readVoiceBack(const FreezeEngine::Voice& v, float rate, int back, float& outL, float& outR) noexcept
{
    const auto len = static_cast<double>(v.length);
    double p = std::fmod(v.phase - static_cast<double>(back - 1) * static_cast<double>(rate), len);
    if (p < 0.0)
        p += len;
    catmullRom(v.left.data(), v.right.data(), v.length, p, outL, outR);
}

// One stereo sample through a shifter: the shifted pair, and the unshifted pair moved towards the
// shifter's latency-aligned input by `share` (so that the two paths line up as the shift comes in).
inline void shiftStereo(ModernPitchShifter& shifter, float inL, float inR, float share, float& shiftedL,
                        float& shiftedR, float& dryL, float& dryR) noexcept
{
    const float r = shifter.advanceAndGetRatio();
    shiftedL = shifter.processSample(0, inL, r);
    shiftedR = shifter.processSample(1, inR, r);
    dryL = inL + (shifter.lastDry(0) - inL) * share;
    dryR = inR + (shifter.lastDry(1) - inR) * share;
}

int capped(int v) noexcept { return v < FreezeEngine::kCap ? v : FreezeEngine::kCap; }

// One sample of phrase tracking: a sound after more than `gap` samples of quiet starts a new phrase;
// quiet gaps up to `gap` count into the phrase.
inline void trackPhrase(bool sounding, int gap, int& phraseLength, int& silenceRun, int& phraseCount) noexcept
{
    if (sounding)
    {
        if (silenceRun > gap)
        {
            ++phraseCount;
            phraseLength = 1;
        }
        else if (phraseLength < FreezeEngine::kCap)
            ++phraseLength;
        silenceRun = 0;
    }
    else
    {
        silenceRun = capped(silenceRun + 1);
        if (silenceRun <= gap && phraseLength >= 1 && phraseLength < FreezeEngine::kCap)
            ++phraseLength;
    }
}
} // namespace

FreezeEngine::FreezeEngine(PublishedValues& pub) : published(pub) {}

void FreezeEngine::prepare(double sampleRate, int maxSliceLength)
{
    sr = sampleRate;
    sliceCapacity = std::max(16, maxSliceLength);
    maxVoiceLength = std::max(64, static_cast<int>(8.0 * sr));
    masterPreLength = static_cast<int>(0.5 * sr) + 64;
    // At very low sample rates the fixed 64-sample minimums outgrow 8.6 s of history; keep room
    // for the longest capture plus its pre-roll so the copies never overtake the writer.
    ringSize = std::max(static_cast<int>(8.6 * sr), maxVoiceLength + masterPreLength + 128);

    historyL.assign(static_cast<size_t>(ringSize), 0.0f);
    historyR.assign(static_cast<size_t>(ringSize), 0.0f);
    for (auto& v : voices)
    {
        v.left.assign(static_cast<size_t>(maxVoiceLength), 0.0f);
        v.right.assign(static_cast<size_t>(maxVoiceLength), 0.0f);
    }
    masterPreL.assign(static_cast<size_t>(masterPreLength), 0.0f);
    masterPreR.assign(static_cast<size_t>(masterPreLength), 0.0f);
    masterMainL.assign(static_cast<size_t>(maxVoiceLength), 0.0f);
    masterMainR.assign(static_cast<size_t>(maxVoiceLength), 0.0f);

    coef4ms = onePoleCoefficient(0.004, sr);
    coef800ms = onePoleCoefficient(0.8, sr);
    coef2500ms = onePoleCoefficient(2.5, sr);
    voiceCrossfadeStep = static_cast<float>(1.0 / (0.08 * sr));
    bandLimiter.prepare(sr, maxVoiceLength);
    voiceHandOver = static_cast<int>(std::ceil(1.0 / static_cast<double>(voiceCrossfadeStep)));
    pitchFlagCoef = onePoleCoefficient(0.08, sr);
    minPhrase = static_cast<int>(0.18 * sr);
    phraseGap = static_cast<int>(0.25 * sr);
    growSilence = static_cast<int>(0.1 * sr);
    growInterval = static_cast<int>(0.25 * sr);
    resliceInterval = static_cast<int>(0.12 * sr);

    speedRatio.reset(static_cast<int>(std::floor(0.08 * sr)));
    speedBlend.reset(static_cast<int>(std::floor(0.05 * sr)));
    envelope.prepare(sr);
    modes.prepare(sr);
    shifter.prepare(sr);
    stakeoutShifter.prepare(sr);
    fadeL.assign(static_cast<size_t>(sliceCapacity), 0.0f);
    fadeR.assign(static_cast<size_t>(sliceCapacity), 0.0f);
    engineFadeLength = std::max(1, static_cast<int>(engineFadeSeconds * sr));
    tone.prepare(sr);
    drift.prepare(sr);
    texture.prepare();
    stakeout.prepare(sr);
    reset();
}

void FreezeEngine::reset() noexcept
{
    std::fill(historyL.begin(), historyL.end(), 0.0f);
    std::fill(historyR.begin(), historyR.end(), 0.0f);
    for (auto& v : voices)
    {
        v.length = 0;
        v.phase = v.phaseUnshifted = 0.0;
        v.lfoPhase = 0.0f;
        v.valid = false;
    }
    active = 0;
    bandLimiter.reset();
    ringWrite = 0;
    voiceCrossfade = 1.0f;
    currentCrossfade = 64;
    fastLevel = slowLevel = 0.0f;
    referenceLevel = 1.0f;
    rearmReady = true;
    freshArm = false;
    phraseLength = 0;
    silenceRun = kCap;
    phraseCount = 0;
    capturedPhrase = -1;
    sinceCapture = kCap;
    masterLength = masterFilled = copyRemaining = copyRead = copyWrite = 0;
    sinceReslice = kCap;
    overviewBuilding = false;
    overviewBin = 0;
    pendingCapture = false;
    quantCountdown = -1;
    historyPeak = 0.0f;
    historyCount = 0;
    derivedValid = false;

    envelope.reset();
    modes.reset();
    speedRatio.setCurrentAndTargetValue(speedRatio.getTargetValue() > 0.0f ? speedRatio.getTargetValue() : 1.0f);
    speedBlend.setCurrentAndTargetValue(1.0f);
    pitchFlag = 0.0f;
    shifter.reset();
    stakeoutShifter.reset();
    engineFadeDone = engineFadeLength;
    tone.reset();
    drift.reset();
    lastReadPosition = 0.0f;
    lastRead = 0.0;
    lastReadLength = 0;
    stakeout.reset();
    stakeoutPitchMix = 0.0f;
    wowPhase = 0.0f;

    published.envelopeLevel.store(0.0f, std::memory_order_relaxed);
    published.holding.store(false, std::memory_order_relaxed);
    published.capturePending.store(false, std::memory_order_relaxed);
    published.playDirection.store(1.0f, std::memory_order_relaxed);
    published.playheadFraction.store(0.0f, std::memory_order_relaxed);
}

void FreezeEngine::setSlice(const SliceSettings& s) noexcept
{
    if (!derivedValid || s.freeze != settings.freeze || s.chase != settings.chase)
    {
        threshold = s.freeze < 0.0f ? 0.12f
                                    : 0.12f * std::pow(1.0f / 30.0f, std::min(s.freeze, 100.0f) / 100.0f);
        chaseAmount = s.chase / 100.0f;
        chaseFloorFactor = 3.0f - 2.6f * chaseAmount;
        chaseMinInterval = static_cast<int>((1.2 - 0.95 * static_cast<double>(chaseAmount)) * sr);
    }
    texture.setTexture(s.texture);

    freezeDepth = s.freeze / 100.0f;
    wetGain = std::min(1.0f, 2.0f * s.freeze / 100.0f);
    wetMix = std::clamp(s.mix, 0.0f, 100.0f) / 100.0f;

    envelope.setSettings(s.adsr);
    modes.setSlice(s.freezeMode, s.stutterRateHz);
    speedRatio.setTargetValue(speedRatioForSpeed(s.speedForRatio));
    speedBlend.setTargetValue(std::clamp(s.speedBlend, 0.0f, 1.0f));
    pitchActive = s.pitchActive;
    if (pitchActive)
        shifter.setTargetRatio(s.shifterRatio);
    stakeout.setSlice(s.stakeout);
    stakeoutPitchActive = std::abs(s.stakeoutSemis) > 0.01f;
    stakeoutShifter.setTargetRatio(shifterRatioForSemis(std::clamp(s.stakeoutSemis, -25.0f, 24.0f)));
    if (derivedValid && s.stakeoutEngine != stakeoutRunning)
        engineFadeDone = 0; // run() crossfades from the engine that ran to the other
    drift.setSlice(s.drift, s.breathe);
    lfoStep = drift.lfoRate() / static_cast<float>(sr);
    if (!derivedValid)
    {
        // The first slice after a reset starts from its settings rather than gliding into them, so
        // that the same input after any prepare gives the same output.
        speedRatio.setCurrentAndTargetValue(speedRatio.getTargetValue());
        shifter.reset();
        stakeoutShifter.reset();
        drift.snapToTargets();
    }
    stakeoutRunning = s.stakeoutEngine;
    // A pending capture whose countdown ran out exactly at the end of the last slice is due on
    // this slice's first sample: keep it, rather than re-aiming at the following beat (the host
    // position now sits exactly on the beat, which would otherwise count as "already past").
    quantCountdown = pendingCapture && quantCountdown == 0 ? 0 : s.quantDelay;
    settings = s;
    derivedValid = true;
}

void FreezeEngine::restartPhraseTracking() noexcept
{
    phraseLength = 0;
    silenceRun = kCap;
    slowLevel = 0.0f;
    ++phraseCount;
}

void FreezeEngine::armRisingEdge() noexcept
{
    freshArm = true;
    if (!envelope.isIdle())
        restartPhraseTracking();
}

void FreezeEngine::hostStopped() noexcept
{
    if (!envelope.isIdle())
    {
        envelope.releaseFast();
        restartPhraseTracking();
    }
    pendingCapture = false;
}

void FreezeEngine::dropVoices() noexcept
{
    voices[0].valid = voices[1].valid = false;
}

int FreezeEngine::captureLength() const noexcept
{
    const int len = std::min(settings.effectiveLength,
                             std::max(static_cast<int>(0.9 * phraseLength), static_cast<int>(0.15 * sr)));
    return std::clamp(len, 1, maxVoiceLength);
}

void FreezeEngine::capture(bool fresh, int sliceLength) noexcept
{
    const int next = 1 - active;
    Voice& v = voices[static_cast<size_t>(next)];
    const int len = captureLength();
    const int xf = std::max(64, std::min(len / 2, settings.crossfadeSetting));
    currentCrossfade = xf;
    v.length = len;

    // The voice is the len samples that end at the write position.
    const int start = wrapIndex(ringWrite - (len + xf), ringSize);
    const int first = wrapIndex(start + xf, ringSize);
    const int firstRun = std::min(len, ringSize - first);
    std::copy_n(historyL.data() + first, firstRun, v.left.data());
    std::copy_n(historyR.data() + first, firstRun, v.right.data());
    std::copy_n(historyL.data(), len - firstRun, v.left.data() + firstRun);
    std::copy_n(historyR.data(), len - firstRun, v.right.data() + firstRun);

    // Loop seam: the end crossfades into the audio that preceded the start.
    const int seam = std::min(xf, len);
    for (int i = 0; i < seam; ++i)
    {
        const float w = static_cast<float>(i + 1) / static_cast<float>(xf);
        const int dst = len - seam + i;
        const int src = wrapIndex(start + (xf - seam) + i, ringSize);
        v.left[static_cast<size_t>(dst)] = (1.0f - w) * v.left[static_cast<size_t>(dst)] + w * historyL[static_cast<size_t>(src)];
        v.right[static_cast<size_t>(dst)] = (1.0f - w) * v.right[static_cast<size_t>(dst)] + w * historyR[static_cast<size_t>(src)];
    }

    v.phase = v.phaseUnshifted = 0.0;
    v.lfoPhase = 0.0f;
    v.valid = true;
    drift.snapDepthToTarget();
    referenceLevel = fresh ? std::max(threshold, slowLevel) : std::max(slowLevel, referenceLevel);
    rearmReady = false;
    freshArm = false;
    capturedPhrase = phraseCount;
    const bool previousValid = voices[static_cast<size_t>(active)].valid;
    bandLimiter.restart(next, v.left.data(), v.right.data(), len, previousValid ? voiceHandOver : 0);
    active = next;
    restartOverview();
    published.captureCount.fetch_add(1, std::memory_order_relaxed);
    voiceCrossfade = previousValid ? 0.0f : 1.0f;
    sinceCapture = 0;

    if (fresh)
    {
        envelope.startAttack();
        modes.restartSwellRamp();
    }

    // Start the longer master copy of the phrase, for later re-cuts.
    masterLength = std::min(maxVoiceLength, std::max(static_cast<int>(0.9 * phraseLength),
                                                     std::min(settings.effectiveLength, static_cast<int>(0.15 * sr))));
    const int total = masterLength + masterPreLength;
    copyRead = wrapIndex(ringWrite - total, ringSize);
    masterFilled = 0;
    copyRemaining = total;
    copyWrite = 0;
    masterCopyStep(2 * sliceLength);
    sinceReslice = kCap;
}

void FreezeEngine::masterCopyStep(int budget) noexcept
{
    while (copyRemaining > 0 && budget > 0)
    {
        float* destL;
        float* destR;
        int chunk;
        if (copyWrite < masterPreLength)
        {
            chunk = std::min({masterPreLength - copyWrite, copyRemaining, budget});
            destL = masterPreL.data() + copyWrite;
            destR = masterPreR.data() + copyWrite;
        }
        else
        {
            const int at = copyWrite - masterPreLength;
            chunk = std::min({masterLength - at, copyRemaining, budget});
            destL = masterMainL.data() + at;
            destR = masterMainR.data() + at;
        }
        const int firstRun = std::min(chunk, ringSize - copyRead);
        std::copy_n(historyL.data() + copyRead, firstRun, destL);
        std::copy_n(historyR.data() + copyRead, firstRun, destR);
        std::copy_n(historyL.data(), chunk - firstRun, destL + firstRun);
        std::copy_n(historyR.data(), chunk - firstRun, destR + firstRun);

        copyWrite += chunk;
        copyRemaining -= chunk;
        copyRead = wrapIndex(copyRead + chunk, ringSize);
        if (copyRemaining == 0)
            masterFilled = masterLength;
        budget -= chunk;
    }
}

void FreezeEngine::reslice(int requestedLength) noexcept
{
    if (masterFilled < 64)
        return; // only possible at sample rates far below audio rates
    const int L = requestedLength < 64 ? 64 : std::min(requestedLength, masterFilled);
    const int xf = std::max(64, std::min(L / 2, settings.crossfadeSetting));
    currentCrossfade = xf;

    Voice& old = voices[static_cast<size_t>(active)];
    Voice& v = voices[static_cast<size_t>(1 - active)];
    std::copy_n(masterMainL.data() + (masterFilled - L), L, v.left.data());
    std::copy_n(masterMainR.data() + (masterFilled - L), L, v.right.data());

    const int seam = std::min(xf, L);
    for (int i = 0; i < seam; ++i)
    {
        const float w = static_cast<float>(i + 1) / static_cast<float>(xf);
        const int dst = L - seam + i;
        const int j = masterFilled - L - xf + (xf - seam) + i;
        float srcL, srcR;
        if (j >= 0)
        {
            srcL = masterMainL[static_cast<size_t>(j)];
            srcR = masterMainR[static_cast<size_t>(j)];
        }
        else
        {
            const int k = std::max(0, j + masterPreLength);
            srcL = masterPreL[static_cast<size_t>(k)];
            srcR = masterPreR[static_cast<size_t>(k)];
        }
        v.left[static_cast<size_t>(dst)] = (1.0f - w) * v.left[static_cast<size_t>(dst)] + w * srcL;
        v.right[static_cast<size_t>(dst)] = (1.0f - w) * v.right[static_cast<size_t>(dst)] + w * srcR;
    }

    // Keep the read position on the same audio: the voice lost (or gained) its oldest samples.
    const auto shift = static_cast<double>(old.length - L);
    v.length = L;
    v.phase = wrapPhase(old.phase - shift, static_cast<double>(L));
    v.phaseUnshifted = wrapPhase(old.phaseUnshifted - shift, static_cast<double>(L));
    v.lfoPhase = old.lfoPhase;
    v.valid = true;

    bandLimiter.restart(1 - active, v.left.data(), v.right.data(), L, voiceHandOver);
    active = 1 - active;
    voiceCrossfade = 0.0f;
    sinceReslice = 0;
    restartOverview();
    published.captureCount.fetch_add(1, std::memory_order_relaxed);
}

void FreezeEngine::maybeReslice(int numSamples) noexcept
{
    const Voice& v = voices[static_cast<size_t>(active)];
    if (masterFilled > 0 && !envelope.isIdle() && !envelope.isClearing() && v.valid && sinceReslice > resliceInterval)
    {
        const int capLen = std::min(masterFilled, settings.effectiveLength);
        const int xf = std::max(64, std::min(capLen / 2, settings.crossfadeSetting));
        if (capLen != v.length || xf != currentCrossfade)
            reslice(capLen);
    }
    sinceReslice = capped(sinceReslice + numSamples);
}

void FreezeEngine::restartOverview() noexcept
{
    overviewBuilding = true;
    overviewBin = 0;
}

void FreezeEngine::buildOverviewBins() noexcept
{
    const Voice& v = voices[static_cast<size_t>(active)];
    const auto len = static_cast<long long>(v.length);
    const int last = std::min(overviewBin, 88) + 7;
    for (int bin = overviewBin; bin <= last; ++bin)
    {
        const auto begin = static_cast<int>(bin * len / 96);
        const auto end = static_cast<int>(std::min(len, std::max((bin + 1) * len / 96, static_cast<long long>(begin) + 1)));
        float peak = 0.0f;
        for (int i = begin; i < end; ++i)
            peak = std::max({peak, std::abs(v.left[static_cast<size_t>(i)]), std::abs(v.right[static_cast<size_t>(i)])});
        published.captureOverview[static_cast<size_t>(bin)].store(peak, std::memory_order_relaxed);
    }
    overviewBin += 8;
    if (last >= 95)
    {
        overviewBuilding = false;
        published.overviewVersion.fetch_add(1, std::memory_order_relaxed);
    }
}

void FreezeEngine::advanceBackgroundWork(int numSamples) noexcept
{
    if (copyRemaining > 0)
        masterCopyStep(16 * numSamples);
    // The band-limited copies are made only while a read may need them: a hold at the captured
    // speed costs nothing. Breathe bends the rate by up to half an octave.
    if (bandLimiter.isFilling())
    {
        const float fastest = std::max(speedRatio.getCurrentValue(), speedRatio.getTargetValue()) *
                              (settings.breathe && settings.drift > 0.0f ? 1.4143f : 1.0f);
        if (fastest > bandLimiter.plainRateLimit() / VoiceBandLimiter::kZoneRatio)
            bandLimiter.step(numSamples);
    }
    if (overviewBuilding)
        buildOverviewBins();
}

// The read phases run in double precision at every voice length: in single precision the spacing
// of a phase past 32768 samples is 1/256 sample or coarser, and each loop pass would drift in pitch.
inline __attribute__((always_inline)) void FreezeEngine::readVoice(Voice& v, float rate, float direction,
                                                                  float blend, float& outL, float& outR) noexcept
{
    using Real = double;
    const auto len = static_cast<Real>(v.length);
    const float depth = drift.driftDepth();
    const float breathe = drift.breatheMix();

    // Breathe bends the rate; Scan moves the read position with a slow sine.
    Real g = Real(1);
    if (breathe > 0.0f && depth > 0.0f)
        g = static_cast<Real>(std::exp2(drift.driftWander() * depth * 0.5f * breathe));
    const Real phase = wrapPhase(static_cast<Real>(v.phase) + g * static_cast<Real>(rate), len);
    v.phase = static_cast<double>(phase);

    v.lfoPhase += lfoStep;
    if (v.lfoPhase >= 1.0f)
        v.lfoPhase -= 1.0f;
    Real offset = Real(0);
    const float scanDepth = (1.0f - breathe) * depth;
    if (scanDepth != 0.0f)
        offset += static_cast<Real>(scanDepth * std::sin(static_cast<float>(twoPi) * v.lfoPhase) *
                                    std::min(0.85f * static_cast<float>(sr), static_cast<float>(v.length)) * 0.32f);
    const float jitterDepth = modes.ghostShare() * 0.3f + texture.settings().amount;
    if (jitterDepth != 0.0f)
        offset += static_cast<Real>(jitterDepth * drift.jitterWander() * static_cast<float>(sr) * 0.004f);

    const Real p = wrapPhase(phase + offset, len);
    lastRead = static_cast<double>(p); // published as a fraction once per slice
    lastReadLength = v.length;

    const Real unshifted = wrapPhase(static_cast<Real>(v.phaseUnshifted) + static_cast<Real>(direction), len);
    v.phaseUnshifted = static_cast<double>(unshifted);

    // A read faster than the plain voice can serve without folding takes the band-limited copies.
    float aL, aR;
    const auto plan = bandLimiter.select(static_cast<int>(&v - voices), static_cast<float>(g) * rate);
    if (plan.plainOnly())
        catmullRom(v.left.data(), v.right.data(), v.length, p, aL, aR);
    else
    {
        VoiceBandLimiter::readCopies(plan, p, aL, aR);
        if (plan.plainWeight > 0.0f)
        {
            float xL, xR;
            catmullRom(v.left.data(), v.right.data(), v.length, p, xL, xR);
            aL += plan.plainWeight * xL;
            aR += plan.plainWeight * xR;
        }
    }
    if (blend >= 0.999f)
    {
        outL = aL;
        outR = aR;
        return;
    }
    // An equal-power blend of the speed-shifted read and the read at the captured speed.
    float bL, bR;
    catmullRom(v.left.data(), v.right.data(), v.length, wrapPhase(unshifted + offset, len), bL, bR);
    const float shifted = std::sqrt(blend), plain = std::sqrt(1.0f - blend);
    outL = aL * shifted + bL * plain;
    outR = aR * shifted + bR * plain;
}

void FreezeEngine::renderVoice(Voice& v, float rate, float direction, float blend, float& outL, float& outR) noexcept
{
    readVoice(v, rate, direction, blend, outL, outR);
}

template <bool textured, bool listening>
HL72_SIMD_CLONES void FreezeEngine::processSamples(float* __restrict left, float* __restrict right,
                                                   int n) noexcept
{
    // Restrict-qualified views: stores to the audio and the history cannot touch the engine's own
    // state, so the compiler keeps that state in registers across the sample loop.
    [[maybe_unused]] float* __restrict ringL = historyL.data();
    [[maybe_unused]] float* __restrict ringR = historyR.data();
    const bool armOn = settings.armOn;
    [[maybe_unused]] const int historyColumn = std::max(64, settings.effectiveLength / 96);
    [[maybe_unused]] const float quiet = std::max(0.004f, 0.25f * threshold);
    [[maybe_unused]] const float chaseFloorBase = 2.5f * threshold;
    [[maybe_unused]] const bool chaseOn = chaseAmount > 0.001f;
    const float wetScale = wetMix * wetGain;

    // The sample loop runs in chunks. With texture, everything up to the pitch shifter runs sample
    // by sample, then the texture crush as one vectorised pass, then tone, colour, gain and the
    // mix; without, each sample runs through to the mix at once.
    for (int start = 0; start < n; start += kChunk)
    {
        const int count = std::min(kChunk, n - start);
        [[maybe_unused]] float heldL[kChunk], heldR[kChunk], ratioAt[kChunk], ghostAt[kChunk], gainAt[kChunk];
        [[maybe_unused]] float duckAt[kChunk];
        [[maybe_unused]] bool rendered[kChunk];
        for (int k = 0; k < count; ++k)
        {
            const int i = start + k;
            const float x = left[i], y = right[i];

            if constexpr (listening)
            {
                // Level detector, history and the input outline.
                const float m = listen(x, y, ringL, ringR, historyColumn);

                // Counters, re-trigger floor and phrase tracking.
                sinceCapture = capped(sinceCapture + 1);
                if (fastLevel < std::max(threshold, 0.45f * chaseAmount * referenceLevel))
                    rearmReady = true;
                trackPhrase(m > quiet, phraseGap, phraseLength, silenceRun, phraseCount);
            }

            // Clear Evidence.
            if (envelope.stepClear(armOn))
                dropVoices();

            if constexpr (listening)
            {
                const bool clearing = envelope.isClearing();

                // Trigger decision.
                bool eligible = false, trigger = false;
                if (armOn && !clearing && !envelope.isTriggerBlocked() && phraseLength > minPhrase)
                {
                    eligible = true;
                    const bool chaseTest = chaseOn && rearmReady &&
                                           fastLevel > std::max(chaseFloorBase, chaseFloorFactor * referenceLevel) &&
                                           sinceCapture > chaseMinInterval;
                    if (envelope.isIdle() || freshArm)
                        trigger = slowLevel > threshold || (!envelope.isIdle() && chaseTest);
                    else
                        trigger = chaseTest;
                }

                // Reference relaxes; the quantize countdown is read, then counts down.
                referenceLevel += (threshold - referenceLevel) * coef2500ms;
                const int countdown = quantCountdown;
                if (quantCountdown >= 0)
                    --quantCountdown;

                // Capture now or when the beat comes; a pending capture fires; else grow the current one.
                // A capture resets sinceCapture, so the growth test cannot pass on the sample of one.
                if (trigger)
                {
                    if (countdown >= 0)
                        pendingCapture = true;
                    else
                        capture(true, n);
                }
                if (pendingCapture)
                {
                    if (!armOn || clearing)
                        pendingCapture = false;
                    else if (eligible && (countdown == 0 || countdown < 0))
                    {
                        pendingCapture = false;
                        capture(true, n);
                    }
                }
                if (!trigger && eligible && !envelope.isIdle() && phraseCount == capturedPhrase &&
                    silenceRun < growSilence && sinceCapture > growInterval &&
                    activeVoice().length < settings.effectiveLength &&
                    0.9f * static_cast<float>(phraseLength) > 1.7f * static_cast<float>(activeVoice().length))
                {
                    capture(false, n);
                }

            }

            // Envelope and mode smoothing.
            if (!armOn)
                envelope.releaseIfHeld();
            modes.smooth();
            if (envelope.step())
                dropVoices();

            [[maybe_unused]] float wetL = 0.0f, wetR = 0.0f;
            if constexpr (textured)
            {
                rendered[k] = false;
                heldL[k] = heldR[k] = 0.0f;
            }
            Voice& voice = voices[static_cast<size_t>(active)];
            if (!envelope.isIdle() && voice.valid)
            {
                // Render the held voice (and the one it replaces while they crossfade).
                drift.advanceJitter();
                drift.advanceDrift();
                const float ratio = speedRatio.getNextValue();
                const float blend = speedBlend.getNextValue();
                const float direction = modes.direction();
                const float rate = direction * ratio;
                if (pitchActive && pitchFlag == 0.0f)
                {
                    // The shifter comes in: its delay lines start with what the voice just played
                    // (not silence, nor audio from when it last ran), so its reads enter smoothly.
                    shifter.prime([&voice, rate](int back, float& pastL, float& pastR) noexcept
                                  { readVoiceBack(voice, rate, back, pastL, pastR); });
                }
                pitchFlag = followOnePole(pitchFlag, pitchActive ? 1.0f : 0.0f, pitchFlagCoef);
                const float renderBlend = blend + (1.0f - blend) * pitchFlag;

                // The held voice's read runs inline: a call per sample would spill the loop's state.
                float outL, outR;
                readVoice(voice, rate, direction, renderBlend, outL, outR);
                Voice& other = voices[static_cast<size_t>(1 - active)];
                if (voiceCrossfade < 1.0f && other.valid)
                {
                    float oldL, oldR;
                    renderVoice(other, rate, direction, renderBlend, oldL, oldR);
                    outL = oldL + (outL - oldL) * voiceCrossfade;
                    outR = oldR + (outR - oldR) * voiceCrossfade;
                }
                if (voiceCrossfade < 1.0f)
                    voiceCrossfade = std::min(1.0f, voiceCrossfade + voiceCrossfadeStep);

                // Pitch shifter, texture, tone, modes and gain.
                if (pitchFlag > 0.0f)
                {
                    float sL, sR, dL, dR;
                    shiftStereo(shifter, outL, outR, pitchFlag, sL, sR, dL, dR);
                    const float shiftedShare = blend * pitchFlag;
                    const float a = std::sqrt(shiftedShare), b = std::sqrt(1.0f - shiftedShare);
                    outL = a * sL + b * dL;
                    outR = a * sR + b * dR;
                }
                if constexpr (textured)
                {
                    // Texture, tone, colour and gain follow in passes over the chunk.
                    heldL[k] = outL;
                    heldR[k] = outR;
                    ratioAt[k] = ratio;
                    ghostAt[k] = modes.ghostShare();
                    gainAt[k] = modes.shapeGain(envelope.value() * envelope.getClearFade());
                    rendered[k] = true;
                }
                else
                {
                    tone.process(outL, outR, ratio);
                    modes.colour(outL, outR);
                    const float g = modes.shapeGain(envelope.value() * envelope.getClearFade());
                    wetL = outL * g;
                    wetR = outR * g;
                }
            }
            if constexpr (textured)
            {
                duckAt[k] = envelope.stepDuck() * freezeDepth;
            }
            else
            {
                // Final mix: the live input ducked by the freeze, plus the held sound.
                const float duck = envelope.stepDuck() * freezeDepth;
                left[i] = x * (1.0f - duck) + wetL * wetScale;
                right[i] = y * (1.0f - duck) + wetR * wetScale;
            }
        }

        if constexpr (textured)
        {
            texture.process(heldL, count);
            texture.process(heldR, count);

            for (int k = 0; k < count; ++k)
            {
                const int i = start + k;
                float wetL = 0.0f, wetR = 0.0f;
                if (rendered[k])
                {
                    float outL = heldL[k], outR = heldR[k];
                    tone.process(outL, outR, ratioAt[k]);
                    modes.colour(outL, outR, ghostAt[k]);
                    wetL = outL * gainAt[k];
                    wetR = outR * gainAt[k];
                }

                // Final mix: the live input ducked by the freeze, plus the held sound.
                const float duck = duckAt[k];
                left[i] = left[i] * (1.0f - duck) + wetL * wetScale;
                right[i] = right[i] * (1.0f - duck) + wetR * wetScale;
            }
        }
    }
}

// The level followers of listenOnly() are separate recurrences that set its pace; GCC packs them
// into one vector, which puts lane shuffles on their path and slows the loop.
#if defined(__GNUC__) && !defined(__clang__)
#define HL72_SCALAR_RECURRENCES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define HL72_SCALAR_RECURRENCES
#endif

HL72_SCALAR_RECURRENCES HL72_SIMD_CLONES void FreezeEngine::listenOnly(float* __restrict left, float* __restrict right,
                                                                    int n) noexcept
{
    // What the sample loop's per-sample steps do on such a slice, once: a Clear request is taken
    // with nothing to release or fade, the ducking stays at 0, a pending capture is dropped (Arm is
    // off), the envelope stays idle, and the counters advance by the slice.
    envelope.stepClear(false);
    const float duck = envelope.stepDuck() * freezeDepth;
    pendingCapture = false;
    modes.smooth(n);
    sinceCapture = capped(sinceCapture + n);
    if (quantCountdown >= 0)
        quantCountdown = std::max(quantCountdown - n, -1);

    // The mix of the sample loop with no held sound: x * (1 - duck) + 0 * wetScale.
    const float dryShare = 1.0f - duck;
    const float wetTerm = 0.0f * (wetMix * wetGain);

    // The listening state in locals for the loop, stored back after it.
    float* __restrict ringL = historyL.data();
    float* __restrict ringR = historyR.data();
    const int historyColumn = std::max(64, settings.effectiveLength / 96);
    const float quiet = std::max(0.004f, 0.25f * threshold);
    const float thresh = threshold, chaseShare = 0.45f * chaseAmount;
    const float c4 = coef4ms, c800 = coef800ms, c2500 = coef2500ms;
    const int ring = ringSize, gap = phraseGap;
    float fast = fastLevel, slow = slowLevel, reference = referenceLevel, peak = historyPeak;
    int write = ringWrite, column = historyCount, phrase = phraseLength, silence = silenceRun, phrases = phraseCount;
    bool rearm = rearmReady;

    for (int i = 0; i < n; ++i)
    {
        const float x = left[i], y = right[i];

        // Level detector, history and the input outline, as listen() does.
        const float m = std::abs((x + y) * 0.5f);
        fast += (m - fast) * c4;
        slow += (m - slow) * (m > slow ? c4 : c800);
        ringL[write] = x;
        ringR[write] = y;
        if (++write == ring)
            write = 0;
        peak = std::max({peak, std::abs(x), std::abs(y)});
        if (++column >= historyColumn)
        {
            publishHistoryColumn(peak);
            peak = 0.0f;
            column = 0;
        }

        // Re-trigger floor and phrase tracking.
        if (fast < std::max(thresh, chaseShare * reference))
            rearm = true;
        trackPhrase(m > quiet, gap, phrase, silence, phrases);

        reference += (thresh - reference) * c2500;

        left[i] = x * dryShare + wetTerm;
        right[i] = y * dryShare + wetTerm;
    }

    fastLevel = fast;
    slowLevel = slow;
    referenceLevel = reference;
    historyPeak = peak;
    ringWrite = write;
    historyCount = column;
    phraseLength = phrase;
    silenceRun = silence;
    phraseCount = phrases;
    rearmReady = rearm;
}

void FreezeEngine::process(float* __restrict left, float* __restrict right, int n) noexcept
{
    processFreeze<true>(left, right, n);
}

void FreezeEngine::processStakeout(float* __restrict left, float* __restrict right, int n) noexcept
{
    processStakeoutT<true>(left, right, n);
}

void FreezeEngine::run(float* __restrict left, float* __restrict right, int n) noexcept
{
    const bool stakeoutOn = settings.stakeoutEngine;
    if (engineFadeDone >= engineFadeLength)
    {
        if (stakeoutOn)
            processStakeoutT<true>(left, right, n);
        else
            processFreeze<true>(left, right, n);
        return;
    }

    // The engine switched: the outgoing engine renders a copy of the input after the incoming one
    // has listened to it, and the two outputs crossfade linearly.
    float* __restrict outL = fadeL.data();
    float* __restrict outR = fadeR.data();
    std::copy_n(left, n, outL);
    std::copy_n(right, n, outR);
    if (stakeoutOn)
    {
        processStakeoutT<true>(left, right, n);
        processFreeze<false>(outL, outR, n);
    }
    else
    {
        processFreeze<true>(left, right, n);
        processStakeoutT<false>(outL, outR, n);
    }
    const float step = 1.0f / static_cast<float>(engineFadeLength);
    for (int i = 0; i < n; ++i)
    {
        const float g = std::min(1.0f, static_cast<float>(engineFadeDone + i + 1) * step);
        left[i] = outL[i] + (left[i] - outL[i]) * g;
        right[i] = outR[i] + (right[i] - outR[i]) * g;
    }
    engineFadeDone = std::min(engineFadeLength, engineFadeDone + n);
}

template <bool listening>
void FreezeEngine::processFreeze(float* __restrict left, float* __restrict right, int n) noexcept
{
    if constexpr (listening)
        maybeReslice(n);

    if (listening && n > 0 && onlyListening())
        listenOnly(left, right, n);
    else if (texture.isActive())
        processSamples<true, listening>(left, right, n);
    else
        processSamples<false, listening>(left, right, n);
    if constexpr (!listening)
        return;

    // Readings for the editor.
    const Voice& v = voices[static_cast<size_t>(active)];
    published.envelopeLevel.store(envelope.value() * envelope.getClearFade(), std::memory_order_relaxed);
    if (lastReadLength > 0)
        lastReadPosition = static_cast<float>(lastRead / lastReadLength);
    published.readPosition.store(lastReadPosition, std::memory_order_relaxed);
    published.playheadFraction.store(v.length > 0 ? static_cast<float>(v.phase / v.length) : 0.0f,
                                     std::memory_order_relaxed);
    published.playDirection.store(modes.direction(), std::memory_order_relaxed);
    published.holding.store(!envelope.isIdle() && v.valid && !envelope.isClearing(), std::memory_order_relaxed);
    published.rearmNeeded.store(settings.armOn && envelope.isTriggerBlocked(), std::memory_order_relaxed);
    published.capturePending.store(pendingCapture, std::memory_order_relaxed);
}

template <bool listening>
void FreezeEngine::processStakeoutT(float* __restrict left, float* __restrict right, int n) noexcept
{
    [[maybe_unused]] float* __restrict ringL = historyL.data();
    [[maybe_unused]] float* __restrict ringR = historyR.data();
    [[maybe_unused]] const int historyColumn = std::max(64, static_cast<int>(0.85 * sr) / 96);
    const float wetMixScale = wetMix;
    const float wowStep = drift.lfoRate() / static_cast<float>(sr);
    const auto rate = static_cast<float>(sr);
    const int firstWritten = listening ? ringWrite : wrapIndex(ringWrite - n, ringSize);

    for (int i = 0; i < n; ++i)
    {
        const float x = left[i], y = right[i];

        // Level followers, history and the input outline, as in the freeze.
        int written;
        float m;
        if constexpr (listening)
        {
            written = ringWrite;
            m = listen(x, y, ringL, ringR, historyColumn);
        }
        else
        {
            written = firstWritten + i < ringSize ? firstWritten + i : firstWritten + i - ringSize;
            m = std::abs((x + y) * 0.5f);
        }

        // Drift as tape wow: a modulated read of the history.
        drift.advanceDrift();
        wowPhase += wowStep;
        if (wowPhase >= 1.0f)
            wowPhase -= 1.0f;
        float outL = x, outR = y;
        const float depth = drift.driftDepth();
        if (depth > 0.0f)
        {
            const float breathe = drift.breatheMix();
            const float mod = std::sin(6.2831853f * wowPhase) * (1.0f - breathe) + drift.driftWander() * breathe;
            const float delay = (mod * 0.022f + 0.03f) * depth * rate;
            if (delay > 0.5f)
            {
                double position = static_cast<double>(written) - static_cast<double>(delay);
                if (position < 0.0)
                    position += static_cast<double>(ringSize);
                // The cubic read takes a point one past its pair; below 2 samples of delay that point
                // would lie past the newest sample, which is the oldest of the ring: read linearly.
                if (delay >= 2.0f)
                    catmullRom(ringL, ringR, ringSize, position, outL, outR);
                else
                    linearRingRead(ringL, ringR, ringSize, position, outL, outR);
            }
        }

        // Pitch shift, blended in linearly as it comes and goes.
        if (stakeoutPitchActive && stakeoutPitchMix == 0.0f)
        {
            // The shift comes in: the shifter's lines start with the live signal just heard.
            stakeoutShifter.prime(
                [ringL, ringR, written, this](int back, float& pastL, float& pastR) noexcept
                {
                    const int at = written - back < 0 ? written - back + ringSize : written - back;
                    pastL = ringL[at];
                    pastR = ringR[at];
                });
        }
        stakeoutPitchMix = followOnePole(stakeoutPitchMix, stakeoutPitchActive ? 1.0f : 0.0f, pitchFlagCoef);
        if (stakeoutPitchMix > 0.0f)
        {
            float sL, sR, dL, dR;
            shiftStereo(stakeoutShifter, outL, outR, stakeoutPitchMix, sL, sR, dL, dR);
            outL = dL + (sL - dL) * stakeoutPitchMix;
            outR = dR + (sR - dR) * stakeoutPitchMix;
        }
        if (texture.isActive())
        {
            outL = texture.process(outL);
            outR = texture.process(outR);
        }

        // Dynamics, then the wet share.
        const float g = stakeout.next(m);
        left[i] = x + (outL * g - x) * wetMixScale;
        right[i] = y + (outR * g - y) * wetMixScale;
    }

    if constexpr (!listening)
        return;
    published.envelopeLevel.store(settings.armOn ? stakeout.beatEnvelope() : 0.0f, std::memory_order_relaxed);
    published.readPosition.store(0.0f, std::memory_order_relaxed);
    published.playheadFraction.store(0.0f, std::memory_order_relaxed);
    published.holding.store(false, std::memory_order_relaxed);
    published.rearmNeeded.store(false, std::memory_order_relaxed);
    published.capturePending.store(false, std::memory_order_relaxed);
}
} // namespace hl72

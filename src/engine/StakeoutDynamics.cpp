#include "engine/StakeoutDynamics.h"

#include "engine/OnePole.h"

#include "engine/SyncDivisions.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{

// D^e for the phase energies: plain products for the common whole exponents.
float sharpen(float d, float e) noexcept
{
    if (e == 2.0f)
        return d * d;
    if (e == 3.0f)
        return d * d * d;
    return std::pow(d, e);
}
} // namespace

BeatClock computeBeatClock(bool beatMode, bool tempoValid, float syncDivRaw, double hostBpm, double beatsPerBar,
                           bool hasPpq, double ppq, bool playing, int sliceOffset, double sampleRate) noexcept
{
    BeatClock clock;
    if (!beatMode || !tempoValid)
        return clock;
    const double seconds = sync::divisionSeconds(syncDivRaw, hostBpm, beatsPerBar);
    clock.period = static_cast<int>(sampleRate * seconds);
    if (!hasPpq || !playing || clock.period <= 0)
        return clock;
    const double offsetBeats = sliceOffset / sampleRate * hostBpm / 60.0;
    const double periodBeats = seconds * hostBpm / 60.0;
    double phase = std::fmod(ppq + offsetBeats, periodBeats);
    if (phase < 0.0)
        phase += periodBeats;
    clock.position = std::clamp(static_cast<int>(std::floor(clock.period * phase / periodBeats)), 0, clock.period - 1);
    return clock;
}

void StakeoutDynamics::prepare(double sampleRate) noexcept
{
    fastUp = onePoleCoefficient(0.0002, sampleRate);
    fastDown = onePoleCoefficient(0.005, sampleRate);
    slowCoef = onePoleCoefficient(0.8, sampleRate);
    c1Coef = onePoleCoefficient(0.0005, sampleRate);
    c2Coef = onePoleCoefficient(0.01, sampleRate);
    c3Coef = onePoleCoefficient(0.25, sampleRate);
    gainCoef = onePoleCoefficient(0.001, sampleRate);
    armCoef = onePoleCoefficient(0.02, sampleRate);
    reset();
}

void StakeoutDynamics::reset() noexcept
{
    envelope = 1.0f;
    state = 0;
    hold = 0;
    counter = 0;
    shapeSet = false;
    fast = c1 = c2 = c3 = slow = 0.0f;
    gain = 1.0f;
    armMix = 0.0f;
}

void StakeoutDynamics::setSlice(const Settings& settings) noexcept
{
    // Pump rests at 1 and Pulse at 0, both giving unity gain. A new shape (or the first slice
    // after a reset) starts at its own rest; otherwise Pump would fall silent and recover over the
    // release time, and Pulse would boost until its envelope had decayed.
    if (!shapeSet || settings.pulse != s.pulse)
    {
        envelope = settings.pulse ? 0.0f : 1.0f;
        state = 0;
        hold = 0;
        shapeSet = true;
    }
    s = settings;
    const float shares[4] = {s.attack, s.decay, s.sustain, s.release};
    for (int i = 0; i < 4; ++i)
        weights[i] = (2.0f * shares[i]) * (2.0f * shares[i]);
    sharpness = s.freezeDepth > 0.02f ? 1.0f + 2.0f * s.freezeDepth : 1.0f;

    // The first sample of the slice lands exactly on the host's position, so a division boundary
    // fires on the right sample; without a host position the counter runs on.
    if (s.beat && s.clock.period > 0 && s.clock.position >= 0)
        counter = (s.clock.position == 0 ? s.clock.period : s.clock.position) - 1;
}

float StakeoutDynamics::beatGain() noexcept
{
    if (s.clock.period > 0 && ++counter >= s.clock.period)
    {
        counter = 0;
        if (s.armOn)
            state = 1;
    }
    const auto& adsr = s.adsr;
    if (!s.pulse)
    {
        // Pump: duck to the sustain level, hold for the decay time, recover with the release.
        switch (state)
        {
        case 1:
            envelope += ((adsr.sustainLevel - 0.05f) - envelope) * adsr.attackCoef;
            if (envelope <= adsr.sustainLevel + 0.01f)
            {
                envelope = std::max(adsr.sustainLevel, 0.0f);
                state = 2;
                hold = adsr.decaySamples;
            }
            break;
        case 2:
            if (hold-- <= 1)
                state = 3;
            break;
        case 3:
            envelope += (1.02f - envelope) * adsr.releaseCoef;
            if (envelope >= 1.0f)
            {
                envelope = 1.0f;
                state = 0;
            }
            break;
        default:
            envelope += (1.0f - envelope) * adsr.releaseCoef;
            break;
        }
        return std::clamp(envelope, 0.0f, 1.0f);
    }

    // Pulse: a boost of up to 4x on each division, decaying with the decay time.
    if (state == 1)
    {
        envelope += (1.05f - envelope) * adsr.attackCoef;
        if (envelope >= 1.0f)
        {
            envelope = 1.0f;
            state = 0;
        }
    }
    else
    {
        envelope -= envelope * adsr.decayCoef;
    }
    return std::min(1.0f + 3.0f * adsr.sustainLevel * envelope, 4.0f);
}

float StakeoutDynamics::shaperGain(float m) noexcept
{
    fast += (m - fast) * (m > fast ? fastUp : fastDown);
    slow += (fast - slow) * slowCoef;
    c1 += (fast - c1) * c1Coef;
    c2 += (fast - c2) * c2Coef;
    c3 += (fast - c3) * c3Coef;

    float d[4] = {std::max(0.0f, c1 - c2), std::max(0.0f, c2 - c3), std::max(0.0f, c3 - slow),
                  std::max(0.0f, slow - c1)};
    if (sharpness != 1.0f)
        for (auto& v : d)
            v = sharpen(v, sharpness);
    const float weighted = weights[0] * d[0] + weights[1] * d[1] + weights[2] * d[2] + weights[3] * d[3];
    const float total = d[0] + d[1] + d[2] + d[3];
    return std::min((weighted + 0.000001f) / (total + 0.000001f), 8.0f);
}

float StakeoutDynamics::next(float m) noexcept
{
    const float g = s.beat ? beatGain() : shaperGain(m);
    gain += (g - gain) * gainCoef;
    armMix += ((s.armOn ? 1.0f : 0.0f) - armMix) * armCoef;
    return (gain - 1.0f) * armMix + 1.0f;
}
} // namespace hl72

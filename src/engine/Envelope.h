#pragma once

#include <algorithm>

namespace hl72
{
// The attack/decay/sustain/release times of the four envelope knobs (0..100 each).
struct AdsrSettings
{
    float attackCoef = 1.0f, decayCoef = 1.0f, releaseCoef = 1.0f;
    float sustainLevel = 0.7f;
    int decaySamples = 0;

    static AdsrSettings fromKnobs(float attack, float decay, float sustain, float release, double sampleRate) noexcept;
};

// The freeze's envelope with Clear Evidence: state machine, clear fade, the post-clear trigger
// block and the dry-ducking follower. All per-sample calls are cheap and allocation-free.
class FreezeEnvelope
{
public:
    enum State : int
    {
        idle = 0,
        attack = 1,
        decay = 2,
        release = 3
    };

    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    void setSettings(const AdsrSettings& s) noexcept { settings = s; }
    const AdsrSettings& getSettings() const noexcept { return settings; }

    // A fresh capture: attack from the current value; cancels a clear fade and the fast release.
    void startAttack() noexcept;
    // Arm switched off or a first Clear: Attack and Decay go to Release.
    void releaseIfHeld() noexcept;
    // The host stopped: release at least as fast as 150 ms.
    void releaseFast() noexcept;

    void requestClear() noexcept { clearRequest = true; }

    // Clear Evidence for one sample. Returns true on the sample where the clear fade ends (the
    // caller then empties its voices).
    bool stepClear(bool armOn) noexcept;

    // Envelope for one sample. Returns true when it has just fallen silent (voices to be dropped).
    bool step() noexcept;

    // Dry ducking for one sample; returns the duck amount before the freeze depth.
    float stepDuck() noexcept
    {
        const float target = (state == attack || state == decay) ? 1.0f : 0.0f;
        duckLevel += (target - duckLevel) * (target > duckLevel ? settings.attackCoef : settings.releaseCoef);
        return duckLevel * clearFade;
    }

    State getState() const noexcept { return state; }
    bool isIdle() const noexcept { return state == idle; }
    float value() const noexcept { return envValue; }
    float getClearFade() const noexcept { return clearFade; }
    bool isClearing() const noexcept { return clearing; }
    bool isTriggerBlocked() const noexcept { return postClearBlock; }
    float getDuckLevel() const noexcept { return duckLevel; }

private:
    AdsrSettings settings;
    State state = idle;
    float envValue = 0.0f;
    bool fastRelease = false;
    bool clearRequest = false;
    bool clearing = false;
    float clearFade = 1.0f;
    float clearStep = 1.0f;
    bool postClearBlock = false;
    float duckLevel = 0.0f;
    float fastReleaseCoef = 1.0f;
};

inline bool FreezeEnvelope::stepClear(bool armOn) noexcept
{
    if (clearRequest)
    {
        clearRequest = false;
        postClearBlock = armOn;
        if (state == release || clearing)
            clearing = true; // a second Clear wipes quickly
        else
            releaseIfHeld(); // a first Clear releases normally
    }
    if (!armOn)
        postClearBlock = false;
    if (!clearing)
        return false;

    clearFade -= clearStep;
    if (clearFade > 0.0f)
        return false;
    clearing = false;
    clearFade = 1.0f;
    // The wipe has faded the dry ducking out along with the sound; it stays out, or the live
    // input would drop back to the ducked level in one sample.
    duckLevel = 0.0f;
    state = idle;
    envValue = 0.0f;
    return true;
}

inline bool FreezeEnvelope::step() noexcept
{
    switch (state)
    {
    case idle:
        return false;
    case attack:
        envValue += (1.05f - envValue) * settings.attackCoef;
        if (envValue >= 1.0f)
        {
            state = decay;
            envValue = 1.0f;
        }
        return false;
    case decay:
        envValue += (settings.sustainLevel - envValue) * settings.decayCoef;
        if (settings.sustainLevel < 0.005f && envValue < 0.0001f)
        {
            state = idle;
            envValue = 0.0f;
            return true;
        }
        return false;
    case release:
    {
        const float k = fastRelease ? std::max(fastReleaseCoef, settings.releaseCoef) : settings.releaseCoef;
        envValue -= envValue * k;
        if (envValue < 0.0001f)
        {
            state = idle;
            envValue = 0.0f;
            fastRelease = false;
            return true;
        }
        return false;
    }
    }
    return false;
}
} // namespace hl72

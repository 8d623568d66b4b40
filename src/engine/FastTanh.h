#pragma once

namespace hl72
{
// tanh for single-precision audio: a 13/6 rational approximation, within 4e-7 of the exact value
// over the whole float range and exactly odd. Branch-free and inline, so sample loops that use it
// vectorise; std::tanh is a library call per sample.
inline float fastTanh(float x) noexcept
{
    constexpr float clampAt = 7.90531110763549805f; // beyond this the result rounds to +-1
    x = x < -clampAt ? -clampAt : x;
    x = x > clampAt ? clampAt : x;
    const float x2 = x * x;
    float p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = p * x2 + -8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p = x * p;
    float q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    return p / q;
}
} // namespace hl72

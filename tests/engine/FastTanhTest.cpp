/*
 * Checks fastTanh against std::tanh, including exact odd symmetry and saturation to ±1, and fastLn
 * against std::log from 1e-6 to 1e6.
 */
#include "engine/FastLog.h"
#include "engine/FastTanh.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FastTanh, StaysWithinFloatPrecisionOfTanhEverywhere)
{
    double worst = 0.0;
    for (double x = -30.0; x <= 30.0; x += 1.0e-4)
    {
        // Rounding to float first gives the reference the exact input fastTanh sees, so only the
        // approximation error is measured.
        const auto xf = static_cast<float>(x);
        const double exact = std::tanh(static_cast<double>(xf));
        worst = std::max(worst, std::abs(static_cast<double>(hl72::fastTanh(xf)) - exact));
        ASSERT_EQ(hl72::fastTanh(-xf), -hl72::fastTanh(xf)) << x;
    }
    EXPECT_LT(worst, 4.0e-7);
    EXPECT_EQ(hl72::fastTanh(0.0f), 0.0f);
    EXPECT_EQ(hl72::fastTanh(1.0e30f), 1.0f);
    EXPECT_EQ(hl72::fastTanh(-1.0e30f), -1.0f);
    EXPECT_LE(std::abs(hl72::fastTanh(100.0f)), 1.0f);
}

TEST(FastLn, StaysWithinFloatPrecisionOfTheLibraryLog)
{
    double worst = 0.0;
    for (double v = 1.0e-6; v < 1.0e6; v *= 1.0001)
    {
        const auto vf = static_cast<float>(v);
        const double exact = std::log(static_cast<double>(vf));
        const double error = std::abs(static_cast<double>(hl72::fastLn(vf)) - exact);
        // Scaling by max(1, |ln v|) keeps the bound absolute near v = 1 and relative far from it:
        // at v = 1e6, where ln is about 13.8, an error of 4e-6 still passes.
        worst = std::max(worst, error / std::max(1.0, std::abs(exact)));
    }
    EXPECT_LT(worst, 3.0e-7);
    EXPECT_EQ(hl72::fastLn(1.0f), 0.0f);
}

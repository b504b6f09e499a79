#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/*  Elementary functions for sample loops that call them every sample, in double precision and
    inline. A library call costs its own checks and, worse, makes the loop spill every value it
    holds in a register around the call; these keep the loop's state in registers. Each stays
    within about one unit in the last place of the exact value on the domain given, so that
    rounded to float it is almost always the single-precision function's value.

    No checks: the callers keep NaN, infinities and arguments outside the domains away.
*/
struct VxInlineMath
{
    static constexpr double pi = 0x1.921fb54442d18p+1;

    /*  e^y for -700 < y < 709.7. y = (64 m + j) ln2/64 + r with |r| <= ln2/128, so
        e^y = 2^m 2^(j/64) e^r, with e^r - 1 from a polynomial fitted on that interval. */
    [[gnu::always_inline]] static double exponential (double y) noexcept
    {
        constexpr double sixtyFourOverLn2 = 0x1.71547652b82fep+6;
        constexpr double ln2Over64High = 0x1.62e42fefa0000p-7; // few enough bits that k times it is exact
        constexpr double ln2Over64Low = 0x1.cf79abc9e3b3ap-46;
        constexpr double roundingShift = 0x1.8p52;

        const double k = (y * sixtyFourOverLn2 + roundingShift) - roundingShift; // nearest integer
        const double r = (y - k * ln2Over64High) - k * ln2Over64Low;
        const auto ki = (int64_t) k;

        const double q = r + r * r * (0x1.ffffffffff57fp-2 + r * (0x1.5555555555255p-3 + r * (0x1.55556b3304ec0p-5 + r * 0x1.11111d8fbe766p-7)));
        const double t = powersOfTwo[ki & 63];
        uint64_t bits;
        std::memcpy (&bits, &t, sizeof bits);
        bits += (uint64_t) (ki >> 6) << 52;
        double scaled;
        std::memcpy (&scaled, &bits, sizeof scaled);
        return scaled + scaled * q;
    }

    /*  ln x for normal positive finite x. x = 2^e m with
        m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh s with s = (m - 1)/(m + 1), |s| < 0.172, from a
        polynomial fitted on that interval. */
    [[gnu::always_inline]] static double logarithm (double x) noexcept
    {
        constexpr uint64_t sqrtHalfBits = 0x3fe6a09e667f3bcdull;
        constexpr double ln2High = 0x1.62e42fefa3800p-1; // few enough bits that e times it is exact
        constexpr double ln2Low = 0x1.ef35793c76730p-45;

        uint64_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        const auto e = (int64_t) (bits - sqrtHalfBits) >> 52;
        bits -= (uint64_t) e << 52;
        double m;
        std::memcpy (&m, &bits, sizeof m);

        const double s = (m - 1.0) / (m + 1.0);
        const double s2 = s * s;
        const double p = s2 * s * (0x1.5555555555558p-1 + s2 * (0x1.99999999952e2p-2 + s2 * (0x1.2492492df148dp-2 + s2 * (0x1.c71c62e5800a1p-3 + s2 * (0x1.7462b4ab2ef6bp-3 + s2 * (0x1.39fe606542ddep-3 + s2 * 0x1.2b584aae78a57p-3))))));
        const auto ed = (double) e;
        return ed * ln2High + (2.0 * s + (p + ed * ln2Low));
    }

    // sin x for an LFO phase 0 <= x < 2 pi: folded into [-pi/2, pi/2], then a polynomial fitted there.
    [[gnu::always_inline]] static double sineOfPhase (double x) noexcept
    {
        constexpr double threeHalfPi = 0x1.2d97c7f3321d2p+2, twoPi = 0x1.921fb54442d18p+2;
        double y = x > pi / 2.0 ? pi - x : x;
        y = x > threeHalfPi ? x - twoPi : y;
        const double g = y * y;
        return y * (0x1.fffffffffffffp-1 + g * (-0x1.555555555547fp-3 + g * (0x1.1111111109f2dp-7 + g * (-0x1.a01a019a541c3p-13
                    + g * (0x1.71de380899061p-19 + g * (-0x1.ae63578ccf2acp-26 + g * (0x1.60e727f4571e8p-33 + g * -0x1.9f241fcbfca1fp-41)))))));
    }

private:
    // 2^(j/64) for j = 0..63, each the double nearest to the exact value.
    static constexpr double powersOfTwo[64] = {
        0x1.0000000000000p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
        0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92de0p+0,
        0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
        0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
        0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
        0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cd0p+0,
        0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
        0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
        0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
        0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
        0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e50p+0,
        0x1.9c49182a3f090p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
        0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
        0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
        0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
        0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e4540p+0, 0x1.fa7c1819e90d8p+0,
    };
};

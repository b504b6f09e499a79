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

    /*  ln x for normal positive finite float x. x = 2^e m, m in [1, 2), and m = c (1 + r) with c the
        centre of m's 64th of the octave, so |r| < 1/128: ln x = e ln2 + ln c + ln (1 + r), the last
        from its series. m - c is exact in integers; no division. */
    [[gnu::always_inline]] static double logarithmOfFloat (float x) noexcept
    {
        constexpr double ln2High = 0x1.62e42fefa3800p-1, ln2Low = 0x1.ef35793c76730p-45;

        uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        const auto e = (double) ((int) (bits >> 23) - 127);
        const uint32_t j = (bits >> 17) & 63;
        const double r = (double) ((int) (bits & 0x1ffff) - 0x10000) * 0x1p-23 * reciprocalCentres[j];
        const double series = r * r * (-0.5 + r * (0x1.5555555555555p-2 + r * (-0.25 + r * (0x1.999999999999ap-3 + r * -0x1.5555555555555p-3))));
        return (e * ln2High + logCentres[j]) + (r + (series + e * ln2Low));
    }

    // sin x for an LFO phase 0 <= x < 2 pi: folded into [-pi/2, pi/2], then a polynomial fitted there.
    // Value is double or a vector of doubles (GCC vector extension), lane by lane the same.
    template <typename Value>
    [[gnu::always_inline]] static Value sineOfPhase (Value x) noexcept
    {
        constexpr double threeHalfPi = 0x1.2d97c7f3321d2p+2, twoPi = 0x1.921fb54442d18p+2;
        const Value folded = x > pi / 2.0 ? pi - x : x;
        const Value y = x > threeHalfPi ? x - twoPi : folded;
        const Value g = y * y;
        return y * (0x1.fffffffffffffp-1 + g * (-0x1.555555555547fp-3 + g * (0x1.1111111109f2dp-7 + g * (-0x1.a01a019a541c3p-13
                    + g * (0x1.71de380899061p-19 + g * (-0x1.ae63578ccf2acp-26 + g * (0x1.60e727f4571e8p-33 + g * -0x1.9f241fcbfca1fp-41)))))));
    }

private:
    // 1 / c and ln c for the centres c = 1 + (j + 1/2) / 64, j = 0..63, each the double nearest to the
    // exact value.
    static constexpr double reciprocalCentres[64] = {
        0x1.fc07f01fc07f0p-1, 0x1.f44659e4a4271p-1, 0x1.ecc07b301ecc0p-1, 0x1.e573ac901e574p-1,
        0x1.de5d6e3f8868ap-1, 0x1.d77b654b82c34p-1, 0x1.d0cb58f6ec074p-1, 0x1.ca4b3055ee191p-1,
        0x1.c3f8f01c3f8f0p-1, 0x1.bdd2b899406f7p-1, 0x1.b7d6c3dda338bp-1, 0x1.b2036406c80d9p-1,
        0x1.ac5701ac5701bp-1, 0x1.a6d01a6d01a6dp-1, 0x1.a16d3f97a4b02p-1, 0x1.9c2d14ee4a102p-1,
        0x1.970e4f80cb872p-1, 0x1.920fb49d0e229p-1, 0x1.8d3018d3018d3p-1, 0x1.886e5f0abb04ap-1,
        0x1.83c977ab2beddp-1, 0x1.7f405fd017f40p-1, 0x1.7ad2208e0ecc3p-1, 0x1.767dce434a9b1p-1,
        0x1.724287f46debcp-1, 0x1.6e1f76b4337c7p-1, 0x1.6a13cd1537290p-1, 0x1.661ec6a5122f9p-1,
        0x1.623fa77016240p-1, 0x1.5e75bb8d015e7p-1, 0x1.5ac056b015ac0p-1, 0x1.571ed3c506b3ap-1,
        0x1.5390948f40febp-1, 0x1.5015015015015p-1, 0x1.4cab88725af6ep-1, 0x1.49539e3b2d067p-1,
        0x1.460cbc7f5cf9ap-1, 0x1.42d6625d51f87p-1, 0x1.3fb013fb013fbp-1, 0x1.3c995a47babe7p-1,
        0x1.3991c2c187f63p-1, 0x1.3698df3de0748p-1, 0x1.33ae45b57bcb2p-1, 0x1.30d190130d190p-1,
        0x1.2e025c04b8097p-1, 0x1.2b404ad012b40p-1, 0x1.288b01288b013p-1, 0x1.25e22708092f1p-1,
        0x1.23456789abcdfp-1, 0x1.20b470c67c0d9p-1, 0x1.1e2ef3b3fb874p-1, 0x1.1bb4a4046ed29p-1,
        0x1.19453808ca29cp-1, 0x1.16e0689427379p-1, 0x1.1485f0e0acd3bp-1, 0x1.12358e75d3033p-1,
        0x1.0fef010fef011p-1, 0x1.0db20a88f4696p-1, 0x1.0b7e6ec259dc8p-1, 0x1.0953f39010954p-1,
        0x1.073260a47f7c6p-1, 0x1.05197f7d73404p-1, 0x1.03091b51f5e1ap-1, 0x1.0101010101010p-1,
    };
    static constexpr double logCentres[64] = {
        0x1.fe02a6b106789p-8, 0x1.7b91b07d5b11bp-6, 0x1.39e87b9febd60p-5, 0x1.b42dd711971bfp-5,
        0x1.16536eea37ae1p-4, 0x1.51b073f06183fp-4, 0x1.8c345d6319b21p-4, 0x1.c5e548f5bc743p-4,
        0x1.fec9131dbeabbp-4, 0x1.1b72ad52f67a0p-3, 0x1.371fc201e8f74p-3, 0x1.526e5e3a1b438p-3,
        0x1.6d60fe719d21dp-3, 0x1.87fa06520c911p-3, 0x1.a23bc1fe2b563p-3, 0x1.bc286742d8cd6p-3,
        0x1.d5c216b4fbb91p-3, 0x1.ef0adcbdc5936p-3, 0x1.0402594b4d041p-2, 0x1.1058bf9ae4ad5p-2,
        0x1.1c898c16999fbp-2, 0x1.2895a13de86a3p-2, 0x1.347dd9a987d55p-2, 0x1.404308686a7e4p-2,
        0x1.4be5f957778a1p-2, 0x1.5767717455a6cp-2, 0x1.62c82f2b9c795p-2, 0x1.6e08eaa2ba1e4p-2,
        0x1.792a55fdd47a2p-2, 0x1.842d1da1e8b17p-2, 0x1.8f11e873662c7p-2, 0x1.99d958117e08bp-2,
        0x1.a484090e5bb0ap-2, 0x1.af1293247786bp-2, 0x1.b9858969310fbp-2, 0x1.c3dd7a7cdad4dp-2,
        0x1.ce1af0b85f3ebp-2, 0x1.d83e7258a2f3ep-2, 0x1.e24881a7c6c26p-2, 0x1.ec399d2468cc0p-2,
        0x1.f6123fa7028acp-2, 0x1.ffd2e0857f498p-2, 0x1.04bdf9da926d2p-1, 0x1.0986f4f573521p-1,
        0x1.0e44985d1cc8cp-1, 0x1.12f719593efbcp-1, 0x1.179eabbd899a1p-1, 0x1.1c3b81f713c25p-1,
        0x1.20cdcd192ab6ep-1, 0x1.2555bce98f7cbp-1, 0x1.29d37fec2b08bp-1, 0x1.2e47436e40268p-1,
        0x1.32b1339121d71p-1, 0x1.37117b54747b6p-1, 0x1.3b68449fffc23p-1, 0x1.3fb5b84d16f42p-1,
        0x1.43f9fe2f9ce67p-1, 0x1.48353d1ea88dfp-1, 0x1.4c679afccee3ap-1, 0x1.50913cc01686bp-1,
        0x1.54b2467999498p-1, 0x1.58cadb5cd7989p-1, 0x1.5cdb1dc6c1765p-1, 0x1.60e32f44788d9p-1,
    };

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

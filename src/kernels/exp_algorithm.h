// velmar's exponential, the algorithm every version shares: the scalar
// function here, and the constants and the table the vector versions of
// kernels_avx2.cpp and kernels_avx512.cpp read.
//
// It gives, for every double, the bits of the exp of this machine's C
// library (GNU libc 2.36, x86-64) in its variant for processors with fused
// multiply-adds: the algorithm that library documents in its source
// (sysdeps/ieee754/dbl-64/e_exp.c), with every multiply-add that its FMA
// build fuses written as an explicit std::fma and every other operation
// plain. A compiler must not fuse anything here: the project builds with
// -ffp-contract=off, and the results are compared bit for bit with the C
// library's in tests/kernels/exp_test.cpp.
//
// The algorithm: exp(x) = 2^(k/N) * exp(r) with N = 128, k = round(x * N /
// ln 2) and r = x - k * ln2/N, ln2/N in two parts (a high part with zeros in
// its low bits, so that k * high is exact, and the rest). 2^(k/N) is the
// table entry of k mod N, scaled by 2^(k div N) through its exponent bits,
// and exp(r) - 1 a polynomial of degree 5 in r. Inputs of magnitude 512 and
// more take a separate path near overflow and for subnormal results.
//
// Everything lives in an unnamed namespace: each file compiled for its own
// instruction set keeps its own copy (an inline function shared between
// them could be linked from a file whose instructions the processor lacks).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace {
namespace exp_algorithm {

constexpr double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
constexpr std::uint64_t to_bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Every constant as its exact bit pattern (the C library writes them as
// hexadecimal floats, which are exact too); the comments give them in that
// form.
constexpr std::uint64_t kTableBits = 7;
constexpr std::uint64_t kN = std::uint64_t{1} << kTableBits;
inline constexpr double kInvLn2N = from_bits(0x40671547652b82fe);    // 0x1.71547652b82fep7, N / ln 2
inline constexpr double kNegLn2HiN = from_bits(0xbf762e42fefa0000);  // -0x1.62e42fefa0000p-8, -ln2/N, high part
inline constexpr double kNegLn2LoN = from_bits(0xbd0cf79abc9e3b3a);  // -0x1.cf79abc9e3b3ap-47, the rest
inline constexpr double kShift = from_bits(0x4338000000000000);      // 0x1.8p52: x * N/ln2 + kShift rounds to an integer
inline constexpr double kC2 = from_bits(0x3fdffffffffffdbd);         // 0x1.ffffffffffdbdp-2
inline constexpr double kC3 = from_bits(0x3fc555555555543c);         // 0x1.555555555543cp-3
inline constexpr double kC4 = from_bits(0x3fa55555cf172b91);         // 0x1.55555cf172b91p-5
inline constexpr double kC5 = from_bits(0x3f81111167a4d017);         // 0x1.1111167a4d017p-7

// 2^(k/N) ~= H[k] * (1 + T[k]) for k in [0, N), H[k] the double nearest to
// 2^(k/N) and T[k] the double nearest to (2^(k/N) - H[k]) / H[k]:
//   kTable[2k]     = the bits of T[k]
//   kTable[2k + 1] = the bits of H[k] minus k << 45 (that is (k << 52) / N),
// so that adding k << 45 for any integer k (whose low 7 bits pick the
// entry) gives the bits of 2^(k div N) * H[k mod N]. Each entry is checked
// against its definition with exact integer arithmetic by
// tests/kernels/check_exp_table.py, and against the C library's own table
// in memory by the fixture's results.
alignas(64) inline constexpr std::uint64_t kTable[2 * kN] = {
    0x0000000000000000, 0x3ff0000000000000,  // 0
    0x3c9b3b4f1a88bf6e, 0x3feff63da9fb3335,  // 1
    0xbc7160139cd8dc5d, 0x3fefec9a3e778061,  // 2
    0xbc905e7a108766d1, 0x3fefe315e86e7f85,  // 3
    0x3c8cd2523567f613, 0x3fefd9b0d3158574,  // 4
    0xbc8bce8023f98efa, 0x3fefd06b29ddf6de,  // 5
    0x3c60f74e61e6c861, 0x3fefc74518759bc8,  // 6
    0x3c90a3e45b33d399, 0x3fefbe3ecac6f383,  // 7
    0x3c979aa65d837b6d, 0x3fefb5586cf9890f,  // 8
    0x3c8eb51a92fdeffc, 0x3fefac922b7247f7,  // 9
    0x3c3ebe3d702f9cd1, 0x3fefa3ec32d3d1a2,  // 10
    0xbc6a033489906e0b, 0x3fef9b66affed31b,  // 11
    0xbc9556522a2fbd0e, 0x3fef9301d0125b51,  // 12
    0xbc5080ef8c4eea55, 0x3fef8abdc06c31cc,  // 13
    0xbc91c923b9d5f416, 0x3fef829aaea92de0,  // 14
    0x3c80d3e3e95c55af, 0x3fef7a98c8a58e51,  // 15
    0xbc801b15eaa59348, 0x3fef72b83c7d517b,  // 16
    0xbc8f1ff055de323d, 0x3fef6af9388c8dea,  // 17
    0x3c8b898c3f1353bf, 0x3fef635beb6fcb75,  // 18
    0xbc96d99c7611eb26, 0x3fef5be084045cd4,  // 19
    0x3c9aecf73e3a2f60, 0x3fef54873168b9aa,  // 20
    0xbc8fe782cb86389d, 0x3fef4d5022fcd91d,  // 21
    0x3c8a6f4144a6c38d, 0x3fef463b88628cd6,  // 22
    0x3c807a05b0e4047d, 0x3fef3f49917ddc96,  // 23
    0x3c968efde3a8a894, 0x3fef387a6e756238,  // 24
    0x3c875e18f274487d, 0x3fef31ce4fb2a63f,  // 25
    0x3c80472b981fe7f2, 0x3fef2b4565e27cdd,  // 26
    0xbc96b87b3f71085e, 0x3fef24dfe1f56381,  // 27
    0x3c82f7e16d09ab31, 0x3fef1e9df51fdee1,  // 28
    0xbc3d219b1a6fbffa, 0x3fef187fd0dad990,  // 29
    0x3c8b3782720c0ab4, 0x3fef1285a6e4030b,  // 30
    0x3c6e149289cecb8f, 0x3fef0cafa93e2f56,  // 31
    0x3c834d754db0abb6, 0x3fef06fe0a31b715,  // 32
    0x3c864201e2ac744c, 0x3fef0170fc4cd831,  // 33
    0x3c8fdd395dd3f84a, 0x3feefc08b26416ff,  // 34
    0xbc86a3803b8e5b04, 0x3feef6c55f929ff1,  // 35
    0xbc924aedcc4b5068, 0x3feef1a7373aa9cb,  // 36
    0xbc9907f81b512d8e, 0x3feeecae6d05d866,  // 37
    0xbc71d1e83e9436d2, 0x3feee7db34e59ff7,  // 38
    0xbc991919b3ce1b15, 0x3feee32dc313a8e5,  // 39
    0x3c859f48a72a4c6d, 0x3feedea64c123422,  // 40
    0xbc9312607a28698a, 0x3feeda4504ac801c,  // 41
    0xbc58a78f4817895b, 0x3feed60a21f72e2a,  // 42
    0xbc7c2c9b67499a1b, 0x3feed1f5d950a897,  // 43
    0x3c4363ed60c2ac11, 0x3feece086061892d,  // 44
    0x3c9666093b0664ef, 0x3feeca41ed1d0057,  // 45
    0x3c6ecce1daa10379, 0x3feec6a2b5c13cd0,  // 46
    0x3c93ff8e3f0f1230, 0x3feec32af0d7d3de,  // 47
    0x3c7690cebb7aafb0, 0x3feebfdad5362a27,  // 48
    0x3c931dbdeb54e077, 0x3feebcb299fddd0d,  // 49
    0xbc8f94340071a38e, 0x3feeb9b2769d2ca7,  // 50
    0xbc87deccdc93a349, 0x3feeb6daa2cf6642,  // 51
    0xbc78dec6bd0f385f, 0x3feeb42b569d4f82,  // 52
    0xbc861246ec7b5cf6, 0x3feeb1a4ca5d920f,  // 53
    0x3c93350518fdd78e, 0x3feeaf4736b527da,  // 54
    0x3c7b98b72f8a9b05, 0x3feead12d497c7fd,  // 55
    0x3c9063e1e21c5409, 0x3feeab07dd485429,  // 56
    0x3c34c7855019c6ea, 0x3feea9268a5946b7,  // 57
    0x3c9432e62b64c035, 0x3feea76f15ad2148,  // 58
    0xbc8ce44a6199769f, 0x3feea5e1b976dc09,  // 59
    0xbc8c33c53bef4da8, 0x3feea47eb03a5585,  // 60
    0xbc845378892be9ae, 0x3feea34634ccc320,  // 61
    0xbc93cedd78565858, 0x3feea23882552225,  // 62
    0x3c5710aa807e1964, 0x3feea155d44ca973,  // 63
    0xbc93b3efbf5e2228, 0x3feea09e667f3bcd,  // 64
    0xbc6a12ad8734b982, 0x3feea012750bdabf,  // 65
    0xbc6367efb86da9ee, 0x3fee9fb23c651a2f,  // 66
    0xbc80dc3d54e08851, 0x3fee9f7df9519484,  // 67
    0xbc781f647e5a3ecf, 0x3fee9f75e8ec5f74,  // 68
    0xbc86ee4ac08b7db0, 0x3fee9f9a48a58174,  // 69
    0xbc8619321e55e68a, 0x3fee9feb564267c9,  // 70
    0x3c909ccb5e09d4d3, 0x3feea0694fde5d3f,  // 71
    0xbc7b32dcb94da51d, 0x3feea11473eb0187,  // 72
    0x3c94ecfd5467c06b, 0x3feea1ed0130c132,  // 73
    0x3c65ebe1abd66c55, 0x3feea2f336cf4e62,  // 74
    0xbc88a1c52fb3cf42, 0x3feea427543e1a12,  // 75
    0xbc9369b6f13b3734, 0x3feea589994cce13,  // 76
    0xbc805e843a19ff1e, 0x3feea71a4623c7ad,  // 77
    0xbc94d450d872576e, 0x3feea8d99b4492ed,  // 78
    0x3c90ad675b0e8a00, 0x3feeaac7d98a6699,  // 79
    0x3c8db72fc1f0eab4, 0x3feeace5422aa0db,  // 80
    0xbc65b6609cc5e7ff, 0x3feeaf3216b5448c,  // 81
    0x3c7bf68359f35f44, 0x3feeb1ae99157736,  // 82
    0xbc93091fa71e3d83, 0x3feeb45b0b91ffc6,  // 83
    0xbc5da9b88b6c1e29, 0x3feeb737b0cdc5e5,  // 84
    0xbc6c23f97c90b959, 0x3feeba44cbc8520f,  // 85
    0xbc92434322f4f9aa, 0x3feebd829fde4e50,  // 86
    0xbc85ca6cd7668e4b, 0x3feec0f170ca07ba,  // 87
    0x3c71affc2b91ce27, 0x3feec49182a3f090,  // 88
    0x3c6dd235e10a73bb, 0x3feec86319e32323,  // 89
    0xbc87c50422622263, 0x3feecc667b5de565,  // 90
    0x3c8b1c86e3e231d5, 0x3feed09bec4a2d33,  // 91
    0xbc91bbd1d3bcbb15, 0x3feed503b23e255d,  // 92
    0x3c90cc319cee31d2, 0x3feed99e1330b358,  // 93
    0x3c8469846e735ab3, 0x3feede6b5579fdbf,  // 94
    0xbc82dfcd978e9db4, 0x3feee36bbfd3f37a,  // 95
    0x3c8c1a7792cb3387, 0x3feee89f995ad3ad,  // 96
    0xbc907b8f4ad1d9fa, 0x3feeee07298db666,  // 97
    0xbc55c3d956dcaeba, 0x3feef3a2b84f15fb,  // 98
    0xbc90a40e3da6f640, 0x3feef9728de5593a,  // 99
    0xbc68d6f438ad9334, 0x3feeff76f2fb5e47,  // 100
    0xbc91eee26b588a35, 0x3fef05b030a1064a,  // 101
    0x3c74ffd70a5fddcd, 0x3fef0c1e904bc1d2,  // 102
    0xbc91bdfbfa9298ac, 0x3fef12c25bd71e09,  // 103
    0x3c736eae30af0cb3, 0x3fef199bdd85529c,  // 104
    0x3c8ee3325c9ffd94, 0x3fef20ab5fffd07a,  // 105
    0x3c84e08fd10959ac, 0x3fef27f12e57d14b,  // 106
    0x3c63cdaf384e1a67, 0x3fef2f6d9406e7b5,  // 107
    0x3c676b2c6c921968, 0x3fef3720dcef9069,  // 108
    0xbc808a1883ccb5d2, 0x3fef3f0b555dc3fa,  // 109
    0xbc8fad5d3ffffa6f, 0x3fef472d4a07897c,  // 110
    0xbc900dae3875a949, 0x3fef4f87080d89f2,  // 111
    0x3c74a385a63d07a7, 0x3fef5818dcfba487,  // 112
    0xbc82919e2040220f, 0x3fef60e316c98398,  // 113
    0x3c8e5a50d5c192ac, 0x3fef69e603db3285,  // 114
    0x3c843a59ac016b4b, 0x3fef7321f301b460,  // 115
    0xbc82d52107b43e1f, 0x3fef7c97337b9b5f,  // 116
    0xbc892ab93b470dc9, 0x3fef864614f5a129,  // 117
    0x3c74b604603a88d3, 0x3fef902ee78b3ff6,  // 118
    0x3c83c5ec519d7271, 0x3fef9a51fbc74c83,  // 119
    0xbc8ff7128fd391f0, 0x3fefa4afa2a490da,  // 120
    0xbc8dae98e223747d, 0x3fefaf482d8e67f1,  // 121
    0x3c8ec3bc41aa2008, 0x3fefba1bee615a27,  // 122
    0x3c842b94c3a9eb32, 0x3fefc52b376bba97,  // 123
    0x3c8a64a931d185ee, 0x3fefd0765b6e4540,  // 124
    0xbc8e37bae43be3ed, 0x3fefdbfdad9cbe14,  // 125
    0x3c77893b4d91cd9d, 0x3fefe7c1819e90d8,  // 126
    0x3c5305c14160cc89, 0x3feff3c22b8f71f1,  // 127
};

// The top 12 bits of x (sign and exponent) of some thresholds.
constexpr std::uint32_t kTopTiny = 0x3c9;   // 2^-54: below it exp(x) rounds to 1 + x
constexpr std::uint32_t kTopLarge = 0x408;  // 512: from it on, the separate path
constexpr std::uint32_t kTopHuge = 0x409;   // 1024: from it on, certain overflow or underflow

// The end of the separate path: the result is scale * (1 + tmp), where
// scale's exponent, in sbits, may have run out of range. ki holds k in its
// low 32 bits; a positive k means the result may overflow, a negative one
// that it may be subnormal.
inline double special_case(double tmp, std::uint64_t sbits, std::uint64_t ki) {
    if ((ki & 0x80000000) == 0) {
        // k > 0: the exponent of scale may have overflowed by up to 460.
        sbits -= std::uint64_t{1009} << 52;
        const double scale = from_bits(sbits);
        return 0x1p1009 * std::fma(scale, tmp, scale);
    }
    // k < 0: in the subnormal range, round y to the right precision before
    // scaling it down, so that it is not rounded twice. The product is
    // computed once and used twice, never fused: the C library's compiler
    // fuses only within one block, and its second use is in another.
    sbits += std::uint64_t{1022} << 52;
    const double scale = from_bits(sbits);
    const double product = scale * tmp;
    double y = scale + product;
    if (y < 1.0) {
        double lo = scale - y + product;
        const double hi = 1.0 + y;
        lo = 1.0 - hi + y + lo;
        y = (hi + lo) - 1.0;
        if (y == 0.0) y = 0.0;  // never -0
    }
    return 0x1p-1022 * y;
}

// exp(x) for one double.
inline double scalar_exp(double x) {
    const std::uint64_t ix = to_bits(x);
    std::uint32_t abstop = static_cast<std::uint32_t>(ix >> 52) & 0x7ff;
    bool large = false;
    if (abstop - kTopTiny >= kTopLarge - kTopTiny) {
        if (abstop < kTopTiny) return 1.0 + x;  // tiny, and 0: 1 + x rounds to 1 (NaNs do not come here)
        if (abstop >= kTopHuge) {
            if (ix == 0xfff0000000000000) return 0.0;                        // -inf
            if (abstop >= 0x7ff) return 1.0 + x;                             // +inf, and NaNs as they come
            return (ix >> 63) ? 0.0 : from_bits(0x7ff0000000000000);          // certain underflow, overflow
        }
        large = true;
    }
    // x = k * ln2/N + r, with r in [-ln2/2N, ln2/2N].
    double kd = std::fma(x, kInvLn2N, kShift);
    const std::uint64_t ki = to_bits(kd);
    kd -= kShift;
    const double r = std::fma(kd, kNegLn2LoN, std::fma(kd, kNegLn2HiN, x));
    // 2^(k/N) ~= scale * (1 + tail).
    const std::uint64_t index = 2 * (ki % kN);
    const std::uint64_t top = ki << (52 - kTableBits);
    const double tail = from_bits(kTable[index]);
    const std::uint64_t sbits = kTable[index + 1] + top;
    // exp(x) ~= scale + scale * (tail + exp(r) - 1).
    const double r2 = r * r;
    const double tmp = std::fma(r2 * r2, std::fma(r, kC5, kC4), std::fma(r2, std::fma(r, kC3, kC2), tail + r));
    if (large) return special_case(tmp, sbits, ki);
    const double scale = from_bits(sbits);
    return std::fma(scale, tmp, scale);
}

}  // namespace exp_algorithm
}  // namespace

// Built with src/arithmetic_mean.cpp under flags that let a compiler
// reorder or simplify floating-point arithmetic, but that the routine
// takes: exits 0 if it still computes the plain left-to-right sum of each
// view below, rounded at every step, and divides by the count.
//
// No case here could show a division turned into a multiplication by a
// reciprocal (-freciprocal-math): the routine divides once, by a count
// known only at run time, and GCC and Clang make a division a
// multiplication only where the divisor is a constant or several divisions
// share it. Under that flag the cases still check that the routine builds
// and sums in order.

#include "arithmetic_mean.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>

namespace {

struct Case {
    const char* name;
    SampleView view;
    std::uint64_t expected; // the bits of the mean
};

} // namespace

int main()
{
    // 2^53 absorbs each 1.0 added to it, so left to right the sum is 0.
    // Summed in vector lanes or in pairs, the ones add up before they meet
    // 2^53, and survive.
    std::array<double, 64> absorbed{};
    absorbed.fill(1.0);
    absorbed.front() = 0x1p53;
    absorbed.back() = -0x1p53;
    const std::array<double, 1> negative_zero{-0.0};
    // The fast-math start-up code that some flags link in has the
    // processor flush subnormal numbers to zero: the mean of these is then 0.
    const std::array<double, 2> subnormal{0x0.4p-1022, 0x0.4p-1022};
    const std::array<double, 5> sample{2.3, 4.3, 6.3, 2.3, -2.3};
    const std::array<Case, 4> cases{{
        {"ones absorbed one by one", {absorbed.size(), absorbed.data()}, 0},
        {"the sum starts at +0.0", {negative_zero.size(), negative_zero.data()}, 0},
        {"subnormal values", {subnormal.size(), subnormal.data()}, 0x0004000000000000U},
        {"the built-in sample", {sample.size(), sample.data()}, 0x4004a3d70a3d70a3U},
    }};
    int failures = 0;
    for (const Case& c : cases) {
        const auto bits = std::bit_cast<std::uint64_t>(arithmetic_mean(c.view));
        const bool exact = bits == c.expected;
        failures += exact ? 0 : 1;
        std::printf("%s: %s: %016llx%s%016llx\n", exact ? "exact" : "WRONG", c.name,
                    static_cast<unsigned long long>(bits), exact ? " = " : ", not ",
                    static_cast<unsigned long long>(c.expected));
    }
    return failures == 0 ? 0 : 1;
}

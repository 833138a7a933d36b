#include "arithmetic_mean.hpp"

#include <cfloat>
#include <limits>
#include <span>

// The result is defined bit for bit by the order of the additions and by
// rounding each partial sum to binary64. A build setting that lets the
// compiler reassociate, drop signed zeros, divide by a reciprocal, assume
// no NaN or keep wider intermediates would change it silently, so:
//  - where the compiler announces such a setting, refuse to build rather
//    than print a different mean. GCC 12 and later name each one in a
//    macro; Clang, and older GCC, name -ffast-math (which also links
//    start-up code that flushes subnormal numbers to zero) and
//    -ffinite-math-only;
//  - Clang names none of -fassociative-math, -freciprocal-math,
//    -fno-signed-zeros and -funsafe-math-optimizations, and GCC names them
//    only from version 12 on, so for Clang this file asks for precise
//    floating-point semantics, which override them, and for older GCC it
//    turns them off.
// Each message stays on one line, or it would print with a gap in it.
// clang-format off
#if defined(__FAST_MATH__) || defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__) || __FINITE_MATH_ONLY__
#error "arithmetic_mean needs strict IEEE-754 arithmetic: build without -ffast-math, -Ofast, -funsafe-math-optimizations, -fassociative-math, -freciprocal-math, -fno-signed-zeros and -ffinite-math-only."
#endif
#if FLT_EVAL_METHOD != 0
// x87 and the m68k's 68881 keep sums in 80-bit registers. On x86, SSE2
// rounds every addition to binary64; the 68881 has no such mode.
#if defined(__i386__) || defined(__x86_64__)
#error "arithmetic_mean needs every sum rounded to binary64, but this target's arithmetic keeps sums wider (FLT_EVAL_METHOD != 0): build with -msse2 -mfpmath=sse."
#else
#error "arithmetic_mean needs every sum rounded to binary64, but this target's arithmetic keeps sums wider (FLT_EVAL_METHOD != 0)."
#endif
#endif
// clang-format on
#ifdef __clang__
#pragma float_control(precise, on)
#elif defined(__GNUC__) && __GNUC__ < 12
#pragma GCC optimize("no-associative-math", "no-reciprocal-math", "signed-zeros")
#endif
static_assert(std::numeric_limits<double>::is_iec559,
              "arithmetic_mean needs IEC 559 (IEEE-754) doubles.");

double arithmetic_mean(SampleView view)
{
    double sum = 0.0;
    for (const double value : std::span(view.values, view.count)) {
        sum += value;
    }
    // Every uint32_t is exactly representable as a double.
    return sum / static_cast<double>(view.count);
}

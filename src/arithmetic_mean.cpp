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
//    macro; Clang, and older GCC, name -ffast-math and
//    -ffinite-math-only. Three macros name them all: both compilers
//    define __FAST_MATH__ only with __FINITE_MATH_ONLY__, and GCC turns
//    -fassociative-math off unless -fno-signed-zeros is on too.
//    (-ffast-math, -Ofast and -funsafe-math-optimizations also link
//    start-up code that flushes subnormal numbers to zero, which no source
//    can refuse: configure does);
//  - Clang names none of -fassociative-math, -freciprocal-math,
//    -fno-signed-zeros and -funsafe-math-optimizations, and GCC names them
//    only from version 12 on, so for Clang this file asks for precise
//    floating-point semantics, which override them, and for older GCC it
//    turns them off.
// FLT_EVAL_METHOD says how wide sums are kept: 0, each to its type; 1 or
// 2, wider; -1, the compiler cannot say. On x86 it is not all that tells:
//  - doubles are added with SSE2, which rounds every sum to binary64, only
//    where __SSE2_MATH__ is defined; else with x87, which keeps sums in
//    80-bit registers, even where Clang says 0 (-mno-sse2, or 32-bit x86
//    with -msse but not -msse2). -msse2 -mfpmath=sse mends that;
//  - GCC says other than 0 where it may add doubles with x87 as well as
//    SSE2 (-1 with -mfpmath=sse,387), which the same flags mend;
//  - Clang 15 (not 14, nor 16 and later) says -1 under
//    -funsafe-math-optimizations, -freciprocal-math, and -fassociative-math
//    with the -fno-signed-zeros -fno-trapping-math that it needs, all of
//    which the precise semantics below override; its sums with SSE2 are
//    binary64 all the same, since its -mfpmath takes sse or 387, not both.
// Elsewhere -1 cannot be told from wider sums, and the build says so.
// Clang 15 and later say 1 or 2 under -ffp-eval-method=double or
// =extended, which the build refuses as wider, on x86 too.
// Only the first reason that holds is given, so that a build is refused
// once, for its true reason.
// Each message is written here alone. Configure and the tests read it by
// the name in the comment above it (cmake/refusals.cmake), and configure
// takes the x87 mend from its message. Each message stays on one line, or
// it would print with a gap in it.
#if defined(__i386__) || defined(__x86_64__)
#define MEAN_REPORT_X86 1
#else
#define MEAN_REPORT_X86 0
#endif
// clang-format off
#if __FINITE_MATH_ONLY__ || defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__)
// refusal arithmetic
#error "arithmetic_mean needs strict IEEE-754 arithmetic: build without -ffast-math, -Ofast, -funsafe-math-optimizations, -fassociative-math, -freciprocal-math, -fno-signed-zeros and -ffinite-math-only."
#elif MEAN_REPORT_X86 && (!defined(__SSE2_MATH__) || (FLT_EVAL_METHOD != 0 && !defined(__clang__)))
// refusal x87
#error "arithmetic_mean needs every sum rounded to binary64, but the x87 arithmetic in use keeps sums wider: build with -msse2 -mfpmath=sse."
#elif FLT_EVAL_METHOD == -1 && !MEAN_REPORT_X86
// refusal unknown-width
#error "arithmetic_mean needs every sum rounded to binary64, and the compiler cannot say whether this target's arithmetic keeps sums wider (FLT_EVAL_METHOD is -1)."
#elif FLT_EVAL_METHOD != 0 && FLT_EVAL_METHOD != -1
// refusal wider
#error "arithmetic_mean needs every sum rounded to binary64, but the arithmetic in use keeps sums wider (FLT_EVAL_METHOD is neither 0 nor -1)."
#endif
// clang-format on
#undef MEAN_REPORT_X86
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

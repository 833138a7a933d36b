#include "arithmetic_mean.hpp"

#include <cfloat>
#include <limits>
#include <span>

// The result is defined bit for bit by the order of the additions and by
// rounding each partial sum to binary64. A build setting that lets the
// compiler reassociate or keep wider intermediates would change it silently,
// so refuse to build rather than print a different mean.
#ifdef __FAST_MATH__
#error "arithmetic_mean needs strict IEEE-754 arithmetic: build without -ffast-math or -Ofast."
#endif
#if FLT_EVAL_METHOD != 0
// x87 and the m68k's 68881 keep sums in 80-bit registers. On x86, SSE2
// rounds every addition to binary64; the 68881 has no such mode.
// Each message stays on one line, or it would print with a gap in it.
// clang-format off
#if defined(__i386__) || defined(__x86_64__)
#error "arithmetic_mean needs every sum rounded to binary64, but this target's arithmetic keeps sums wider (FLT_EVAL_METHOD != 0): build with -msse2 -mfpmath=sse."
#else
#error "arithmetic_mean needs every sum rounded to binary64, but this target's arithmetic keeps sums wider (FLT_EVAL_METHOD != 0)."
#endif
// clang-format on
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

#pragma once

#include <cstdint>

// A read-only view of `count` contiguous doubles starting at `values`.
// The caller owns the values; the view is not kept beyond the call.
struct SampleView {
    std::uint32_t count;
    const double* values;
};

// Mean by plain left-to-right summation: each partial sum is rounded to
// binary64. An empty view gives NaN.
double arithmetic_mean(SampleView view);

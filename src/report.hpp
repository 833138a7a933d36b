#pragma once

#include <cstdio>
#include <span>

// The decimals of the mean in the report, as printf's "%.*f" takes them.
inline constexpr int report_decimals = 6;

// Formats the report for `mean` in `buffer`, the line "xm: " and the mean
// with report_decimals decimals, then an empty line, and hands it to `out`
// in one call. Returns the exit status: 0, or 1 if the C library cannot
// format it or it does not fit, which is then said on `out` as the line
// "Error: the report could not be formatted".
int write_report_in(std::span<char> buffer, std::FILE* out, double mean);

// write_report_in with a buffer on the stack that fits the report of any
// double.
int write_report(std::FILE* out, double mean);

// Runs `body` and returns its exit status. An exception escaping it is
// written to `out` as an "Error: " line instead, in one call, and the
// status is 1.
int run_guarded(int (*body)(std::FILE* out), std::FILE* out) noexcept;

// Flushes and closes `out` and returns 0 if everything written to it got
// through.
// Otherwise says so on `diagnostics` and returns 1.
int close_output(std::FILE* out, std::FILE* diagnostics);

// The whole program around `body`: writes to `out` fully buffered, runs
// `body` under run_guarded, closes `out` with close_output and returns the
// exit status, that of the body unless the output failed.
int run_top_level(int (*body)(std::FILE* out), std::FILE* out, std::FILE* diagnostics);

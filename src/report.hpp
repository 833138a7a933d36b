#pragma once

#include <cstdio>

// Writes the report for `mean`: the line "xm: <mean in %f form>" and an
// empty line after it, handed to `out` in one call.
void write_report(std::FILE* out, double mean);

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

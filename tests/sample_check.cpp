// Stands in for the report module around the program's own entry point,
// src/main.cpp: instead of printing the mean, it checks it bit for bit.
// The program exits 0 only if the entry point reported once, with the mean
// 2.5799999999999996 of the built-in sample summed in its order.

#include "report.hpp"

#include <bit>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::uint64_t expected_mean = 0x4004a3d70a3d70a3U; // 2.5799999999999996
int exact_reports = 0;
int other_reports = 0;

} // namespace

int write_report(std::FILE* /*out*/, double mean)
{
    const auto bits = std::bit_cast<std::uint64_t>(mean);
    if (bits == expected_mean) {
        ++exact_reports;
        return 0;
    }
    ++other_reports;
    std::printf("the entry point reported the mean %a (bits %016llx), not 2.5799999999999996 "
                "(bits %016llx)\n",
                mean, static_cast<unsigned long long>(bits),
                static_cast<unsigned long long>(expected_mean));
    return 0;
}

int run_top_level(int (*body)(std::FILE* out), std::FILE* out, std::FILE* /*diagnostics*/)
{
    const int status = body(out);
    std::printf("entry point: status %d, %d exact report(s), %d other(s)\n", status, exact_reports,
                other_reports);
    return status == 0 && exact_reports == 1 && other_reports == 0 ? 0 : 1;
}

#include "arithmetic_mean.hpp"
#include "report.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

int report_sample_mean(std::FILE* out)
{
    constexpr std::uint32_t sample_count = 5;
    const std::array<double, sample_count> sample{2.3, 4.3, 6.3, 2.3, -2.3};
    const double mean = arithmetic_mean(SampleView{sample_count, sample.data()});
    write_report(out, mean);
    return 0;
}

} // namespace

// The command line is accepted and ignored.
int main()
{
    return run_top_level(report_sample_mean, stdout, stderr);
}

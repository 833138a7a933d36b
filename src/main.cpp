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
    // On a terminal the C library sends output line by line, and the error
    // number of a line that fails to leave is gone by the time close_output
    // reports it. Fully buffered, the whole report leaves in one write when
    // the stream is closed, where the reason of a failure is still known.
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    const int status = run_guarded(report_sample_mean, stdout);
    const int output_status = close_output(stdout, stderr);
    return status != 0 ? status : output_status;
}

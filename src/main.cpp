#include "arithmetic_mean.hpp"
#include "report.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>

// Each value of the sample is the double nearest to its decimal literal.
// GCC's -fsingle-precision-constant would round the literals to float
// first, and the mean with them.
constexpr double sample_literal = 2.3;
// The comment below names the message for configure and the tests
// (cmake/refusals.cmake).
// clang-format off
// refusal literals
static_assert(std::bit_cast<std::uint64_t>(sample_literal) == 0x4002666666666666U, "the sample needs double-precision literals: build without -fsingle-precision-constant.");
// clang-format on

namespace {

int report_sample_mean(std::FILE* out)
{
    constexpr std::uint32_t sample_count = 5;
    const std::array<double, sample_count> sample{2.3, 4.3, 6.3, 2.3, -2.3};
    const double mean = arithmetic_mean(SampleView{sample_count, sample.data()});
    return write_report(out, mean);
}

} // namespace

// The command line is accepted and ignored.
int main()
{
    return run_top_level(report_sample_mean, stdout, stderr);
}

// The floor for the start-up cost of mean_report: the same report, written
// with printf by a program that uses nothing but the C library.
// bench/startup.sh measures mean_report against it, and checks that the
// two print the same bytes.

#include "report.hpp"

#include <cstdio>

int main()
{
    std::printf("xm: %.*f\n\n", report_decimals, 2.5799999999999996);
    return 0;
}

#include "arithmetic_mean.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

std::uint32_t count_of(const std::vector<double>& values)
{
    return static_cast<std::uint32_t>(values.size());
}

double mean_of(const std::vector<double>& values)
{
    return arithmetic_mean(SampleView{count_of(values), values.data()});
}

std::uint64_t bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double largest = std::numeric_limits<double>::max();

TEST(ArithmeticMean, BuiltInSample)
{
    // Running sums 2.3, 6.6, 12.899999999999999, 15.2, 12.899999999999999.
    EXPECT_EQ(bits(mean_of({2.3, 4.3, 6.3, 2.3, -2.3})), 0x4004a3d70a3d70a3U); // 2.5799999999999996
}

TEST(ArithmeticMean, SumsLeftToRightRoundingEachStep)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        double expected;
    };
    const std::vector<Case> cases = {
        {"one value", {-7.25}, -7.25},
        {"largest finite value alone", {largest}, largest},
        {"sum starts at +0.0", {-0.0}, 0.0},
        // Compensated or extended-precision summation keeps the 1.0: 1/3.
        {"absorbed small term", {1e16, 1.0, -1e16}, 0.0},
        // Pairwise gives 0.25; compensated, reversed or sorted order give 0.5.
        {"order of absorption", {0x1p53, 1.0, 1.0, -0x1p53}, 0.0},
        {"rounded partial sums", {0.1, 0.2, 0.3}, 0x1.999999999999bp-3},
        // A scaled sum would not overflow and would give the largest value.
        {"overflowing sum", {largest, largest}, infinity},
        {"positive infinity", {1.0, infinity, 2.0}, infinity},
        {"negative infinity", {-infinity, 1.0}, -infinity},
        // Flushed to zero, as after fast-math start-up code, the sum is 0.
        {"subnormal values", {0x0.4p-1022, 0x0.4p-1022}, 0x0.4p-1022},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bits(mean_of(c.values)), bits(c.expected));
    }
}

TEST(ArithmeticMean, NaNResults)
{
    struct Case {
        const char* name;
        std::vector<double> values;
    };
    const std::vector<Case> cases = {
        {"NaN inside", {1.0, nan, 2.0}},
        {"NaN last", {1.0, 2.0, nan}},
        {"opposite infinities", {infinity, 1.0, -infinity}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(std::isnan(mean_of(c.values)));
    }
}

TEST(ArithmeticMean, EmptyViewIsNaN)
{
    EXPECT_TRUE(std::isnan(arithmetic_mean(SampleView{0, nullptr})));
}

// Zero-filled pages that the system provides only once they are touched.
class ZeroPages {
public:
    explicit ZeroPages(std::size_t size) : length(size)
    {
#ifdef _WIN32
        start = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
        start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED) {
            start = nullptr;
        }
#endif
    }
    ZeroPages(const ZeroPages&) = delete;
    ZeroPages& operator=(const ZeroPages&) = delete;
    ~ZeroPages()
    {
        if (start == nullptr) {
            return;
        }
#ifdef _WIN32
        VirtualFree(start, 0, MEM_RELEASE);
#else
        munmap(start, length);
#endif
    }

    std::size_t length;
    void* start = nullptr;
};

TEST(ArithmeticMean, DividesByTheExactCount)
{
    // 2^24 + 1 is the smallest count a float cannot hold: converted through
    // float it would become 2^24. All values but the last are zero, from
    // untouched anonymous pages, so the view costs 128 MiB of address space
    // but almost no memory.
    constexpr std::uint32_t count = (1U << 24) + 1;
    const std::size_t length = std::size_t{count} * sizeof(double);
    const ZeroPages pages(length);
    ASSERT_NE(pages.start, nullptr);
    auto* values = static_cast<double*>(pages.start);
    values[count - 1] = 0x1p24 + 1.0;
    EXPECT_EQ(bits(arithmetic_mean(SampleView{count, values})), bits(1.0));
}

} // namespace

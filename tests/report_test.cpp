#include "report.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The mean of the program's sample and its report, which every test but
// the formatter's own table writes or expects; that table spells out each
// report it checks.
constexpr double sample_mean = 2.5799999999999996;
constexpr const char* sample_report = "xm: 2.580000\n\n";

// A temporary file, opened for reading and writing in binary mode and
// removed when closed. Windows' tmpfile makes its file in the root folder
// of the current drive, where a user may not be allowed to write (under
// Wine 10, it fails); so there it is made in the user's folder for
// temporary files.
std::FILE* temporary_stream()
{
#ifdef _WIN32
    std::array<char, MAX_PATH + 1> folder{};
    std::array<char, MAX_PATH + 1> name{};
    if (GetTempPathA(static_cast<DWORD>(folder.size()), folder.data()) == 0 ||
        GetTempFileNameA(folder.data(), "mrt", 0, name.data()) == 0) {
        return nullptr;
    }
    return std::fopen(name.data(), "w+bD");
#else
    return std::tmpfile();
#endif
}

// A stream the test owns, a temporary file, whose bytes can be read back.
class ReportTest : public testing::Test {
protected:
    ~ReportTest() override
    {
        if (stream != nullptr) {
            std::fclose(stream);
        }
    }

    void SetUp() override { ASSERT_NE(stream, nullptr); }

    // Everything written to the stream so far.
    std::string written()
    {
        std::string text;
        std::fseek(stream, 0, SEEK_SET);
        for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
            text += static_cast<char>(c);
        }
        std::fseek(stream, 0, SEEK_END);
        return text;
    }

    std::FILE* stream = temporary_stream();
};

#ifdef _WIN32
// A stream on a pipe whose reading end is already closed: Windows has no
// device that is always full, and every write to such a pipe fails,
// with EINVAL ("the pipe is being closed").
std::FILE* failing_stream()
{
    std::array<int, 2> ends{};
    if (_pipe(ends.data(), 4096, _O_BINARY) != 0) {
        return nullptr;
    }
    _close(ends[0]);
    return _fdopen(ends[1], "wb");
}
constexpr const char* write_failure = "mean_report: write error: Invalid argument\n";
#else
// On /dev/full every write fails with ENOSPC.
std::FILE* failing_stream()
{
    return std::fopen("/dev/full", "w");
}
constexpr const char* write_failure = "mean_report: write error: No space left on device\n";
#endif

TEST_F(ReportTest, FormatsMeanInFixedNotationAndAnEmptyLine)
{
    struct Case {
        double mean;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {2.5799999999999996, "xm: 2.580000\n\n"},
        {-0.0000005, "xm: -0.000000\n\n"},
        {0.0000015, "xm: 0.000002\n\n"},
        {1e16, "xm: 10000000000000000.000000\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string before = written();
        write_report(stream, c.mean);
        EXPECT_EQ(written().substr(before.size()), c.expected);
    }
}

TEST_F(ReportTest, ReportThatCannotBeFormattedWholeIsAnError)
{
    // The report needs room for its bytes, and for snprintf's terminating
    // null one more.
    const std::size_t length = std::strlen(sample_report);
    struct Case {
        std::size_t room;
        int status;
        const char* written;
    };
    const std::vector<Case> cases = {
        {0, 1, "Error: the report could not be formatted\n"},
        {1, 1, "Error: the report could not be formatted\n"},
        {length, 1, "Error: the report could not be formatted\n"},
        {length + 1, 0, sample_report},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        std::vector<char> buffer(c.room + 1, '#');
        const std::string before = written();
        EXPECT_EQ(write_report_in(std::span(buffer.data(), c.room), stream, sample_mean), c.status);
        EXPECT_EQ(written().substr(before.size()), c.written);
        EXPECT_EQ(buffer.back(), '#') << "formatted past the buffer";
    }
}

// A body for the guard or the top level, the status it must return and
// what it must write.
struct BodyCase {
    const char* name;
    int (*body)(std::FILE* out);
    int status;
    std::string written;
};

// A reason longer than the line the report module formats on the stack.
const std::string long_reason(300, 'x');

int throws_long_reason(std::FILE* /*out*/)
{
    throw std::runtime_error(long_reason);
}

TEST_F(ReportTest, GuardReturnsBodyStatusOrReportsEscapingException)
{
    const std::vector<BodyCase> cases = {
        {"body returns", [](std::FILE* out) { return write_report(out, sample_mean); }, 0,
         sample_report},
        {"body returns a failure of its own", [](std::FILE*) { return 3; }, 3, ""},
        {"exception with a message",
         [](std::FILE*) -> int { throw std::runtime_error("sample unavailable"); }, 1,
         "Error: sample unavailable\n"},
        {"exception without a message", [](std::FILE*) -> int { throw 42; }, 1,
         "Error: unknown exception\n"},
        {"exception with a long message", throws_long_reason, 1, "Error: " + long_reason + "\n"},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = written();
        EXPECT_EQ(run_guarded(c.body, stream), c.status);
        EXPECT_EQ(written().substr(before.size()), c.written);
    }
}

TEST_F(ReportTest, CloseOutputSaysWhetherEverythingGotThrough)
{
    struct Case {
        const char* name;
        int buffering;
        const char* message;
    };
    // Unbuffered, the write fails before the close, which then has nothing
    // left to write.
    const std::vector<Case> cases = {
        {"failure when closing", _IOFBF, write_failure},
        {"failure before closing", _IONBF, "mean_report: write error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* out = failing_stream();
        ASSERT_NE(out, nullptr);
        std::setvbuf(out, nullptr, c.buffering, BUFSIZ);
        std::fputs(sample_report, out);
        const std::string before = written();
        EXPECT_EQ(close_output(out, stream), 1);
        EXPECT_EQ(written().substr(before.size()), c.message);
    }
}

TEST_F(ReportTest, CloseOutputIsSilentWhenEverythingGotThrough)
{
    std::FILE* out = temporary_stream();
    ASSERT_NE(out, nullptr);
    std::fputs(sample_report, out);
    EXPECT_EQ(close_output(out, stream), 0);
    EXPECT_EQ(written(), "");
}

#ifndef _WIN32
// A stream on one end of a SOCK_SEQPACKET socket pair: each write to it
// arrives at `reader` as one record. Null on failure.
struct RecordingStream {
    std::FILE* stream = nullptr;
    int reader = -1;
};

RecordingStream recording_stream()
{
    std::array<int, 2> sockets{};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets.data()) != 0) {
        return {};
    }
    return {fdopen(sockets[1], "w"), sockets[0]};
}

// The writes that have reached a SOCK_SEQPACKET socket, each as one record.
std::vector<std::string> records_from(int socket)
{
    std::vector<std::string> records;
    std::array<char, 4096> record{};
    ssize_t got = 0;
    while ((got = recv(socket, record.data(), record.size(), MSG_DONTWAIT)) > 0) {
        records.emplace_back(record.data(), static_cast<std::size_t>(got));
    }
    return records;
}

#endif

int reports(std::FILE* out)
{
    return write_report(out, sample_mean);
}

int throws(std::FILE* /*out*/)
{
    throw std::runtime_error("sample unavailable");
}

TEST_F(ReportTest, TopLevelWritesOnceAndReturnsBodyStatus)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no socket pair that keeps each write apart; the binary tests "
                    "check that mean_report.exe writes its report once, on such a socket of "
                    "the machine that runs it under Wine.";
#else
    const std::vector<BodyCase> cases = {
        {"report", reports, 0, sample_report},
        {"exception", throws, 1, "Error: sample unavailable\n"},
        {"exception with a long message", throws_long_reason, 1, "Error: " + long_reason + "\n"},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingStream out = recording_stream();
        ASSERT_NE(out.stream, nullptr);
        EXPECT_EQ(run_top_level(c.body, out.stream, stream), c.status);
        EXPECT_EQ(records_from(out.reader), std::vector<std::string>{c.written});
        EXPECT_EQ(written(), "");
        close(out.reader);
    }
#endif
}

TEST_F(ReportTest, TopLevelFailsWhenOutputFails)
{
    struct Case {
        const char* name;
        int (*body)(std::FILE* out);
    };
    const std::vector<Case> cases = {{"report", reports}, {"exception", throws}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* out = failing_stream();
        ASSERT_NE(out, nullptr);
        const std::string before = written();
        EXPECT_EQ(run_top_level(c.body, out, stream), 1);
        EXPECT_EQ(written().substr(before.size()), write_failure);
    }
}

} // namespace

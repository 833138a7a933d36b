#include "report.hpp"

#include <array>
#include <cerrno>
#include <cfloat>
#include <cstring>
#include <exception>

namespace {

// Hands `length` bytes to `out` in one call. Some C libraries send what
// one call formats at once, whatever the buffering (msvcrt's fprintf does,
// at a line feed, under Wine), so a text that is handed over whole is the
// only one sure to leave whole.
void write_whole(std::FILE* out, const char* text, std::size_t length)
{
    std::fwrite(text, 1, length, out);
}

// The line "Error: <reason>", formatted whole on the stack where it fits,
// as it always does for the program's own reasons. A longer one goes in
// pieces, with no memory of its own: the program uses no heap. The fully
// buffered stream of run_top_level still sends it in one write, as long as
// it fits the stream's buffer. A C library that sends each call as it
// comes (write_whole) can let such a line leave in pieces.
void write_error_line(std::FILE* out, const char* reason) noexcept
{
    std::array<char, 256> line{};
    const int length = std::snprintf(line.data(), line.size(), "Error: %s\n", reason);
    if (length < 0) {
        return;
    }
    const auto size = static_cast<std::size_t>(length);
    if (size < line.size()) {
        write_whole(out, line.data(), size);
        return;
    }
    std::fputs("Error: ", out);
    std::fputs(reason, out);
    std::fputc('\n', out);
}

} // namespace

int write_report_in(std::span<char> buffer, std::FILE* out, double mean)
{
    // printf's decimal point is that of LC_NUMERIC. The program never calls
    // setlocale, so it stays in the "C" locale and always prints '.'.
    const int length =
        std::snprintf(buffer.data(), buffer.size(), "xm: %.*f\n\n", report_decimals, mean);
    // A negative length is the C library's own failure (an encoding error,
    // or a length past INT_MAX); one that does not fit is a report cut
    // short. Either way no report is written, and the run fails. The reason
    // is said without an exception: throwing one links more of the static
    // C++ runtime into the program, which cost its start-up some 14,000
    // instructions more (GCC 12 on Debian 12, the default link).
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        write_error_line(out, "the report could not be formatted");
        return 1;
    }
    write_whole(out, buffer.data(), static_cast<std::size_t>(length));
    return 0;
}

int write_report(std::FILE* out, double mean)
{
    // The longest mean the report prints: a sign, the DBL_MAX_10_EXP + 1
    // digits of the largest double, a point and the decimals.
    constexpr std::size_t longest_mean = 1 + (DBL_MAX_10_EXP + 1) + 1 + report_decimals;
    std::array<char, sizeof "xm: " + longest_mean + sizeof "\n\n"> report{};
    return write_report_in(report, out, mean);
}

int run_guarded(int (*body)(std::FILE* out), std::FILE* out) noexcept
{
    try {
        return body(out);
    } catch (const std::exception& error) {
        write_error_line(out, error.what());
    } catch (...) {
        write_error_line(out, "unknown exception");
    }
    return 1;
}

// Output is buffered, so a full disk or a closed descriptor usually shows
// only when the buffer is flushed. The stream is flushed here, and the flush
// checked, before it is closed: a C library's fclose can return 0 when its
// own final flush failed (Windows' does), so only fflush says for certain
// that everything got through before the exit status claims success.
int close_output(std::FILE* out, std::FILE* diagnostics)
{
    const bool earlier_failure = std::ferror(out) != 0;
    errno = 0;
    const bool flush_failed = std::fflush(out) != 0;
    int reason = flush_failed ? errno : 0;
    errno = 0;
    const bool close_failed = std::fclose(out) != 0;
    if (close_failed && reason == 0) {
        reason = errno;
    }
    if (!earlier_failure && !flush_failed && !close_failed) {
        return 0;
    }
    // The reason for an earlier failed write is no longer known.
    if (reason != 0) {
        std::fprintf(diagnostics, "mean_report: write error: %s\n", std::strerror(reason));
    } else {
        std::fputs("mean_report: write error\n", diagnostics);
    }
    return 1;
}

int run_top_level(int (*body)(std::FILE* out), std::FILE* out, std::FILE* diagnostics)
{
    // On a terminal the C library sends output line by line, and on a pipe
    // in chunks of its buffer. Fully buffered, the whole report (or the
    // Error: line) leaves in one write when the stream is flushed: atomic on
    // a pipe that other runs share, and, where it fails, with its reason
    // still known to close_output.
    std::setvbuf(out, nullptr, _IOFBF, BUFSIZ);
    const int status = run_guarded(body, out);
    const int output_status = close_output(out, diagnostics);
    return status != 0 ? status : output_status;
}

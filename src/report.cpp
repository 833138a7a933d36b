#include "report.hpp"

#include <cerrno>
#include <cstring>
#include <exception>

// "%f" uses the decimal point of LC_NUMERIC. The program never calls
// setlocale, so it stays in the "C" locale and always prints '.'.
void write_report(std::FILE* out, double mean)
{
    std::fprintf(out, "xm: %f\n", mean);
    std::fputc('\n', out);
}

int run_guarded(int (*body)(std::FILE* out), std::FILE* out) noexcept
{
    try {
        return body(out);
    } catch (const std::exception& error) {
        std::fprintf(out, "Error: %s\n", error.what());
    } catch (...) {
        std::fputs("Error: unknown exception\n", out);
    }
    return 1;
}

// Output is buffered, so a full disk or a closed descriptor usually shows
// only when the buffer is flushed; closing the stream here, once, catches it
// wherever it happened, before the exit status claims success.
int close_output(std::FILE* out, std::FILE* diagnostics)
{
    const bool earlier_failure = std::ferror(out) != 0;
    errno = 0;
    const bool close_failed = std::fclose(out) != 0;
    if (!earlier_failure && !close_failed) {
        return 0;
    }
    // The reason for an earlier failed write is no longer known.
    const int reason = close_failed ? errno : 0;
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
    // Error: line) leaves in one write when the stream is closed: atomic on
    // a pipe that other runs share, and, where it fails, with its reason
    // still known to close_output.
    std::setvbuf(out, nullptr, _IOFBF, BUFSIZ);
    const int status = run_guarded(body, out);
    const int output_status = close_output(out, diagnostics);
    return status != 0 ? status : output_status;
}

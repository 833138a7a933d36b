// Runs the real mean_report binary as a child process and checks what a
// user sees: the bytes on standard output and standard error, and the exit
// status. In a cross build the binary is started through its emulator. A
// Windows program (program_is_windows) is started through Wine by a
// wrapper, and has Windows' expectations.

#include "program_under_test.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Standard output and standard error are text streams: on Windows each
// line feed leaves as CR LF.
const std::string line_end = program_is_windows ? "\r\n" : "\n";

// The program's whole output: the file MEAN_REPORT_EXPECTED_REPORT names
// (tests/expected_report.txt), each line feed in it made line_end. A file
// that cannot be read ends the test program, saying so, before any test.
std::string expected_report()
{
    const char* const path = MEAN_REPORT_EXPECTED_REPORT;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file || bytes.empty()) {
        std::fprintf(stderr, "cannot read the expected report %s\n", path);
        std::exit(1);
    }
    std::string text;
    for (const char c : bytes) {
        text += c == '\n' ? line_end : std::string(1, c);
    }
    return text;
}
const std::string report = expected_report();

// What the program says when a write fails for `reason`.
std::string write_error(const std::string& reason)
{
    return "mean_report: write error: " + reason + line_end;
}

// Long enough for a loaded machine, short enough that a program blocked on
// standard input fails the test instead of hanging it.
constexpr auto time_limit = std::chrono::seconds(10);
// For the tools that prepare a test: compiling a locale takes seconds of
// processor time, several times that on a machine busy with other builds.
constexpr auto tool_time_limit = std::chrono::seconds(120);

enum class Input : std::uint8_t { null_device, closed, idle_pipe };
// `records` captures standard output on a SOCK_SEQPACKET socket, where each
// write arrives as one record.
enum class Output : std::uint8_t {
    captured,
    records,
    full_device,
    closed,
    broken_pipe,
    hung_up_terminal,
    // A file that the child may not grow: its file size limit is 0.
    over_size_limit
};

// What the signal of a failed write does in the child: end it (the
// default), nothing, or wait blocked while the write fails. Both signals
// that a write raises are set so: SIGPIPE, for a pipe whose reader has
// gone, and SIGXFSZ, for a file past the size limit.
enum class WriteSignal : std::uint8_t { default_action, ignored, blocked };

struct Launch {
    std::vector<std::string> argv;
    std::vector<std::string> env; // the child's whole environment
    Input input = Input::null_device;
    Output output = Output::captured;
    std::chrono::seconds limit = time_limit;
    WriteSignal write_signal = WriteSignal::default_action;
};

struct Outcome {
    int status = -1; // exit status; -1 if the child did not exit normally
    int signal = 0;  // the signal that ended the child, if one did
    bool timed_out = false;
    std::string out;
    std::string err;
    std::vector<std::string> out_reads; // with Output::records, one a write
};

// A pipe, or a socket pair whose first socket is read and second written.
class Pipe {
public:
    explicit Pipe(bool records = false)
    {
        std::array<int, 2> fds{};
        const int made = records ? socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds.data())
                                 : pipe2(fds.data(), O_CLOEXEC);
        if (made == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        close_end(read_end);
        close_end(write_end);
    }

    static void close_end(int& fd)
    {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }

    int read_end = -1;
    int write_end = -1;
};

// The terminal end of a pseudo-terminal whose other end is already closed,
// as a terminal is after its line was hung up: every write to it fails
// with EIO.
class HungUpTerminal {
public:
    HungUpTerminal()
    {
        const int controller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        std::array<char, 128> name{};
        if (controller >= 0 && grantpt(controller) == 0 && unlockpt(controller) == 0 &&
            ptsname_r(controller, name.data(), name.size()) == 0) {
            fd = open(name.data(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        }
        if (controller >= 0) {
            close(controller);
        }
    }
    HungUpTerminal(const HungUpTerminal&) = delete;
    HungUpTerminal& operator=(const HungUpTerminal&) = delete;
    ~HungUpTerminal() { Pipe::close_end(fd); }

    int fd = -1;
};

// An empty regular file that no name reaches, removed when it is closed.
class UnnamedFile {
public:
    UnnamedFile()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "mean_report.XXXXXX").string();
        fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) {
            unlink(pattern.c_str());
        }
    }
    UnnamedFile(const UnnamedFile&) = delete;
    UnnamedFile& operator=(const UnnamedFile&) = delete;
    ~UnnamedFile() { Pipe::close_end(fd); }

    int fd = -1;
};

// Without descriptors 0 to 2 of its own, the test's pipes could land on them
// and be closed or replaced by the child's set-up.
void ensure_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1) {
            open("/dev/null", O_RDWR); // takes the lowest free descriptor, fd
        }
    }
}

std::vector<char*> c_strings(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& s : strings) {
        pointers.push_back(const_cast<char*>(s.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Reads the child's captured streams until both end or `limit` passes,
// each read into one string.
bool drain(std::array<int, 2> fds, std::array<std::vector<std::string>*, 2> sinks,
           std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::array<pollfd, 2> polled{pollfd{fds[0], POLLIN, 0}, pollfd{fds[1], POLLIN, 0}};
    while (polled[0].fd >= 0 || polled[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (poll(polled.data(), polled.size(), static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (polled[i].fd < 0 || polled[i].revents == 0) {
                continue;
            }
            std::array<char, 4096> chunk{};
            const ssize_t got = read(polled[i].fd, chunk.data(), chunk.size());
            if (got > 0) {
                sinks[i]->emplace_back(chunk.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                polled[i].fd = -1;
            }
        }
    }
    return true;
}

std::string joined(const std::vector<std::string>& reads)
{
    std::string whole;
    for (const std::string& read : reads) {
        whole += read;
    }
    return whole;
}

Outcome run(const Launch& launch)
{
    ensure_standard_descriptors();
    Pipe input;
    Pipe output(launch.output == Output::records);
    Pipe errors;
    std::optional<HungUpTerminal> terminal;
    int terminal_fd = -1;
    if (launch.output == Output::hung_up_terminal) {
        terminal_fd = terminal.emplace().fd;
        if (terminal_fd < 0) {
            ADD_FAILURE() << "cannot open a pseudo-terminal";
            return {};
        }
    }
    std::optional<UnnamedFile> size_limited;
    if (launch.output == Output::over_size_limit && size_limited.emplace().fd < 0) {
        ADD_FAILURE() << "cannot make a temporary file";
        return {};
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (launch.input) {
    case Input::null_device:
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        break;
    case Input::closed:
        posix_spawn_file_actions_addclose(&actions, 0);
        break;
    case Input::idle_pipe:
        posix_spawn_file_actions_adddup2(&actions, input.read_end, 0);
        break;
    }
    switch (launch.output) {
    case Output::captured:
    case Output::records:
        posix_spawn_file_actions_adddup2(&actions, output.write_end, 1);
        break;
    case Output::full_device:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    case Output::closed:
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
    case Output::broken_pipe:
        Pipe::close_end(output.read_end); // nobody will ever read
        posix_spawn_file_actions_adddup2(&actions, output.write_end, 1);
        break;
    case Output::hung_up_terminal:
        posix_spawn_file_actions_adddup2(&actions, terminal_fd, 1);
        break;
    case Output::over_size_limit:
        posix_spawn_file_actions_adddup2(&actions, size_limited->fd, 1);
        break;
    }
    posix_spawn_file_actions_adddup2(&actions, errors.write_end, 2);

    // The child starts with the write signals as the launch asks, whatever
    // this process inherited: a disposition it ignores passes through exec,
    // one at its default is set so, and the mask is set alike.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t write_signals;
    sigemptyset(&write_signals);
    sigaddset(&write_signals, SIGPIPE);
    sigaddset(&write_signals, SIGXFSZ);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(
        &attributes, launch.write_signal == WriteSignal::blocked ? &write_signals : &none);
    short flags = POSIX_SPAWN_SETSIGMASK;
    if (launch.write_signal != WriteSignal::ignored) {
        posix_spawnattr_setsigdefault(&attributes, &write_signals);
        flags |= POSIX_SPAWN_SETSIGDEF;
    }
    posix_spawnattr_setflags(&attributes, flags);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before_pipe = {};
    struct sigaction before_size = {};
    if (launch.write_signal == WriteSignal::ignored) {
        sigaction(SIGPIPE, &ignore, &before_pipe);
        sigaction(SIGXFSZ, &ignore, &before_size);
    }
    // The child inherits the file size limit, which this process holds at
    // 0 only while it starts the child, and writes to no file meanwhile.
    rlimit size_limit = {};
    getrlimit(RLIMIT_FSIZE, &size_limit);
    if (launch.output == Output::over_size_limit) {
        const rlimit none_allowed = {0, size_limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &none_allowed);
    }

    const std::vector<char*> argv = c_strings(launch.argv);
    const std::vector<char*> envp = c_strings(launch.env);
    pid_t pid = 0;
    const int spawn_error =
        posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    if (launch.output == Output::over_size_limit) {
        setrlimit(RLIMIT_FSIZE, &size_limit);
    }
    if (launch.write_signal == WriteSignal::ignored) {
        sigaction(SIGPIPE, &before_pipe, nullptr);
        sigaction(SIGXFSZ, &before_size, nullptr);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawn_error != 0) {
        ADD_FAILURE() << "cannot start " << launch.argv[0];
        return outcome;
    }

    // The write end of `input` stays open until the child is gone: standard
    // input that never ends and never delivers a byte.
    Pipe::close_end(input.read_end);
    Pipe::close_end(output.write_end);
    Pipe::close_end(errors.write_end);
    std::vector<std::string> err_reads;
    outcome.timed_out =
        !drain({output.read_end, errors.read_end}, {&outcome.out_reads, &err_reads}, launch.limit);
    outcome.out = joined(outcome.out_reads);
    outcome.err = joined(err_reads);
    if (outcome.timed_out) {
        kill(pid, SIGKILL);
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    if (WIFEXITED(wait_status)) {
        outcome.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        outcome.signal = WTERMSIG(wait_status);
    }
    return outcome;
}

// The command line that runs the program with `arguments`.
std::vector<std::string> program_with(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = program_under_test;
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

Outcome run_binary(const std::vector<std::string>& arguments, Input input = Input::null_device,
                   Output output = Output::captured)
{
    return run({program_with(arguments), {}, input, output});
}

TEST(MeanReportBinary, WritesReportWhateverTheArguments)
{
    const std::vector<std::vector<std::string>> argument_lists = {
        {}, {"--help"}, {"--version"}, {"-"}, {""}, {"-x", "--", "two words", "/nonexistent"},
    };
    for (const auto& arguments : argument_lists) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const Outcome outcome = run_binary(arguments);
        EXPECT_FALSE(outcome.timed_out);
        EXPECT_EQ(outcome.out, report);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, 0);
    }
}

TEST(MeanReportBinary, ReportLeavesInOneWrite)
{
    // One write of at most PIPE_BUF bytes is atomic on a pipe, so the
    // reports of runs that share one never interleave.
    const Outcome outcome = run_binary({}, Input::null_device, Output::records);
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.out_reads, std::vector<std::string>{report});
    EXPECT_EQ(outcome.status, 0);
}

TEST(MeanReportBinary, NeverReadsStandardInput)
{
    for (const Input input : {Input::closed, Input::idle_pipe}) {
        SCOPED_TRACE(input == Input::closed ? "closed" : "open pipe, never written");
        const Outcome outcome = run_binary({}, input);
        EXPECT_FALSE(outcome.timed_out);
        EXPECT_EQ(outcome.out, report);
        EXPECT_EQ(outcome.status, 0);
    }
}

class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "mean_report.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::filesystem::path path;
};

// The decimal point that this process's C library finds for the locale
// `name` in `locale_path`, or "" if it cannot load that locale. The test's
// own locale is "C" again afterwards.
std::string decimal_point_of(const std::string& locale_path, const char* name)
{
    setenv("LOCPATH", locale_path.c_str(), 1);
    std::string point;
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
        point = std::localeconv()->decimal_point;
    }
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    return point;
}

TEST(MeanReportBinary, DecimalPointIgnoresCommaLocale)
{
    const TemporaryDirectory locales;
    ASSERT_FALSE(locales.path.empty());
    // localedef runs natively on the build machine, whose byte order may
    // differ from that of the machine emulated for the tests; a compiled
    // locale is read only in the byte order it was written in.
    const char* byte_order =
        std::endian::native == std::endian::big ? "--big-endian" : "--little-endian";
    const Outcome built = run({{"localedef", byte_order, "-i", "de_DE", "-f", "UTF-8",
                                (locales.path / "de_DE.UTF-8").string()},
                               {},
                               Input::null_device,
                               Output::captured,
                               tool_time_limit});
    ASSERT_EQ(built.status, 0) << built.err
                               << "localedef could not make de_DE.UTF-8 from the locale sources, "
                                  "/usr/share/i18n (Debian: sudo apt-get install locales)";

    // The locale must really give a decimal comma to a program of this
    // machine, or the check below would prove nothing.
    ASSERT_EQ(decimal_point_of(locales.path.string(), "de_DE.UTF-8"), ",");

    const std::vector<std::string> env = {"LOCPATH=" + locales.path.string(), "LC_ALL=de_DE.UTF-8",
                                          "LANG=de_DE.UTF-8"};
    const Outcome outcome = run({program_with({}), env});
    EXPECT_EQ(outcome.out, report);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

TEST(MeanReportBinary, FailedWriteIsReported)
{
    struct Case {
        const char* name;
        Output output;
        const char* reason;
        const char* windows_reason; // as Wine maps the failure
    };
    const std::vector<Case> cases = {
        {"full disk", Output::full_device, "No space left on device", "No space left on device"},
        {"closed stdout", Output::closed, "Bad file descriptor", "Bad file descriptor"},
        // The C library sends output to a terminal line by line unless told
        // otherwise; the reason of a failure must not get lost on the way.
        {"hung-up terminal", Output::hung_up_terminal, "Input/output error", "Invalid argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run_binary({}, Input::null_device, c.output);
        EXPECT_FALSE(outcome.timed_out);
        EXPECT_EQ(outcome.err, write_error(program_is_windows ? c.windows_reason : c.reason));
        EXPECT_EQ(outcome.status, 1);
    }
}

// What a write that raises a signal does to the program, with the signal
// in each disposition that the process starting it can give it.
struct WriteSignalCase {
    const char* name;
    Output output;
    WriteSignal write_signal;
    int status;
    int signal;
    std::string message;
};

std::vector<WriteSignalCase> write_signal_cases()
{
    if (program_is_windows) {
        // Windows has no SIGPIPE: under Wine the write fails with EINVAL,
        // whatever the signal's disposition in the process that starts it.
        // Nor has it SIGXFSZ, or a file size limit to raise it.
        const std::string message = write_error("Invalid argument");
        return {
            {"SIGPIPE at its default", Output::broken_pipe, WriteSignal::default_action, 1, 0,
             message},
            {"SIGPIPE ignored", Output::broken_pipe, WriteSignal::ignored, 1, 0, message},
            {"SIGPIPE blocked", Output::broken_pipe, WriteSignal::blocked, 1, 0, message},
        };
    }
    return {
        // As any producer in a pipeline, the program is ended by SIGPIPE
        // at its first write, and says nothing; its status is never 0.
        {"SIGPIPE at its default", Output::broken_pipe, WriteSignal::default_action, -1, SIGPIPE,
         ""},
        // As a shell leaves it with `trap '' PIPE`.
        {"SIGPIPE ignored", Output::broken_pipe, WriteSignal::ignored, 1, 0,
         write_error("Broken pipe")},
        {"SIGPIPE blocked", Output::broken_pipe, WriteSignal::blocked, 1, 0,
         write_error("Broken pipe")},
        // A write past the file size limit (`ulimit -f`) ends it alike.
        {"SIGXFSZ at its default", Output::over_size_limit, WriteSignal::default_action, -1,
         SIGXFSZ, ""},
        {"SIGXFSZ ignored", Output::over_size_limit, WriteSignal::ignored, 1, 0,
         write_error("File too large")},
        {"SIGXFSZ blocked", Output::over_size_limit, WriteSignal::blocked, 1, 0,
         write_error("File too large")},
    };
}

TEST(MeanReportBinary, WriteSignal)
{
    for (const WriteSignalCase& c : write_signal_cases()) {
        SCOPED_TRACE(c.name);
        const Outcome outcome =
            run({program_with({}), {}, Input::null_device, c.output, time_limit, c.write_signal});
        EXPECT_FALSE(outcome.timed_out);
        EXPECT_EQ(outcome.err, c.message);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.signal, c.signal);
    }
}

} // namespace

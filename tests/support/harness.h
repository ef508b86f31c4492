#ifndef ZEVLIST_TESTS_HARNESS_H
#define ZEVLIST_TESTS_HARNESS_H

// The runner of the suites that run the built program: a command line in a
// directory, its standard output, standard error and exit status, through
// the launcher that the environment names (wine, qemu-user, DOSBox), and the
// reasons why a case cannot run here. The suite's build defines
// ZEVLIST_BINARY (the program) and ZEVLIST_FAULT_SHIM (the preloaded fault
// injector).

#include "scratch.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// closed: standard input is closed too, so that the files the program opens
// take the numbers of both. broken: a pipe that nobody reads.
enum class StandardOutput { captured, closed, full, broken };

// Another user, for the cases about who made a file; the program runs as
// nobody only where the suite runs as root.
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

enum class User { runner, nobody };

// program: the arguments go to the program under test, through the launcher.
// as_given: the arguments are a whole command line of their own (DOSBox's
// runner, mtools, another build), run with no launcher in front.
enum class Command { program, as_given };

struct Invocation {
    std::vector<std::string> args = {};
    StandardOutput standard_output = StandardOutput::captured;
    std::string slow_stdin = {}; // fed through a pipe a few bytes at a time
    long long file_size_limit = -1;
    long long address_space_limit = -1;
    long long stack_limit = -1;
    // The program started with no environment but what the harness sets:
    // the environment takes room from a small stack.
    bool empty_environment = false;
    long long descriptor_limit = -1;
    std::string faults = {}; // for the preloaded fault shim; see fault_shim.cpp
    User user = User::runner;
    unsigned timeout_seconds = 120; // a hang fails the case instead of the whole suite
    Command command = Command::program;
    // Run in a process of its own while the program runs (the other end of
    // a FIFO, say), in the same directory; ended and reaped after it.
    std::function<void(const std::filesystem::path&)> companion = nullptr;
};

struct Result {
    int status = -1;
    std::string out = {};
    std::string err = {}; // shown only when a case fails, or as the reason for a skip
};

// For a failure's message: what the program or its launcher said on
// standard error, which a passing case never shows.
inline std::string standard_error_of(const Result& result)
{
    return result.err.empty() ? "nothing on standard error" : "standard error: " + result.err;
}

// The launcher's own words on why a case cannot run on its platform.
inline std::string why_cannot_express(const Result& result)
{
    std::string reason = result.err.substr(0, result.err.find('\n'));
    return reason.empty() ? "the launcher's platform cannot express this case" : reason;
}

inline Invocation as_command(std::vector<std::string> words)
{
    Invocation invocation;
    invocation.args = std::move(words);
    invocation.command = Command::as_given;
    return invocation;
}

inline bool has_launcher()
{
    return std::getenv("ZEVLIST_COMMAND_PREFIX") != nullptr;
}

// What the launcher does, from ZEVLIST_LAUNCHER_TRAITS, separated by commas:
//   keeps-host     passes the host's paths, links, descriptors and users
//                  through as they are (qemu-user; wine does not)
//   captured-only  hands back a captured standard output only (DOSBox)
//   case-blind     names new files in its own case (DOS: capitals)
//   windows-names  takes Windows's names, the \\?\ form included, with the
//                  host's root as Z: (wine)
inline bool launcher_has(const std::string& trait)
{
    const char* traits = std::getenv("ZEVLIST_LAUNCHER_TRAITS");
    std::istringstream stream(traits ? traits : "");
    for (std::string word; std::getline(stream, word, ',');)
        if (word == trait)
            return true;
    return false;
}

inline bool launcher_keeps_host()
{
    return !has_launcher() || launcher_has("keeps-host");
}

// A launcher's status for a case that its platform cannot express; it says
// why on standard error.
constexpr int CANNOT_EXPRESS = 125;

// ZEVLIST_PROGRAM names another build of the program than this suite's own.
inline const char* built_program()
{
    const char* program = std::getenv("ZEVLIST_PROGRAM");
    return program ? program : ZEVLIST_BINARY;
}

// The program copied where any user may run it: the build tree may lie in a
// directory that only its owner can enter.
struct SharedProgram {
    fs::path directory;
    fs::path program;
    SharedProgram()
    {
        std::string pattern = (fs::temp_directory_path() / "zevlist-program-XXXXXX").string();
        directory = mkdtemp(pattern.data());
        program = directory / "zevlist";
        fs::copy_file(built_program(), program);
        fs::permissions(directory,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                | fs::perms::others_exec);
    }
    ~SharedProgram()
    {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
};

inline std::string program_for(User user)
{
    if (user == User::nobody) {
        static const SharedProgram shared;
        return shared.program.string();
    }
    return built_program();
}

// ZEVLIST_COMMAND_PREFIX names the launcher that runs the program: one
// program, never split, since its path may hold a space (a launcher that
// needs arguments is a script of its own, as a cross build's emulator is).
inline std::vector<std::string> command_line(const Invocation& invocation)
{
    if (invocation.command == Command::as_given)
        return invocation.args;
    std::vector<std::string> words;
    if (const char* launcher = std::getenv("ZEVLIST_COMMAND_PREFIX"))
        words.push_back(launcher);
    words.push_back(program_for(invocation.user));
    words.insert(words.end(), invocation.args.begin(), invocation.args.end());
    return words;
}

inline void write_all(int descriptor, const std::string& data)
{
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t count = write(descriptor, data.data() + done, data.size() - done);
        if (count <= 0)
            return; // the other end stopped reading: its result tells the rest
        done += static_cast<std::size_t>(count);
    }
}

// Reads both pipes to their ends at once, so that neither fills while the
// other is waited on.
inline void read_both(int out_descriptor, std::string& out, int err_descriptor, std::string& err)
{
    pollfd pipes[2] = {{out_descriptor, POLLIN, 0}, {err_descriptor, POLLIN, 0}};
    std::string* texts[2] = {&out, &err};
    while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
        if (poll(pipes, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (pipes[i].fd < 0 || pipes[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t count = read(pipes[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(count));
            } else {
                close(pipes[i].fd);
                pipes[i].fd = -1;
            }
        }
    }
}

inline Result run_program(const fs::path& directory, const Invocation& invocation)
{
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> words = command_line(invocation);
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    // Started before the pipes exist, so that it holds none of them open.
    pid_t companion = -1;
    if (invocation.companion) {
        companion = fork();
        if (companion == 0) {
            alarm(invocation.timeout_seconds);
            invocation.companion(directory);
            _exit(0);
        }
    }

    int out_pipe[2];
    int err_pipe[2];
    int in_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(in_pipe) != 0)
        return {-1, "", "pipe failed"};
    if (invocation.standard_output == StandardOutput::broken) {
        // Closed before the program starts, so that its first write fails.
        close(out_pipe[0]);
        out_pipe[0] = -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0)
            _exit(121);
        dup2(in_pipe[0], STDIN_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        switch (invocation.standard_output) {
        case StandardOutput::captured:
            dup2(out_pipe[1], STDOUT_FILENO);
            break;
        case StandardOutput::closed:
            close(STDIN_FILENO);
            close(STDOUT_FILENO);
            break;
        case StandardOutput::full:
            dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
            break;
        case StandardOutput::broken:
            dup2(out_pipe[1], STDOUT_FILENO);
            break;
        }
        for (int descriptor : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]})
            if (descriptor > STDERR_FILENO)
                close(descriptor);
        for (const auto& [resource, value] :
            {std::pair {RLIMIT_FSIZE, invocation.file_size_limit},
                std::pair {RLIMIT_AS, invocation.address_space_limit}, std::pair {RLIMIT_STACK, invocation.stack_limit},
                std::pair {RLIMIT_NOFILE, invocation.descriptor_limit}})
            if (value >= 0) {
                const rlimit limit {static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
                setrlimit(resource, &limit);
            }
        // Under a descriptor limit the program starts with the standard
        // three alone, whatever the suite's runner left open.
        if (invocation.descriptor_limit >= 0)
            close_range(STDERR_FILENO + 1, ~0U, 0);
        // The loader's complaint when memory is short is not the program's.
        if (invocation.address_space_limit >= 0)
            dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
        if (invocation.empty_environment)
            clearenv();
        if (!invocation.faults.empty()) {
            // The loader splits LD_PRELOAD at spaces, and the build's path
            // may hold one: the shim goes by its bare name, found in its
            // directory (which only a colon could split).
            const fs::path shim = ZEVLIST_FAULT_SHIM;
            const char* libraries = std::getenv("LD_LIBRARY_PATH");
            const std::string search = shim.parent_path().string() + (libraries ? ":" + std::string(libraries) : "");
            setenv("LD_LIBRARY_PATH", search.c_str(), 1);
            setenv("LD_PRELOAD", shim.filename().c_str(), 1);
            setenv("ZEVLIST_FAULTS", invocation.faults.c_str(), 1);
            // The sanitizer runtime would insist on being loaded first.
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        }
        if (invocation.user == User::nobody
            && (setgroups(0, nullptr) != 0 || setgid(NOGROUP) != 0 || setuid(NOBODY) != 0))
            _exit(122);
        // The POSIX program says which rule refused the listing.
        setenv("ZEVLIST_EXPLAIN", "1", 1);
        // What the program meets in a shell: the signals at their defaults.
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGXFSZ, SIG_DFL);
        alarm(invocation.timeout_seconds);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);
    for (std::size_t done = 0; done < invocation.slow_stdin.size(); done += 7) {
        write_all(in_pipe[1], invocation.slow_stdin.substr(done, 7));
        usleep(200);
    }
    close(in_pipe[1]);
    Result result {-1, "", ""};
    read_both(out_pipe[0], result.out, err_pipe[0], result.err);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (companion > 0) {
        // Its work is done or can no longer matter once the program is gone.
        kill(companion, SIGKILL);
        waitpid(companion, nullptr, 0);
    }
    return result;
}

// Which rule refused the listing, as the POSIX program tells it on standard
// error where ZEVLIST_EXPLAIN asks: "" where it tells none.
inline std::string refusal_of(const Result& result)
{
    const std::string said = "zevlist: ZEVTEXT.LST refused: ";
    const std::size_t found = result.err.find(said);
    if (found == std::string::npos)
        return "";
    const std::size_t start = found + said.size();
    return result.err.substr(start, result.err.find('\n', start) - start);
}

// Whether the program tells which rule refused it: the POSIX one does,
// under qemu-user too.
inline bool tells_refusals()
{
    return launcher_keeps_host();
}

// Names are compared in small letters where the launcher names files its own
// way.
inline Files comparable(const Files& files)
{
    if (!launcher_has("case-blind"))
        return files;
    Files folded;
    for (const auto& [name, content] : files) {
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        folded[lower] = content;
    }
    return folded;
}

// host: the case needs the host's own paths, links or descriptors, which a
// launcher such as wine does not pass through as they are. faults: the fault
// shim preloaded into the program itself, not into a launcher. other_user:
// files made by another user, or the program run as one, which needs root.
enum class Needs { anything, host, faults, other_user };

// Why a case cannot run here, or nullptr when it can.
inline const char* reason_to_skip(Needs needs)
{
    switch (needs) {
    case Needs::anything:
        return nullptr;
    case Needs::host:
        return launcher_keeps_host() ? nullptr : "needs the host's own paths, links or descriptors";
    case Needs::faults:
        return has_launcher() ? "needs the host's own faults" : nullptr;
    case Needs::other_user:
        if (geteuid() != 0)
            return "needs root, to act as another user";
        return launcher_keeps_host() ? nullptr : "needs the host's own users";
    }
    return nullptr;
}

#endif

// Black-box tests of the way to the listing that need other users, user
// namespaces or a small stack: each refusal asserts which rule gave it.
// The victim is nobody; another user is an owner no account needs.

#include "case_table.h"
#include "cli_expectations.h"
#include "harness.h"
#include "scratch.h"
#include "zev_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t ATTACKER = 4242;
constexpr gid_t TEAM = 4242;

const std::string INPUT = zev_header() + zev_record('O', "other");
const std::string INPUT_LISTING = "  1 O other\r\n";
const std::string SECRET = "precious\n";

void own(const fs::path& path, uid_t owner, gid_t group, mode_t mode = 0)
{
    lchown(path.c_str(), owner, group);
    if (mode)
        chmod(path.c_str(), mode);
}

void make_directory(const fs::path& path, uid_t owner, gid_t group, mode_t mode)
{
    fs::create_directories(path);
    own(path, owner, group, mode);
}

void make_link(const fs::path& text, const fs::path& path, uid_t owner)
{
    fs::create_symlink(text, path);
    own(path, owner, owner);
}

// The victim's input and secret, in a directory of the scratch tree that
// nobody may enter.
struct Victim {
    ScratchDirectory scratch;
    fs::path home;
    fs::path input;
    fs::path secret;
    Victim()
        : home(scratch.path / "home")
        , input(home / "in.zev")
        , secret(home / "secret")
    {
        own(scratch.path, 0, 0, 0755);
        make_directory(home, NOBODY, NOGROUP, 0755);
        write_file(input, INPUT);
        write_file(secret, SECRET);
        own(input, NOBODY, NOGROUP, 0644);
        own(secret, NOBODY, NOGROUP, 0644);
    }
};

// The program as nobody in directory, behind words (say, unshare and its
// options), or a skip's reason where those words will not run there.
Result run_behind(
    const fs::path& directory, const std::vector<std::string>& words, const fs::path& input, std::string& cannot)
{
    std::vector<std::string> probe = words;
    probe.push_back("true");
    const Result probed
        = run_program(directory, Invocation {.args = probe, .user = User::nobody, .command = Command::as_given});
    if (probed.status != 0) {
        cannot = "cannot run " + words.front() + " here as nobody: " + probed.err;
        return {};
    }
    std::vector<std::string> all = words;
    for (const std::string& word : command_line(Invocation {.args = {input.string()}, .user = User::nobody}))
        all.push_back(word);
    return run_program(
        directory, Invocation {.args = all, .user = User::nobody, .timeout_seconds = 20, .command = Command::as_given});
}

void expect_refused(const Result& result, const char* refusal)
{
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, CREATE_FAILED);
    EXPECT_EQ(result.status, 10);
    if (tells_refusals()) {
        EXPECT_EQ(refusal_of(result), refusal);
    }
}

// In a user namespace that maps nobody as the overflow user, /tmp's owner
// and another user's link both show as that user: the link is no one's.
TEST(WalkCli, OverflowUserOfAPartialMapTrustedAsNoOne)
{
    if (const char* reason = reason_to_skip(Needs::other_user))
        GTEST_SKIP() << reason;
    Victim victim;
    const fs::path share = victim.scratch.path / "share";
    make_directory(share, 0, 0, 01777);
    make_link(victim.secret, share / "zevtext.lst", ATTACKER);
    std::string cannot;
    const Result result
        = run_behind(share, {"unshare", "--user", "--map-user=65534", "--map-group=65534"}, victim.input, cannot);
    if (!cannot.empty())
        GTEST_SKIP() << cannot;
    expect_refused(result, "unmapped-owner");
    EXPECT_EQ(read_file(victim.secret), SECRET);
}

// The program as nobody in a user namespace of its own whose maps are
// written from outside, as newuidmap writes a rootless one: nobody as 0,
// then a range of subordinate owners.
Result run_in_rootless_namespace(const fs::path& directory, const fs::path& input, std::string& cannot)
{
    int ready[2];
    int mapped[2];
    int out[2];
    int err[2];
    if (pipe(ready) != 0 || pipe(mapped) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        cannot = "no pipes";
        return {};
    }
    const std::vector<std::string> words = command_line(Invocation {.args = {input.string()}, .user = User::nobody});
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        alarm(20);
        char go = 'n';
        const bool alone
            = setgroups(0, nullptr) == 0 && setgid(NOGROUP) == 0 && setuid(NOBODY) == 0 && unshare(CLONE_NEWUSER) == 0;
        if (write(ready[1], alone ? "y" : "n", 1) != 1 || !alone || read(mapped[0], &go, 1) != 1 || go != 'y')
            _exit(124);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (chdir(directory.c_str()) != 0)
            _exit(121);
        setenv("ZEVLIST_EXPLAIN", "1", 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    char alone = 'n';
    const bool made = read(ready[0], &alone, 1) == 1 && alone == 'y';
    const std::string maps = "/proc/" + std::to_string(child);
    const std::string map = "         0      65534          1\n         1     100000      65536\n";
    const auto write_map = [&map](const std::string& path) {
        const int file = open(path.c_str(), O_WRONLY);
        const bool written = file >= 0 && write(file, map.data(), map.size()) == static_cast<ssize_t>(map.size());
        if (file >= 0)
            close(file);
        return written;
    };
    const bool written = made && write_map(maps + "/uid_map") && write_map(maps + "/gid_map");
    [[maybe_unused]] const ssize_t told = write(mapped[1], written ? "y" : "n", 1);
    Result result;
    char buffer[256];
    for (ssize_t count; (count = read(out[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<std::size_t>(count));
    for (ssize_t count; (count = read(err[0], buffer, sizeof buffer)) > 0;)
        result.err.append(buffer, static_cast<std::size_t>(count));
    int status = 0;
    waitpid(child, &status, 0);
    for (const int descriptor : {ready[0], ready[1], mapped[0], mapped[1], out[0], err[0]})
        close(descriptor);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!written)
        cannot = made ? "the namespace's maps could not be written" : "no user namespace for nobody";
    return result;
}

// The usual rootless map: every owner it does not map, /tmp's root among
// them, is the overflow user, and the overflow user lies in the map.
TEST(WalkCli, OverflowUserOfARootlessMapTrustedAsNoOne)
{
    if (const char* reason = reason_to_skip(Needs::other_user))
        GTEST_SKIP() << reason;
    Victim victim;
    const fs::path share = victim.scratch.path / "share";
    make_directory(share, 0, 0, 01777);
    make_link(victim.secret, share / "zevtext.lst", ATTACKER);
    std::string cannot;
    const Result result = run_in_rootless_namespace(share, victim.input, cannot);
    if (!cannot.empty())
        GTEST_SKIP() << cannot;
    expect_refused(result, "unmapped-owner");
    EXPECT_EQ(read_file(victim.secret), SECRET);
}

// With a tmpfs over /proc, no map can be read: no owner is known, and the
// user's own listing in a shared directory is refused as well.
TEST(WalkCli, UnreadableMapRefusesWhatMustBeTrusted)
{
    if (const char* reason = reason_to_skip(Needs::other_user))
        GTEST_SKIP() << reason;
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime reads its options and the leak checker its threads from /proc, which "
                    "this case hides (the walk's test of an unknown map runs sanitized)";
#endif
    struct Row {
        const char* name;
        bool planted;
    };
    for (const Row& row : {Row {"planted link", true}, Row {"own listing", false}}) {
        SCOPED_TRACE(row.name);
        Victim victim;
        const fs::path share = victim.scratch.path / "share";
        make_directory(share, 0, 0, 01777);
        if (row.planted) {
            make_link(victim.secret, share / "zevtext.lst", ATTACKER);
        } else {
            write_file(share / "zevtext.lst", OLD);
            own(share / "zevtext.lst", NOBODY, NOGROUP, 0644);
        }
        std::vector<std::string> words = {"unshare", "--user", "--map-user=0", "--map-group=0", "--mount", "sh", "-c",
            "mount -t tmpfs none /proc && exec \"$@\"", "sh"};
        std::string cannot;
        const Result result = run_behind(share, words, victim.input, cannot);
        if (!cannot.empty())
            GTEST_SKIP() << cannot;
        expect_refused(result, "unknown-namespace");
        EXPECT_EQ(read_file(victim.secret), SECRET);
        EXPECT_EQ(read_file(share / "zevtext.lst"), row.planted ? SECRET : OLD);
    }
}

// A /proc that is not the proc file system tells nothing, though made by
// the user in a namespace of their own: a tmpfs or a directory bound over
// it with a map that would trust everyone, a tmpfs over /proc/sys with
// another overflow user, or a root of its choosing for absolute links. In
// the namespace, /tmp's owner and another user's link both show as the
// overflow user.
TEST(WalkCli, ProcThatIsNotProcfsIsNotBelieved)
{
    if (const char* reason = reason_to_skip(Needs::other_user))
        GTEST_SKIP() << reason;
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime reads its options and the leak checker its threads from /proc, which "
                    "this case hides (the context's test of a /proc that is not procfs runs sanitized)";
#endif
    struct Row {
        const char* name;
        std::string mount; // run in the namespace before the program
        bool absolute; // the user's own absolute link at home, else another user's link in a shared directory
    };
    const std::string whole_map = "mkdir -p \"$F/self\" && echo \"0 0 4294967295\" >\"$F/self/uid_map\"";
    std::string cannot;
    for (const Row& row : {
             Row {"tmpfs over /proc with a whole map", "mount -t tmpfs none /proc && F=/proc && " + whole_map, false},
             Row {"a directory bound over /proc with a whole map", whole_map + " && mount --bind \"$F\" /proc", false},
             Row {"tmpfs over /proc/sys with another overflow user",
                 "mount -t tmpfs none /proc/sys && mkdir /proc/sys/kernel && echo 7 >/proc/sys/kernel/overflowuid",
                 false},
             Row {"tmpfs over /proc with a root of its own",
                 "mount -t tmpfs none /proc && F=/proc && " + whole_map + " && ln -s \"$R\" /proc/self/root", true},
         }) {
        SCOPED_TRACE(row.name);
        Victim victim;
        const fs::path share = victim.scratch.path / "share";
        const fs::path fake = victim.scratch.path / "fake";
        const fs::path elsewhere = victim.scratch.path / "elsewhere";
        const fs::path decoy = elsewhere / victim.secret.relative_path();
        make_directory(share, 0, 0, 01777);
        make_directory(fake, NOBODY, NOGROUP, 0755);
        make_directory(decoy.parent_path(), NOBODY, NOGROUP, 0755);
        write_file(decoy, OLD);
        own(decoy, NOBODY, NOGROUP, 0644);
        const fs::path directory = row.absolute ? victim.home : share;
        make_link(victim.secret, directory / "zevtext.lst", row.absolute ? NOBODY : ATTACKER);
        const std::vector<std::string> words = {"unshare", "--user", "--map-user=0", "--map-group=0", "--mount", "sh",
            "-c", "F='" + fake.string() + "' R='" + elsewhere.string() + "'; " + row.mount + " && exec \"$@\"", "sh"};
        std::string row_cannot;
        const Result result = run_behind(directory, words, victim.input, row_cannot);
        if (!row_cannot.empty()) {
            cannot += std::string(row.name) + ": " + row_cannot + "; ";
            continue;
        }
        expect_refused(result, "unknown-namespace");
        EXPECT_EQ(read_file(victim.secret), SECRET);
        EXPECT_EQ(read_file(decoy), OLD);
    }
    if (!cannot.empty())
        GTEST_SKIP() << cannot;
}

// The victim's group-writable work directory, whose link ../out/zevtext.lst
// leads to a listing beside it, moved by the attacker into a directory of
// theirs, M, whose out/zevtext.lst leads to the secret: ".." enters M, which
// the walk did not come down from. M stands in a team directory (2775), or
// in a tree of the attacker's own that no one else may write.
TEST(WalkCli, DirectoryEnteredByDotDotIsJudged)
{
    if (const char* reason = reason_to_skip(Needs::other_user))
        GTEST_SKIP() << reason;
    for (const bool team_directory : {true, false}) {
        SCOPED_TRACE(team_directory ? "in a team directory" : "in the attacker's own tree");
        Victim victim;
        const fs::path above = victim.scratch.path / "C";
        if (team_directory)
            make_directory(above, 0, TEAM, 02775);
        else
            make_directory(above, ATTACKER, ATTACKER, 0755);
        make_directory(above / "M", ATTACKER, TEAM, 02755);
        make_directory(above / "M/out", ATTACKER, TEAM, 02755);
        make_directory(above / "M/work", NOBODY, TEAM, 02775);
        make_link(victim.secret, above / "M/out/zevtext.lst", ATTACKER);
        make_link("../out/zevtext.lst", above / "M/work/zevtext.lst", NOBODY);
        const Result result
            = run_program(above / "M/work", Invocation {.args = {victim.input.string()}, .user = User::nobody});
        expect_refused(result, "others-parent");
        EXPECT_EQ(read_file(victim.secret), SECRET);
    }
}

// Another user's FIFO in a directory that others may write is refused
// before it is opened: the run neither blocks nor hands the listing over.
TEST(WalkCli, AnotherUsersFifoRefusedBeforeItIsOpened)
{
    if (const char* reason = reason_to_skip(Needs::other_user))
        GTEST_SKIP() << reason;
    Victim victim;
    const fs::path team = victim.scratch.path / "C";
    make_directory(team, 0, TEAM, 02775);
    mkfifo((team / "zevtext.lst").c_str(), 0666);
    own(team / "zevtext.lst", ATTACKER, TEAM, 0666);
    const Result result
        = run_program(team, Invocation {.args = {victim.input.string()}, .user = User::nobody, .timeout_seconds = 10});
    expect_refused(result, "others-fifo");
}

// The root is the one the system gives, not the end of a climb up "..",
// which needs search permission on every directory above: here the user
// cannot search "locked", though standing in locked/work.
TEST(WalkCli, AbsoluteLinkFromADirectoryWithoutSearchAbove)
{
    if (const char* reason = reason_to_skip(Needs::other_user))
        GTEST_SKIP() << reason;
    Victim victim;
    const fs::path& r = victim.scratch.path;
    const fs::path work = r / "locked/work";
    make_directory(work, NOBODY, NOGROUP, 0755);
    own(r / "locked", 0, 0, 0700);
    write_file(r / "target.lst", OLD);
    own(r / "target.lst", NOBODY, NOGROUP, 0644);
    make_link(r / "target.lst", work / "zevtext.lst", NOBODY);
    const Result result = run_program(work, Invocation {.args = {victim.input.string()}, .user = User::nobody});
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(r / "target.lst"), INPUT_LISTING);
}

// The kernel's own /proc links lead to this process: /proc/self, which root
// owns, or no one the namespace maps, is followed, and behind it the
// process's own cwd link.
TEST(WalkCli, KernelsOwnProcLinkFollowedAsNobody)
{
    if (const char* reason = reason_to_skip(Needs::other_user))
        GTEST_SKIP() << reason;
    for (const bool in_namespace : {false, true}) {
        SCOPED_TRACE(in_namespace ? "under unshare --map-root-user" : "as nobody");
        Victim victim;
        write_file(victim.home / "old", OLD);
        own(victim.home / "old", NOBODY, NOGROUP, 0644);
        make_link("/proc/self/cwd/old", victim.home / "zevtext.lst", NOBODY);
        std::string cannot;
        const Result result = in_namespace
            ? run_behind(victim.home, {"unshare", "--map-root-user"}, victim.input, cannot)
            : run_program(victim.home, Invocation {.args = {victim.input.string()}, .user = User::nobody});
        if (!cannot.empty())
            GTEST_SKIP() << cannot;
        SCOPED_TRACE(standard_error_of(result));
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(victim.home / "old"), INPUT_LISTING);
    }
}

// The listing opened as the entry checked, with O_NOFOLLOW: the user's
// FIFO swapped for a link to a FIFO that no one reads is refused at once,
// not waited on.
TEST(WalkCli, FifoSwappedForALinkRefusedAtOnce)
{
    if (const char* reason = reason_to_skip(Needs::faults))
        GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    const fs::path& d = scratch.path;
    write_file(d / "in.zev", INPUT);
    mkfifo((d / "zevtext.lst").c_str(), 0644);
    mkfifo((d / "unread").c_str(), 0644);
    fs::create_symlink("unread", d / "planted");
    const Result result
        = run_program(d, Invocation {.args = {"in.zev"}, .faults = "swap_before_open=planted", .timeout_seconds = 10});
    expect_refused(result, "swapped");
}

// The walk's buffers are not on the stack: in a 16 KiB stack an old
// listing is found and rewritten, and a planted one refused. What the
// program may use of it is what the environment and the system's random
// offset of the stack's top (up to 8 KiB) leave, so the program runs with
// an empty environment (not through env(1), which itself may not fit),
// and several times, since that offset moves.
TEST(WalkCli, WalksWithinASixteenKibStack)
{
    if (const char* reason = reason_to_skip(Needs::faults))
        GTEST_SKIP() << reason;
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "planted link" : "old listing");
        if (planted && geteuid() != 0)
            GTEST_SKIP() << "needs root, to plant a link of another owner";
        for (int run = 1; run <= 8; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            ScratchDirectory scratch;
            const fs::path& d = scratch.path;
            write_file(d / "in.zev", INPUT);
            write_file(d / "old", OLD);
            if (planted) {
                chmod(d.c_str(), 01777);
                make_link("old", d / "zevtext.lst", ATTACKER);
            } else {
                fs::create_symlink("old", d / "zevtext.lst");
            }
            const Result result
                = run_program(d, Invocation {.args = {"in.zev"}, .stack_limit = 16 * 1024, .empty_environment = true});
            if (planted) {
                expect_refused(result, "planted-link");
                EXPECT_EQ(read_file(d / "old"), OLD);
            } else {
                SCOPED_TRACE(standard_error_of(result));
                EXPECT_EQ(result.status, 0);
                EXPECT_EQ(read_file(d / "old"), INPUT_LISTING);
            }
            if (HasFailure())
                return;
        }
    }
}

} // namespace

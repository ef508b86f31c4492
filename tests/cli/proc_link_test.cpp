// Black-box cases on the links of the proc file system, which the system
// follows by what they lead to, not by their text.

#include "cli_case.h"

#include <filesystem>
#include <functional>
#include <string>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace cli;

// A process of the case's own: it runs setup, tells whether that worked,
// and waits to be ended with the case.
struct HeldProcess {
    pid_t pid = -1;
    bool ready = false;
    explicit HeldProcess(const std::function<bool()>& setup)
    {
        int told[2];
        if (pipe(told) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(told[0]);
            [[maybe_unused]] const ssize_t ignored = write(told[1], setup() ? "y" : "n", 1);
            close(told[1]);
            pause();
            _exit(0);
        }
        close(told[1]);
        char answer = 'n';
        ready = pid > 0 && read(told[0], &answer, 1) == 1 && answer == 'y';
        close(told[0]);
    }
    ~HeldProcess()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A link of the proc file system is followed by the system, not by its
// text: /proc/PID/root leads into the mount namespace of PID, where a
// tmpfs hides the host's file of the same path. A link there whose text
// starts with a slash starts from our own root, as the system's does.
TEST(Cli, ProcLinkOpenedBySystem)
{
    if (const char* reason = reason_to_skip(Needs::other_user))
        GTEST_SKIP() << reason;
    struct Row {
        const char* through;
        bool inside_written;
    };
    for (const Row& row : {Row {"target", true}, Row {"absolute", false}}) {
        SCOPED_TRACE(row.through);
        ScratchDirectory scratch;
        const fs::path& d = scratch.path;
        write_file(d / "in.zev", OTHER);
        write_file(d / "mnt/target", OLD);
        const HeldProcess holder([&d] {
            const bool mounted = unshare(CLONE_NEWNS) == 0
                && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                && mount("tmpfs", (d / "mnt").c_str(), "tmpfs", 0, "size=64k") == 0;
            if (mounted) {
                write_file(d / "mnt/target", "hidden");
                fs::create_symlink(d / "mnt/target", d / "mnt/absolute");
            }
            return mounted;
        });
        if (!holder.ready)
            GTEST_SKIP() << "no mount namespace with a tmpfs could be made";
        const fs::path inside = "/proc/" + std::to_string(holder.pid) + "/root" + (d / "mnt").string();
        fs::create_symlink(inside / row.through, d / "zevtext.lst");
        const Result result = run_program(d, Invocation {.args = {"in.zev"}});
        SCOPED_TRACE(standard_error_of(result));
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(inside / "target"), row.inside_written ? OTHER_LISTING : "hidden");
        EXPECT_EQ(read_file(d / "mnt/target"), row.inside_written ? OLD : OTHER_LISTING);
    }
}

// Another user's descriptor, as its /proc/PID/fd entry, would lead to
// whatever that user holds open: refused, though root could open it.
TEST(Cli, AnotherUsersDescriptorLinkRefused)
{
    if (const char* reason = reason_to_skip(Needs::other_user))
        GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    const fs::path& d = scratch.path;
    write_file(d / "in.zev", OTHER);
    write_file(d / "held", OLD);
    give_to_nobody(d / "held");
    int held = -1;
    const HeldProcess holder([&d, &held] {
        held = open((d / "held").c_str(), O_RDWR);
        // Dumpable, so that its /proc entries show it as their owner.
        return held >= 0 && setgid(NOGROUP) == 0 && setuid(NOBODY) == 0 && prctl(PR_SET_DUMPABLE, 1) == 0;
    });
    ASSERT_TRUE(holder.ready);
    // The descriptor's number is the same in the parent's copy of held:
    // the child opened it first thing, as the next free number.
    const int number = open("/dev/null", O_RDONLY);
    close(number);
    const fs::path entry = "/proc/" + std::to_string(holder.pid) + "/fd/" + std::to_string(number);
    struct stat status;
    ASSERT_EQ(lstat(entry.c_str(), &status), 0) << entry;
    ASSERT_EQ(status.st_uid, NOBODY);
    ASSERT_EQ(fs::read_symlink(entry), d / "held");
    fs::create_symlink(entry, d / "zevtext.lst");
    const Result result = run_program(d, Invocation {.args = {"in.zev"}});
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, CREATE_FAILED);
    EXPECT_EQ(result.status, 10);
    EXPECT_EQ(read_file(d / "held"), OLD);
    if (tells_refusals()) {
        EXPECT_EQ(refusal_of(result), "others-proc-link");
    }
}

} // namespace

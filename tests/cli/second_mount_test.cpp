// Black-box cases on two mounts side by side: one file system mounted twice,
// two file systems whose files share inode numbers, and an entry of another
// device swapped in.

#include "cli_case.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace cli;

// Two mounts side by side, a and b, in a directory, each a file system of
// its own: two tmpfs, or one ext2 image through two loop devices (b read
// only), where one file has two devices and inode numbers that may agree or
// not. Unmounted, and the loop devices detached, at the end.
struct TwoMounts {
    fs::path a;
    fs::path b;
    std::vector<std::string> loops;
    std::string failure;

    explicit TwoMounts(const fs::path& directory)
        : a(directory / "a")
        , b(directory / "b")
    {
        fs::create_directory(a);
        fs::create_directory(b);
    }
    void mount_tmpfs()
    {
        for (const fs::path& point : {a, b})
            if (failure.empty() && mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m") != 0)
                failure = std::string("tmpfs: ") + std::strerror(errno);
    }
    // The image holds zevtext.lst with content, written before b mounts it.
    void mount_image_twice(const fs::path& image, const std::string& content)
    {
        const Result made = run_program(image.parent_path(),
            Invocation {
                .args = {"/usr/sbin/mkfs.ext2", "-q", "-F", image.string(), "1024"}, .command = Command::as_given});
        if (made.status != 0) {
            failure = "mkfs.ext2: " + made.err;
            return;
        }
        add_loop(image);
        if (!failure.empty() || mount(loops[0].c_str(), a.c_str(), "ext2", 0, nullptr) != 0) {
            failure = failure.empty() ? std::string("ext2: ") + std::strerror(errno) : failure;
            return;
        }
        write_file(a / "zevtext.lst", content);
        // Onto the image before the second device is made (udev may read a
        // new device at once, and it would keep the older blocks), and by
        // syncfs, not an unmount: a mount namespace that another case makes
        // meanwhile copies this mount, keeps its file system alive past an
        // unmount here, and nothing is written.
        const int root = open(a.c_str(), O_RDONLY | O_DIRECTORY);
        const bool synced = root >= 0 && syncfs(root) == 0;
        const int error = errno;
        if (root >= 0)
            close(root);
        if (!synced) {
            failure = std::string("syncfs: ") + std::strerror(error);
            return;
        }
        add_loop(image);
        if (failure.empty() && mount(loops[1].c_str(), b.c_str(), "ext2", MS_RDONLY, nullptr) != 0)
            failure = std::string("ext2: ") + std::strerror(errno);
    }
    void add_loop(const fs::path& image)
    {
        const Result loop = run_program(image.parent_path(),
            Invocation {
                .args = {"/usr/sbin/losetup", "--find", "--show", image.string()}, .command = Command::as_given});
        if (loop.status != 0)
            failure = "losetup: " + loop.err;
        else
            loops.push_back(loop.out.substr(0, loop.out.find('\n')));
    }
    ~TwoMounts()
    {
        umount2(a.c_str(), MNT_DETACH);
        umount2(b.c_str(), MNT_DETACH);
        for (const std::string& loop : loops)
            run_program(
                a.parent_path(), Invocation {.args = {"/usr/sbin/losetup", "-d", loop}, .command = Command::as_given});
    }
};

const char* reason_not_to_mount()
{
    if (geteuid() != 0)
        return "needs root, to mount";
    if (launcher_has("captured-only"))
        return "DOSBox mounts the run's directory alone, so a path up out of it reaches nothing";
    return nullptr;
}

// One file system mounted twice: the listing is the input by its other
// device, whatever inode numbers the two show.
TEST(SecondMount, ImageMountedTwiceKeepsTheInput)
{
    if (const char* reason = reason_not_to_mount())
        GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    Result result;
    {
        TwoMounts mounts(scratch.path);
        mounts.mount_image_twice(scratch.path / "ext2.img", SAMPLE);
        if (!mounts.failure.empty())
            GTEST_SKIP() << "the image would not mount twice: " << mounts.failure;
        ASSERT_EQ(read_file(mounts.b / "zevtext.lst"), SAMPLE) << "the second device shows older blocks";
        result = run_program(mounts.a, Invocation {.args = {"../b/zevtext.lst"}});
        EXPECT_EQ(read_file(mounts.a / "zevtext.lst"), SAMPLE);
    }
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, CREATE_FAILED);
    EXPECT_EQ(result.status, 10);
}

// Two files on two tmpfs mounts, each the first file of its mount, share an
// inode number, which wine hands on as their file index on one volume
// serial: another file all the same, listed over.
TEST(SecondMount, FilesOfOneInodeNumberOnTwoMountsAreTwoFiles)
{
    if (const char* reason = reason_not_to_mount())
        GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    Result result;
    {
        TwoMounts mounts(scratch.path);
        mounts.mount_tmpfs();
        if (!mounts.failure.empty())
            GTEST_SKIP() << "tmpfs would not mount: " << mounts.failure;
        write_file(mounts.a / "zevtext.lst", OLD);
        write_file(mounts.b / "in.zev", SAMPLE);
        struct stat listing;
        struct stat input;
        stat((mounts.a / "zevtext.lst").c_str(), &listing);
        stat((mounts.b / "in.zev").c_str(), &input);
        if (listing.st_ino != input.st_ino)
            GTEST_SKIP() << "the two tmpfs files have inode numbers " << listing.st_ino << " and " << input.st_ino;
        result = run_program(mounts.a, Invocation {.args = {"../b/in.zev"}});
        EXPECT_EQ(read_file(mounts.a / "zevtext.lst"), SAMPLE_LISTING);
        EXPECT_EQ(read_file(mounts.b / "in.zev"), SAMPLE);
    }
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
}

// An entry put in place of the checked one from another device, with the
// same inode number there (the first file of each new tmpfs has the
// same), is not the entry checked.
TEST(Cli, EntryOfAnotherDeviceRefused)
{
    for (const Needs needs : {Needs::other_user, Needs::faults})
        if (const char* reason = reason_to_skip(needs))
            GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    const fs::path& d = scratch.path;
    write_file(d / "in.zev", OTHER);
    fs::create_directory(d / "a");
    fs::create_directory(d / "b");
    if (mount("tmpfs", (d / "a").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs could be mounted: " << std::strerror(errno);
    const bool b_mounted = mount("tmpfs", (d / "b").c_str(), "tmpfs", 0, "size=64k") == 0;
    write_file(d / "a/zevtext.lst", OLD);
    write_file(d / "b/victim", OLD);
    struct stat listing;
    struct stat victim;
    const bool alike = b_mounted && stat((d / "a/zevtext.lst").c_str(), &listing) == 0
        && stat((d / "b/victim").c_str(), &victim) == 0 && listing.st_ino == victim.st_ino;
    Result result {-1, "", ""};
    if (alike)
        result = run_program(d / "a", Invocation {.args = {"../in.zev"}, .faults = "mount_before_open=../b/victim"});
    const std::string victim_after = read_file(d / "b/victim");
    umount2((d / "a/zevtext.lst").c_str(), MNT_DETACH);
    umount2((d / "a").c_str(), MNT_DETACH);
    if (b_mounted)
        umount2((d / "b").c_str(), MNT_DETACH);
    if (!alike)
        GTEST_SKIP() << "the two tmpfs give their first files different inode numbers";
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, CREATE_FAILED);
    EXPECT_EQ(result.status, 10);
    EXPECT_EQ(victim_after, OLD);
}

} // namespace

// Black-box tests of the same-file rule: one file by two names that tell
// two sizes (a FUSE mount's cached old size, a block device's whole
// blocks), a listing that starts like the input, and what each platform's
// own identity of files sees alone. Each is kept.

#include "case_table.h"
#include "cli_expectations.h"
#include "harness.h"
#include "same_text.h"
#include "scratch.h"
#include "zev_records.h"

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Any other file is listed over, whatever its size; one that starts with
// the input's bytes, or that the input starts with, is kept.
TEST(StartsLikeTheInput, ListingThatStartsWithTheInputKept)
{
    ScratchDirectory scratch;
    write_file(scratch.path / "in.zev", SAMPLE);
    write_file(scratch.path / "zevtext.lst", SAMPLE + OLD);
    const Result result = run_program(scratch.path, {.args = {"in.zev"}});
    if (has_launcher() && result.status == CANNOT_EXPRESS)
        GTEST_SKIP() << why_cannot_express(result);
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, CREATE_FAILED);
    EXPECT_EQ(result.status, 10);
    EXPECT_PRED_FORMAT2(same_files, comparable(files_in(scratch.path)),
        comparable({{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE + OLD}}));
}

// Two empty files would compare as two, so only the platform's identity
// (device and inode, volume and file index, DOS's canonical name) tells
// that the input is the listing itself.
TEST(Identity, EmptyListingGivenAsItsOwnInputRefused)
{
    ScratchDirectory scratch;
    write_file(scratch.path / "ZEVTEXT.LST", "");
    const Result result = run_program(scratch.path, {.args = {"ZEVTEXT.LST"}});
    if (has_launcher() && result.status == CANNOT_EXPRESS)
        GTEST_SKIP() << why_cannot_express(result);
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, CREATE_FAILED);
    EXPECT_EQ(result.status, 10);
    EXPECT_PRED_FORMAT2(same_files, comparable(files_in(scratch.path)), comparable({{"ZEVTEXT.LST", ""}}));
}

// Windows's NUL device has no size and is not read early: over an old
// listing it lists nothing.
TEST(Identity, WindowsNulDeviceOverAnOldListingListsNothing)
{
    if (!launcher_has("windows-names"))
        GTEST_SKIP() << "NUL is a device by that name on Windows only (MS-DOS has its own suite's cases)";
    ScratchDirectory scratch;
    write_file(scratch.path / "zevtext.lst", OLD);
    const Result result = run_program(scratch.path, {.args = {"NUL"}});
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_PRED_FORMAT2(same_files, comparable(files_in(scratch.path)), comparable({{"zevtext.lst", ""}}));
}

const std::string SAMPLE_BUT_ITS_LAST_BYTE = SAMPLE.substr(0, SAMPLE.size() - 1) + "!";

struct FaultCase {
    const char* name = "";
    std::string listing = {}; // zevtext.lst before, over in.zev holding SAMPLE
    std::string faults = {};
    std::string listing_after = {};
};

class ComparisonFaultTest : public testing::TestWithParam<FaultCase> { };

// What the comparison cannot finish keeps the listing: the reads of the
// old listing come first (its bytes, then its end), then the input's.
TEST_P(ComparisonFaultTest, ListingKept)
{
    const FaultCase& c = GetParam();
    if (const char* reason = reason_to_skip(Needs::faults))
        GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    write_file(scratch.path / "in.zev", SAMPLE);
    write_file(scratch.path / "zevtext.lst", c.listing);
    const Result result = run_program(scratch.path, {.args = {"in.zev"}, .faults = c.faults});
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, CREATE_FAILED);
    EXPECT_EQ(result.status, 10);
    EXPECT_PRED_FORMAT2(same_files, comparable(files_in(scratch.path)),
        comparable({{"in.zev", SAMPLE}, {"zevtext.lst", c.listing_after}}));
}

INSTANTIATE_TEST_SUITE_P(Faults, ComparisonFaultTest,
    testing::Values(FaultCase {.name = "listing_read_fails",
                        .listing = SAMPLE_BUT_ITS_LAST_BYTE,
                        .faults = "read_fails=1",
                        .listing_after = SAMPLE_BUT_ITS_LAST_BYTE},
        FaultCase {.name = "input_read_fails",
            .listing = SAMPLE_BUT_ITS_LAST_BYTE,
            .faults = "read_fails=3",
            .listing_after = SAMPLE_BUT_ITS_LAST_BYTE},
        FaultCase {.name = "listing_grows_while_compared",
            .listing = SAMPLE_BUT_ITS_LAST_BYTE,
            .faults = "grow_after_read=1",
            .listing_after = SAMPLE_BUT_ITS_LAST_BYTE + "x"},
        FaultCase {.name = "listing_of_another_size_read_fails",
            .listing = OLD,
            .faults = "read_fails=1",
            .listing_after = OLD},
        FaultCase {.name = "input_read_fails_over_a_listing_of_another_size",
            .listing = OLD,
            .faults = "read_fails=3",
            .listing_after = OLD}),
    CaseName {});

// Where the system has no statx, fstat tells the sizes: a listing of
// another size is listed over as before.
TEST(NoStatx, ListingOfAnotherSizeListedOver)
{
    if (const char* reason = reason_to_skip(Needs::faults))
        GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    write_file(scratch.path / "in.zev", SAMPLE);
    write_file(scratch.path / "zevtext.lst", OLD);
    const Result result = run_program(scratch.path, {.args = {"in.zev"}, .faults = "statx_missing"});
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_PRED_FORMAT2(same_files, comparable(files_in(scratch.path)),
        comparable({{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE_LISTING}}));
}

// A FIFO and a character device cannot be read twice: neither is read
// before its time, so a FIFO input over a listing that is /dev/null lists.
TEST(ReadOnce, FifoInputOverADeviceListingLists)
{
    if (const char* reason = reason_to_skip(Needs::host))
        GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    ASSERT_EQ(mkfifo((scratch.path / "in.fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", scratch.path / "zevtext.lst");
    const Result result = run_program(scratch.path, {.args = {"in.fifo"}, .companion = [](const fs::path& directory) {
                                                         const int fifo
                                                             = open((directory / "in.fifo").c_str(), O_WRONLY);
                                                         write_all(fifo, SAMPLE);
                                                         close(fifo);
                                                     }});
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
}

long long size_by_name(const fs::path& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

const char* reason_not_to_mount()
{
    if (geteuid() != 0)
        return "needs root, to mount";
    if (launcher_has("captured-only"))
        return "DOSBox mounts the run's directory alone, so a path up out of it reaches nothing";
    return nullptr;
}

// src seen through bindfs at mnt, whose attributes the kernel keeps for a
// minute: a size asked for by mnt stays what it was then.
struct CachingMount {
    fs::path source;
    fs::path point;
    std::string failure;
    explicit CachingMount(const fs::path& directory)
        : source(directory / "src")
        , point(directory / "mnt")
    {
        fs::create_directory(source);
        fs::create_directory(point);
        const Result mounted = run_program(directory,
            Invocation {.args = {"bindfs", "-o", "attr_timeout=60", source.string(), point.string()},
                .timeout_seconds = 30,
                .command = Command::as_given});
        if (mounted.status != 0)
            failure = "bindfs (scripts/install-deps bindfs): " + (mounted.err.empty() ? mounted.out : mounted.err);
    }
    ~CachingMount()
    {
        if (failure.empty())
            umount2(point.c_str(), MNT_DETACH);
    }
};

struct StaleCase {
    const char* name = "";
    std::string before = {}; // in src/in.zev while mnt's size is asked
    std::string after = {}; // written by src before the run
    const char* listing = ""; // where w/zevtext.lst leads
    const char* input = "";
};

class StaleSizeTest : public testing::TestWithParam<StaleCase> { };

// The input written to by one name while the mount still tells the old
// size: the listing, the input by its other name, tells another size.
TEST_P(StaleSizeTest, InputKept)
{
    const StaleCase& c = GetParam();
    if (const char* reason = reason_not_to_mount())
        GTEST_SKIP() << reason;
    if (c.before.empty() && launcher_has("windows-names"))
        GTEST_SKIP() << "Windows has no call that asks a size past a cache: wine tells the mount's 0 bytes, "
                        "and that name reads none (a hole still open there)";
    ScratchDirectory scratch;
    Result result;
    std::string input_after;
    {
        CachingMount mount(scratch.path);
        if (!mount.failure.empty())
            GTEST_SKIP() << mount.failure;
        write_file(mount.source / "in.zev", c.before);
        fs::create_directory(scratch.path / "w");
        fs::create_symlink(c.listing, scratch.path / "w/zevtext.lst");
        const long long told_before = size_by_name(mount.point / "in.zev");
        write_file(mount.source / "in.zev", c.after);
        if (size_by_name(mount.point / "in.zev") != told_before)
            GTEST_SKIP() << "bindfs here tells the new size at once, so no name tells an old one";
        result = run_program(scratch.path / "w", {.args = {c.input}});
        input_after = read_file(mount.source / "in.zev");
    }
    if (has_launcher() && result.status == CANNOT_EXPRESS)
        GTEST_SKIP() << why_cannot_express(result);
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, CREATE_FAILED);
    EXPECT_EQ(result.status, 10);
    EXPECT_PRED_FORMAT2(same_text, input_after, c.after);
}

INSTANTIATE_TEST_SUITE_P(StaleSize, StaleSizeTest,
    testing::Values(StaleCase {.name = "grown_input_by_the_mount",
                        .before = SAMPLE,
                        .after = SAMPLE + SAMPLE.substr(0, 80),
                        .listing = "../src/in.zev",
                        .input = "../mnt/in.zev"},
        // Told 0 bytes, the mount's name reads none either.
        StaleCase {.name = "once_empty_input_by_the_mount",
            .before = "",
            .after = SAMPLE,
            .listing = "../src/in.zev",
            .input = "../mnt/in.zev"},
        StaleCase {.name = "once_empty_listing_by_the_mount",
            .before = "",
            .after = SAMPLE,
            .listing = "../mnt/in.zev",
            .input = "../src/in.zev"}),
    CaseName {});

// A loop device over a file, from an offset: a block device, read as a
// file is, whose size is its file's past the offset in whole blocks of
// 512 bytes. Detached at the end.
struct LoopDevice {
    std::string device;
    std::string failure;
    LoopDevice(const fs::path& file, std::size_t offset)
    {
        const Result made = run_program(file.parent_path(),
            Invocation {
                .args = {"/usr/sbin/losetup", "--find", "--show", "--offset", std::to_string(offset), file.string()},
                .timeout_seconds = 30,
                .command = Command::as_given});
        if (made.status != 0)
            failure = "losetup: " + made.err;
        else
            device = made.out.substr(0, made.out.find('\n'));
    }
    ~LoopDevice()
    {
        if (!device.empty())
            run_program(fs::temp_directory_path(),
                Invocation {
                    .args = {"/usr/sbin/losetup", "-d", device}, .timeout_seconds = 30, .command = Command::as_given});
    }
};

struct LoopCase {
    const char* name = "";
    std::size_t records = 0; // after the header
    std::size_t offset = 0; // where the device starts in the file
    bool stale = false; // the device's blocks read and kept, then the file written
};

class LoopDeviceTest : public testing::TestWithParam<LoopCase> { };

// The listing is the loop device's file, the input the device.
TEST_P(LoopDeviceTest, InputKept)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a loop device";
    if (!launcher_keeps_host())
        GTEST_SKIP() << "the launcher's platform has no host device to name";
    const LoopCase& c = GetParam();
    ScratchDirectory scratch;
    std::string data = zev_header();
    for (std::size_t number = 0; number < c.records; ++number)
        data += zev_record('A', "record " + std::to_string(number));
    write_file(scratch.path / "data.zev", data);
    fs::create_symlink("data.zev", scratch.path / "zevtext.lst");
    Result result;
    {
        // Made after the file is written, so that it shows no older blocks
        // unless the case asks for them.
        LoopDevice loop(scratch.path / "data.zev", c.offset);
        if (!loop.failure.empty())
            GTEST_SKIP() << "no loop device could be made: " << loop.failure;
        // Held open, the device keeps the blocks it read, and a write to
        // the file by its own name does not reach them.
        const int held = c.stale ? open(loop.device.c_str(), O_RDONLY) : -1;
        if (c.stale) {
            ASSERT_GE(held, 0) << loop.device;
            std::string cached(data.size(), '\0');
            ASSERT_GT(read(held, cached.data(), cached.size()), 0);
            data[0] = 'X';
            const int file = open((scratch.path / "data.zev").c_str(), O_WRONLY);
            ASSERT_EQ(pwrite(file, "X", 1, 0), 1);
            close(file);
        }
        result = run_program(scratch.path, {.args = {loop.device}});
        if (held >= 0)
            close(held);
    }
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, CREATE_FAILED);
    EXPECT_EQ(result.status, 10);
    EXPECT_PRED_FORMAT2(same_text, read_file(scratch.path / "data.zev"), data);
}

INSTANTIATE_TEST_SUITE_P(LoopDevices, LoopDeviceTest,
    testing::Values(
        // 2,000 bytes: the device shows 1,536 of them.
        LoopCase {.name = "file_that_ends_within_a_block", .records = 24},
        // 2,560 bytes, five whole blocks: one size by both names.
        LoopCase {.name = "file_of_whole_blocks", .records = 31},
        // 400 bytes: the device shows none of them.
        LoopCase {.name = "file_under_one_block", .records = 4},
        // The device starts at the file's second block: no start alike.
        LoopCase {.name = "device_from_an_offset", .records = 31, .offset = 512},
        // The device shows the first byte as it was.
        LoopCase {.name = "device_whose_blocks_are_stale", .records = 31, .stale = true}),
    CaseName {});

} // namespace

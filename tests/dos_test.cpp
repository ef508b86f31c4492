// DOS-only cases, run in DOSBox against the .COM program that
// ZEVLIST_DOS_PROGRAM names: the command tail as DOS hands it over, inputs
// that are the listing by the names DOS makes canonical, listings that cross
// 32767 records, and, on FAT floppy images, the read-only attribute and a
// full disk, which a host directory cannot show. The Linux build's listing is
// the oracle.

#include "cli_expectations.h"
#include "harness.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The listing that the Linux build makes of input.
std::string linux_listing(const std::string& input)
{
    ScratchDirectory scratch;
    write_file(scratch.path / "in.zev", input);
    run_program(scratch.path, as_command({ZEVLIST_BINARY, "in.zev"}));
    return read_file(scratch.path / "zevtext.lst");
}

// Records past 32767, each of a kind the rules treat apart: NUL and space
// codes, LF, CR and 0x1A in the text, a NUL in the text, all spaces, a tab at
// the end; then a fragment.
std::string odd_and_long_input()
{
    static const char* const TEXTS[] = {"plain", "two\nlines", "cr\r and eof\x1a", "", "tab at the end\t", "   "};
    std::string input = zev_header();
    for (int number = 1; number <= 32770; ++number) {
        const char code = "A \0\n"[number % 4];
        std::string text = TEXTS[number % 6];
        if (number % 7 == 0)
            text += std::string("\0hidden", 7);
        input += zev_record(code, text + " " + std::to_string(number));
    }
    return input + "fragment";
}

const char* dos_program()
{
    return std::getenv("ZEVLIST_DOS_PROGRAM");
}

Invocation dosbox(const std::string& tail)
{
    return as_command({DOSBOX_RUN, "--tail", tail, dos_program()});
}

struct DirectoryCase {
    const char* name;
    Files before;
    std::string tail;
    std::string out;
    int status;
    Files after; // names in capitals, as DOS makes them
};

void PrintTo(const DirectoryCase& c, std::ostream* out)
{
    *out << c.name;
}

class DosDirectoryTest : public testing::TestWithParam<DirectoryCase> { };

TEST_P(DosDirectoryTest, OutputStatusAndFiles)
{
    if (!dos_program())
        GTEST_SKIP() << "ZEVLIST_DOS_PROGRAM names no DOS build";
    const DirectoryCase& c = GetParam();
    ScratchDirectory scratch;
    for (const auto& [name, content] : c.before)
        write_file(scratch.path / name, content);
    const Result result = run_program(scratch.path, dosbox(c.tail));
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(files_in(scratch.path), c.after);
}

const std::string ODD_AND_LONG = odd_and_long_input();

INSTANTIATE_TEST_SUITE_P(Dos, DosDirectoryTest,
    testing::Values(
        // The argument is the first run of characters other than blanks.
        DirectoryCase {"blanks_around_the_argument", {{"IN.ZEV", SAMPLE}}, " \t in.zev\t other.zev \t", "", 0,
            {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        DirectoryCase {"only_blanks", {{"IN.ZEV", SAMPLE}}, " \t  \t", USAGE, 10, {{"IN.ZEV", SAMPLE}}},
        // The input is the listing by any name that DOS makes the same.
        DirectoryCase {"input_is_listing_through_a_subdirectory", {{"ZEVTEXT.LST", SAMPLE}, {"SUB/KEEP", ""}},
            " SUB\\..\\ZEVTEXT.LST", CREATE_FAILED, 10, {{"ZEVTEXT.LST", SAMPLE}, {"SUB/KEEP", ""}}},
        DirectoryCase {"input_is_listing_by_drive_and_path", {{"ZEVTEXT.LST", SAMPLE}}, " c:\\zevtext.lst",
            CREATE_FAILED, 10, {{"ZEVTEXT.LST", SAMPLE}}},
        DirectoryCase {"input_is_listing_by_drive", {{"ZEVTEXT.LST", SAMPLE}}, " C:Zevtext.Lst", CREATE_FAILED, 10,
            {{"ZEVTEXT.LST", SAMPLE}}},
        // Every kind of record, and numbers past 32767, as on Linux.
        DirectoryCase {"odd_records_past_32767", {{"IN.ZEV", ODD_AND_LONG}}, " in.zev", "", 0,
            {{"IN.ZEV", ODD_AND_LONG}, {"ZEVTEXT.LST", linux_listing(ODD_AND_LONG)}}}),
    [](const testing::TestParamInfo<DirectoryCase>& param) { return std::string(param.param.name); });

// A FAT floppy image in directory, made and read back with mtools, which
// keep their copies of the files beside it.
struct Floppy {
    fs::path directory;
    fs::path image = directory / "floppy.img";

    explicit Floppy(const fs::path& in)
        : directory(in)
    {
        mtools({"mformat", "-C", "-i", image.string(), "-f", "1440", "::"});
    }
    void put(const std::string& name, const std::string& content)
    {
        write_file(directory / name, content);
        mtools({"mcopy", "-i", image.string(), (directory / name).string(), "::" + name});
    }
    void make_read_only(const std::string& name)
    {
        mtools({"mattrib", "-i", image.string(), "+r", "::" + name});
    }
    std::string get(const std::string& name)
    {
        const fs::path copy = directory / ("got-" + name);
        mtools({"mcopy", "-n", "-i", image.string(), "::" + name, copy.string()});
        return read_file(copy);
    }
    long long free_bytes()
    {
        const std::string listing
            = run_program(directory, as_command({"/usr/bin/mdir", "-i", image.string(), "::"})).out;
        const std::size_t end = listing.rfind(" bytes free");
        std::string digits;
        for (std::size_t at = listing.rfind('\n', end) + 1; at < end; ++at)
            if (listing[at] >= '0' && listing[at] <= '9')
                digits += listing[at];
        return std::stoll(digits);
    }
    void mtools(std::vector<std::string> words)
    {
        words[0] = "/usr/bin/" + words[0];
        const Result result = run_program(directory, as_command(words));
        EXPECT_EQ(result.status, 0) << words[0] << ": " << result.err;
    }
};

class DosFloppyTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!dos_program())
            GTEST_SKIP() << "ZEVLIST_DOS_PROGRAM names no DOS build";
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
    }
    // The image alone is mounted: the directory that holds it is not a drive.
    Result run_on(Floppy& floppy, const std::string& tail)
    {
        return run_program(floppy.directory,
            as_command({DOSBOX_RUN, "--drive", floppy.image.string(), "--tail", tail, dos_program()}));
    }
    ScratchDirectory scratch;
};

// An old listing on the floppy: kept when it is read-only (not every DOS
// refuses to create over a read-only file; zevlist itself does), replaced
// when it is not.
enum class Attribute { none, read_only };

struct FloppyCase {
    const char* name;
    std::string old_listing;
    Attribute attribute;
    std::string out;
    int status;
    std::string listing;
};

void PrintTo(const FloppyCase& c, std::ostream* out)
{
    *out << c.name;
}

class DosFloppyListingTest : public DosFloppyTest, public testing::WithParamInterface<FloppyCase> { };

TEST_P(DosFloppyListingTest, OutputStatusAndListing)
{
    const FloppyCase& c = GetParam();
    Floppy floppy(scratch.path);
    floppy.put("IN.ZEV", SAMPLE);
    floppy.put("ZEVTEXT.LST", c.old_listing);
    if (c.attribute == Attribute::read_only)
        floppy.make_read_only("ZEVTEXT.LST");
    const Result result = run_on(floppy, " in.zev");
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(floppy.get("ZEVTEXT.LST"), c.listing);
}

INSTANTIATE_TEST_SUITE_P(Dos, DosFloppyListingTest,
    testing::Values(FloppyCase {"read_only_listing_kept", OLD, Attribute::read_only, CREATE_FAILED, 10, OLD},
        FloppyCase {"writable_listing_replaced", OLD + OLD + OLD, Attribute::none, "", 0, SAMPLE_LISTING}),
    [](const testing::TestParamInfo<FloppyCase>& param) { return std::string(param.param.name); });

// DOS reports a full disk as a write that takes fewer bytes than asked.
TEST_F(DosFloppyTest, FullDiskReported)
{
    std::string input = zev_header();
    for (int number = 1; number <= 1000; ++number)
        input += zev_record('F', "line " + std::to_string(number));
    Floppy floppy(scratch.path);
    floppy.put("IN.ZEV", input);
    const long long room = 2048;
    floppy.put("FILL", std::string(static_cast<std::size_t>(floppy.free_bytes() - room), 'f'));
    const Result result = run_on(floppy, " in.zev");
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, WRITE_FAILED);
    EXPECT_EQ(result.status, 10);
    const std::string listing = floppy.get("ZEVTEXT.LST");
    const std::string whole = linux_listing(input);
    EXPECT_EQ(static_cast<long long>(listing.size()), room);
    EXPECT_EQ(whole.compare(0, listing.size(), listing), 0) << "not the start of the listing";
}

} // namespace

// DOS-only cases, run in DOSBox against the .COM program that
// ZEVLIST_DOS_PROGRAM names: the command tail as DOS hands it over; inputs
// that are the listing by the names DOS makes canonical and by second paths
// it cannot see (a drive mounted twice, a link); wildcards and devices as
// the input; each INT 21h call failed in turn by tests/dos/fault.asm;
// listings that cross 32767 records; and, on FAT floppy images, wildcards,
// the read-only attribute, a full root directory and a full disk, which a
// host directory cannot show. The Linux build's listing is the oracle, also
// for 240 random files listed in one DOSBox.

#include "case_table.h"
#include "cli_expectations.h"
#include "harness.h"
#include "linux_reference.h"
#include "same_text.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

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
    // Every file and directory in the directory from, with its time.
    void put_all(const fs::path& from)
    {
        std::vector<std::string> words {"mcopy", "-m", "-s", "-i", image.string()};
        for (const fs::directory_entry& entry : fs::directory_iterator(from))
            words.push_back(entry.path().string());
        words.push_back("::");
        if (words.size() > 6)
            mtools(words);
    }
    void set_attribute(const std::string& flag, const std::string& name)
    {
        mtools({"mattrib", "-i", image.string(), flag, "::" + name});
    }
    std::string get(const std::string& name)
    {
        const fs::path copy = directory / ("got-" + name);
        mtools({"mcopy", "-n", "-i", image.string(), "::" + name, copy.string()});
        return read_file(copy);
    }
    Files all()
    {
        const fs::path copy = directory / "got";
        fs::create_directory(copy);
        if (!run_program(directory, as_command({"/usr/bin/mdir", "-b", "-i", image.string(), "::"})).out.empty())
            mtools({"mcopy", "-s", "-n", "-i", image.string(), "::*", copy.string()});
        return files_in(copy);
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

// Where the run's current directory lies: a host directory mounted as C:, or
// a FAT floppy image as A:.
enum class Disk { host, floppy };

// IMAGE in a case's options is the floppy image; "." is the host directory.
const std::string IMAGE = "IMAGE";

struct Link {
    std::string name = {};
    std::string target = {};
};

struct DirectoryCase {
    const char* name = "";
    Files before = {};
    std::string tail = {};
    std::string out = {};
    int status = 0;
    Files after = {}; // names in capitals, as DOS makes them
    std::vector<std::string> options = {}; // for dosbox-run
    Disk disk = Disk::host;
    std::vector<Link> links = {}; // on the host
    // Every file is dated alike, but these an hour earlier.
    std::vector<std::string> older = {};
    // Where set, the listing is a part of it from the start, not all of it
    // and not nothing; after holds the other files.
    std::string listing_part_of = {};
    std::string first_commands = {}; // DOS commands run first, in the same DOSBox
};

class DosDirectoryTest : public testing::TestWithParam<DirectoryCase> { };

TEST_P(DosDirectoryTest, OutputStatusAndFiles)
{
    if (!dos_program())
        GTEST_SKIP() << "ZEVLIST_DOS_PROGRAM names no DOS build";
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    const DirectoryCase& c = GetParam();
    ScratchDirectory scratch;
    const fs::path files = scratch.path / "files";
    fs::create_directory(files);
    const auto now = fs::file_time_type::clock::now();
    for (const auto& [name, content] : c.before) {
        write_file(files / name, content);
        const bool older = std::find(c.older.begin(), c.older.end(), name) != c.older.end();
        fs::last_write_time(files / name, older ? now - std::chrono::hours(1) : now);
    }
    for (const Link& link : c.links)
        fs::create_directory_symlink(link.target, files / link.name);

    std::vector<std::string> words {DOSBOX_RUN};
    std::optional<Floppy> floppy;
    fs::path directory = files;
    if (c.disk == Disk::floppy) {
        floppy.emplace(scratch.path);
        floppy->put_all(files);
        words.insert(words.end(), {"--drive", floppy->image.string()});
        directory = scratch.path / "elsewhere";
        fs::create_directory(directory);
    }
    for (const std::string& option : c.options)
        words.push_back(option == IMAGE ? floppy->image.string() : option);
    if (!c.first_commands.empty()) {
        write_file(scratch.path / "first.bat", c.first_commands);
        words.insert(words.end(), {"--before", (scratch.path / "first.bat").string()});
    }
    words.insert(words.end(), {"--tail", c.tail, dos_program()});
    const Result result = run_program(directory, {.args = words, .timeout_seconds = 90, .command = Command::as_given});
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);

    expect_files_with_listing_cut(floppy ? floppy->all() : files_in(files), c.listing_part_of, c.after);
}

const std::string ODD_AND_LONG = odd_and_long_input();

// Enough records for several reads and several writes of the listing.
std::string many_records(int count)
{
    std::string input = zev_header();
    for (int number = 1; number <= count; ++number)
        input += zev_record('M', "record " + std::to_string(number));
    return input;
}

const std::string LONG = many_records(3000);
const std::string LONG_LISTING = linux_listing(LONG);

// A root directory of 224 entries, as full as a 1.44 MB floppy's can be.
Files full_root_directory()
{
    Files files {{"IN.ZEV", SAMPLE}};
    for (int number = 1; files.size() < 224; ++number)
        files["F" + std::to_string(number)] = "";
    return files;
}

// The sample with one byte changed, at offset.
std::string sample_changed_at(std::size_t offset)
{
    std::string changed = SAMPLE;
    changed[offset] = '!';
    return changed;
}

// The sample but its last byte, the end byte of a record: the same size,
// the same listing.
const std::string SAMPLE_BUT_LAST = sample_changed_at(SAMPLE.size() - 1);

INSTANTIATE_TEST_SUITE_P(Dos, DosDirectoryTest,
    testing::Values(
        // The argument is the first run of characters other than blanks.
        DirectoryCase {.name = "blanks_around_the_argument",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " \t in.zev\t other.zev \t",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        DirectoryCase {.name = "only_blanks",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " \t  \t",
            .out = USAGE,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}}},
        // The input is the listing by any name that DOS makes the same.
        DirectoryCase {.name = "input_is_listing_through_a_subdirectory",
            .before = {{"ZEVTEXT.LST", SAMPLE}, {"SUB/KEEP", ""}},
            .tail = " SUB\\..\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}, {"SUB/KEEP", ""}}},
        DirectoryCase {.name = "input_is_listing_by_drive_and_path",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " c:\\zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}}},
        DirectoryCase {.name = "input_is_listing_by_drive",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " C:Zevtext.Lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}}},
        DirectoryCase {.name = "input_is_listing_by_dot",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " .\\.\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}}},
        // Every kind of record, and numbers past 32767, as on Linux.
        DirectoryCase {.name = "odd_records_past_32767",
            .before = {{"IN.ZEV", ODD_AND_LONG}},
            .tail = " in.zev",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", ODD_AND_LONG}, {"ZEVTEXT.LST", linux_listing(ODD_AND_LONG)}}},

        // A second path to the listing that canonical names cannot see:
        // refused, since it holds the input's bytes. So is a copy, which
        // loses nothing; any other file is another file, whatever its date.
        DirectoryCase {.name = "input_is_listing_on_a_second_drive",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " F:\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}},
            .options = {"--mount", "f", "."}},
        DirectoryCase {.name = "input_is_listing_on_a_second_drive_by_dot",
            .before = {{"ZEVTEXT.LST", SAMPLE}, {"SUB/KEEP", ""}},
            .tail = " F:.\\SUB\\..\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}, {"SUB/KEEP", ""}},
            .options = {"--mount", "f", "."}},
        DirectoryCase {.name = "input_is_listing_on_a_drive_made_of_a_directory",
            .before = {{"SUB/ZEVTEXT.LST", SAMPLE}},
            .tail = " F:ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"SUB/ZEVTEXT.LST", SAMPLE}},
            .options = {"--mount", "f", "SUB", "--cd", "SUB"}},
        DirectoryCase {.name = "input_is_listing_through_a_link",
            .before = {{"SUB/ZEVTEXT.LST", SAMPLE}},
            .tail = " UP\\SUB\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"SUB/ZEVTEXT.LST", SAMPLE}},
            .options = {"--as-is", "--cd", "SUB"},
            .links = {{"SUB/UP", ".."}}},
        DirectoryCase {.name = "input_is_listing_on_a_floppy_mounted_twice",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " B:\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}},
            .options = {"--mount", "b", IMAGE},
            .disk = Disk::floppy},
        DirectoryCase {.name = "copy_with_the_same_date_refused",
            .before = {{"ZEVTEXT.LST", SAMPLE}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE}}},
        DirectoryCase {.name = "copy_of_another_date_refused",
            .before = {{"ZEVTEXT.LST", SAMPLE}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE}},
            .older = {"ZEVTEXT.LST"}},
        DirectoryCase {.name = "copy_that_differs_past_its_start_replaced",
            .before = {{"ZEVTEXT.LST", sample_changed_at(200)}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        DirectoryCase {.name = "copy_of_another_size_and_start_replaced",
            .before = {{"ZEVTEXT.LST", "x" + SAMPLE}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        // Whatever the sizes say, one that starts like the input may be it.
        DirectoryCase {.name = "copy_that_starts_like_the_input_kept",
            .before = {{"ZEVTEXT.LST", SAMPLE + "x"}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE + "x"}}},
        DirectoryCase {.name = "copy_with_another_start_replaced",
            .before = {{"ZEVTEXT.LST", sample_changed_at(79)}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        DirectoryCase {.name = "other_file_on_a_second_drive_listed",
            .before = {{"ZEVTEXT.LST", OLD}, {"IN.ZEV", SAMPLE}},
            .tail = " F:\\IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}},
            .options = {"--mount", "f", "."}},
        // Two empty files lose nothing: an empty input is listed over an
        // empty listing, also in the two seconds that DOS dates a file by.
        DirectoryCase {.name = "empty_input_over_an_empty_listing",
            .before = {{"IN.ZEV", ""}, {"ZEVTEXT.LST", ""}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", ""}, {"ZEVTEXT.LST", ""}}},
        DirectoryCase {.name = "empty_input_listed_twice_in_a_row",
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", ""}, {"ZEVTEXT.LST", ""}},
            .first_commands = "e:\\zevlist.com nul\nren zevtext.lst in.zev\ne:\\zevlist.com in.zev\n"},
        // A lookup that says "not found" for a listing that is there, as a
        // network drive that hides searches does: the open finds it.
        DirectoryCase {.name = "listing_lookup_says_not_found_on_a_second_drive",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " F:\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}},
            .options = {"--mount", "f", ".", "--fault", "4300 2 02"}},
        DirectoryCase {.name = "listing_lookup_says_not_found_for_another_file",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}},
            .options = {"--fault", "4300 2 02"}},

        // The NUL device is an empty input; DOSBox's reads as endless
        // zeros. A printer has nothing to read: it does not open.
        DirectoryCase {.name = "nul_device",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " NUL",
            .out = "",
            .status = 0,
            .after = {{"ZEVTEXT.LST", ""}}},
        DirectoryCase {.name = "nul_device_with_an_extension",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " nul.zev",
            .out = "",
            .status = 0,
            .after = {{"ZEVTEXT.LST", ""}}},
        DirectoryCase {.name = "nul_device_in_a_directory",
            .before = {{"ZEVTEXT.LST", OLD}, {"SUB/KEEP", ""}},
            .tail = " SUB\\NUL",
            .out = "",
            .status = 0,
            .after = {{"ZEVTEXT.LST", ""}, {"SUB/KEEP", ""}}},
        DirectoryCase {.name = "nul_device_on_a_floppy",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " A:NUL",
            .out = "",
            .status = 0,
            .after = {{"ZEVTEXT.LST", ""}},
            .disk = Disk::floppy},
        DirectoryCase {.name = "printer",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " PRN",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        DirectoryCase {.name = "printer_port",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " LPT1",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        DirectoryCase {.name = "printer_port_with_an_extension",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " lpt1.zev",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        DirectoryCase {.name = "printer_in_a_directory_on_a_floppy",
            .before = {{"ZEVTEXT.LST", OLD}, {"SUB/KEEP", ""}},
            .tail = " A:\\SUB\\Prn.Zev",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}, {"SUB/KEEP", ""}},
            .disk = Disk::floppy},
        // A printer is a printer behind a drive letter or a slash too.
        DirectoryCase {.name = "printer_behind_a_drive",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " C:PRN",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        DirectoryCase {.name = "printer_behind_a_slash",
            .before = {{"ZEVTEXT.LST", OLD}, {"SUB/KEEP", ""}},
            .tail = " SUB/PRN",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}, {"SUB/KEEP", ""}}},
        // No other device but the console is read: a serial port never
        // ends on a real kernel (DOSBox's give nothing), and DOSBox knows
        // no \DEV\NUL.
        DirectoryCase {.name = "serial_port",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " AUX",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        DirectoryCase {.name = "serial_port_by_number",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " COM1",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        DirectoryCase {.name = "nul_device_in_dev_unknown",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " \\DEV\\NUL",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        // Files named like devices, but longer, are files.
        DirectoryCase {.name = "names_that_only_start_like_devices",
            .before = {{"NULL.ZEV", SAMPLE}, {"LPT10", SAMPLE}},
            .tail = " lpt10",
            .out = "",
            .status = 0,
            .after = {{"NULL.ZEV", SAMPLE}, {"LPT10", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},

        // The program finds its data cleared even where the program before
        // it left none of its memory zero.
        DirectoryCase {.name = "after_a_program_that_fills_memory",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", LONG_LISTING}},
            .first_commands = "d:\\dirty.com\n"},
        // Given less than its 64 KiB segment, the program takes none of
        // the memory above it and touches no file.
        DirectoryCase {.name = "too_little_memory",
            .before = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 255,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", OLD}},
            .first_commands = "d:\\hole.com\n"},

        // Each DOS call fails in its turn, through the fault injector.
        DirectoryCase {.name = "open_fails",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}},
            .options = {"--fault", "3D 1 05"}},
        DirectoryCase {.name = "create_fails",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}},
            .options = {"--fault", "3C 1 05"}},
        DirectoryCase {.name = "create_fails_in_a_full_root_directory",
            .before = full_root_directory(),
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = full_root_directory(),
            .disk = Disk::floppy},
        DirectoryCase {.name = "listing_canonical_name_fails",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}},
            .options = {"--fault", "60 2 03"}},
        DirectoryCase {.name = "input_canonical_name_fails",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}},
            .options = {"--fault", "60 1 03"}},
        DirectoryCase {.name = "listing_lookup_fails",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .options = {"--fault", "4300 2 05"}},
        DirectoryCase {.name = "first_read_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = READ_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", ""}},
            .options = {"--fault", "3F 1 1E"}},
        DirectoryCase {.name = "later_read_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = READ_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", LONG}},
            .options = {"--fault", "3F 2 1E"},
            .listing_part_of = LONG_LISTING},
        DirectoryCase {.name = "input_question_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = READ_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", ""}},
            .options = {"--fault", "4400 2 05"}},
        DirectoryCase {.name = "first_write_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = WRITE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", ""}},
            .options = {"--fault", "40 1 1D"}},
        DirectoryCase {.name = "later_write_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = WRITE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", LONG}},
            .options = {"--fault", "40 2 1D"},
            .listing_part_of = LONG_LISTING},
        DirectoryCase {.name = "listing_close_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = WRITE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", LONG_LISTING}},
            .options = {"--fault", "3E 1 05"}},
        DirectoryCase {.name = "input_close_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 255,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", LONG_LISTING}},
            .options = {"--fault", "3E 2 06"}},
        DirectoryCase {.name = "message_write_fails",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " MISSING.ZEV",
            .out = "",
            .status = 255,
            .after = {{"IN.ZEV", SAMPLE}},
            .options = {"--fault", "40 1 1D"}},
        DirectoryCase {.name = "second_message_write_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 255,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", ""}},
            .options = {"--fault", "40 1 1D", "--fault", "40 2 1D"}}),
    CaseName {});

// A wildcard is a name that cannot be opened, on a FAT disk too, where
// DOSBox would open its first match: the listing itself.
std::vector<DirectoryCase> wildcard_cases()
{
    std::vector<DirectoryCase> cases;
    for (const auto& [name, tail] : {
             std::pair {"wildcard_one_character", " ZEVTEXT.LS?"},
             std::pair {"wildcard_name_and_extension", " ZEV*.*"},
             std::pair {"wildcard_extension", " ZEVTEXT.L*"},
             std::pair {"wildcard_everything", " *.*"},
             std::pair {"wildcard_any_name", " *.LST"},
             std::pair {"wildcard_every_character", " ????????.???"},
             std::pair {"wildcard_by_drive_and_path", " a:\\zev*.*"},
         })
        cases.push_back({.name = name,
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = tail,
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}},
            .disk = Disk::floppy});
    cases.push_back(DirectoryCase {.name = "wildcard_on_a_second_drive",
        .before = {{"ZEVTEXT.LST", SAMPLE}},
        .tail = " B:ZEV*.*",
        .out = OPEN_FAILED,
        .status = 10,
        .after = {{"ZEVTEXT.LST", SAMPLE}},
        .options = {"--mount", "b", IMAGE},
        .disk = Disk::floppy});
    cases.push_back(DirectoryCase {.name = "wildcard_in_a_directory",
        .before = {{"SUB/IN.ZEV", SAMPLE}},
        .tail = " SU?\\IN.ZEV",
        .out = OPEN_FAILED,
        .status = 10,
        .after = {{"SUB/IN.ZEV", SAMPLE}},
        .disk = Disk::floppy});
    return cases;
}

// Each question that tells an existing listing from the input, failed in
// turn: when DOS will not answer, the listing is kept. A listing of the
// input's size, but its last byte, is read to its end.
std::vector<DirectoryCase> unanswered_question_cases()
{
    std::vector<DirectoryCase> cases;
    for (const auto& [name, listing, fault] : {
             std::tuple {"input_kind_unknown", OLD, "4400 2 05"},
             std::tuple {"listing_kind_unknown", OLD, "4400 3 05"},
             std::tuple {"input_size_unknown", OLD, "4202 1 05"},
             std::tuple {"listing_size_unknown", OLD, "4202 2 05"},
             std::tuple {"listing_unreadable_of_the_inputs_size", SAMPLE_BUT_LAST, "3D 2 05"},
             std::tuple {"listing_unread", SAMPLE_BUT_LAST, "3F 1 1E"},
             std::tuple {"input_unread", SAMPLE_BUT_LAST, "3F 2 1E"},
             std::tuple {"input_not_rewound", SAMPLE_BUT_LAST, "4200 5 05"},
             std::tuple {"listing_not_cut", OLD, "3C 1 05"},
         })
        cases.push_back({.name = name,
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", listing}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", listing}},
            .options = {"--fault", fault}});
    // Unreadable, of any size, it cannot be told from the input.
    cases.push_back(DirectoryCase {.name = "listing_unreadable_of_another_size",
        .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
        .tail = " IN.ZEV",
        .out = CREATE_FAILED,
        .status = 10,
        .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
        .options = {"--fault", "3D 2 05"}});
    // And answered, the input is read from its start.
    cases.push_back(DirectoryCase {.name = "input_read_from_its_start_after_the_questions",
        .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_BUT_LAST}},
        .tail = " IN.ZEV",
        .out = "",
        .status = 0,
        .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(DosWildcards, DosDirectoryTest, testing::ValuesIn(wildcard_cases()), CaseName {});
INSTANTIATE_TEST_SUITE_P(DosQuestions, DosDirectoryTest, testing::ValuesIn(unanswered_question_cases()), CaseName {});

// Random files listed one after another in one DOSBox, each over the
// listing of the one before, each compared with the Linux build's listing:
// every run after the first also starts in memory that its forerunner used.
TEST(DosDifferential, RandomFilesListedAsOnLinux)
{
    if (!dos_program())
        GTEST_SKIP() << "ZEVLIST_DOS_PROGRAM names no DOS build";
    constexpr int FILES = 240;
    ScratchDirectory scratch;
    const fs::path drive = scratch.path / "drive";
    const std::string program = fs::path(dos_program()).filename().string();
    const std::vector<std::string> inputs = random_inputs(20261223, FILES);
    std::string commands;
    for (int number = 0; number < FILES; ++number) {
        const std::string name = std::to_string(number);
        write_file(drive / ("R" + name + ".ZEV"), inputs[static_cast<std::size_t>(number)]);
        commands += "e:\\" + program + " R" + name + ".ZEV\r\nif errorlevel 1 echo R" + name + ".ZEV>> FAILED.TXT\r\n"
            + "copy ZEVTEXT.LST L" + name + ".LST\r\n";
    }
    write_file(scratch.path / "first.bat", commands);
    const Result result = run_program(drive,
        {.args = {DOSBOX_RUN, "--before", (scratch.path / "first.bat").string(), "--timeout", "600", "--tail",
             " R0.ZEV", dos_program()},
            .timeout_seconds = 660,
            .command = Command::as_given});
    ASSERT_EQ(result.status, 0) << standard_error_of(result);
    expect_listed_as_on_linux(drive, inputs);
}

// On DOSBox's 386 (ZEVLIST_DOSBOX_CPU=386) an instruction that the 486
// added must fault, or the suite's run there would hold no floor at all.
TEST(DosProcessor, FaultsWhereTheSuiteSaysA386)
{
    const char* cpu = std::getenv("ZEVLIST_DOSBOX_CPU");
    const bool is_386 = cpu != nullptr && std::string(cpu) == "386";
    ScratchDirectory scratch;
    const std::string bswap = (fs::path(DOSBOX_RUN).parent_path() / "bswap.asm").string();
    const Result result = run_program(scratch.path, as_command({DOSBOX_RUN, bswap}));
    EXPECT_EQ(result.status, is_386 ? 6 : 0) << standard_error_of(result);
}

// Whether the process runs: neither gone nor a zombie, which only waits to be
// reaped.
bool is_running(pid_t process)
{
    const std::string status = read_file("/proc/" + std::to_string(process) + "/stat");
    const std::size_t name_end = status.rfind(')');
    return name_end != std::string::npos && status.compare(name_end + 1, 3, " Z ") != 0;
}

// A DOSBox that ignores SIGTERM (one did, spinning at full speed) is
// killed once its time is up, and not left running after the case.
TEST(DosRunner, KillsADosboxThatIgnoresTheEndSignal)
{
    ScratchDirectory scratch;
    const fs::path bin = scratch.path / "bin";
    fs::create_directory(bin);
    const fs::path pid_file = scratch.path / "dosbox.pid";
    write_file(bin / "dosbox", "#!/bin/sh\necho $$ >" + pid_file.string() + "\ntrap '' TERM\nexec sleep 600\n");
    fs::permissions(bin / "dosbox", fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    const auto started = std::chrono::steady_clock::now();
    const std::string program = (fs::path(DOSBOX_RUN).parent_path() / "bswap.asm").string();
    const Result result = run_program(scratch.path,
        {.args = {DOSBOX_RUN, "--timeout", "1", program}, .timeout_seconds = 30, .command = Command::as_given});
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    setenv("PATH", path.c_str(), 1);
    const std::string pid = read_file(pid_file);
    ASSERT_FALSE(pid.empty()) << "the stand-in DOSBox never ran; " << standard_error_of(result);
    const pid_t dosbox = static_cast<pid_t>(std::stol(pid));
    const bool left_running = is_running(dosbox);
    if (left_running)
        kill(dosbox, SIGKILL);
    EXPECT_EQ(result.status, 124) << standard_error_of(result);
    EXPECT_LT(seconds.count(), 20);
    EXPECT_FALSE(left_running) << "DOSBox was left running";
}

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

// An old listing on the floppy: kept when it is read-only, hidden or system
// (not every DOS refuses to create over such a file; zevlist itself does),
// replaced when it is none of these.
enum class Attribute { none, read_only, hidden, system };

struct FloppyCase {
    const char* name = "";
    std::string old_listing = {};
    Attribute attribute = Attribute::none;
    std::string out = {};
    int status = 0;
    std::string listing = {};
};

class DosFloppyListingTest : public DosFloppyTest, public testing::WithParamInterface<FloppyCase> { };

TEST_P(DosFloppyListingTest, OutputStatusAndListing)
{
    const FloppyCase& c = GetParam();
    Floppy floppy(scratch.path);
    floppy.put("IN.ZEV", SAMPLE);
    floppy.put("ZEVTEXT.LST", c.old_listing);
    if (c.attribute != Attribute::none)
        floppy.set_attribute(c.attribute == Attribute::read_only ? "+r"
                : c.attribute == Attribute::hidden               ? "+h"
                                                                 : "+s",
            "ZEVTEXT.LST");
    const Result result = run_on(floppy, " in.zev");
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(floppy.get("ZEVTEXT.LST"), c.listing);
}

INSTANTIATE_TEST_SUITE_P(Dos, DosFloppyListingTest,
    testing::Values(FloppyCase {.name = "read_only_listing_kept",
                        .old_listing = OLD,
                        .attribute = Attribute::read_only,
                        .out = CREATE_FAILED,
                        .status = 10,
                        .listing = OLD},
        FloppyCase {.name = "hidden_listing_kept",
            .old_listing = OLD,
            .attribute = Attribute::hidden,
            .out = CREATE_FAILED,
            .status = 10,
            .listing = OLD},
        FloppyCase {.name = "system_listing_kept",
            .old_listing = OLD,
            .attribute = Attribute::system,
            .out = CREATE_FAILED,
            .status = 10,
            .listing = OLD},
        FloppyCase {.name = "writable_listing_replaced",
            .old_listing = OLD + OLD + OLD,
            .attribute = Attribute::none,
            .out = "",
            .status = 0,
            .listing = SAMPLE_LISTING}),
    CaseName {});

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

// DOS-only cases, run in DOSBox against the .COM program that
// ZEVLIST_DOS_PROGRAM names: the command tail as DOS hands it over; inputs
// that are the listing by the names DOS makes canonical and by second paths
// it cannot see (a drive mounted twice, a link); wildcards and devices as
// the input; each INT 21h call failed in turn by tests/dos/fault.asm;
// listings that cross 32767 records; and, on FAT floppy images, wildcards,
// the read-only attribute, a full root directory and a full disk, which a
// host directory cannot show. The Linux build's listing is the oracle, also
// for 240 random files listed in one DOSBox.

#include "cli_expectations.h"
#include "harness.h"
#include "random_input.h"
#include "random_pick.h"
#include "same_text.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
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
    std::string name;
    std::string target;
};

struct DirectoryCase {
    const char* name;
    Files before;
    std::string tail;
    std::string out;
    int status;
    Files after; // names in capitals, as DOS makes them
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

void PrintTo(const DirectoryCase& c, std::ostream* out)
{
    *out << c.name;
}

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
    Invocation invocation = as_command(words);
    invocation.timeout_seconds = 90;
    const Result result = run_program(directory, invocation);
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);

    Files after = floppy ? floppy->all() : files_in(files);
    if (!c.listing_part_of.empty()) {
        const std::string listing = after["ZEVTEXT.LST"];
        after.erase("ZEVTEXT.LST");
        EXPECT_GT(listing.size(), 0u);
        EXPECT_LT(listing.size(), c.listing_part_of.size());
        EXPECT_PRED_FORMAT2(same_text, listing, c.listing_part_of.substr(0, listing.size()));
    }
    EXPECT_PRED_FORMAT2(same_files, after, c.after);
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
        DirectoryCase {"input_is_listing_by_dot", {{"ZEVTEXT.LST", SAMPLE}}, " .\\.\\ZEVTEXT.LST", CREATE_FAILED, 10,
            {{"ZEVTEXT.LST", SAMPLE}}},
        // Every kind of record, and numbers past 32767, as on Linux.
        DirectoryCase {"odd_records_past_32767", {{"IN.ZEV", ODD_AND_LONG}}, " in.zev", "", 0,
            {{"IN.ZEV", ODD_AND_LONG}, {"ZEVTEXT.LST", linux_listing(ODD_AND_LONG)}}},

        // A wildcard is a name that cannot be opened, on a FAT disk too,
        // where DOSBox would open its first match: the listing itself.
        DirectoryCase {"wildcard_one_character", {{"ZEVTEXT.LST", SAMPLE}}, " ZEVTEXT.LS?", OPEN_FAILED, 10,
            {{"ZEVTEXT.LST", SAMPLE}}, {}, Disk::floppy},
        DirectoryCase {"wildcard_name_and_extension", {{"ZEVTEXT.LST", SAMPLE}}, " ZEV*.*", OPEN_FAILED, 10,
            {{"ZEVTEXT.LST", SAMPLE}}, {}, Disk::floppy},
        DirectoryCase {"wildcard_extension", {{"ZEVTEXT.LST", SAMPLE}}, " ZEVTEXT.L*", OPEN_FAILED, 10,
            {{"ZEVTEXT.LST", SAMPLE}}, {}, Disk::floppy},
        DirectoryCase {"wildcard_everything", {{"ZEVTEXT.LST", SAMPLE}}, " *.*", OPEN_FAILED, 10,
            {{"ZEVTEXT.LST", SAMPLE}}, {}, Disk::floppy},
        DirectoryCase {"wildcard_any_name", {{"ZEVTEXT.LST", SAMPLE}}, " *.LST", OPEN_FAILED, 10,
            {{"ZEVTEXT.LST", SAMPLE}}, {}, Disk::floppy},
        DirectoryCase {"wildcard_every_character", {{"ZEVTEXT.LST", SAMPLE}}, " ????????.???", OPEN_FAILED, 10,
            {{"ZEVTEXT.LST", SAMPLE}}, {}, Disk::floppy},
        DirectoryCase {"wildcard_by_drive_and_path", {{"ZEVTEXT.LST", SAMPLE}}, " a:\\zev*.*", OPEN_FAILED, 10,
            {{"ZEVTEXT.LST", SAMPLE}}, {}, Disk::floppy},
        DirectoryCase {"wildcard_on_a_second_drive", {{"ZEVTEXT.LST", SAMPLE}}, " B:ZEV*.*", OPEN_FAILED, 10,
            {{"ZEVTEXT.LST", SAMPLE}}, {"--mount", "b", IMAGE}, Disk::floppy},
        DirectoryCase {"wildcard_in_a_directory", {{"SUB/IN.ZEV", SAMPLE}}, " SU?\\IN.ZEV", OPEN_FAILED, 10,
            {{"SUB/IN.ZEV", SAMPLE}}, {}, Disk::floppy},

        // A second path to the listing that canonical names cannot see:
        // refused, since it holds the input's bytes. So is a copy, which
        // loses nothing; any other file is another file, whatever its date.
        DirectoryCase {"input_is_listing_on_a_second_drive", {{"ZEVTEXT.LST", SAMPLE}}, " F:\\ZEVTEXT.LST",
            CREATE_FAILED, 10, {{"ZEVTEXT.LST", SAMPLE}}, {"--mount", "f", "."}},
        DirectoryCase {"input_is_listing_on_a_second_drive_by_dot", {{"ZEVTEXT.LST", SAMPLE}, {"SUB/KEEP", ""}},
            " F:.\\SUB\\..\\ZEVTEXT.LST", CREATE_FAILED, 10, {{"ZEVTEXT.LST", SAMPLE}, {"SUB/KEEP", ""}},
            {"--mount", "f", "."}},
        DirectoryCase {"input_is_listing_on_a_drive_made_of_a_directory", {{"SUB/ZEVTEXT.LST", SAMPLE}},
            " F:ZEVTEXT.LST", CREATE_FAILED, 10, {{"SUB/ZEVTEXT.LST", SAMPLE}}, {"--mount", "f", "SUB", "--cd", "SUB"}},
        DirectoryCase {"input_is_listing_through_a_link", {{"SUB/ZEVTEXT.LST", SAMPLE}}, " UP\\SUB\\ZEVTEXT.LST",
            CREATE_FAILED, 10, {{"SUB/ZEVTEXT.LST", SAMPLE}}, {"--as-is", "--cd", "SUB"}, Disk::host,
            {{"SUB/UP", ".."}}},
        DirectoryCase {"input_is_listing_on_a_floppy_mounted_twice", {{"ZEVTEXT.LST", SAMPLE}}, " B:\\ZEVTEXT.LST",
            CREATE_FAILED, 10, {{"ZEVTEXT.LST", SAMPLE}}, {"--mount", "b", IMAGE}, Disk::floppy},
        DirectoryCase {"copy_with_the_same_date_refused", {{"ZEVTEXT.LST", SAMPLE}, {"IN.ZEV", SAMPLE}}, " IN.ZEV",
            CREATE_FAILED, 10, {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE}}},
        DirectoryCase {"copy_of_another_date_refused", {{"ZEVTEXT.LST", SAMPLE}, {"IN.ZEV", SAMPLE}}, " IN.ZEV",
            CREATE_FAILED, 10, {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE}}, {}, Disk::host, {}, {"ZEVTEXT.LST"}},
        DirectoryCase {"copy_that_differs_past_its_start_replaced",
            {{"ZEVTEXT.LST", sample_changed_at(200)}, {"IN.ZEV", SAMPLE}}, " IN.ZEV", "", 0,
            {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        DirectoryCase {"copy_of_another_size_replaced", {{"ZEVTEXT.LST", SAMPLE + "x"}, {"IN.ZEV", SAMPLE}}, " IN.ZEV",
            "", 0, {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        DirectoryCase {"copy_with_another_start_replaced", {{"ZEVTEXT.LST", sample_changed_at(79)}, {"IN.ZEV", SAMPLE}},
            " IN.ZEV", "", 0, {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        DirectoryCase {"other_file_on_a_second_drive_listed", {{"ZEVTEXT.LST", OLD}, {"IN.ZEV", SAMPLE}}, " F:\\IN.ZEV",
            "", 0, {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}, {"--mount", "f", "."}},
        // Two empty files lose nothing: an empty input is listed over an
        // empty listing, also in the two seconds that DOS dates a file by.
        DirectoryCase {"empty_input_over_an_empty_listing", {{"IN.ZEV", ""}, {"ZEVTEXT.LST", ""}}, " IN.ZEV", "", 0,
            {{"IN.ZEV", ""}, {"ZEVTEXT.LST", ""}}},
        DirectoryCase {"empty_input_listed_twice_in_a_row", {}, " IN.ZEV", "", 0, {{"IN.ZEV", ""}, {"ZEVTEXT.LST", ""}},
            {}, Disk::host, {}, {}, {}, "e:\\zevlist.com nul\nren zevtext.lst in.zev\ne:\\zevlist.com in.zev\n"},
        // A lookup that says "not found" for a listing that is there, as a
        // network drive that hides searches does: the open finds it.
        DirectoryCase {"listing_lookup_says_not_found_on_a_second_drive", {{"ZEVTEXT.LST", SAMPLE}}, " F:\\ZEVTEXT.LST",
            CREATE_FAILED, 10, {{"ZEVTEXT.LST", SAMPLE}}, {"--mount", "f", ".", "--fault", "4300 2 02"}},
        DirectoryCase {"listing_lookup_says_not_found_for_another_file", {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            " IN.ZEV", "", 0, {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}, {"--fault", "4300 2 02"}},

        // The NUL device is an empty input; DOSBox's reads as endless
        // zeros. A printer has nothing to read: it does not open.
        DirectoryCase {"nul_device", {{"ZEVTEXT.LST", OLD}}, " NUL", "", 0, {{"ZEVTEXT.LST", ""}}},
        DirectoryCase {
            "nul_device_with_an_extension", {{"ZEVTEXT.LST", OLD}}, " nul.zev", "", 0, {{"ZEVTEXT.LST", ""}}},
        DirectoryCase {"nul_device_in_a_directory", {{"ZEVTEXT.LST", OLD}, {"SUB/KEEP", ""}}, " SUB\\NUL", "", 0,
            {{"ZEVTEXT.LST", ""}, {"SUB/KEEP", ""}}},
        DirectoryCase {
            "nul_device_on_a_floppy", {{"ZEVTEXT.LST", OLD}}, " A:NUL", "", 0, {{"ZEVTEXT.LST", ""}}, {}, Disk::floppy},
        DirectoryCase {"printer", {{"ZEVTEXT.LST", OLD}}, " PRN", OPEN_FAILED, 10, {{"ZEVTEXT.LST", OLD}}},
        DirectoryCase {"printer_port", {{"ZEVTEXT.LST", OLD}}, " LPT1", OPEN_FAILED, 10, {{"ZEVTEXT.LST", OLD}}},
        DirectoryCase {"printer_port_with_an_extension", {{"ZEVTEXT.LST", OLD}}, " lpt1.zev", OPEN_FAILED, 10,
            {{"ZEVTEXT.LST", OLD}}},
        DirectoryCase {"printer_in_a_directory_on_a_floppy", {{"ZEVTEXT.LST", OLD}, {"SUB/KEEP", ""}},
            " A:\\SUB\\Prn.Zev", OPEN_FAILED, 10, {{"ZEVTEXT.LST", OLD}, {"SUB/KEEP", ""}}, {}, Disk::floppy},
        // Other devices are read as DOS gives them: DOSBox's serial ports
        // give nothing.
        DirectoryCase {"serial_port", {{"ZEVTEXT.LST", OLD}}, " AUX", "", 0, {{"ZEVTEXT.LST", ""}}},
        DirectoryCase {"serial_port_by_number", {{"ZEVTEXT.LST", OLD}}, " COM1", "", 0, {{"ZEVTEXT.LST", ""}}},
        // Files named like devices, but longer, are files.
        DirectoryCase {"names_that_only_start_like_devices", {{"NULL.ZEV", SAMPLE}, {"LPT10", SAMPLE}}, " lpt10", "", 0,
            {{"NULL.ZEV", SAMPLE}, {"LPT10", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},

        // Each question that tells an existing listing from the input: when
        // DOS will not answer, the listing is kept. A listing of the input's
        // size, but its last byte, is read to its end.
        DirectoryCase {"input_kind_unknown", {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}}, " IN.ZEV", CREATE_FAILED, 10,
            {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}}, {"--fault", "4400 1 05"}},
        DirectoryCase {"listing_kind_unknown", {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}}, " IN.ZEV", CREATE_FAILED, 10,
            {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}}, {"--fault", "4400 2 05"}},
        DirectoryCase {"input_size_unknown", {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}}, " IN.ZEV", CREATE_FAILED, 10,
            {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}}, {"--fault", "4202 1 05"}},
        DirectoryCase {"listing_size_unknown", {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}}, " IN.ZEV", CREATE_FAILED, 10,
            {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}}, {"--fault", "4202 2 05"}},
        DirectoryCase {"listing_unreadable_of_the_inputs_size", {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_BUT_LAST}},
            " IN.ZEV", CREATE_FAILED, 10, {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_BUT_LAST}},
            {"--fault", "3D 2 05"}},
        DirectoryCase {"listing_unreadable_of_another_size", {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}}, " IN.ZEV", "",
            0, {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}, {"--fault", "3D 2 05"}},
        DirectoryCase {"listing_unread", {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_BUT_LAST}}, " IN.ZEV",
            CREATE_FAILED, 10, {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_BUT_LAST}}, {"--fault", "3F 1 1E"}},
        DirectoryCase {"input_unread", {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_BUT_LAST}}, " IN.ZEV", CREATE_FAILED,
            10, {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_BUT_LAST}}, {"--fault", "3F 2 1E"}},
        DirectoryCase {"input_not_rewound", {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_BUT_LAST}}, " IN.ZEV",
            CREATE_FAILED, 10, {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_BUT_LAST}}, {"--fault", "4200 5 05"}},
        DirectoryCase {"listing_not_cut", {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}}, " IN.ZEV", CREATE_FAILED, 10,
            {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}}, {"--fault", "3C 1 05"}},
        DirectoryCase {"input_read_from_its_start_after_the_questions",
            {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_BUT_LAST}}, " IN.ZEV", "", 0,
            {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},

        // The program finds its data cleared even where the program before
        // it left none of its memory zero.
        DirectoryCase {"after_a_program_that_fills_memory", {{"IN.ZEV", LONG}}, " IN.ZEV", "", 0,
            {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", LONG_LISTING}}, {}, Disk::host, {}, {}, {}, "d:\\dirty.com\n"},
        // Given less than its 64 KiB segment, the program takes none of
        // the memory above it and touches no file.
        DirectoryCase {"too_little_memory", {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", OLD}}, " IN.ZEV", "", 255,
            {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", OLD}}, {}, Disk::host, {}, {}, {}, "d:\\hole.com\n"},

        // Each DOS call fails in its turn, through the fault injector.
        DirectoryCase {"open_fails", {{"IN.ZEV", SAMPLE}}, " IN.ZEV", OPEN_FAILED, 10, {{"IN.ZEV", SAMPLE}},
            {"--fault", "3D 1 05"}},
        DirectoryCase {"create_fails", {{"IN.ZEV", SAMPLE}}, " IN.ZEV", CREATE_FAILED, 10, {{"IN.ZEV", SAMPLE}},
            {"--fault", "3C 1 05"}},
        DirectoryCase {"create_fails_in_a_full_root_directory", full_root_directory(), " IN.ZEV", CREATE_FAILED, 10,
            full_root_directory(), {}, Disk::floppy},
        DirectoryCase {"listing_canonical_name_fails", {{"IN.ZEV", SAMPLE}}, " IN.ZEV", CREATE_FAILED, 10,
            {{"IN.ZEV", SAMPLE}}, {"--fault", "60 1 03"}},
        DirectoryCase {"input_canonical_name_fails", {{"IN.ZEV", SAMPLE}}, " IN.ZEV", CREATE_FAILED, 10,
            {{"IN.ZEV", SAMPLE}}, {"--fault", "60 2 03"}},
        DirectoryCase {"listing_lookup_fails", {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}}, " IN.ZEV", CREATE_FAILED, 10,
            {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}}, {"--fault", "4300 2 05"}},
        DirectoryCase {"first_read_fails", {{"IN.ZEV", LONG}}, " IN.ZEV", READ_FAILED, 10,
            {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", ""}}, {"--fault", "3F 1 1E"}},
        DirectoryCase {"later_read_fails", {{"IN.ZEV", LONG}}, " IN.ZEV", READ_FAILED, 10, {{"IN.ZEV", LONG}},
            {"--fault", "3F 2 1E"}, Disk::host, {}, {}, LONG_LISTING},
        DirectoryCase {"input_question_fails", {{"IN.ZEV", LONG}}, " IN.ZEV", READ_FAILED, 10,
            {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", ""}}, {"--fault", "4400 1 05"}},
        DirectoryCase {"first_write_fails", {{"IN.ZEV", LONG}}, " IN.ZEV", WRITE_FAILED, 10,
            {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", ""}}, {"--fault", "40 1 1D"}},
        DirectoryCase {"later_write_fails", {{"IN.ZEV", LONG}}, " IN.ZEV", WRITE_FAILED, 10, {{"IN.ZEV", LONG}},
            {"--fault", "40 2 1D"}, Disk::host, {}, {}, LONG_LISTING},
        DirectoryCase {"listing_close_fails", {{"IN.ZEV", LONG}}, " IN.ZEV", WRITE_FAILED, 10,
            {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", LONG_LISTING}}, {"--fault", "3E 1 05"}},
        DirectoryCase {"input_close_fails", {{"IN.ZEV", LONG}}, " IN.ZEV", "", 255,
            {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", LONG_LISTING}}, {"--fault", "3E 2 06"}},
        DirectoryCase {"message_write_fails", {{"IN.ZEV", SAMPLE}}, " MISSING.ZEV", "", 255, {{"IN.ZEV", SAMPLE}},
            {"--fault", "40 1 1D"}},
        DirectoryCase {"second_message_write_fails", {{"IN.ZEV", LONG}}, " IN.ZEV", "", 255,
            {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", ""}}, {"--fault", "40 1 1D", "--fault", "40 2 1D"}}),
    [](const testing::TestParamInfo<DirectoryCase>& param) { return std::string(param.param.name); });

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
    std::mt19937_64 random(20261223);
    std::vector<std::string> inputs;
    std::string commands;
    for (int number = 0; number < FILES; ++number) {
        inputs.push_back(random_input(random, pick(random, 4) == 0 ? pick(random, 3) : pick(random, 400)));
        const std::string name = std::to_string(number);
        write_file(drive / ("R" + name + ".ZEV"), inputs.back());
        commands += "e:\\" + program + " R" + name + ".ZEV\r\nif errorlevel 1 echo R" + name + ".ZEV>> FAILED.TXT\r\n"
            + "copy ZEVTEXT.LST L" + name + ".LST\r\n";
    }
    write_file(scratch.path / "first.bat", commands);
    Invocation invocation = as_command({DOSBOX_RUN, "--before", (scratch.path / "first.bat").string(), "--timeout",
        "600", "--tail", " R0.ZEV", dos_program()});
    invocation.timeout_seconds = 660;
    const Result result = run_program(drive, invocation);
    ASSERT_EQ(result.status, 0) << standard_error_of(result);
    // DOSBox makes the file of a redirection even where the "if" fails.
    EXPECT_EQ(read_file(drive / "FAILED.TXT"), "") << "these ended with an errorlevel";
    int differing = 0;
    for (std::size_t number = 0; number < inputs.size() && differing < 3; ++number) {
        const std::string name = "L" + std::to_string(number) + ".LST";
        const testing::AssertionResult same
            = same_text(name.c_str(), "the Linux listing", read_file(drive / name), linux_listing(inputs[number]));
        EXPECT_TRUE(same) << inputs[number].size() << " bytes of input";
        differing += same ? 0 : 1;
    }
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

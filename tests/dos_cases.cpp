// The one table of DOS cases (dos_cases.h): the command tail as DOS hands
// it over; inputs that are the listing by the names DOS makes canonical and
// by second names that it may not see through (a second drive, a link);
// wildcards and devices as the input; each INT 21h call failed in turn by
// tests/dos/fault.asm; listings that cross 32767 records; and what FAT
// shows: the read-only, hidden and system attributes, full disks and full
// root directories; on a real kernel also its critical errors, Ctrl-C, and
// too few file handles. The Linux build's listing is the oracle.

#include "dos_cases.h"

#include "cli_expectations.h"
#include "linux_reference.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

std::string many_records(int count)
{
    std::string input = zev_header();
    for (int number = 1; number <= count; ++number)
        input += zev_record('M', "record " + std::to_string(number) + (number % 5 == 0 ? "\n\x1a\r" : ""));
    return input;
}

const char* cannot_express(const DosCase& row, Dos dos)
{
    if (dos == Dos::dosbox) {
        if (row.dosbox_cannot)
            return row.dosbox_cannot;
        if (row.disk == Disk::write_protected_floppy)
            return "DOSBox has no write-protected drive";
        if (row.disk == Disk::small_disk || row.disk == Disk::small_root_directory)
            return "DOSBox's FAT disk here is one floppy image";
        if (!row.keys.empty())
            return "DOSBox is typed no keys here";
        if (!row.attributes.empty() && row.disk != Disk::fat)
            return "a host directory shows DOSBox no attributes";
        return nullptr;
    }
    if (row.real_kernels_cannot)
        return row.real_kernels_cannot;
    if (!row.faults.empty())
        return "on a real kernel the shell's own calls meet the fault injector too, which stays for the rest of the "
               "boot";
    if (!row.links.empty())
        return "FAT has no links";
    return nullptr;
}

void write_before(const DosCase& row, const fs::path& directory)
{
    const auto now = fs::file_time_type::clock::now();
    for (const auto& [name, content] : row.before) {
        write_file(directory / name, content);
        const bool older = std::find(row.older.begin(), row.older.end(), name) != row.older.end();
        fs::last_write_time(directory / name, older ? now - std::chrono::hours(1) : now);
    }
}

std::string in_place(
    std::string text, const std::string& directory, const std::string& program, const std::string& tools)
{
    for (const auto& [from, to] : {std::pair {"%D", directory}, std::pair {"%P", program}, std::pair {"%T", tools}})
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, 2, to);
    return text;
}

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

// A wildcard is a name that cannot be opened, on a FAT disk too, where
// DOSBox would open its first match: the listing itself.
void add_wildcard_cases(std::vector<DosCase>& cases)
{
    for (const auto& [name, tail] : {
             std::pair {"wildcard_one_character", " ZEVTEXT.LS?"},
             std::pair {"wildcard_name_and_extension", " ZEV*.*"},
             std::pair {"wildcard_extension", " ZEVTEXT.L*"},
             std::pair {"wildcard_everything", " *.*"},
             std::pair {"wildcard_any_name", " *.LST"},
             std::pair {"wildcard_every_character", " ????????.???"},
             std::pair {"wildcard_by_drive_and_path", " %D\\zev*.*"},
         })
        cases.push_back({.name = name,
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = tail,
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}},
            .disk = Disk::fat});
    cases.push_back({.name = "wildcard_on_a_second_drive",
        .before = {{"ZEVTEXT.LST", SAMPLE}},
        .tail = " B:ZEV*.*",
        .out = OPEN_FAILED,
        .status = 10,
        .after = {{"ZEVTEXT.LST", SAMPLE}},
        .second_drive = "b",
        .disk = Disk::fat,
        .real_kernels_cannot = "B: is a real kernel's drive without a disk, which other cases need"});
    cases.push_back({.name = "wildcard_in_a_directory",
        .before = {{"SUB/IN.ZEV", SAMPLE}},
        .tail = " SU?\\IN.ZEV",
        .out = OPEN_FAILED,
        .status = 10,
        .after = {{"SUB/IN.ZEV", SAMPLE}},
        .disk = Disk::fat});
}

// Each question that tells an existing listing from the input, failed in
// turn: when DOS will not answer, the listing is kept. A listing of the
// input's size, but its last byte, is read to its end.
void add_unanswered_question_cases(std::vector<DosCase>& cases)
{
    const std::string SAMPLE_BUT_LAST = sample_changed_at(SAMPLE.size() - 1);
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
            .faults = {fault}});
    // Unreadable, of any size, it cannot be told from the input.
    cases.push_back({.name = "listing_unreadable_of_another_size",
        .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
        .tail = " IN.ZEV",
        .out = CREATE_FAILED,
        .status = 10,
        .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
        .faults = {"3D 2 05"}});
    // And answered, the input is read from its start.
    cases.push_back({.name = "input_read_from_its_start_after_the_questions",
        .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_BUT_LAST}},
        .tail = " IN.ZEV",
        .out = "",
        .status = 0,
        .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}});
}

// What a real kernel shows and DOSBox does not, or did not show before: its
// devices, its critical errors, Ctrl-C, FAT's attributes and full disks.
// What the console case types: one line of 34 letters, then the same line
// four times more through the template: 180 bytes, two whole records and
// a piece.
const std::string TYPED_LINE = "abcdefghijklmnopqrstuvwxyzabcdefgh\r\n";

std::string typed_text()
{
    return TYPED_LINE + TYPED_LINE + TYPED_LINE + TYPED_LINE + TYPED_LINE;
}

// The line's letters from first to last as qemu names the keys.
std::string typed_keys(std::size_t first, std::size_t last)
{
    std::string keys;
    for (std::size_t at = first; at < last; ++at)
        keys += (at == first ? "" : " ") + std::string(1, TYPED_LINE[at]);
    return keys;
}

void add_kernel_cases(std::vector<DosCase>& cases, const std::string& past_32767)
{
    const std::vector<DosCase> rows {
        {.name = "sample_listed",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " in.zev",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        {.name = "no_argument",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = "",
            .out = USAGE,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}}},
        {.name = "missing_input",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " missing.zev",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        {.name = "many_records_past_32767",
            .before = {{"IN.ZEV", past_32767}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", past_32767}, {"ZEVTEXT.LST", linux_listing(past_32767)}}},
        {.name = "directory_as_input",
            .before = {{"SUB/KEEP", ""}, {"ZEVTEXT.LST", OLD}},
            .tail = " SUB",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"SUB/KEEP", ""}, {"ZEVTEXT.LST", OLD}}},

        // An old listing is kept when it is read-only, hidden or system
        // (not every DOS refuses to create over such a file; zevlist itself
        // does), replaced when it is none of these.
        {.name = "read_only_listing_kept",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " in.zev",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .disk = Disk::fat,
            .attributes = {"+r ZEVTEXT.LST"}},
        {.name = "hidden_listing_kept",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " in.zev",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .disk = Disk::fat,
            .attributes = {"+h ZEVTEXT.LST"}},
        {.name = "system_listing_kept",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " in.zev",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .disk = Disk::fat,
            .attributes = {"+s ZEVTEXT.LST"}},
        {.name = "writable_listing_replaced",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD + OLD + OLD}},
            .tail = " in.zev",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}},
            .disk = Disk::fat},

        // The clock device's read fails again and again: refused before the
        // old listing is touched, as every device but NUL and CON is.
        {.name = "clock_device",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " CLOCK$",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        {.name = "nul_device_in_dev",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " \\DEV\\NUL",
            .out = "",
            .status = 0,
            .after = {{"ZEVTEXT.LST", ""}},
            .dosbox_cannot = "DOSBox knows no \\DEV\\NUL: nul_device_in_dev_unknown is its case"},

        // Critical errors are the program's own failures, never the shell's
        // prompt.
        {.name = "input_on_a_drive_without_a_disk",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " B:\\IN.ZEV",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        {.name = "listing_on_a_write_protected_floppy",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " %D\\IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}},
            .disk = Disk::write_protected_floppy},
        // Ctrl-C while the console is read: the run ends with 255, its
        // listing closed as far as it got.
        {.name = "ctrl_c_while_reading",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " CON",
            .out = "",
            .status = 255,
            .after = {{"ZEVTEXT.LST", ""}},
            .keys = "ctrl-c"},

        // Full disks: a write that takes fewer bytes than asked, and a root
        // directory with no entry left.
        {.name = "full_disk",
            .before = {{"IN.ZEV", past_32767}},
            .tail = " %D\\IN.ZEV",
            .out = WRITE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", past_32767}},
            .disk = Disk::small_disk,
            .listing_part_of = linux_listing(past_32767)},
        {.name = "full_root_directory",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " %D\\IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}},
            .disk = Disk::small_root_directory},
        // With a colon, no device's name to the kernel's file calls.
        {.name = "nul_with_a_colon",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " NUL:",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        {.name = "con_with_a_colon",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " CON:",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        // Records typed at the console, the line a template repeats (F3),
        // then a line that begins with Ctrl-Z.
        {.name = "console_typed_records_listed",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " CON",
            .out = "",
            .status = 0,
            .after = {{"ZEVTEXT.LST", linux_listing(typed_text())}},
            // The screen is 80 columns wide, and a #KEYS line must fit in one.
            .first_commands = "ECHO #KEYS 901 " + typed_keys(0, 17) + "\nECHO #KEYS 902 " + typed_keys(17, 34)
                + " ret\nECHO #KEYS 903 f3 ret f3 ret f3 ret f3 ret ctrl-z ret\n",
            .dosbox_cannot = "DOSBox is typed no keys here"},
        // Three entries of the kernel's file table left: the output's
        // redirection, the input and the old listing, which is closed
        // before it is made anew.
        {.name = "listing_made_anew_with_three_handles",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}},
            .first_commands = "%T\\HANDLES.COM 3\n",
            .stays_resident = true,
            .dosbox_cannot = "HANDLES.COM, which fills a kernel's file table, is built for the real kernels alone"},
        // A drive that hides its searches, as a network redirector may:
        // HIDELST.COM answers the attribute lookup of zevtext.lst with "not
        // found" while the file is there, and with O fails its opens too,
        // with another error. Neither is taken for an absent listing.
        {.name = "listing_hidden_from_the_lookup",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE}},
            .first_commands = "%T\\HIDELST.COM\n",
            .stays_resident = true,
            .dosbox_cannot = "HIDELST.COM, a stand-in for a network drive, is built for the real kernels alone"},
        {.name = "listing_hidden_from_the_lookup_and_the_open",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .first_commands = "%T\\HIDELST.COM O\n",
            .stays_resident = true,
            .dosbox_cannot = "HIDELST.COM, a stand-in for a network drive, is built for the real kernels alone"},
        // A DOS that says it is 2.11, to the one program after the resident
        // one: refused before any file is opened.
        {.name = "dos_before_3_0",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = "zevlist needs DOS 3.0 or later\r\n",
            .status = 255,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .first_commands = "%T\\OLDDOS.COM\n",
            .stays_resident = true,
            .dosbox_cannot = "OLDDOS.COM, which answers as DOS 2.11, is built for the real kernels alone"},
        // A resident program holds all but two entries of the kernel's file
        // table: the output's redirection takes one, the input the other.
        {.name = "too_few_handles",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .first_commands = "%T\\HANDLES.COM 2\n",
            .stays_resident = true,
            .dosbox_cannot = "HANDLES.COM, which fills a kernel's file table, is built for the real kernels alone"},
    };
    cases.insert(cases.end(), rows.begin(), rows.end());
}

std::vector<DosCase> all_cases()
{
    const std::string ODD_AND_LONG = odd_and_long_input();
    const std::string LONG = many_records(3000);
    const std::string LONG_LISTING = linux_listing(LONG);
    std::vector<DosCase> cases {

        // The argument is the first run of characters other than blanks.
        {.name = "blanks_around_the_argument",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " \t in.zev\t other.zev \t",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        {.name = "only_blanks",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " \t  \t",
            .out = USAGE,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}}},
        // The input is the listing by any name that DOS makes the same.
        {.name = "input_is_listing_through_a_subdirectory",
            .before = {{"ZEVTEXT.LST", SAMPLE}, {"SUB/KEEP", ""}},
            .tail = " SUB\\..\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}, {"SUB/KEEP", ""}}},
        {.name = "input_is_listing_by_drive_and_path",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " %D\\zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}}},
        {.name = "input_is_listing_by_drive",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " C:Zevtext.Lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}}},
        {.name = "input_is_listing_by_dot",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " .\\.\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}}},
        // Every kind of record, and numbers past 32767, as on Linux.
        {.name = "odd_records_past_32767",
            .before = {{"IN.ZEV", ODD_AND_LONG}},
            .tail = " in.zev",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", ODD_AND_LONG}, {"ZEVTEXT.LST", linux_listing(ODD_AND_LONG)}}},

        // A second path to the listing that canonical names cannot see:
        // refused, since it holds the input's bytes. So is a copy, which
        // loses nothing; any other file is another file, whatever its date.
        {.name = "input_is_listing_on_a_second_drive",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " F:\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}},
            .second_drive = "f"},
        {.name = "input_is_listing_on_a_second_drive_by_dot",
            .before = {{"ZEVTEXT.LST", SAMPLE}, {"SUB/KEEP", ""}},
            .tail = " F:.\\SUB\\..\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}, {"SUB/KEEP", ""}},
            .second_drive = "f"},
        {.name = "input_is_listing_on_a_drive_made_of_a_directory",
            .before = {{"SUB/ZEVTEXT.LST", SAMPLE}},
            .tail = " F:ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"SUB/ZEVTEXT.LST", SAMPLE}},
            .cd = "SUB",
            .second_drive = "f",
            .second_drive_directory = "SUB"},
        {.name = "input_is_listing_through_a_link",
            .before = {{"SUB/ZEVTEXT.LST", SAMPLE}},
            .tail = " UP\\SUB\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"SUB/ZEVTEXT.LST", SAMPLE}},
            .cd = "SUB",
            .links = {{"SUB/UP", ".."}}},
        {.name = "input_is_listing_on_a_floppy_mounted_twice",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " B:\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}},
            .second_drive = "b",
            .disk = Disk::fat,
            .real_kernels_cannot = "B: is a real kernel's drive without a disk, which other cases need"},
        {.name = "copy_with_the_same_date_refused",
            .before = {{"ZEVTEXT.LST", SAMPLE}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE}}},
        {.name = "copy_of_another_date_refused",
            .before = {{"ZEVTEXT.LST", SAMPLE}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE}},
            .older = {"ZEVTEXT.LST"}},
        {.name = "copy_that_differs_past_its_start_replaced",
            .before = {{"ZEVTEXT.LST", sample_changed_at(200)}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        {.name = "copy_of_another_size_and_start_replaced",
            .before = {{"ZEVTEXT.LST", "x" + SAMPLE}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        // Whatever the sizes say, one that starts like the input may be it.
        {.name = "copy_that_starts_like_the_input_kept",
            .before = {{"ZEVTEXT.LST", SAMPLE + "x"}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE + "x"}}},
        {.name = "copy_with_another_start_replaced",
            .before = {{"ZEVTEXT.LST", sample_changed_at(79)}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        {.name = "other_file_on_a_second_drive_listed",
            .before = {{"ZEVTEXT.LST", OLD}, {"IN.ZEV", SAMPLE}},
            .tail = " F:\\IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}},
            .second_drive = "f"},
        // Two empty files lose nothing: an empty input is listed over an
        // empty listing, also in the two seconds that DOS dates a file by.
        {.name = "empty_input_over_an_empty_listing",
            .before = {{"IN.ZEV", ""}, {"ZEVTEXT.LST", ""}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", ""}, {"ZEVTEXT.LST", ""}}},
        {.name = "empty_input_listed_twice_in_a_row",
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", ""}, {"ZEVTEXT.LST", ""}},
            .first_commands = "%P nul\nren zevtext.lst in.zev\n%P in.zev\n"},
        // A lookup that says "not found" for a listing that is there, as a
        // network drive that hides searches does: the open finds it.
        {.name = "listing_lookup_says_not_found_on_a_second_drive",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " F:\\ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}},
            .second_drive = "f",
            .faults = {"4300 2 02"}},
        {.name = "listing_lookup_says_not_found_for_another_file",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}},
            .faults = {"4300 2 02"}},

        // The NUL device is an empty input; DOSBox's reads as endless
        // zeros. A printer has nothing to read: it does not open.
        {.name = "nul_device",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " NUL",
            .out = "",
            .status = 0,
            .after = {{"ZEVTEXT.LST", ""}}},
        {.name = "nul_device_with_an_extension",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " nul.zev",
            .out = "",
            .status = 0,
            .after = {{"ZEVTEXT.LST", ""}}},
        {.name = "nul_device_in_a_directory",
            .before = {{"ZEVTEXT.LST", OLD}, {"SUB/KEEP", ""}},
            .tail = " SUB\\NUL",
            .out = "",
            .status = 0,
            .after = {{"ZEVTEXT.LST", ""}, {"SUB/KEEP", ""}}},
        {.name = "nul_device_on_a_floppy",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " A:NUL",
            .out = "",
            .status = 0,
            .after = {{"ZEVTEXT.LST", ""}},
            .disk = Disk::fat},
        {.name = "printer",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " PRN",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        {.name = "printer_port",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " LPT1",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        {.name = "printer_port_with_an_extension",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " lpt1.zev",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        {.name = "printer_in_a_directory_on_a_floppy",
            .before = {{"ZEVTEXT.LST", OLD}, {"SUB/KEEP", ""}},
            .tail = " %D\\SUB\\Prn.Zev",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}, {"SUB/KEEP", ""}},
            .disk = Disk::fat},
        // A printer is a printer behind a drive letter or a slash too.
        {.name = "printer_behind_a_drive",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " C:PRN",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        {.name = "printer_behind_a_slash",
            .before = {{"ZEVTEXT.LST", OLD}, {"SUB/KEEP", ""}},
            .tail = " SUB/PRN",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}, {"SUB/KEEP", ""}}},
        // No other device but the console is read: a serial port never
        // ends on a real kernel (DOSBox's give nothing), and DOSBox knows
        // no \DEV\NUL.
        {.name = "serial_port",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " AUX",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        {.name = "serial_port_by_number",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " COM1",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        {.name = "nul_device_in_dev_unknown",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " \\DEV\\NUL",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}},
            .real_kernels_cannot = "a real kernel knows \\DEV\\NUL: nul_device_in_dev is its case"},
        // Files named like devices, but longer, are files.
        {.name = "names_that_only_start_like_devices",
            .before = {{"NULL.ZEV", SAMPLE}, {"LPT10", SAMPLE}},
            .tail = " lpt10",
            .out = "",
            .status = 0,
            .after = {{"NULL.ZEV", SAMPLE}, {"LPT10", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},

        // The program finds its data cleared even where the program before
        // it left none of its memory zero.
        {.name = "after_a_program_that_fills_memory",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", LONG_LISTING}},
            .first_commands = "%T\\DIRTY.COM\n"},
        // Each DOS call fails in its turn, through the fault injector.
        {.name = "open_fails",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}},
            .faults = {"3D 1 05"}},
        {.name = "create_fails",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}},
            .faults = {"3C 1 05"}},
        {.name = "create_fails_in_a_full_root_directory",
            .before = full_root_directory(),
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = full_root_directory(),
            .disk = Disk::fat,
            .real_kernels_cannot = "a directory of C: has room for more: full_root_directory is its case there"},
        {.name = "listing_canonical_name_fails",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}},
            .faults = {"60 1 03"}},
        {.name = "input_canonical_name_fails",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}},
            .faults = {"60 2 03"}},
        {.name = "listing_lookup_fails",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .faults = {"4300 2 05"}},
        {.name = "first_read_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = READ_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", ""}},
            .faults = {"3F 1 1E"}},
        {.name = "later_read_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = READ_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", LONG}},
            .faults = {"3F 2 1E"},
            .listing_part_of = LONG_LISTING},
        {.name = "input_question_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = READ_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", ""}},
            .faults = {"4400 2 05"}},
        {.name = "first_write_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = WRITE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", ""}},
            .faults = {"40 1 1D"}},
        {.name = "later_write_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = WRITE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", LONG}},
            .faults = {"40 2 1D"},
            .listing_part_of = LONG_LISTING},
        {.name = "listing_close_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = WRITE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", LONG_LISTING}},
            .faults = {"3E 1 05"}},
        {.name = "input_close_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 255,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", LONG_LISTING}},
            .faults = {"3E 2 06"}},
        {.name = "message_write_fails",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " MISSING.ZEV",
            .out = "",
            .status = 255,
            .after = {{"IN.ZEV", SAMPLE}},
            .faults = {"40 1 1D"}},
        {.name = "second_message_write_fails",
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 255,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", ""}},
            .faults = {"40 1 1D", "40 2 1D"}},
    };
    add_wildcard_cases(cases);
    add_unanswered_question_cases(cases);
    add_kernel_cases(cases, many_records(33000));
    // Last: given less than its 64 KiB segment, the program takes none of
    // the memory above it and touches no file. What runs first stays
    // resident and leaves every later program too little memory.
    cases.push_back(DosCase {.name = "too_little_memory",
        .before = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", OLD}},
        .tail = " IN.ZEV",
        .out = "",
        .status = 255,
        .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", OLD}},
        .first_commands = "%T\\HOLE.COM\n",
        .stays_resident = true});
    return cases;
}

} // namespace

const std::vector<DosCase>& dos_cases()
{
    static const std::vector<DosCase> all = all_cases();
    return all;
}

// DOS cases on a real kernel: the .COM program that ZEVLIST_DOS_PROGRAM
// names, run on FreeDOS in a headless qemu by tests/freedos/freedos-run.
// Every case runs in the one boot, each in a directory of its own on C:
// (C:\C1, C:\C2, ...), its output and errorlevel kept in C:\OUT: the
// ordinary cases of the DOSBox suite, and what only a real kernel shows:
// critical errors (a drive without a disk, a write-protected floppy, the
// clock device), Ctrl-C, hidden and system listings, devices that never
// end, SUBST made through the kernel's drive table, too few file handles,
// full disks and a full root directory. The Linux build's listing is the oracle, also for 200
// random files listed in the same boot.

#include "cli_expectations.h"
#include "harness.h"
#include "linux_reference.h"
#include "same_text.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* dos_program()
{
    return std::getenv("ZEVLIST_DOS_PROGRAM");
}

std::string many_records(int count)
{
    std::string input = zev_header();
    for (int number = 1; number <= count; ++number)
        input += zev_record('M', "record " + std::to_string(number) + (number % 5 == 0 ? "\n\x1a\r" : ""));
    return input;
}

const std::string LONG = many_records(33000);

// Where a case runs: its own directory on C:, or a drive of the machine.
enum class Where {
    own_directory,
    write_protected_floppy, // A:, the boot floppy, write-protected
    small_disk, // D:, 504 KiB, empty
    small_root_directory, // E:, a root directory of 16 entries, full
};

struct FreeDosCase {
    const char* name;
    Files before; // in the case's directory on C:
    std::string tail; // %D is the case's directory, C:\Cn
    std::string out;
    int status;
    Files after; // names in capitals, as DOS makes them
    std::string first_commands = {}; // DOS commands run first; the tools are in C:\TOOLS
    Where where = Where::own_directory;
    std::vector<std::string> attributes = {}; // mattrib's flags for files of before: "+h ZEVTEXT.LST"
    // Where set, the listing on the small disk is a part of it from its
    // start, not all of it and not nothing.
    std::string listing_part_of = {};
};

const std::vector<FreeDosCase>& cases();

// The random files of the differential run, in C:\RANDOM.
const std::vector<std::string> RANDOM_INPUTS = random_inputs(20261225, 200);

std::string replace_directory(std::string text, const std::string& directory)
{
    for (std::size_t at = text.find("%D"); at != std::string::npos; at = text.find("%D", at))
        text.replace(at, 2, directory);
    return text;
}

// The one boot: the random files, then every case, then a DIR of the drive
// without a disk, which must meet the shell's own critical-error prompt
// again once the program has ended.
struct Boot {
    ScratchDirectory scratch;
    fs::path out = scratch.path / "out";
    Result result;
};

void run_boot(Boot* made)
{
    {
        const fs::path c = made->scratch.path / "c";
        fs::create_directories(c / "OUT");
        fs::create_directories(made->scratch.path / "d");
        fs::copy_file(dos_program(), c / "ZEVLIST.COM");
        // ZEVLIST_FREEDOS_SECONDS shortens a boot's time, for a build that
        // is expected to stop.
        const char* seconds = std::getenv("ZEVLIST_FREEDOS_SECONDS");
        std::vector<std::string> words {FREEDOS_RUN, "--read-only-boot", "--timeout", seconds ? seconds : "600"};
        std::string batch;
        const std::vector<std::string>& inputs = RANDOM_INPUTS;
        batch += "C:\r\nCD \\RANDOM\r\n";
        for (std::size_t number = 0; number < inputs.size(); ++number) {
            const std::string name = std::to_string(number);
            write_file(c / "RANDOM" / ("R" + name + ".ZEV"), inputs[number]);
            batch += "C:\\ZEVLIST.COM R" + name + ".ZEV\r\nif errorlevel 1 echo R" + name
                + ".ZEV>> FAILED.TXT\r\ncopy ZEVTEXT.LST L" + name + ".LST > NUL\r\n";
        }
        const std::vector<FreeDosCase>& all = cases();
        for (std::size_t index = 0; index < all.size(); ++index) {
            const FreeDosCase& k = all[index];
            const std::string name = "C" + std::to_string(index + 1);
            const std::string directory = "C:\\" + name;
            fs::create_directories(c / name);
            for (const auto& [file, content] : k.before)
                write_file(c / name / file, content);
            for (const std::string& attribute : k.attributes)
                words.insert(words.end(),
                    {"--attribute",
                        attribute.substr(0, attribute.find(' ')) + " " + name + "/"
                            + attribute.substr(attribute.find(' ') + 1)});
            batch += "C:\r\nCD " + directory + "\r\n";
            if (k.where == Where::write_protected_floppy)
                batch += "A:\r\n";
            else if (k.where == Where::small_disk)
                batch += "D:\r\n";
            else if (k.where == Where::small_root_directory)
                batch += "E:\r\n";
            batch += replace_directory(k.first_commands, directory);
            batch += "C:\\ZEVLIST.COM" + replace_directory(k.tail, directory) + " > C:\\OUT\\" + name + ".OUT\r\n";
            batch += "ECHO %ERRORLEVEL%> C:\\OUT\\" + name + ".ST\r\n";
            if (k.where == Where::small_disk)
                batch += "COPY D:\\ZEVTEXT.LST " + directory + "\\ZEVTEXT.LST > NUL\r\nDEL D:\\ZEVTEXT.LST\r\n";
        }
        batch += "C:\r\nCD \\\r\nDIR B: > NUL\r\n";
        write_file(c / "RUN.BAT", batch);
        // E:'s root directory of 16 entries, all taken: the volume label
        // and 15 files.
        const fs::path e = made->scratch.path / "e";
        for (int number = 1; number <= 15; ++number)
            write_file(e / ("F" + std::to_string(number)), "");
        words.insert(words.end(),
            {"--disk", (made->scratch.path / "d").string() + ":504", "--disk", e.string() + ":1024:16", c.string(),
                made->out.string()});
        Invocation invocation = as_command(words);
        invocation.timeout_seconds = 1300;
        made->result = run_program(made->scratch.path, invocation);
    }
}

const Boot& boot()
{
    static Boot made;
    static const bool ran = (run_boot(&made), true);
    (void)ran;
    return made;
}

class FreeDosTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!dos_program())
            GTEST_SKIP() << "ZEVLIST_DOS_PROGRAM names no DOS build";
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
        if (boot().result.status == 125)
            GTEST_SKIP() << "FreeDOS cannot run here: " << boot().result.err;
        ASSERT_EQ(boot().result.status, 0) << boot().result.err;
    }
};

class FreeDosCaseTest : public FreeDosTest, public testing::WithParamInterface<std::size_t> { };

TEST_P(FreeDosCaseTest, OutputStatusAndFiles)
{
    const FreeDosCase& c = cases()[GetParam()];
    const std::string name = "C" + std::to_string(GetParam() + 1);
    const fs::path out = boot().out;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_file(out / "OUT" / (name + ".OUT")), c.out);
    EXPECT_EQ(read_file(out / "OUT" / (name + ".ST")), std::to_string(c.status) + "\r\n");
    expect_files_with_listing_cut(files_in(out / name), c.listing_part_of, c.after);
}

INSTANTIATE_TEST_SUITE_P(FreeDos, FreeDosCaseTest, testing::Range<std::size_t>(0, cases().size()),
    [](const testing::TestParamInfo<std::size_t>& param) { return std::string(cases()[param.param].name); });

// Random files listed one after another, each over the listing of the one
// before, each compared with the Linux build's listing.
TEST_F(FreeDosTest, RandomFilesListedAsOnLinux)
{
    const fs::path drive = boot().out / "RANDOM";
    const std::vector<std::string>& inputs = RANDOM_INPUTS;
    expect_listed_as_on_linux(drive, inputs);
}

// No case met the shell's prompt, which a batch file cannot answer; the DIR
// of the drive without a disk after the last case met it, so the shell's
// own handler was back once the program had ended.
TEST_F(FreeDosTest, OnlyTheShellMeetsTheCriticalErrorPrompt)
{
    const fs::path prompts = boot().out / "PROMPTS.TXT";
    ASSERT_TRUE(fs::exists(prompts)) << "the shell's handler did not come back";
    const std::string text = read_file(prompts);
    EXPECT_EQ(text.find("(F)ail?"), text.rfind("(F)ail?")) << "prompts met:\n" << text;
}

const std::vector<FreeDosCase>& cases()
{
    static const std::vector<FreeDosCase> all {
        // The ordinary cases of the DOSBox suite.
        {.name = "sample_listed",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " in.zev",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        {.name = "blanks_around_the_argument",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " \t in.zev\t other.zev \t",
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
            .before = {{"IN.ZEV", LONG}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", LONG}, {"ZEVTEXT.LST", linux_listing(LONG)}}},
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
        {.name = "byte_identical_copy_refused",
            .before = {{"ZEVTEXT.LST", SAMPLE}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE}}},
        {.name = "copy_of_another_size_and_start_replaced",
            .before = {{"ZEVTEXT.LST", "x" + SAMPLE}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},
        {.name = "copy_that_starts_like_the_input_kept",
            .before = {{"ZEVTEXT.LST", SAMPLE + "x"}, {"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE + "x"}}},
        {.name = "wildcard_name_and_extension",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " ZEV*.*",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}}},
        {.name = "wildcard_one_character",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " ZEVTEXT.LS?",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}}},
        {.name = "directory_as_input",
            .before = {{"SUB/KEEP", ""}, {"ZEVTEXT.LST", OLD}},
            .tail = " SUB",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"SUB/KEEP", ""}, {"ZEVTEXT.LST", OLD}}},
        {.name = "read_only_listing_kept",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .attributes = {"+r ZEVTEXT.LST"}},
        {.name = "after_a_program_that_fills_memory",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}},
            .first_commands = "C:\\TOOLS\\DIRTY.COM\r\n"},
        {.name = "names_that_only_start_like_devices",
            .before = {{"NULL.ZEV", SAMPLE}, {"LPT10", SAMPLE}},
            .tail = " lpt10",
            .out = "",
            .status = 0,
            .after = {{"NULL.ZEV", SAMPLE}, {"LPT10", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}}},

        // The NUL device is an empty input, by every name the kernel gives
        // it, \DEV\NUL too (DOSBox does not know that one).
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
        {.name = "nul_device_in_dev",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " \\DEV\\NUL",
            .out = "",
            .status = 0,
            .after = {{"ZEVTEXT.LST", ""}}},
        // Every other device is refused before the old listing is touched:
        // printers, serial ports, which on this kernel hand over a Ctrl-Z
        // and then wait for ever, and the clock, whose read fails again and
        // again.
        {.name = "printer",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " PRN",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        {.name = "printer_port_with_an_extension",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " lpt1.zev",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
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
        {.name = "clock_device",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " CLOCK$",
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},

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
            .where = Where::write_protected_floppy},
        // Ctrl-C while the console is read: the run ends with 255, its
        // listing closed as far as it got.
        {.name = "ctrl_c_while_reading",
            .before = {{"ZEVTEXT.LST", OLD}},
            .tail = " CON",
            .out = "",
            .status = 255,
            .after = {{"ZEVTEXT.LST", ""}},
            .first_commands = "ECHO #KEYS 1 ctrl-c\r\n"},

        // An old listing that is hidden or system is kept, as read-only.
        {.name = "hidden_listing_kept",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .attributes = {"+h ZEVTEXT.LST"}},
        {.name = "system_listing_kept",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .attributes = {"+s ZEVTEXT.LST"}},

        // SUBST through the kernel's drive table: a second name for the
        // directory, which the kernel's canonical names see through.
        {.name = "input_is_listing_on_a_subst_drive",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .tail = " F:ZEVTEXT.LST",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}},
            .first_commands = "C:\\TOOLS\\SUBST.COM F: %D\r\n"},
        {.name = "other_file_on_a_subst_drive_listed",
            .before = {{"ZEVTEXT.LST", OLD}, {"IN.ZEV", SAMPLE}},
            .tail = " G:IN.ZEV",
            .out = "",
            .status = 0,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", SAMPLE_LISTING}},
            .first_commands = "C:\\TOOLS\\SUBST.COM G: %D\r\n"},

        // Full disks: a write that takes fewer bytes than asked, and a root
        // directory with no entry left.
        {.name = "full_disk",
            .before = {{"IN.ZEV", LONG}},
            .tail = " %D\\IN.ZEV",
            .out = WRITE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", LONG}},
            .where = Where::small_disk,
            .listing_part_of = linux_listing(LONG)},
        {.name = "full_root_directory",
            .before = {{"IN.ZEV", SAMPLE}},
            .tail = " %D\\IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}},
            .where = Where::small_root_directory},
        // A resident program holds all but two entries of the kernel's file
        // table: the output's redirection takes one, the input the other.
        // Then it stays, with the next one.
        {.name = "too_few_handles",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .first_commands = "C:\\TOOLS\\HANDLES.COM 2\r\n"},
        // Last: the program before it stays resident and leaves every later
        // one too little memory.
        {.name = "too_little_memory",
            .before = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .tail = " IN.ZEV",
            .out = "",
            .status = 255,
            .after = {{"IN.ZEV", SAMPLE}, {"ZEVTEXT.LST", OLD}},
            .first_commands = "C:\\TOOLS\\HOLE.COM\r\n"},
    };
    return all;
}

} // namespace

// The DOS cases on real kernels: the .COM program that ZEVLIST_DOS_PROGRAM
// names, run on FreeDOS and on MS-DOS 4.00 in a headless qemu by
// tests/freedos/freedos-run, each kernel in one boot of its own floppy
// (../shared/freedos/FDBOOT.IMG and ../shared/msdos4/MSDOS4.IMG beside the
// clone, or ZEVLIST_FREEDOS_IMAGE and ZEVLIST_MSDOS4_IMAGE); without one,
// that kernel's cases are skipped, saying why. Every row of the one table
// (tests/dos_cases.cpp) that a real kernel can run runs in a directory of
// its own on C: (C:\C1, C:\C2, ...), its output and errorlevel kept in
// C:\OUT; then 200 random files, with the Linux build's listing as the
// oracle; then a DIR of a drive without a disk, which must meet the shell's
// own critical-error prompt once the program has ended.

#include "dos_cases.h"

#include "cli_expectations.h"
#include "harness.h"
#include "linux_reference.h"
#include "same_text.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The random files of the differential run, in C:\RANDOM.
const std::vector<std::string> RANDOM_INPUTS = random_inputs(20261225, 200);

// %D, %P and %T of a row's words as a real kernel's boot has them, and its
// lines ended as DOS ends them.
std::string on_a_kernel(const std::string& text, const std::string& directory)
{
    std::string lines = in_place(text, directory, "C:\\ZEVLIST.COM", "C:\\TOOLS");
    for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 2))
        lines.insert(at, 1, '\r');
    return lines;
}

// The errorlevel into file, on a shell without %ERRORLEVEL% (COMMAND.COM
// 4.00): "IF ERRORLEVEL N" holds for N and more, so the last N that holds,
// counting up, is it.
std::string record_errorlevel(const std::string& file)
{
    std::string lines = "SET EL=0\r\n";
    std::string numbers;
    for (int level = 1; level <= 255; ++level) {
        numbers += (numbers.empty() ? "" : " ") + std::to_string(level);
        if (numbers.size() >= 70 || level == 255) {
            lines += "FOR %%N IN (" + numbers + ") DO IF ERRORLEVEL %%N SET EL=%%N\r\n";
            numbers.clear();
        }
    }
    return lines + "ECHO %EL%> " + file + "\r\nSET EL=\r\n";
}

const char* kernel_name(Dos kernel)
{
    return kernel == Dos::freedos ? "FreeDOS" : "MS-DOS 4.00";
}

const char* image_variable(Dos kernel)
{
    return kernel == Dos::freedos ? "ZEVLIST_FREEDOS_IMAGE" : "ZEVLIST_MSDOS4_IMAGE";
}

// The kernel's boot floppy, as its environment variable or the shared
// directory beside the clone gives it.
std::string boot_floppy(Dos kernel)
{
    const char* named = std::getenv(image_variable(kernel));
    if (named)
        return named;
    const fs::path shared = fs::path(FREEDOS_RUN).parent_path() / ".." / ".." / ".." / "shared";
    return (kernel == Dos::freedos ? shared / "freedos" / "FDBOOT.IMG" : shared / "msdos4" / "MSDOS4.IMG").string();
}

// The one boot of a kernel: the random files, then every case it can run
// (those that leave a program resident last), then a DIR of the drive
// without a disk.
struct Boot {
    ScratchDirectory scratch;
    fs::path out = scratch.path / "out";
    Result result;
};

void run_boot(Dos kernel, Boot* made)
{
    const fs::path c = made->scratch.path / "c";
    fs::create_directories(c / "OUT");
    fs::create_directories(made->scratch.path / "d");
    fs::copy_file(dos_program(), c / "ZEVLIST.COM");
    // ZEVLIST_FREEDOS_SECONDS shortens a boot's time, for a build that is
    // expected to stop.
    const char* seconds = std::getenv("ZEVLIST_FREEDOS_SECONDS");
    std::vector<std::string> words {
        FREEDOS_RUN, "--boot", boot_floppy(kernel), "--read-only-boot", "--timeout", seconds ? seconds : "600"};
    std::string batch = "C:\r\nCD \\RANDOM\r\n";
    for (std::size_t number = 0; number < RANDOM_INPUTS.size(); ++number) {
        const std::string name = std::to_string(number);
        write_file(c / "RANDOM" / ("R" + name + ".ZEV"), RANDOM_INPUTS[number]);
        batch += "C:\\ZEVLIST.COM R" + name + ".ZEV\r\nif errorlevel 1 echo R" + name
            + ".ZEV>> FAILED.TXT\r\ncopy ZEVTEXT.LST L" + name + ".LST > NUL\r\n";
    }
    const std::vector<DosCase>& all = dos_cases();
    for (const bool resident : {false, true})
        for (std::size_t index = 0; index < all.size(); ++index) {
            const DosCase& k = all[index];
            if (k.stays_resident != resident || cannot_express(k, kernel))
                continue;
            const std::string name = "C" + std::to_string(index + 1);
            const std::string directory = "C:\\" + name;
            fs::create_directories(c / name);
            write_before(k, c / name);
            for (const std::string& attribute : k.attributes)
                words.insert(words.end(),
                    {"--attribute",
                        attribute.substr(0, attribute.find(' ')) + " " + name + "/"
                            + attribute.substr(attribute.find(' ') + 1)});
            batch += "C:\r\nCD " + directory + (k.cd.empty() ? "" : "\\" + k.cd) + "\r\n";
            if (k.disk == Disk::write_protected_floppy)
                batch += "A:\r\n";
            else if (k.disk == Disk::small_disk)
                batch += "D:\r\n";
            else if (k.disk == Disk::small_root_directory)
                batch += "E:\r\n";
            if (!k.second_drive.empty())
                batch += "C:\\TOOLS\\SUBST.COM " + k.second_drive + ": " + directory
                    + (k.second_drive_directory == "." ? "" : "\\" + k.second_drive_directory) + "\r\n";
            batch += on_a_kernel(k.first_commands, directory);
            if (!k.keys.empty())
                batch += "ECHO #KEYS " + std::to_string(index + 1) + " " + k.keys + "\r\n";
            batch += "C:\\ZEVLIST.COM" + on_a_kernel(k.tail, directory) + " > C:\\OUT\\" + name + ".OUT\r\n";
            batch += record_errorlevel("C:\\OUT\\" + name + ".ST");
            if (k.disk == Disk::small_disk)
                batch += "COPY D:\\ZEVTEXT.LST " + directory + "\\ZEVTEXT.LST > NUL\r\nDEL D:\\ZEVTEXT.LST\r\n";
        }
    batch += "C:\r\nCD \\\r\nDIR B: > NUL\r\n";
    write_file(c / "RUN.BAT", batch);
    // E:'s root directory of 16 entries, all taken: the volume label and 15
    // files.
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

const Boot& boot(Dos kernel)
{
    static std::map<Dos, Boot> made;
    if (made.find(kernel) == made.end())
        run_boot(kernel, &made[kernel]);
    return made[kernel];
}

class KernelTest : public DosProgramTest {
protected:
    // The kernel booted, or the case skipped where it cannot be.
    void boot_or_skip(Dos kernel)
    {
        if (boot(kernel).result.status == 125)
            GTEST_SKIP() << kernel_name(kernel) << " cannot run here (" << image_variable(kernel)
                         << " may name its floppy): " << boot(kernel).result.err;
        ASSERT_EQ(boot(kernel).result.status, 0) << boot(kernel).result.err;
    }
};

struct KernelCase {
    Dos kernel;
    std::size_t index;
};

void PrintTo(const KernelCase& param, std::ostream* out)
{
    *out << kernel_name(param.kernel) << ": " << dos_cases()[param.index].name;
}

class KernelCaseTest : public KernelTest, public testing::WithParamInterface<KernelCase> { };

TEST_P(KernelCaseTest, OutputStatusAndFiles)
{
    const auto [kernel, index] = GetParam();
    const DosCase& c = dos_cases()[index];
    if (const char* reason = cannot_express(c, kernel))
        GTEST_SKIP() << reason;
    boot_or_skip(kernel);
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string name = "C" + std::to_string(index + 1);
    const fs::path out = boot(kernel).out;
    EXPECT_EQ(read_file(out / "OUT" / (name + ".OUT")), c.out);
    EXPECT_EQ(read_file(out / "OUT" / (name + ".ST")), std::to_string(c.status) + "\r\n");
    expect_files_with_listing_cut(files_in(out / name), c.listing_part_of, c.after);
}

std::vector<KernelCase> every_case(Dos kernel)
{
    std::vector<KernelCase> cases;
    for (const DosRow& row : dos_rows())
        cases.push_back({kernel, row.index});
    return cases;
}

std::string case_name(const testing::TestParamInfo<KernelCase>& info)
{
    return dos_cases()[info.param.index].name;
}

INSTANTIATE_TEST_SUITE_P(FreeDos, KernelCaseTest, testing::ValuesIn(every_case(Dos::freedos)), case_name);
INSTANTIATE_TEST_SUITE_P(MsDos4, KernelCaseTest, testing::ValuesIn(every_case(Dos::msdos4)), case_name);

class KernelBootTest : public KernelTest, public testing::WithParamInterface<Dos> {
protected:
    void SetUp() override
    {
        DosProgramTest::SetUp();
        if (!IsSkipped())
            boot_or_skip(GetParam());
    }
};

// Random files listed one after another, each over the listing of the one
// before, each compared with the Linux build's listing.
TEST_P(KernelBootTest, RandomFilesListedAsOnLinux)
{
    expect_listed_as_on_linux(boot(GetParam()).out / "RANDOM", RANDOM_INPUTS);
}

// No case met the shell's prompt, which a batch file cannot answer; the DIR
// of the drive without a disk after the last case met it, so the shell's
// own handler was back once the program had ended. Both kernels' prompts
// end in "(F)ail?" or "Fail?".
TEST_P(KernelBootTest, OnlyTheShellMeetsTheCriticalErrorPrompt)
{
    const fs::path prompts = boot(GetParam()).out / "PROMPTS.TXT";
    ASSERT_TRUE(fs::exists(prompts)) << "the shell's handler did not come back";
    const std::string text = read_file(prompts);
    int met = 0;
    for (std::size_t at = text.find("ail?"); at != std::string::npos; at = text.find("ail?", at + 1))
        ++met;
    EXPECT_EQ(met, 1) << "prompts met:\n" << text;
}

std::string kernel_suite_name(const testing::TestParamInfo<Dos>& info)
{
    return info.param == Dos::freedos ? "freedos" : "msdos4";
}

// The kernel's own fault, in a boot of its own, since it ends the machine.
// A program that ends from its INT 23h handler with INT 21h 4Ch (BREAKEND,
// 8086 code, not zevlist) leaves FreeDOS's kernel so that the next program
// to write to AUX, with BREAK OFF, is ended with 127, and the machine then
// runs into the interrupt vector table (an invalid opcode at 001F:0000)
// and never ends. zevlist, which never ends with 127, is that next program
// here. MS-DOS 4.00 runs the same batch file to its end.
class KernelHaltTest : public DosProgramTest, public testing::WithParamInterface<Dos> { };

TEST_P(KernelHaltTest, AuxAfterABreakEndedByItsHandlerHaltsTheMachine)
{
    if (!fs::exists(boot_floppy(GetParam())))
        GTEST_SKIP() << kernel_name(GetParam()) << " has no boot floppy here (" << image_variable(GetParam())
                     << " may name one)";
    ScratchDirectory scratch;
    const fs::path c = scratch.path / "c";
    fs::create_directories(c);
    fs::copy_file(dos_program(), c / "ZEVLIST.COM");
    write_file(c / "IN.ZEV", many_records(33000));
    write_file(c / "RUN.BAT",
        "BREAK ON\r\nECHO #KEYS 1 ctrl-c\r\nC:\\TOOLS\\BREAKEND.COM IN.ZEV\r\n" + record_errorlevel("BREAK.ST")
            + "BREAK OFF\r\nC:\\ZEVLIST.COM > AUX\r\n" + record_errorlevel("WRITER.ST"));
    const fs::path out = scratch.path / "out";
    Invocation invocation = as_command(
        {FREEDOS_RUN, "--boot", boot_floppy(GetParam()), "--once", "--timeout", "40", c.string(), out.string()});
    invocation.timeout_seconds = 120;
    const Result result = run_program(scratch.path, invocation);
    if (result.status == 125)
        GTEST_SKIP() << kernel_name(GetParam()) << " cannot run here: " << result.err;
    EXPECT_EQ(read_file(out / "BREAK.ST"), "255\r\n");
    EXPECT_EQ(read_file(out / "WRITER.ST"), "127\r\n");
    EXPECT_EQ(result.status, 124) << "the machine did not halt: " << result.err;
    EXPECT_NE(result.err.find("Invalid Opcode"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(FreeDos, KernelHaltTest, testing::Values(Dos::freedos), kernel_suite_name);

INSTANTIATE_TEST_SUITE_P(FreeDos, KernelBootTest, testing::Values(Dos::freedos), kernel_suite_name);
INSTANTIATE_TEST_SUITE_P(MsDos4, KernelBootTest, testing::Values(Dos::msdos4), kernel_suite_name);

} // namespace

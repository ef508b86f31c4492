// The DOS cases in DOSBox, against the .COM program that ZEVLIST_DOS_PROGRAM
// names: the one table of tests/dos_cases.cpp, each row in a DOSBox of its
// own, on a host directory or on a FAT floppy image made with mtools; a
// full floppy; the runner's own time limit; and 240 random files listed in
// one DOSBox, with the Linux build's listing as the oracle.

#include "dos_cases.h"

#include "cli_expectations.h"
#include "harness.h"
#include "linux_reference.h"
#include "same_text.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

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

// %D, %P and %T of a row's words as DOSBox has them.
std::string in_dosbox(const std::string& text, const DosCase& row)
{
    return in_place(
        text, row.disk == Disk::fat ? "a:" : "c:", "e:\\" + fs::path(dos_program()).filename().string(), "d:");
}

class DosboxCaseTest : public DosProgramTest, public testing::WithParamInterface<DosRow> { };

TEST_P(DosboxCaseTest, OutputStatusAndFiles)
{
    const DosCase& c = dos_cases()[GetParam().index];
    if (const char* reason = cannot_express(c, Dos::dosbox))
        GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    const fs::path files = scratch.path / "files";
    fs::create_directory(files);
    write_before(c, files);
    for (const Link& link : c.links)
        fs::create_directory_symlink(link.target, files / link.name);

    std::vector<std::string> words {DOSBOX_RUN};
    std::optional<Floppy> floppy;
    fs::path directory = files;
    if (c.disk == Disk::fat) {
        floppy.emplace(scratch.path);
        floppy->put_all(files);
        for (const std::string& attribute : c.attributes)
            floppy->set_attribute(attribute.substr(0, attribute.find(' ')), attribute.substr(attribute.find(' ') + 1));
        words.insert(words.end(), {"--drive", floppy->image.string()});
        directory = scratch.path / "elsewhere";
        fs::create_directory(directory);
    }
    if (!c.links.empty())
        words.push_back("--as-is");
    if (!c.cd.empty())
        words.insert(words.end(), {"--cd", c.cd});
    if (!c.second_drive.empty())
        words.insert(words.end(),
            {"--mount", c.second_drive,
                floppy && c.second_drive_directory == "." ? floppy->image.string() : c.second_drive_directory});
    for (const std::string& fault : c.faults)
        words.insert(words.end(), {"--fault", fault});
    if (!c.first_commands.empty()) {
        write_file(scratch.path / "first.bat", in_dosbox(c.first_commands, c));
        words.insert(words.end(), {"--before", (scratch.path / "first.bat").string()});
    }
    words.insert(words.end(), {"--tail", in_dosbox(c.tail, c), dos_program()});
    const Result result = run_program(directory, {.args = words, .timeout_seconds = 90, .command = Command::as_given});
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);

    expect_files_with_listing_cut(floppy ? floppy->all() : files_in(files), c.listing_part_of, c.after);
}

INSTANTIATE_TEST_SUITE_P(Dos, DosboxCaseTest, testing::ValuesIn(dos_rows()), dos_case_name);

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
    // timeout's KILL goes to its whole group, itself too, so it never waits
    // for the stand-in: on a busy CPU the stand-in may still be ending when
    // the runner has returned. Left running is still there seconds later.
    bool left_running = is_running(dosbox);
    for (int tries = 0; left_running && tries < 50; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        left_running = is_running(dosbox);
    }
    if (left_running)
        kill(dosbox, SIGKILL);
    EXPECT_EQ(result.status, 124) << standard_error_of(result);
    EXPECT_LT(seconds.count(), 20);
    EXPECT_FALSE(left_running) << "DOSBox was left running";
}

class DosFloppyTest : public DosProgramTest {
protected:
    // The image alone is mounted: the directory that holds it is not a drive.
    Result run_on(Floppy& floppy, const std::string& tail)
    {
        return run_program(floppy.directory,
            as_command({DOSBOX_RUN, "--drive", floppy.image.string(), "--tail", tail, dos_program()}));
    }
    ScratchDirectory scratch;
};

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

// Black-box tests: the built program, run in a fresh directory per case, with
// exact bytes compared for standard output, the exit status and every file.

#include "case_table.h"
#include "cli_expectations.h"
#include "harness.h"
#include "model.h"
#include "same_text.h"
#include "scratch.h"
#include "zev_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CliCase {
    const char* name = "";
    Files before = {};
    Invocation invocation = {};
    std::string out = {};
    int status = 0;
    Files after = {};
    std::function<void(const fs::path&)> setup = nullptr;
    Needs needs = Needs::anything;
};

class CliTest : public testing::TestWithParam<CliCase> { };

TEST_P(CliTest, OutputStatusAndFiles)
{
    const CliCase& c = GetParam();
    if (const char* reason = reason_to_skip(c.needs))
        GTEST_SKIP() << reason;
    if (c.invocation.standard_output != StandardOutput::captured && launcher_has("captured-only"))
        GTEST_SKIP() << "the launcher's standard output is always captured";
    ScratchDirectory scratch;
    for (const auto& [name, content] : c.before)
        write_file(scratch.path / name, content);
    if (c.setup)
        c.setup(scratch.path);
    const Result result = run_program(scratch.path, c.invocation);
    if (has_launcher() && result.status == CANNOT_EXPRESS)
        GTEST_SKIP() << why_cannot_express(result);
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    EXPECT_PRED_FORMAT2(same_files, comparable(files_in(scratch.path)), comparable(c.after));
}

void make_read_only(const fs::path& path)
{
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// 15 directories of 250 bytes: far longer than DOS allowed, still a valid path.
const std::string LONG_PATH = [] {
    std::string path;
    for (char letter = 'a'; letter < 'a' + 15; ++letter)
        path.append(250, letter).append(1, '/');
    return path + "in.zev";
}();

std::function<void(const fs::path&)> make_fifo(std::string name)
{
    return [name](const fs::path& directory) { mkfifo((directory / name).c_str(), 0644); };
}

// A writer that opens the input FIFO once the program opens it for reading.
void feed_fifo(const fs::path& directory)
{
    write_all(open((directory / "in.fifo").c_str(), O_WRONLY), SAMPLE);
}

// A listing several blocks long, far longer than a pipe holds.
std::string big_input()
{
    std::string input = zev_header();
    for (int number = 1; number <= 20000; ++number)
        input += zev_record(static_cast<char>('A' + number % 26), "line " + std::to_string(number) + " of the text");
    return input;
}

const std::string BIG = big_input();
const std::string BIG_LISTING = model_listing(BIG);
const long long BIG_LISTING_SIZE = static_cast<long long>(BIG_LISTING.size());

// The sample with its last byte changed: the same size, other bytes.
const std::string SAMPLE_BUT_ITS_LAST_BYTE = SAMPLE.substr(0, SAMPLE.size() - 1) + "!";

const std::string OTHER = zev_header() + zev_record('O', "other");
const std::string OTHER_LISTING = "  1 O other\r\n";

// A reader that takes a little of the listing FIFO, then goes away.
void read_fifo_briefly(const fs::path& directory)
{
    const int descriptor = open((directory / "zevtext.lst").c_str(), O_RDONLY);
    char buffer[100];
    [[maybe_unused]] const ssize_t ignored = read(descriptor, buffer, sizeof buffer);
}

void set_mode(const fs::path& path, mode_t mode)
{
    chmod(path.c_str(), mode);
}

// The entry itself, a link included, made nobody's.
void give_to_nobody(const fs::path& path)
{
    lchown(path.c_str(), NOBODY, NOGROUP);
}

// A symbolic link that nobody made.
void plant_link(const fs::path& target, const fs::path& link)
{
    fs::create_symlink(target, link);
    give_to_nobody(link);
}

// A directory like /tmp: sticky and writable by all.
void share(const fs::path& directory)
{
    set_mode(directory, 01777);
}

// The directory nobody's, and its listing nobody's to write, not to read.
void write_only_for_nobody(const fs::path& directory)
{
    give_to_nobody(directory);
    give_to_nobody(directory / "zevtext.lst");
    set_mode(directory / "zevtext.lst", 0222);
}

// 2040-01-01, past the end of a 32-bit time_t.
void date_after_2038(const fs::path& path)
{
    const timespec times[2] = {{2208988800, 0}, {2208988800, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A link text of exactly length bytes that leads to target: "." steps in
// front of it.
std::string link_text(std::size_t length, const std::string& target)
{
    std::string text;
    while (text.size() + target.size() < length)
        text += text.size() + target.size() + 1 < length ? "./" : "/";
    return text + target;
}

// A directory of nobody's that grants search but not read: its entries can
// be looked up by name, not listed.
void unreadable_for_nobody(const fs::path& directory)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        give_to_nobody(entry.path());
    give_to_nobody(directory);
    set_mode(directory, 0333);
}

INSTANTIATE_TEST_SUITE_P(Runs, CliTest,
    testing::Values(
        // The command line and its messages.
        CliCase {.name = "usage",
            .before = {{"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {}},
            .out = USAGE,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        CliCase {.name = "lists",
            .before = {{"in.zev", SAMPLE}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE_LISTING}}},
        CliCase {.name = "further_arguments_ignored",
            .before = {{"in.zev", SAMPLE}},
            .invocation = {.args = {"in.zev", "other.zev", "-h"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE_LISTING}}},
        CliCase {.name = "missing_input_keeps_old_listing",
            .before = {{"zevtext.lst", OLD}},
            .invocation = {.args = {"missing.zev"}},
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"zevtext.lst", OLD}}},
        CliCase {.name = "option_is_a_file_name",
            .invocation = {.args = {"-h"}},
            .out = OPEN_FAILED,
            .status = 10,
            .after = {}},
        CliCase {.name = "slash_question_is_a_file_name",
            .invocation = {.args = {"/?"}},
            .out = OPEN_FAILED,
            .status = 10,
            .after = {}},
        CliCase {.name = "empty_argument", .invocation = {.args = {""}}, .out = OPEN_FAILED, .status = 10, .after = {}},
        // No file name on DOS or Windows holds ? or *, and nothing expands
        // them: the listing that they would match is not the input. On
        // POSIX they are bytes of a name, here of none.
        CliCase {.name = "question_mark_matches_nothing",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .invocation = {.args = {"ZEVTEXT.LS?"}},
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}}},
        CliCase {.name = "star_matches_nothing",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .invocation = {.args = {"ZEV*.*"}},
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}}},
        CliCase {.name = "wildcards_are_name_bytes_on_posix",
            .before = {{"in?*.zev", SAMPLE}},
            .invocation = {.args = {"in?*.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in?*.zev", SAMPLE}, {"zevtext.lst", SAMPLE_LISTING}},
            .needs = Needs::host},
        CliCase {.name = "directory_input",
            .before = {{"zevtext.lst", OLD}},
            .invocation = {.args = {"sub"}},
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"zevtext.lst", OLD}},
            .setup = [](const fs::path& d) { fs::create_directory(d / "sub"); }},
        CliCase {.name = "empty_input",
            .before = {{"in.zev", ""}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", ""}, {"zevtext.lst", ""}}},
        CliCase {.name = "input_shorter_than_two_records",
            .before = {{"in.zev", zev_header()}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", zev_header()}, {"zevtext.lst", ""}}},
        CliCase {.name = "input_elsewhere",
            .before = {{"sub/in.zev", SAMPLE}},
            .invocation = {.args = {"sub/in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"sub/in.zev", SAMPLE}, {"zevtext.lst", SAMPLE_LISTING}}},

        // Odd inputs and paths.
        CliCase {.name = "path_with_spaces",
            .before = {{"my sample.zev", SAMPLE}},
            .invocation = {.args = {"my sample.zev"}},
            .out = "",
            .status = 0,
            .after = {{"my sample.zev", SAMPLE}, {"zevtext.lst", SAMPLE_LISTING}}},
        CliCase {.name = "name_in_utf8",
            .before = {{"caf\xc3\xa9.zev", SAMPLE}},
            .invocation = {.args = {"caf\xc3\xa9.zev"}},
            .out = "",
            .status = 0,
            .after = {{"caf\xc3\xa9.zev", SAMPLE}, {"zevtext.lst", SAMPLE_LISTING}}},
        CliCase {.name = "name_not_utf8",
            .before = {{"caf\xe9.zev", SAMPLE}},
            .invocation = {.args = {"caf\xe9.zev"}},
            .out = "",
            .status = 0,
            .after = {{"caf\xe9.zev", SAMPLE}, {"zevtext.lst", SAMPLE_LISTING}},
            .needs = Needs::host},
        CliCase {.name = "long_path",
            .before = {{LONG_PATH, SAMPLE}},
            .invocation = {.args = {LONG_PATH}},
            .out = "",
            .status = 0,
            .after = {{LONG_PATH, SAMPLE}, {"zevtext.lst", SAMPLE_LISTING}},
            .needs = Needs::host},
        CliCase {.name = "path_too_long",
            .invocation = {.args = {std::string(5000, 'a')}},
            .out = OPEN_FAILED,
            .status = 10,
            .after = {}},
        CliCase {.name = "fifo",
            .invocation = {.args = {"in.fifo"}, .companion = feed_fifo},
            .out = "",
            .status = 0,
            .after = {{"zevtext.lst", SAMPLE_LISTING}},
            .setup = make_fifo("in.fifo"),
            .needs = Needs::host},
        CliCase {.name = "dev_null",
            .invocation = {.args = {"/dev/null"}},
            .out = "",
            .status = 0,
            .after = {{"zevtext.lst", ""}},
            .needs = Needs::host},
        // Times past 2038 on 32-bit systems too: the input, the listing and
        // a directory on the way to it.
        CliCase {.name = "dated_after_2038",
            .before = {{"in.zev", OTHER}, {"sub/old.lst", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"sub/old.lst", OTHER_LISTING}},
            .setup =
                [](const fs::path& d) {
                    fs::create_symlink("sub/old.lst", d / "zevtext.lst");
                    for (const char* name : {"in.zev", "sub/old.lst", "sub"})
                        date_after_2038(d / name);
                },
            .needs = Needs::host},

        // The listing: replaced, case-blind, read-only.
        CliCase {.name = "old_listing_replaced",
            .before = {{"in.zev", OTHER}, {"zevtext.lst", SAMPLE_LISTING + SAMPLE_LISTING}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"zevtext.lst", OTHER_LISTING}}},
        CliCase {.name = "listing_in_capitals_rewritten",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OTHER_LISTING}}},
        CliCase {.name = "listing_in_mixed_case_rewritten",
            .before = {{"in.zev", OTHER}, {"Zevtext.Lst", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"Zevtext.Lst", OTHER_LISTING}}},
        CliCase {.name = "exact_name_wins",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}, {"zevtext.lst", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}, {"zevtext.lst", OTHER_LISTING}},
            .needs = Needs::host},
        CliCase {.name = "first_spelling_in_byte_order_wins",
            .before = {{"in.zev", OTHER}, {"ZevText.Lst", OLD}, {"ZEVTEXT.LST", OLD}, {"zEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZevText.Lst", OLD}, {"ZEVTEXT.LST", OTHER_LISTING}, {"zEVTEXT.LST", OLD}},
            .needs = Needs::host},
        CliCase {.name = "read_only_listing_kept",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .setup = [](const fs::path& d) { make_read_only(d / "ZEVTEXT.LST"); }},
        // Any write bit makes a listing writable for someone, and so for root.
        CliCase {.name = "listing_writable_by_group_only",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OTHER_LISTING}},
            .setup = [](const fs::path& d) { set_mode(d / "ZEVTEXT.LST", 0464); },
            .needs = Needs::other_user},
        CliCase {.name = "listing_writable_by_others_only",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OTHER_LISTING}},
            .setup = [](const fs::path& d) { set_mode(d / "ZEVTEXT.LST", 0446); },
            .needs = Needs::other_user},
        CliCase {.name = "listing_link_loop_refused",
            .before = {{"in.zev", OTHER}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}},
            .setup =
                [](const fs::path& d) {
                    fs::create_symlink("loop", d / "zevtext.lst");
                    fs::create_symlink("zevtext.lst", d / "loop");
                },
            .needs = Needs::host},
        CliCase {.name = "listing_link_to_directory_refused",
            .before = {{"in.zev", OTHER}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}},
            .setup =
                [](const fs::path& d) {
                    fs::create_directory(d / "sub");
                    fs::create_symlink("sub/.", d / "zevtext.lst");
                },
            .needs = Needs::host},
        // A link to a descriptor of one's own is followed as the system does.
        CliCase {.name = "listing_link_to_standard_output",
            .before = {{"in.zev", OTHER}},
            .invocation = {.args = {"in.zev"}},
            .out = OTHER_LISTING,
            .status = 0,
            .after = {{"in.zev", OTHER}},
            .setup = [](const fs::path& d) { fs::create_symlink("/dev/stdout", d / "zevtext.lst"); },
            .needs = Needs::host},
        // What the system's own open resolves, the walk resolves: a link
        // of the longest text the system takes, and a chain whose texts
        // together are longer than a path.
        CliCase {.name = "longest_link_followed",
            .before = {{"in.zev", OTHER}, {"sub/old.lst", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"sub/old.lst", OTHER_LISTING}},
            .setup
            = [](const fs::path& d) { fs::create_symlink(link_text(PATH_MAX - 1, "sub/old.lst"), d / "zevtext.lst"); },
            .needs = Needs::host},
        CliCase {.name = "links_longer_than_a_path_together_followed",
            .before = {{"in.zev", OTHER}, {"sub/old.lst", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"sub/old.lst", OTHER_LISTING}},
            .setup =
                [](const fs::path& d) {
                    fs::create_symlink("next/" + link_text(2405, "old.lst"), d / "zevtext.lst");
                    fs::create_symlink(link_text(2004, "sub"), d / "next");
                },
            .needs = Needs::host},
        // Within the fewest descriptors the system's own open needs: the
        // standard three, the input and the listing.
        CliCase {.name = "listed_within_five_descriptors",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}, .descriptor_limit = 5},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OTHER_LISTING}},
            .needs = Needs::host},
        CliCase {.name = "dangling_link_not_followed",
            .before = {{"in.zev", OTHER}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}},
            .setup = [](const fs::path& d) { fs::create_symlink("made.txt", d / "zevtext.lst"); },
            .needs = Needs::host},

        // In a shared directory such as /tmp, a listing that someone else
        // planted is refused, whatever it is, and nothing is followed,
        // emptied, written or blocked on.
        CliCase {.name = "planted_link_refused",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"mine", OLD}},
            .setup =
                [](const fs::path& d) {
                    share(d);
                    fs::create_symlink("mine", d / "ZEVTEXT.LST");
                    give_to_nobody(d / "ZEVTEXT.LST");
                },
            .needs = Needs::other_user},
        CliCase {.name = "planted_file_refused",
            .before = {{"in.zev", OTHER}, {"Zevtext.lst", ""}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"Zevtext.lst", ""}},
            .setup =
                [](const fs::path& d) {
                    share(d);
                    set_mode(d / "Zevtext.lst", 0666);
                    give_to_nobody(d / "Zevtext.lst");
                },
            .needs = Needs::other_user},
        CliCase {.name = "planted_fifo_refused",
            .before = {{"in.zev", OTHER}},
            .invocation = {.args = {"in.zev"}, .timeout_seconds = 10},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}},
            .setup =
                [](const fs::path& d) {
                    share(d);
                    mkfifo((d / "zevtext.lst").c_str(), 0666);
                    give_to_nobody(d / "zevtext.lst");
                },
            .needs = Needs::other_user},
        CliCase {.name = "own_listing_in_shared_directory",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OTHER_LISTING}},
            .setup = share,
            .needs = Needs::other_user},
        CliCase {.name = "directory_owners_listing_in_shared_directory",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OTHER_LISTING}},
            .setup =
                [](const fs::path& d) {
                    share(d);
                    give_to_nobody(d);
                    give_to_nobody(d / "ZEVTEXT.LST");
                },
            .needs = Needs::other_user},
        CliCase {.name = "others_listing_in_ordinary_directory",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OTHER_LISTING}},
            .setup = [](const fs::path& d) { give_to_nobody(d / "ZEVTEXT.LST"); },
            .needs = Needs::other_user},
        // Shared takes both the sticky bit and a write bit beyond the owner's.
        CliCase {.name = "others_listing_in_directory_writable_by_all",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OTHER_LISTING}},
            .setup =
                [](const fs::path& d) {
                    set_mode(d, 0777);
                    give_to_nobody(d / "ZEVTEXT.LST");
                },
            .needs = Needs::other_user},
        CliCase {.name = "others_listing_in_sticky_directory_of_one_writer",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OTHER_LISTING}},
            .setup =
                [](const fs::path& d) {
                    set_mode(d, 01755);
                    give_to_nobody(d / "ZEVTEXT.LST");
                },
            .needs = Needs::other_user},
        // A team's sticky directory, writable by its group, is shared too.
        CliCase {.name = "planted_link_in_sticky_group_directory_refused",
            .before = {{"in.zev", OTHER}, {"thesis", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"thesis", OLD}},
            .setup =
                [](const fs::path& d) {
                    set_mode(d, 01770);
                    plant_link("thesis", d / "zevtext.lst");
                },
            .needs = Needs::other_user},

        // In a directory that others may write, sticky or not, a link that
        // neither the user nor the directory's owner made is not followed.
        CliCase {.name = "planted_link_in_group_directory_refused",
            .before = {{"in.zev", OTHER}, {"private", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"private", OLD}},
            .setup =
                [](const fs::path& d) {
                    set_mode(d, 02775);
                    plant_link("private", d / "zevtext.lst");
                },
            .needs = Needs::other_user},
        CliCase {.name = "planted_link_in_directory_writable_by_all_refused",
            .before = {{"in.zev", OTHER}, {"private", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"private", OLD}},
            .setup =
                [](const fs::path& d) {
                    set_mode(d, 0777);
                    plant_link("private", d / "zevtext.lst");
                },
            .needs = Needs::other_user},
        // There, another user's directory on the way is refused too: its
        // links are its owner's to make. So is a second name of a file of
        // the user's own.
        CliCase {.name = "planted_directory_in_directory_writable_by_all_refused",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"mine", OLD}},
            .setup =
                [](const fs::path& d) {
                    set_mode(d, 0777);
                    fs::create_symlink("trap/old.lst", d / "zevtext.lst");
                    fs::create_directory(d / "trap");
                    plant_link("../mine", d / "trap/old.lst");
                    give_to_nobody(d / "trap");
                },
            .needs = Needs::other_user},
        CliCase {.name = "hard_link_in_directory_writable_by_all_refused",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"mine", OLD}, {"zevtext.lst", OLD}},
            .setup =
                [](const fs::path& d) {
                    set_mode(d, 02775);
                    fs::create_hard_link(d / "mine", d / "zevtext.lst");
                },
            .needs = Needs::host},
        // The directory's owner is trusted in a directory it shares, as the
        // kernel trusts it.
        CliCase {.name = "directory_owners_link_in_shared_directory_followed",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.args = {"in.zev"}},
            .after = {{"in.zev", OTHER}, {"mine", OTHER_LISTING}},
            .setup =
                [](const fs::path& d) {
                    share(d);
                    give_to_nobody(d);
                    plant_link("mine", d / "zevtext.lst");
                },
            .needs = Needs::other_user},
        // The user's own listing in a shared directory of root's, as in
        // /tmp: listed the second time too.
        CliCase {.name = "own_listing_in_roots_shared_directory",
            .before = {{"in.zev", OTHER}, {"zevtext.lst", OLD}},
            .invocation = {.args = {"in.zev"}, .user = User::nobody},
            .after = {{"in.zev", OTHER}, {"zevtext.lst", OTHER_LISTING}},
            .setup =
                [](const fs::path& d) {
                    share(d);
                    give_to_nobody(d / "zevtext.lst");
                },
            .needs = Needs::other_user},
        // Writable by all but not by its group: shared all the same.
        CliCase {.name = "planted_link_in_sticky_directory_writable_by_all_refused",
            .before = {{"in.zev", OTHER}, {"thesis", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"thesis", OLD}},
            .setup =
                [](const fs::path& d) {
                    set_mode(d, 01757);
                    plant_link("thesis", d / "zevtext.lst");
                },
            .needs = Needs::other_user},
        // A second name for the user's own link, which anyone may make where
        // fs.protected_hardlinks is off.
        CliCase {.name = "second_name_of_own_link_in_shared_directory_refused",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"mine", OLD}},
            .setup =
                [](const fs::path& d) {
                    share(d);
                    fs::create_symlink("mine", d / "own-link");
                    linkat(AT_FDCWD, (d / "own-link").c_str(), AT_FDCWD, (d / "zevtext.lst").c_str(), 0);
                },
            .needs = Needs::host},

        // The rule holds at every step of the way, through links of one's
        // own, and a file with a second name in a shared directory is not
        // the user's alone to empty.
        CliCase {.name = "planted_link_behind_own_link_refused",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"mine", OLD}},
            .setup =
                [](const fs::path& d) {
                    share(d);
                    fs::create_symlink("old.lst", d / "zevtext.lst");
                    plant_link("mine", d / "old.lst");
                },
            .needs = Needs::other_user},
        CliCase {.name = "planted_link_in_shared_subdirectory_refused",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"mine", OLD}},
            .setup =
                [](const fs::path& d) {
                    fs::create_directory(d / "shared");
                    share(d / "shared");
                    fs::create_symlink("shared/old.lst", d / "zevtext.lst");
                    plant_link("../mine", d / "shared/old.lst");
                },
            .needs = Needs::other_user},
        CliCase {.name = "planted_directory_on_the_way_refused",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"mine", OLD}},
            .setup =
                [](const fs::path& d) {
                    share(d);
                    fs::create_symlink("trap/old.lst", d / "zevtext.lst");
                    fs::create_directory(d / "trap");
                    fs::create_symlink("../mine", d / "trap/old.lst");
                    give_to_nobody(d / "trap/old.lst");
                    give_to_nobody(d / "trap");
                },
            .needs = Needs::other_user},
        CliCase {.name = "own_links_in_shared_directory_followed",
            .before = {{"in.zev", OTHER}, {"sub/mine", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"sub/mine", OTHER_LISTING}},
            .setup =
                [](const fs::path& d) {
                    share(d);
                    share(d / "sub");
                    fs::create_symlink("sub/old.lst", d / "zevtext.lst");
                    fs::create_symlink("mine", d / "sub/old.lst");
                },
            .needs = Needs::other_user},
        CliCase {.name = "hard_link_in_shared_directory_refused",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"mine", OLD}, {"zevtext.lst", OLD}},
            .setup =
                [](const fs::path& d) {
                    share(d);
                    fs::create_hard_link(d / "mine", d / "zevtext.lst");
                },
            .needs = Needs::other_user},
        CliCase {.name = "hard_link_behind_own_link_refused",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"mine", OLD}, {"sub/old.lst", OLD}},
            .setup =
                [](const fs::path& d) {
                    fs::create_directory(d / "sub");
                    share(d / "sub");
                    fs::create_hard_link(d / "mine", d / "sub/old.lst");
                    fs::create_symlink("sub/old.lst", d / "zevtext.lst");
                },
            .needs = Needs::other_user},
        CliCase {.name = "hard_link_in_ordinary_directory_rewritten",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"mine", OTHER_LISTING}, {"zevtext.lst", OTHER_LISTING}},
            .setup = [](const fs::path& d) { fs::create_hard_link(d / "mine", d / "zevtext.lst"); },
            .needs = Needs::host},

        // A directory that cannot be read still has its listing found.
        CliCase {.name = "unreadable_directory_listing_found",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}, .user = User::nobody},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OTHER_LISTING}},
            .setup = unreadable_for_nobody,
            .needs = Needs::other_user},
        CliCase {.name = "unreadable_directory_first_spelling_wins",
            .before = {{"in.zev", OTHER}, {"zEVTEXT.LST", OLD}, {"ZEVTEXT.LSt", OLD}},
            .invocation = {.args = {"in.zev"}, .user = User::nobody},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"zEVTEXT.LST", OLD}, {"ZEVTEXT.LSt", OTHER_LISTING}},
            .setup = unreadable_for_nobody,
            .needs = Needs::other_user},
        CliCase {.name = "unreadable_directory_exact_name_wins",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}, {"zevtext.lst", OLD}},
            .invocation = {.args = {"in.zev"}, .user = User::nobody},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}, {"zevtext.lst", OTHER_LISTING}},
            .setup = unreadable_for_nobody,
            .needs = Needs::other_user},
        CliCase {.name = "unreadable_directory_read_only_listing_kept",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}, .user = User::nobody},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .setup =
                [](const fs::path& d) {
                    make_read_only(d / "ZEVTEXT.LST");
                    unreadable_for_nobody(d);
                },
            .needs = Needs::other_user},
        CliCase {.name = "unreadable_directory_new_listing",
            .before = {{"in.zev", OTHER}},
            .invocation = {.args = {"in.zev"}, .user = User::nobody},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"zevtext.lst", OTHER_LISTING}},
            .setup = unreadable_for_nobody,
            .needs = Needs::other_user},
        CliCase {.name = "directory_read_fails_midway",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}, .faults = "readdir_fails=1"},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OTHER_LISTING}},
            .needs = Needs::faults},
        // A spelling whose lookup fails may exist: nothing tells which file
        // the listing is.
        CliCase {.name = "lookup_fails_while_probing",
            .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {"in.zev"}, .faults = "readdir_fails=1,lookup_fails=1"},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
            .needs = Needs::faults},
        // Another user's entry put in place of one that was checked, as a
        // race would, is not the one checked: neither the listing nor a
        // directory on the way to it, and a link put there is not followed
        // (here it would block on a FIFO).
        CliCase {.name = "listing_swapped_after_check_refused",
            .before = {{"in.zev", OTHER}, {"zevtext.lst", OLD}, {"planted", ""}},
            .invocation = {.args = {"in.zev"}, .faults = "swap_before_open=planted"},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"zevtext.lst", ""}, {"planted", OLD}},
            .setup =
                [](const fs::path& d) {
                    share(d);
                    set_mode(d / "planted", 0666);
                    give_to_nobody(d / "planted");
                },
            .needs = Needs::faults},
        CliCase {.name = "directory_swapped_after_check_refused",
            .before = {{"in.zev", OTHER}, {"sub/old.lst", OLD}, {"planted/old.lst", ""}},
            .invocation = {.args = {"in.zev"}, .faults = "swap_before_open=planted"},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"sub/old.lst", ""}, {"planted/old.lst", OLD}},
            .setup =
                [](const fs::path& d) {
                    share(d);
                    fs::create_symlink("sub/old.lst", d / "zevtext.lst");
                    set_mode(d / "planted", 0777);
                    set_mode(d / "planted/old.lst", 0666);
                    give_to_nobody(d / "planted/old.lst");
                    give_to_nobody(d / "planted");
                },
            .needs = Needs::faults},
        CliCase {.name = "link_swapped_in_after_check_refused",
            .before = {{"in.zev", OTHER}, {"zevtext.lst", OLD}},
            .invocation = {.args = {"in.zev"}, .faults = "swap_before_open=planted", .timeout_seconds = 10},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"planted", OLD}},
            .setup =
                [](const fs::path& d) {
                    mkfifo((d / "fifo").c_str(), 0666);
                    fs::create_symlink("fifo", d / "planted");
                },
            .needs = Needs::faults},
        // A name that was free when looked up and taken before the listing
        // is made is not something we made.
        CliCase {.name = "name_taken_before_create_left_alone",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.args = {"in.zev"}, .faults = "link_before_create=mine"},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"mine", OLD}},
            .needs = Needs::faults},
        // The user's own link swapped for another user's between its check
        // and the reading of its text, where others may rename entries.
        CliCase {.name = "link_swapped_before_its_text_is_read_refused",
            .before = {{"in.zev", OTHER}, {"mine", OLD}, {"private", OLD}},
            .invocation = {.args = {"in.zev"}, .faults = "swap_before_link_read=planted"},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", OTHER}, {"mine", OLD}, {"private", OLD}},
            .setup =
                [](const fs::path& d) {
                    set_mode(d, 0777);
                    fs::create_symlink("mine", d / "zevtext.lst");
                    plant_link("private", d / "planted");
                },
            .needs = Needs::faults},
        CliCase {.name = "interrupted_walk_through_links",
            .before = {{"in.zev", OTHER}, {"sub/mine", OLD}},
            .invocation = {.args = {"in.zev"}, .faults = "interrupt"},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"sub/mine", OTHER_LISTING}},
            .setup =
                [](const fs::path& d) {
                    fs::create_symlink("sub/old.lst", d / "zevtext.lst");
                    fs::create_symlink("../sub/./mine", d / "sub/old.lst");
                },
            .needs = Needs::faults},

        // An input that is the listing itself is refused before anything is emptied.
        CliCase {.name = "input_is_listing_in_other_case",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .invocation = {.args = {"ZEVTEXT.LST"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"ZEVTEXT.LST", SAMPLE}}},
        CliCase {.name = "input_is_listing_by_dot_path",
            .before = {{"zevtext.lst", SAMPLE}},
            .invocation = {.args = {"./zevtext.lst"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"zevtext.lst", SAMPLE}}},
        CliCase {.name = "input_is_hard_link_to_listing",
            .before = {{"in.zev", SAMPLE}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE}},
            .setup = [](const fs::path& d) { fs::create_hard_link(d / "in.zev", d / "zevtext.lst"); }},
        CliCase {.name = "input_is_symlink_to_listing",
            .before = {{"zevtext.lst", SAMPLE}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"zevtext.lst", SAMPLE}},
            .setup = [](const fs::path& d) { fs::create_symlink("zevtext.lst", d / "in.zev"); }},
        CliCase {.name = "listing_is_symlink_to_input",
            .before = {{"in.zev", SAMPLE}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", SAMPLE}},
            .setup = [](const fs::path& d) { fs::create_symlink("in.zev", d / "zevtext.lst"); }},

        // Any other file is compared with the input where its size is the
        // input's: one that holds the input's bytes is refused, which loses
        // nothing, and so is one that cannot be read, of any size.
        CliCase {.name = "copy_equal_but_for_its_last_byte_listed",
            .before = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE_BUT_ITS_LAST_BYTE}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE_LISTING}}},
        CliCase {.name = "byte_identical_copy_refused",
            .before = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE}}},
        CliCase {.name = "empty_input_over_an_empty_listing_listed",
            .before = {{"in.zev", ""}, {"zevtext.lst", ""}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", ""}, {"zevtext.lst", ""}}},
        CliCase {.name = "unreadable_listing_of_the_inputs_size_refused",
            .before = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE_BUT_ITS_LAST_BYTE}},
            .invocation = {.args = {"in.zev"}, .user = User::nobody},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE_BUT_ITS_LAST_BYTE}},
            .setup = write_only_for_nobody,
            .needs = Needs::other_user},
        CliCase {.name = "unreadable_listing_of_another_size_refused",
            .before = {{"in.zev", SAMPLE}, {"zevtext.lst", OLD}},
            .invocation = {.args = {"in.zev"}, .user = User::nobody},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", SAMPLE}, {"zevtext.lst", OLD}},
            .setup = write_only_for_nobody,
            .needs = Needs::other_user},
        // A pipe cannot be read twice: never compared, nor read before its time.
        CliCase {.name = "fifo_over_a_listing_that_holds_its_bytes",
            .before = {{"zevtext.lst", SAMPLE}},
            .invocation = {.args = {"in.fifo"}, .companion = feed_fifo},
            .out = "",
            .status = 0,
            .after = {{"zevtext.lst", SAMPLE_LISTING}},
            .setup = make_fifo("in.fifo"),
            .needs = Needs::host},
        CliCase {.name = "device_over_an_empty_listing",
            .before = {{"zevtext.lst", ""}},
            .invocation = {.args = {"/dev/null"}},
            .out = "",
            .status = 0,
            .after = {{"zevtext.lst", ""}},
            .needs = Needs::host},
        // One device as input and listing, as a disk's would be: refused.
        CliCase {.name = "device_that_is_the_listing_refused",
            .invocation = {.args = {"/dev/null"}},
            .out = CREATE_FAILED,
            .status = 10,
            .setup = [](const fs::path& d) { fs::create_symlink("/dev/null", d / "zevtext.lst"); },
            .needs = Needs::host},

        // Failures while listing, and a console that cannot be written.
        CliCase {.name = "disk_full",
            .before = {{"in.zev", SAMPLE}},
            .invocation = {.args = {"in.zev"}},
            .out = WRITE_FAILED,
            .status = 10,
            .after = {{"in.zev", SAMPLE}},
            .setup = [](const fs::path& d) { fs::create_symlink("/dev/full", d / "zevtext.lst"); },
            .needs = Needs::host},
        CliCase {.name = "listing_reader_goes_away",
            .before = {{"big.zev", BIG}},
            .invocation = {.args = {"big.zev"}, .companion = read_fifo_briefly},
            .out = WRITE_FAILED,
            .status = 10,
            .after = {{"big.zev", BIG}},
            .setup = make_fifo("zevtext.lst"),
            .needs = Needs::host},
        CliCase {.name = "usage_to_broken_pipe",
            .invocation = {.args = {}, .standard_output = StandardOutput::broken},
            .out = "",
            .status = 255,
            .after = {}},
        CliCase {.name = "read_failure",
            .invocation = {.args = {"/proc/self/mem"}},
            .out = READ_FAILED,
            .status = 10,
            .after = {{"zevtext.lst", ""}},
            .needs = Needs::host},
        CliCase {.name = "usage_to_full_console",
            .invocation = {.args = {}, .standard_output = StandardOutput::full},
            .out = "",
            .status = 255,
            .after = {}},
        CliCase {.name = "message_to_full_console",
            .invocation = {.args = {"missing.zev"}, .standard_output = StandardOutput::full},
            .out = "",
            .status = 255,
            .after = {}},
        CliCase {.name = "message_to_closed_console",
            .invocation = {.args = {"missing.zev"}, .standard_output = StandardOutput::closed},
            .out = "",
            .status = 255,
            .after = {},
            .needs = Needs::host},
        CliCase {.name = "listing_with_closed_console",
            .before = {{"in.zev", SAMPLE}},
            .invocation = {.args = {"in.zev"}, .standard_output = StandardOutput::closed},
            .out = "",
            .status = 0,
            .after = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE_LISTING}},
            .needs = Needs::host},
        CliCase {.name = "read_failure_with_closed_console",
            .invocation = {.args = {"/proc/self/mem"}, .standard_output = StandardOutput::closed},
            .out = "",
            .status = 255,
            .after = {{"zevtext.lst", ""}},
            .needs = Needs::host}),
    CaseName {});

// Where the upper layer lies: beside the lower one, or on a file system of
// its own (a tmpfs, gone with the mount), where xino gives the inode numbers
// of each layer a range of their own; or beside it with metacopy, where a
// change of owner or time copies up only the file's metadata, its data read
// from the lower file still.
enum class Layers { one_file_system, apart_with_xino, metacopy };

// One directory seen through an overlay mount, as in a container, and as the
// upper layer itself: two devices, one inode number for each file.
struct Overlay {
    Layers layers;
    fs::path lower;
    fs::path apart;
    fs::path upper;
    fs::path work;
    fs::path merged;
    std::string failure;
    bool apart_mounted = false;
    bool mounted = false;
    Overlay(const fs::path& directory, Layers layers_wanted)
        : layers(layers_wanted)
        , lower(directory / "lower")
        , apart(directory / "apart")
        , upper((layers == Layers::apart_with_xino ? apart : directory) / "upper")
        , work((layers == Layers::apart_with_xino ? apart : directory) / "work")
        , merged(directory / "merged")
    {
        if (layers == Layers::apart_with_xino) {
            fs::create_directory(apart);
            apart_mounted = mount("tmpfs", apart.c_str(), "tmpfs", 0, nullptr) == 0;
            if (!apart_mounted)
                failure = std::strerror(errno);
        }
        for (const fs::path& path : {lower, upper, work, merged})
            fs::create_directory(path);
    }
    // The layers are filled first: a layer changed under a mounted overlay
    // gives no defined view. Returns why it would not mount, or "".
    std::string mount_layers()
    {
        if (!failure.empty())
            return failure;
        const std::string options = "lowerdir=" + lower.string() + ",upperdir=" + upper.string()
            + ",workdir=" + work.string() + (layers == Layers::apart_with_xino ? ",xino=on" : "")
            + (layers == Layers::metacopy ? ",metacopy=on" : "");
        mounted = mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) == 0;
        return mounted ? "" : std::strerror(errno);
    }
    ~Overlay()
    {
        // Detached, so that a process still standing in it cannot keep it.
        if (mounted)
            umount2(merged.c_str(), MNT_DETACH);
        if (apart_mounted)
            umount2(apart.c_str(), MNT_DETACH);
    }
};

// The listing's modification time set through the merged directory, which
// copies a file of the lower layer up: the copy keeps the inode number.
void set_listing_time(const Overlay& overlay, time_t seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    utimensat(AT_FDCWD, (overlay.merged / "zevtext.lst").c_str(), times, 0);
}

timespec lower_listing_time(const Overlay& overlay)
{
    struct stat status;
    stat((overlay.lower / "zevtext.lst").c_str(), &status);
    return status.st_mtim;
}

// What a container does to a file it changes: any open for writing copies
// it up, and the copy has an inode number of its own in the upper layer.
void copy_up(const Overlay& overlay)
{
    close(open((overlay.merged / "zevtext.lst").c_str(), O_WRONLY | O_APPEND));
}

// The merged file rewritten as content, its time kept: the same inode
// number, size and time as the lower file, other bytes.
void rewrite_keeping_time(const Overlay& overlay, const std::string& content)
{
    const timespec time = lower_listing_time(overlay);
    write_file(overlay.merged / "zevtext.lst", content);
    set_listing_time(overlay, time.tv_sec, time.tv_nsec);
}

struct OverlayCase {
    const char* name = "";
    const char* layer = ""; // where zevtext.lst, holding SAMPLE, is made
    std::function<void(const Overlay&)> change = nullptr; // then, through the merged directory
    const char* directory = ""; // where the program runs
    std::string input = {};
    std::string out = {};
    int status = 0;
    Files after = {}; // in the layers, once unmounted
    const char* launcher_cannot_tell = nullptr; // why a launcher's platform cannot tell the files apart
    Layers layers = Layers::one_file_system;
    std::string faults = {}; // for the preloaded fault shim
};

class OverlayTest : public testing::TestWithParam<OverlayCase> { };

TEST_P(OverlayTest, InputKeptCopyListed)
{
    const OverlayCase& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount an overlay";
    if (launcher_has("captured-only"))
        GTEST_SKIP() << "DOSBox mounts the run's directory alone, so a path up out of it reaches nothing";
    if (!launcher_keeps_host() && c.launcher_cannot_tell)
        GTEST_SKIP() << c.launcher_cannot_tell;
    if (const char* reason = c.faults.empty() ? nullptr : reason_to_skip(Needs::faults))
        GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    Result result;
    {
        Overlay overlay(scratch.path, c.layers);
        write_file(scratch.path / c.layer / "zevtext.lst", SAMPLE);
        if (const std::string failure = overlay.mount_layers(); !failure.empty())
            GTEST_SKIP() << "the overlay would not mount: " << failure;
        if (c.change)
            c.change(overlay);
        result = run_program(scratch.path / c.directory, {.args = {c.input}, .faults = c.faults});
    }
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    EXPECT_PRED_FORMAT2(same_files, comparable(files_in(scratch.path)), comparable(c.after));
}

INSTANTIATE_TEST_SUITE_P(Overlays, OverlayTest,
    testing::Values(OverlayCase {.name = "input_by_its_upper_path",
                        .layer = "upper",
                        .directory = "merged",
                        .input = "../upper/zevtext.lst",
                        .out = CREATE_FAILED,
                        .status = 10,
                        .after = {{"upper/zevtext.lst", SAMPLE}}},
        // The input grows while the listing, the input by its other name,
        // is measured or compared with it: two sizes, or bytes that differ,
        // yet one file.
        OverlayCase {.name = "input_growing_while_measured",
            .layer = "upper",
            .directory = "merged",
            .input = "../upper/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"upper/zevtext.lst", SAMPLE + "x"}},
            .faults = "grow_after_fstat=3"},
        OverlayCase {.name = "input_growing_while_compared",
            .layer = "upper",
            .directory = "merged",
            .input = "../upper/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"upper/zevtext.lst", SAMPLE + "x"}},
            .faults = "grow_after_read=2"},
        OverlayCase {.name = "input_by_its_merged_path",
            .layer = "upper",
            .directory = "upper",
            .input = "../merged/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"upper/zevtext.lst", SAMPLE}}},
        // The lower layer is the listing, the input that file seen through
        // the overlay, whose xino sets the highest bits of its inode number.
        OverlayCase {.name = "input_by_its_merged_path_with_layered_inode_numbers",
            .layer = "lower",
            .directory = "lower",
            .input = "../merged/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"lower/zevtext.lst", SAMPLE}},
            .layers = Layers::apart_with_xino},
        // Copied up, the merged file keeps the lower file's inode number and
        // the upper file has its own: two numbers for one file, both ways.
        OverlayCase {.name = "copied_up_input_by_its_upper_path",
            .layer = "lower",
            .change = copy_up,
            .directory = "merged",
            .input = "../upper/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"lower/zevtext.lst", SAMPLE}, {"upper/zevtext.lst", SAMPLE}}},
        OverlayCase {.name = "copied_up_input_by_its_merged_path",
            .layer = "lower",
            .change = copy_up,
            .directory = "upper",
            .input = "../merged/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"lower/zevtext.lst", SAMPLE}, {"upper/zevtext.lst", SAMPLE}}},
        // With metacopy the merged file's data is the lower file's; its upper
        // file holds only a hole of its size.
        OverlayCase {.name = "metacopied_input_by_its_merged_path_in_the_lower_layer",
            .layer = "lower",
            .change =
                [](const Overlay& overlay) {
                    const fs::path merged = overlay.merged / "zevtext.lst";
                    chown(merged.c_str(), NOBODY, NOGROUP);
                    utimensat(AT_FDCWD, merged.c_str(), nullptr, 0);
                },
            .directory = "lower",
            .input = "../merged/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"lower/zevtext.lst", SAMPLE}, {"upper/zevtext.lst", std::string(SAMPLE.size(), '\0')}},
            .layers = Layers::metacopy},
        // A copy up that holds the input's bytes is refused, which loses
        // nothing; one of another size and start, or the same size but other
        // bytes, is another file, however alike its inode number and time.
        OverlayCase {.name = "copy_with_another_time_refused",
            .layer = "lower",
            .change = [](const Overlay& overlay) { set_listing_time(overlay, 1577836800, 0); },
            .directory = "merged",
            .input = "../lower/zevtext.lst",
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"lower/zevtext.lst", SAMPLE}, {"upper/zevtext.lst", SAMPLE}}},
        OverlayCase {.name = "copy_changed_in_its_last_byte_listed",
            .layer = "lower",
            .change = [](const Overlay& overlay) { rewrite_keeping_time(overlay, SAMPLE_BUT_ITS_LAST_BYTE); },
            .directory = "merged",
            .input = "../lower/zevtext.lst",
            .out = "",
            .status = 0,
            .after = {{"lower/zevtext.lst", SAMPLE}, {"upper/zevtext.lst", SAMPLE_LISTING}}},
        OverlayCase {.name = "copy_of_another_size_listed",
            .layer = "lower",
            .change = [](const Overlay& overlay) { rewrite_keeping_time(overlay, OLD + SAMPLE); },
            .directory = "merged",
            .input = "../lower/zevtext.lst",
            .out = "",
            .status = 0,
            .after = {{"lower/zevtext.lst", SAMPLE}, {"upper/zevtext.lst", SAMPLE_LISTING}}}),
    CaseName {});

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
        // On the image before the second device is made: a device made
        // earlier may have been read already (udev probes each new one), and
        // would show its old blocks.
        if (umount(a.c_str()) != 0) {
            failure = std::string("ext2: ") + std::strerror(errno);
            return;
        }
        add_loop(image);
        if (failure.empty()
            && (mount(loops[0].c_str(), a.c_str(), "ext2", 0, nullptr) != 0
                || mount(loops[1].c_str(), b.c_str(), "ext2", MS_RDONLY, nullptr) != 0))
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

// In a user namespace an owner that it does not map shows as the overflow
// user: root's shared directory and another user's link there look alike,
// and neither is trusted. The user is nobody, whom the namespace maps.
TEST(Cli, UnmappedOwnersAreNotTrusted)
{
    if (const char* reason = reason_to_skip(Needs::other_user))
        GTEST_SKIP() << reason;
    const std::vector<std::string> program = command_line(Invocation {.args = {"in.zev"}, .user = User::nobody});
    struct Row {
        const char* namespace_option;
        bool planted;
        std::string out;
        int status;
    };
    for (const Row& row : {Row {"--map-root-user", true, CREATE_FAILED, 10}, Row {"--user", true, CREATE_FAILED, 10},
             Row {"--map-root-user", false, "", 0}}) {
        SCOPED_TRACE(std::string(row.namespace_option) + (row.planted ? ", planted link" : ", own listing"));
        ScratchDirectory scratch;
        const fs::path& d = scratch.path;
        share(d);
        write_file(d / "in.zev", OTHER);
        write_file(d / "important", OLD);
        give_to_nobody(d / "important");
        if (row.planted) {
            fs::create_symlink("important", d / "zevtext.lst");
            lchown((d / "zevtext.lst").c_str(), NOBODY - 1, NOGROUP - 1);
        } else {
            write_file(d / "zevtext.lst", OLD);
            give_to_nobody(d / "zevtext.lst");
        }
        const Result probe = run_program(d,
            Invocation {
                .args = {"unshare", row.namespace_option, "true"}, .user = User::nobody, .command = Command::as_given});
        if (probe.status != 0)
            GTEST_SKIP() << "no user namespace for nobody: " << probe.err;
        std::vector<std::string> words = {"unshare", row.namespace_option};
        words.insert(words.end(), program.begin(), program.end());
        const Result result
            = run_program(d, Invocation {.args = words, .user = User::nobody, .command = Command::as_given});
        SCOPED_TRACE(standard_error_of(result));
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(read_file(d / "important"), OLD);
        EXPECT_EQ(read_file(d / "zevtext.lst"), row.planted ? OLD : OTHER_LISTING);
    }
}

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

// Faults at every step of the big listing: the message, the status and how
// much of the listing there is afterwards.

// part: a start of the listing, cut wherever the failed write fell.
enum class Listing { none, whole, empty, part, bytes };

struct FaultCase {
    const char* name = "";
    Invocation invocation = {};
    std::string out = {};
    int status = 0;
    Listing listing = Listing::none;
    long long bytes = 0; // for Listing::bytes
};

class FaultTest : public testing::TestWithParam<FaultCase> { };

// Where the case runs: into a new listing, over an old one, and over an
// old one in a shared directory, where the walk asks who owns what.
enum class Before { new_listing, old_listing, old_listing_shared };

// Over an old listing the program first reads its first block (its bytes,
// then its end) and the input's: three reads before the listing's own.
Invocation counted_past_the_comparison(Invocation invocation)
{
    const std::string key = "read_fails=";
    if (const std::size_t at = invocation.faults.find(key); at != std::string::npos) {
        const std::size_t number = at + key.size();
        const std::size_t end = std::min(invocation.faults.find(',', number), invocation.faults.size());
        const long count = std::stol(invocation.faults.substr(number, end - number)) + 3;
        invocation.faults.replace(number, end - number, std::to_string(count));
    }
    return invocation;
}

void check_fault(const FaultCase& c, Before before)
{
    ScratchDirectory scratch;
    write_file(scratch.path / "big.zev", BIG);
    const fs::path listing_path = scratch.path / "zevtext.lst";
    const bool old_listing = before != Before::new_listing;
    if (old_listing)
        write_file(listing_path, OLD);
    if (before == Before::old_listing_shared)
        share(scratch.path);
    const Result result
        = run_program(scratch.path, old_listing ? counted_past_the_comparison(c.invocation) : c.invocation);
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);

    if (c.listing == Listing::none) {
        EXPECT_EQ(fs::exists(listing_path), old_listing);
        EXPECT_EQ(read_file(listing_path), old_listing ? OLD : "");
        return;
    }
    ASSERT_TRUE(fs::exists(listing_path));
    const std::string listing = read_file(listing_path);
    // Whatever there is must be the start of the right listing.
    EXPECT_TRUE(BIG_LISTING.compare(0, listing.size(), listing) == 0) << "not the start of the listing";
    switch (c.listing) {
    case Listing::none:
        break;
    case Listing::whole:
        EXPECT_EQ(listing.size(), BIG_LISTING.size());
        break;
    case Listing::empty:
        EXPECT_EQ(listing.size(), 0u);
        break;
    case Listing::part:
        EXPECT_GT(listing.size(), 0u);
        EXPECT_LT(listing.size(), BIG_LISTING.size());
        break;
    case Listing::bytes:
        EXPECT_EQ(static_cast<long long>(listing.size()), c.bytes);
        break;
    }
}

// Each case runs into a new listing and over an old one, whose walk makes
// calls of its own that must not be the ones counted.
TEST_P(FaultTest, MessageStatusAndListing)
{
    const FaultCase& c = GetParam();
    if (const char* reason = reason_to_skip(Needs::faults))
        GTEST_SKIP() << reason;
    for (const auto& [before, name] :
        {std::pair {Before::new_listing, "into a new listing"}, std::pair {Before::old_listing, "over an old listing"},
            std::pair {Before::old_listing_shared, "over an old listing in a shared directory"}}) {
        SCOPED_TRACE(name);
        check_fault(c, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest,
    testing::Values(
        // Interrupted and short system calls are retried, never failures.
        FaultCase {.name = "interrupted_calls",
            .invocation = {.args = {"big.zev"}, .faults = "interrupt"},
            .out = "",
            .status = 0,
            .listing = Listing::whole},
        FaultCase {.name = "short_writes",
            .invocation = {.args = {"big.zev"}, .faults = "interrupt,short_writes"},
            .out = "",
            .status = 0,
            .listing = Listing::whole},
        FaultCase {.name = "interrupted_usage",
            .invocation = {.args = {}, .faults = "interrupt,short_writes"},
            .out = USAGE,
            .status = 10,
            .listing = Listing::none},
        FaultCase {.name = "interrupted_message",
            .invocation = {.args = {"missing.zev"}, .faults = "interrupt"},
            .out = OPEN_FAILED,
            .status = 10,
            .listing = Listing::none},
        // A full disk at the first line, in the middle, in the last block.
        FaultCase {.name = "disk_full_at_once",
            .invocation = {.args = {"big.zev"}, .file_size_limit = 0},
            .out = WRITE_FAILED,
            .status = 10,
            .listing = Listing::empty},
        FaultCase {.name = "disk_full_midway",
            .invocation = {.args = {"big.zev"}, .file_size_limit = 100000},
            .out = WRITE_FAILED,
            .status = 10,
            .listing = Listing::bytes,
            .bytes = 100000},
        FaultCase {.name = "disk_full_at_the_end",
            .invocation = {.args = {"big.zev"}, .file_size_limit = BIG_LISTING_SIZE - 1},
            .out = WRITE_FAILED,
            .status = 10,
            .listing = Listing::bytes,
            .bytes = BIG_LISTING_SIZE - 1},
        FaultCase {.name = "disk_just_big_enough",
            .invocation = {.args = {"big.zev"}, .file_size_limit = BIG_LISTING_SIZE},
            .out = "",
            .status = 0,
            .listing = Listing::whole},
        FaultCase {.name = "write_fails_first",
            .invocation = {.args = {"big.zev"}, .faults = "write_fails=1"},
            .out = WRITE_FAILED,
            .status = 10,
            .listing = Listing::empty},
        FaultCase {.name = "write_fails_midway",
            .invocation = {.args = {"big.zev"}, .faults = "write_fails=2"},
            .out = WRITE_FAILED,
            .status = 10,
            .listing = Listing::part},
        // Reads that fail, at once and after some records.
        FaultCase {.name = "read_fails_first",
            .invocation = {.args = {"big.zev"}, .faults = "read_fails=1"},
            .out = READ_FAILED,
            .status = 10,
            .listing = Listing::empty},
        FaultCase {.name = "read_fails_midway",
            .invocation = {.args = {"big.zev"}, .faults = "read_fails=3"},
            .out = READ_FAILED,
            .status = 10,
            .listing = Listing::part},
        // Closing: the listing's close is the first, the input's the second.
        FaultCase {.name = "listing_close_fails",
            .invocation = {.args = {"big.zev"}, .faults = "close_fails=1"},
            .out = WRITE_FAILED,
            .status = 10,
            .listing = Listing::whole},
        FaultCase {.name = "input_close_fails",
            .invocation = {.args = {"big.zev"}, .faults = "close_fails=2"},
            .out = "",
            .status = 255,
            .listing = Listing::whole},
        // Where failures meet, the first in the run's order is reported.
        FaultCase {.name = "read_then_close_fail",
            .invocation = {.args = {"big.zev"}, .faults = "read_fails=3,close_fails=1"},
            .out = READ_FAILED,
            .status = 10,
            .listing = Listing::part},
        FaultCase {.name = "write_then_input_close_fail",
            .invocation = {.args = {"big.zev"}, .faults = "write_fails=2,close_fails=2"},
            .out = WRITE_FAILED,
            .status = 10,
            .listing = Listing::part}),
    CaseName {});

TEST(Cli, PipeDeliveringSmallPieces)
{
    if (const char* reason = reason_to_skip(Needs::host))
        GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    const Result result = run_program(scratch.path, {.args = {"/dev/stdin"}, .slow_stdin = SAMPLE});
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(files_in(scratch.path), (Files {{"zevtext.lst", SAMPLE_LISTING}}));
}

// Under any memory limit the program either does not start, and touches
// nothing, or lists: it never empties the old listing and then ends for
// want of memory.
TEST(Cli, MemoryLimitNeverEmptiesTheOldListing)
{
    if (const char* reason = reason_to_skip(Needs::faults))
        GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    write_file(scratch.path / "in.zev", SAMPLE);
    for (long long kib = 1024; kib <= 16 * 1024; kib += 32) {
        write_file(scratch.path / "zevtext.lst", OLD);
        const Result result = run_program(scratch.path, {.args = {"in.zev"}, .address_space_limit = kib * 1024});
        const std::string listing = read_file(scratch.path / "zevtext.lst");
        if (result.status == 0)
            ASSERT_EQ(listing, SAMPLE_LISTING) << kib << " KiB";
        else
            ASSERT_EQ(listing, OLD) << kib << " KiB, status " << result.status;
    }
}

TEST(Cli, ListsWithinASmallStack)
{
    if (const char* reason = reason_to_skip(Needs::faults))
        GTEST_SKIP() << reason;
    ScratchDirectory scratch;
    write_file(scratch.path / "big.zev", BIG);
    const Result result = run_program(scratch.path, {.args = {"big.zev"}, .stack_limit = 64 * 1024});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(read_file(scratch.path / "zevtext.lst") == BIG_LISTING) << "not the whole listing";
}

// Windows: a name in the long-path form, \\?\ and a whole path, is the
// file's name and no wildcard. Wine shows the host's root as Z:.
TEST(Cli, LongPathFormNamesTheInput)
{
    if (!launcher_has("windows-names"))
        GTEST_SKIP() << "the \\\\?\\ form of a name is Windows's";
    ScratchDirectory scratch;
    write_file(scratch.path / "in.zev", SAMPLE);
    std::string name = "\\\\?\\Z:" + (fs::canonical(scratch.path) / "in.zev").string();
    std::replace(name.begin(), name.end(), '/', '\\');
    const Result result = run_program(scratch.path, {.args = {name}});
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_PRED_FORMAT2(
        same_files, files_in(scratch.path), (Files {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE_LISTING}}));
}

// The sample that the README lists must give the listing shipped beside it.
TEST(Cli, ListsTheShippedSample)
{
    const fs::path examples = fs::path(ZEVLIST_SOURCE_DIR) / "examples";
    const std::string sample = read_file(examples / "sample.zev");
    ASSERT_FALSE(sample.empty());
    ScratchDirectory scratch;
    write_file(scratch.path / "sample.zev", sample);
    const Result result = run_program(scratch.path, {.args = {"sample.zev"}});
    SCOPED_TRACE(standard_error_of(result));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(comparable(files_in(scratch.path))["zevtext.lst"], read_file(examples / "sample.lst"));
}

} // namespace

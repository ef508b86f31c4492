// Black-box rows: the command line and its messages, odd inputs and paths,
// the listing replaced and followed, failures while listing, and a console
// that cannot be written.

#include "cli_case.h"

#include "same_text.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace cli;

// 15 directories of 250 bytes: far longer than DOS allowed, still a valid path.
const std::string LONG_PATH = [] {
    std::string path;
    for (char letter = 'a'; letter < 'a' + 15; ++letter)
        path.append(250, letter).append(1, '/');
    return path + "in.zev";
}();

// A reader that takes a little of the listing FIFO, then goes away.
void read_fifo_briefly(const fs::path& directory)
{
    const int descriptor = open((directory / "zevtext.lst").c_str(), O_RDONLY);
    char buffer[100];
    [[maybe_unused]] const ssize_t ignored = read(descriptor, buffer, sizeof buffer);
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

INSTANTIATE_TEST_SUITE_P(Runs, CliTest,
    testing::Values(
        // The command line and its messages.
        CliCase {.name = "usage",
            .before = {{"ZEVTEXT.LST", OLD}},
            .invocation = {.args = {}},
            .out = USAGE,
            .status = 10,
            .after = {{"ZEVTEXT.LST", OLD}}},
        lists_into("zevtext.lst", {.name = "lists", .before = {{"in.zev", SAMPLE}}}),
        lists_into("zevtext.lst",
            {.name = "further_arguments_ignored",
                .before = {{"in.zev", SAMPLE}},
                .invocation = {.args = {"in.zev", "other.zev", "-h"}}}),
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
        lists_into("zevtext.lst",
            {.name = "wildcards_are_name_bytes_on_posix",
                .before = {{"in?*.zev", SAMPLE}},
                .invocation = {.args = {"in?*.zev"}},
                .needs = Needs::host}),
        CliCase {.name = "directory_input",
            .before = {{"zevtext.lst", OLD}},
            .invocation = {.args = {"sub"}},
            .out = OPEN_FAILED,
            .status = 10,
            .after = {{"zevtext.lst", OLD}},
            .setup = [](const fs::path& d) { fs::create_directory(d / "sub"); }},
        lists_into("zevtext.lst", {.name = "empty_input", .before = {{"in.zev", ""}}}),
        lists_into("zevtext.lst", {.name = "input_shorter_than_two_records", .before = {{"in.zev", zev_header()}}}),
        lists_into("zevtext.lst",
            {.name = "input_elsewhere", .before = {{"sub/in.zev", SAMPLE}}, .invocation = {.args = {"sub/in.zev"}}}),

        // Odd inputs and paths.
        lists_into("zevtext.lst",
            {.name = "path_with_spaces",
                .before = {{"my sample.zev", SAMPLE}},
                .invocation = {.args = {"my sample.zev"}}}),
        lists_into("zevtext.lst",
            {.name = "name_in_utf8",
                .before = {{"caf\xc3\xa9.zev", SAMPLE}},
                .invocation = {.args = {"caf\xc3\xa9.zev"}}}),
        lists_into("zevtext.lst",
            {.name = "name_not_utf8",
                .before = {{"caf\xe9.zev", SAMPLE}},
                .invocation = {.args = {"caf\xe9.zev"}},
                .needs = Needs::host}),
        lists_into("zevtext.lst",
            {.name = "long_path",
                .before = {{LONG_PATH, SAMPLE}},
                .invocation = {.args = {LONG_PATH}},
                .needs = Needs::host}),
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
        lists_into("sub/old.lst",
            {.name = "dated_after_2038",
                .before = {{"in.zev", OTHER}, {"sub/old.lst", OLD}},
                .setup =
                    [](const fs::path& d) {
                        fs::create_symlink("sub/old.lst", d / "zevtext.lst");
                        for (const char* name : {"in.zev", "sub/old.lst", "sub"})
                            date_after_2038(d / name);
                    },
                .needs = Needs::host}),

        // The listing: replaced, case-blind, read-only.
        lists_into("zevtext.lst",
            {.name = "old_listing_replaced",
                .before = {{"in.zev", OTHER}, {"zevtext.lst", SAMPLE_LISTING + SAMPLE_LISTING}}}),
        lists_into("ZEVTEXT.LST",
            {.name = "listing_in_capitals_rewritten", .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}}}),
        lists_into("Zevtext.Lst",
            {.name = "listing_in_mixed_case_rewritten", .before = {{"in.zev", OTHER}, {"Zevtext.Lst", OLD}}}),
        lists_into("zevtext.lst",
            {.name = "exact_name_wins",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}, {"zevtext.lst", OLD}},
                .needs = Needs::host}),
        lists_into("ZEVTEXT.LST",
            {.name = "first_spelling_in_byte_order_wins",
                .before = {{"in.zev", OTHER}, {"ZevText.Lst", OLD}, {"ZEVTEXT.LST", OLD}, {"zEVTEXT.LST", OLD}},
                .needs = Needs::host}),
        refused("read-only",
            {.name = "read_only_listing_kept",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .setup = [](const fs::path& d) { make_read_only(d / "ZEVTEXT.LST"); }}),
        // Any write bit makes a listing writable for someone, and so for root.
        lists_into("ZEVTEXT.LST",
            {.name = "listing_writable_by_group_only",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .setup = [](const fs::path& d) { set_mode(d / "ZEVTEXT.LST", 0464); },
                .needs = Needs::other_user}),
        lists_into("ZEVTEXT.LST",
            {.name = "listing_writable_by_others_only",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .setup = [](const fs::path& d) { set_mode(d / "ZEVTEXT.LST", 0446); },
                .needs = Needs::other_user}),
        refused("too-many-links",
            {.name = "listing_link_loop_refused",
                .before = {{"in.zev", OTHER}},
                .setup =
                    [](const fs::path& d) {
                        fs::create_symlink("loop", d / "zevtext.lst");
                        fs::create_symlink("zevtext.lst", d / "loop");
                    },
                .needs = Needs::host}),
        refused("not-a-file",
            {.name = "listing_link_to_directory_refused",
                .before = {{"in.zev", OTHER}},
                .setup =
                    [](const fs::path& d) {
                        fs::create_directory(d / "sub");
                        fs::create_symlink("sub/.", d / "zevtext.lst");
                    },
                .needs = Needs::host}),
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
        lists_into("sub/old.lst",
            {.name = "longest_link_followed",
                .before = {{"in.zev", OTHER}, {"sub/old.lst", OLD}},
                .setup =
                    [](const fs::path& d) {
                        fs::create_symlink(link_text(PATH_MAX - 1, "sub/old.lst"), d / "zevtext.lst");
                    },
                .needs = Needs::host}),
        lists_into("sub/old.lst",
            {.name = "links_longer_than_a_path_together_followed",
                .before = {{"in.zev", OTHER}, {"sub/old.lst", OLD}},
                .setup =
                    [](const fs::path& d) {
                        fs::create_symlink("next/" + link_text(2405, "old.lst"), d / "zevtext.lst");
                        fs::create_symlink(link_text(2004, "sub"), d / "next");
                    },
                .needs = Needs::host}),
        // Within the fewest descriptors the system's own open needs: the
        // standard three, the input and the listing.
        lists_into("ZEVTEXT.LST",
            {.name = "listed_within_five_descriptors",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .invocation = {.descriptor_limit = 5},
                .needs = Needs::host}),
        // There the namespace's map must be read, within the same five.
        lists_into("ZEVTEXT.LST",
            {.name = "listed_within_five_descriptors_in_shared_directory",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .invocation = {.descriptor_limit = 5},
                .setup = share,
                .needs = Needs::host}),
        refused("dangling",
            {.name = "dangling_link_not_followed",
                .before = {{"in.zev", OTHER}},
                .setup = [](const fs::path& d) { fs::create_symlink("made.txt", d / "zevtext.lst"); },
                .needs = Needs::host}),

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
        lists_into("zevtext.lst",
            {.name = "listing_with_closed_console",
                .before = {{"in.zev", SAMPLE}},
                .invocation = {.standard_output = StandardOutput::closed},
                .needs = Needs::host}),
        CliCase {.name = "read_failure_with_closed_console",
            .invocation = {.args = {"/proc/self/mem"}, .standard_output = StandardOutput::closed},
            .out = "",
            .status = 255,
            .after = {{"zevtext.lst", ""}},
            .needs = Needs::host}),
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

// Black-box rows: an input that is the listing, by any name, is refused
// before anything is emptied; another file of the input's size is compared
// with it.

#include "cli_case.h"

#include <filesystem>

namespace {

using namespace cli;

// The directory nobody's, and its listing nobody's to write, not to read.
void write_only_for_nobody(const fs::path& directory)
{
    give_to_nobody(directory);
    give_to_nobody(directory / "zevtext.lst");
    set_mode(directory / "zevtext.lst", 0222);
}

INSTANTIATE_TEST_SUITE_P(Runs, CliTest,
    testing::Values(
        // An input that is the listing itself is refused before anything is emptied.
        refused({.name = "input_is_listing_in_other_case",
            .before = {{"ZEVTEXT.LST", SAMPLE}},
            .invocation = {.args = {"ZEVTEXT.LST"}}}),
        refused({.name = "input_is_listing_by_dot_path",
            .before = {{"zevtext.lst", SAMPLE}},
            .invocation = {.args = {"./zevtext.lst"}}}),
        CliCase {.name = "input_is_hard_link_to_listing",
            .before = {{"in.zev", SAMPLE}},
            .invocation = {.args = {"in.zev"}},
            .out = CREATE_FAILED,
            .status = 10,
            .after = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE}},
            .setup = [](const fs::path& d) { fs::create_hard_link(d / "in.zev", d / "zevtext.lst"); }},
        refused({.name = "input_is_symlink_to_listing",
            .before = {{"zevtext.lst", SAMPLE}},
            .setup = [](const fs::path& d) { fs::create_symlink("zevtext.lst", d / "in.zev"); }}),
        refused({.name = "listing_is_symlink_to_input",
            .before = {{"in.zev", SAMPLE}},
            .setup = [](const fs::path& d) { fs::create_symlink("in.zev", d / "zevtext.lst"); }}),

        // Any other file is compared with the input where its size is the
        // input's: one that holds the input's bytes is refused, which loses
        // nothing, and so is one that cannot be read, of any size.
        lists_into("zevtext.lst",
            {.name = "copy_equal_but_for_its_last_byte_listed",
                .before = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE_BUT_ITS_LAST_BYTE}}}),
        refused({.name = "byte_identical_copy_refused", .before = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE}}}),
        CliCase {.name = "empty_input_over_an_empty_listing_listed",
            .before = {{"in.zev", ""}, {"zevtext.lst", ""}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", ""}, {"zevtext.lst", ""}}},
        refused({.name = "unreadable_listing_of_the_inputs_size_refused",
            .before = {{"in.zev", SAMPLE}, {"zevtext.lst", SAMPLE_BUT_ITS_LAST_BYTE}},
            .invocation = {.user = User::nobody},
            .setup = write_only_for_nobody,
            .needs = Needs::other_user}),
        refused({.name = "unreadable_listing_of_another_size_refused",
            .before = {{"in.zev", SAMPLE}, {"zevtext.lst", OLD}},
            .invocation = {.user = User::nobody},
            .setup = write_only_for_nobody,
            .needs = Needs::other_user}),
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
        refused({.name = "device_that_is_the_listing_refused",
            .invocation = {.args = {"/dev/null"}},
            .setup = [](const fs::path& d) { fs::create_symlink("/dev/null", d / "zevtext.lst"); },
            .needs = Needs::host})),
    CaseName {});

} // namespace

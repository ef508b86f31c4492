// Black-box rows: the listing in a directory that others may write, through
// links and directories on the way to it, in a directory that cannot be
// read, and with entries swapped while they are checked.

#include "cli_case.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace cli;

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
        // In a shared directory such as /tmp, a listing that someone else
        // planted is refused, whatever it is, and nothing is followed,
        // emptied, written or blocked on.
        refused("planted-link",
            {.name = "planted_link_refused",
                .before = {{"in.zev", OTHER}, {"mine", OLD}},
                .setup =
                    [](const fs::path& d) {
                        share(d);
                        fs::create_symlink("mine", d / "ZEVTEXT.LST");
                        give_to_nobody(d / "ZEVTEXT.LST");
                    },
                .needs = Needs::other_user}),
        refused("planted-entry",
            {.name = "planted_file_refused",
                .before = {{"in.zev", OTHER}, {"Zevtext.lst", ""}},
                .setup =
                    [](const fs::path& d) {
                        share(d);
                        set_mode(d / "Zevtext.lst", 0666);
                        give_to_nobody(d / "Zevtext.lst");
                    },
                .needs = Needs::other_user}),
        refused("others-fifo",
            {.name = "planted_fifo_refused",
                .before = {{"in.zev", OTHER}},
                .invocation = {.timeout_seconds = 10},
                .setup =
                    [](const fs::path& d) {
                        share(d);
                        mkfifo((d / "zevtext.lst").c_str(), 0666);
                        give_to_nobody(d / "zevtext.lst");
                    },
                .needs = Needs::other_user}),
        lists_into("ZEVTEXT.LST",
            {.name = "own_listing_in_shared_directory",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .setup = share,
                .needs = Needs::other_user}),
        lists_into("ZEVTEXT.LST",
            {.name = "directory_owners_listing_in_shared_directory",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .setup =
                    [](const fs::path& d) {
                        share(d);
                        give_to_nobody(d);
                        give_to_nobody(d / "ZEVTEXT.LST");
                    },
                .needs = Needs::other_user}),
        lists_into("ZEVTEXT.LST",
            {.name = "others_listing_in_ordinary_directory",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .setup = [](const fs::path& d) { give_to_nobody(d / "ZEVTEXT.LST"); },
                .needs = Needs::other_user}),
        // Shared takes both the sticky bit and a write bit beyond the owner's.
        lists_into("ZEVTEXT.LST",
            {.name = "others_listing_in_directory_writable_by_all",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .setup =
                    [](const fs::path& d) {
                        set_mode(d, 0777);
                        give_to_nobody(d / "ZEVTEXT.LST");
                    },
                .needs = Needs::other_user}),
        lists_into("ZEVTEXT.LST",
            {.name = "others_listing_in_sticky_directory_of_one_writer",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .setup =
                    [](const fs::path& d) {
                        set_mode(d, 01755);
                        give_to_nobody(d / "ZEVTEXT.LST");
                    },
                .needs = Needs::other_user}),
        // A team's sticky directory, writable by its group, is shared too.
        refused("planted-link",
            {.name = "planted_link_in_sticky_group_directory_refused",
                .before = {{"in.zev", OTHER}, {"thesis", OLD}},
                .setup =
                    [](const fs::path& d) {
                        set_mode(d, 01770);
                        plant_link("thesis", d / "zevtext.lst");
                    },
                .needs = Needs::other_user}),

        // In a directory that others may write, sticky or not, a link that
        // neither the user nor the directory's owner made is not followed.
        refused("planted-link",
            {.name = "planted_link_in_group_directory_refused",
                .before = {{"in.zev", OTHER}, {"private", OLD}},
                .setup =
                    [](const fs::path& d) {
                        set_mode(d, 02775);
                        plant_link("private", d / "zevtext.lst");
                    },
                .needs = Needs::other_user}),
        refused("planted-link",
            {.name = "planted_link_in_directory_writable_by_all_refused",
                .before = {{"in.zev", OTHER}, {"private", OLD}},
                .setup =
                    [](const fs::path& d) {
                        set_mode(d, 0777);
                        plant_link("private", d / "zevtext.lst");
                    },
                .needs = Needs::other_user}),
        // There, another user's directory on the way is refused too: its
        // links are its owner's to make. So is a second name of a file of
        // the user's own.
        refused("others-directory",
            {.name = "planted_directory_in_directory_writable_by_all_refused",
                .before = {{"in.zev", OTHER}, {"mine", OLD}},
                .setup =
                    [](const fs::path& d) {
                        set_mode(d, 0777);
                        fs::create_symlink("trap/old.lst", d / "zevtext.lst");
                        fs::create_directory(d / "trap");
                        plant_link("../mine", d / "trap/old.lst");
                        give_to_nobody(d / "trap");
                    },
                .needs = Needs::other_user}),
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
            .needs = Needs::host,
            .refusal = "second-name"},
        // The directory's owner is trusted in a directory it shares, as the
        // kernel trusts it.
        lists_into("mine",
            {.name = "directory_owners_link_in_shared_directory_followed",
                .before = {{"in.zev", OTHER}, {"mine", OLD}},
                .setup =
                    [](const fs::path& d) {
                        share(d);
                        give_to_nobody(d);
                        plant_link("mine", d / "zevtext.lst");
                    },
                .needs = Needs::other_user}),
        // The user's own listing in a shared directory of root's, as in
        // /tmp: listed the second time too.
        lists_into("zevtext.lst",
            {.name = "own_listing_in_roots_shared_directory",
                .before = {{"in.zev", OTHER}, {"zevtext.lst", OLD}},
                .invocation = {.user = User::nobody},
                .setup =
                    [](const fs::path& d) {
                        share(d);
                        give_to_nobody(d / "zevtext.lst");
                    },
                .needs = Needs::other_user}),
        // Writable by all but not by its group: shared all the same.
        refused("planted-link",
            {.name = "planted_link_in_sticky_directory_writable_by_all_refused",
                .before = {{"in.zev", OTHER}, {"thesis", OLD}},
                .setup =
                    [](const fs::path& d) {
                        set_mode(d, 01757);
                        plant_link("thesis", d / "zevtext.lst");
                    },
                .needs = Needs::other_user}),
        // A second name for the user's own link, which anyone may make where
        // fs.protected_hardlinks is off.
        refused("second-name",
            {.name = "second_name_of_own_link_in_shared_directory_refused",
                .before = {{"in.zev", OTHER}, {"mine", OLD}},
                .setup =
                    [](const fs::path& d) {
                        share(d);
                        fs::create_symlink("mine", d / "own-link");
                        linkat(AT_FDCWD, (d / "own-link").c_str(), AT_FDCWD, (d / "zevtext.lst").c_str(), 0);
                    },
                .needs = Needs::host}),

        // The rule holds at every step of the way, through links of one's
        // own, and a file with a second name in a shared directory is not
        // the user's alone to empty.
        refused("planted-link",
            {.name = "planted_link_behind_own_link_refused",
                .before = {{"in.zev", OTHER}, {"mine", OLD}},
                .setup =
                    [](const fs::path& d) {
                        share(d);
                        fs::create_symlink("old.lst", d / "zevtext.lst");
                        plant_link("mine", d / "old.lst");
                    },
                .needs = Needs::other_user}),
        refused("planted-link",
            {.name = "planted_link_in_shared_subdirectory_refused",
                .before = {{"in.zev", OTHER}, {"mine", OLD}},
                .setup =
                    [](const fs::path& d) {
                        fs::create_directory(d / "shared");
                        share(d / "shared");
                        fs::create_symlink("shared/old.lst", d / "zevtext.lst");
                        plant_link("../mine", d / "shared/old.lst");
                    },
                .needs = Needs::other_user}),
        refused("others-directory",
            {.name = "planted_directory_on_the_way_refused",
                .before = {{"in.zev", OTHER}, {"mine", OLD}},
                .setup =
                    [](const fs::path& d) {
                        share(d);
                        fs::create_symlink("trap/old.lst", d / "zevtext.lst");
                        fs::create_directory(d / "trap");
                        fs::create_symlink("../mine", d / "trap/old.lst");
                        give_to_nobody(d / "trap/old.lst");
                        give_to_nobody(d / "trap");
                    },
                .needs = Needs::other_user}),
        lists_into("sub/mine",
            {.name = "own_links_in_shared_directory_followed",
                .before = {{"in.zev", OTHER}, {"sub/mine", OLD}},
                .setup =
                    [](const fs::path& d) {
                        share(d);
                        share(d / "sub");
                        fs::create_symlink("sub/old.lst", d / "zevtext.lst");
                        fs::create_symlink("mine", d / "sub/old.lst");
                    },
                .needs = Needs::other_user}),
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
            .needs = Needs::other_user,
            .refusal = "second-name"},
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
            .needs = Needs::other_user,
            .refusal = "second-name"},
        CliCase {.name = "hard_link_in_ordinary_directory_rewritten",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.args = {"in.zev"}},
            .out = "",
            .status = 0,
            .after = {{"in.zev", OTHER}, {"mine", OTHER_LISTING}, {"zevtext.lst", OTHER_LISTING}},
            .setup = [](const fs::path& d) { fs::create_hard_link(d / "mine", d / "zevtext.lst"); },
            .needs = Needs::host},

        // A directory that cannot be read still has its listing found.
        lists_into("ZEVTEXT.LST",
            {.name = "unreadable_directory_listing_found",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .invocation = {.user = User::nobody},
                .setup = unreadable_for_nobody,
                .needs = Needs::other_user}),
        lists_into("ZEVTEXT.LSt",
            {.name = "unreadable_directory_first_spelling_wins",
                .before = {{"in.zev", OTHER}, {"zEVTEXT.LST", OLD}, {"ZEVTEXT.LSt", OLD}},
                .invocation = {.user = User::nobody},
                .setup = unreadable_for_nobody,
                .needs = Needs::other_user}),
        lists_into("zevtext.lst",
            {.name = "unreadable_directory_exact_name_wins",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}, {"zevtext.lst", OLD}},
                .invocation = {.user = User::nobody},
                .setup = unreadable_for_nobody,
                .needs = Needs::other_user}),
        refused("open-failed",
            {.name = "unreadable_directory_read_only_listing_kept",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .invocation = {.user = User::nobody},
                .setup =
                    [](const fs::path& d) {
                        make_read_only(d / "ZEVTEXT.LST");
                        unreadable_for_nobody(d);
                    },
                .needs = Needs::other_user}),
        lists_into("zevtext.lst",
            {.name = "unreadable_directory_new_listing",
                .before = {{"in.zev", OTHER}},
                .invocation = {.user = User::nobody},
                .setup = unreadable_for_nobody,
                .needs = Needs::other_user}),
        lists_into("ZEVTEXT.LST",
            {.name = "directory_read_fails_midway",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .invocation = {.faults = "readdir_fails=1"},
                .needs = Needs::faults}),
        // A spelling whose lookup fails may exist: nothing tells which file
        // the listing is.
        refused("lookup-failed",
            {.name = "lookup_fails_while_probing",
                .before = {{"in.zev", OTHER}, {"ZEVTEXT.LST", OLD}},
                .invocation = {.faults = "readdir_fails=1,lookup_fails=1"},
                .needs = Needs::faults}),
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
            .needs = Needs::faults,
            .refusal = "swapped"},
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
            .needs = Needs::faults,
            .refusal = "swapped"},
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
            .needs = Needs::faults,
            .refusal = "swapped"},
        // A name that was free when looked up and taken before the listing
        // is made is not something we made.
        refused({.name = "name_taken_before_create_left_alone",
            .before = {{"in.zev", OTHER}, {"mine", OLD}},
            .invocation = {.faults = "link_before_create=mine"},
            .needs = Needs::faults}),
        // The user's own link swapped for another user's between its check
        // and the reading of its text, where others may rename entries.
        refused("swapped",
            {.name = "link_swapped_before_its_text_is_read_refused",
                .before = {{"in.zev", OTHER}, {"mine", OLD}, {"private", OLD}},
                .invocation = {.faults = "swap_before_link_read=planted"},
                .setup =
                    [](const fs::path& d) {
                        set_mode(d, 0777);
                        fs::create_symlink("mine", d / "zevtext.lst");
                        plant_link("private", d / "planted");
                    },
                .needs = Needs::faults}),
        lists_into("sub/mine",
            {.name = "interrupted_walk_through_links",
                .before = {{"in.zev", OTHER}, {"sub/mine", OLD}},
                .invocation = {.faults = "interrupt"},
                .setup =
                    [](const fs::path& d) {
                        fs::create_symlink("sub/old.lst", d / "zevtext.lst");
                        fs::create_symlink("../sub/./mine", d / "sub/old.lst");
                    },
                .needs = Needs::faults})),
    CaseName {});

} // namespace

// The walk to the listing, in this process, on a scratch tree: which file
// it opens, or which rule refused it. Owners other than the runner need
// root; the namespace's map is the context the case gives.

#include "case_table.h"
#include "listing_path.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t VICTIM = 1000;
constexpr uid_t ATTACKER = 1001;
constexpr uid_t NOBODY = 65534;

constexpr TrustContext AS_VICTIM {VICTIM, UserNamespace::whole, 0};

struct ResolverCase {
    const char* name;
    std::function<void(const fs::path&)> tree; // made in the scratch directory
    const char* start; // where the walk starts, in the scratch directory
    std::string path; // what it walks from there
    TrustContext context;
    ListingPath outcome;
    Refusal reason;
    const char* opened; // the file it opens, in the scratch directory
    bool needs_root;
};

void own(const fs::path& path, uid_t owner, mode_t mode = 0)
{
    if (mode)
        chmod(path.c_str(), mode);
    lchown(path.c_str(), owner, static_cast<gid_t>(-1));
}

void make_directory(const fs::path& path, uid_t owner, mode_t mode)
{
    fs::create_directories(path);
    own(path, owner, mode);
}

void make_link(const std::string& text, const fs::path& path, uid_t owner)
{
    fs::create_symlink(text, path);
    own(path, owner);
}

// A link text of exactly length bytes that leads to target: "." steps in
// front of it.
std::string padded(std::size_t length, const std::string& target)
{
    std::string text;
    while (text.size() + target.size() < length)
        text += text.size() + target.size() + 1 < length ? "./" : "/";
    return text + target;
}

// "/./././f": a rest of the path that leaves room for a link's text of
// room bytes before it.
std::string rest_leaving(std::size_t room)
{
    std::string rest = "/f";
    while (WALK_PATH_CAPACITY - 1 - rest.size() > room)
        rest.insert(0, "/.");
    return rest;
}

// A name of 2000 bytes, then rest.
std::string long_name_then(const char* rest)
{
    std::string text(2000, 'a');
    text += rest;
    return text;
}

bool same_file(int descriptor, const fs::path& path)
{
    struct stat opened;
    struct stat expected;
    return fstat(descriptor, &opened) == 0 && stat(path.c_str(), &expected) == 0 && opened.st_dev == expected.st_dev
        && opened.st_ino == expected.st_ino;
}

class ResolverTest : public testing::TestWithParam<ResolverCase> { };

TEST_P(ResolverTest, OpensOrRefusesWithItsReason)
{
    const ResolverCase& c = GetParam();
    if (c.needs_root && geteuid() != 0)
        GTEST_SKIP() << "needs root, to give entries to other owners";
    ScratchDirectory scratch;
    const fs::path& d = scratch.path;
    own(d, 0, 0755);
    c.tree(d);
    const int start = open((d / c.start).c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(start, 0) << c.start;
    int descriptor = -1;
    struct stat status;
    Refusal reason = Refusal::none;
    const ListingPath outcome = open_walked(start, c.path.c_str(), c.context, descriptor, status, reason);
    EXPECT_STREQ(refusal_name(reason), refusal_name(c.reason));
    EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(c.outcome));
    if (outcome == ListingPath::opened) {
        EXPECT_TRUE(c.opened && same_file(descriptor, d / c.opened)) << "opened another file than " << c.opened;
        close(descriptor);
    }
    close(start);
}

INSTANTIATE_TEST_SUITE_P(Resolver, ResolverTest,
    testing::Values(
        ResolverCase {"listing_opened", [](const fs::path& d) { write_file(d / "zevtext.lst", "old"); }, ".",
            "zevtext.lst", AS_VICTIM, ListingPath::opened, Refusal::none, "zevtext.lst", false},
        ResolverCase {"absent", [](const fs::path&) {}, ".", "zevtext.lst", AS_VICTIM, ListingPath::absent,
            Refusal::none, nullptr, false},
        ResolverCase {"links_followed",
            [](const fs::path& d) {
                write_file(d / "sub/old", "old");
                fs::create_symlink("sub/../sub/link", d / "zevtext.lst");
                fs::create_symlink("./old", d / "sub/link");
            },
            ".", "zevtext.lst", AS_VICTIM, ListingPath::opened, Refusal::none, "sub/old", false},
        ResolverCase {"absolute_link_from_the_root",
            [](const fs::path& d) {
                write_file(d / "old", "old");
                fs::create_symlink(d / "old", d / "zevtext.lst");
            },
            ".", "zevtext.lst", AS_VICTIM, ListingPath::opened, Refusal::none, "old", false},
        ResolverCase {"dangling_link",
            [](const fs::path& d) { fs::create_symlink("nothing", d / "zevtext.lst"); }, ".", "zevtext.lst",
            AS_VICTIM, ListingPath::refused, Refusal::dangling, nullptr, false},
        ResolverCase {"ends_in_a_directory",
            [](const fs::path& d) {
                fs::create_directory(d / "sub");
                fs::create_symlink("sub/.", d / "zevtext.lst");
            },
            ".", "zevtext.lst", AS_VICTIM, ListingPath::refused, Refusal::not_a_file, nullptr, false},
        ResolverCase {"through_a_file",
            [](const fs::path& d) {
                write_file(d / "file", "old");
                fs::create_symlink("file/x", d / "zevtext.lst");
            },
            ".", "zevtext.lst", AS_VICTIM, ListingPath::refused, Refusal::not_a_file, nullptr, false},
        ResolverCase {"forty_links",
            [](const fs::path& d) {
                write_file(d / "old", "old");
                for (int i = 1; i < 40; ++i)
                    fs::create_symlink("l" + std::to_string(i + 1), d / ("l" + std::to_string(i)));
                fs::create_symlink("old", d / "l40");
            },
            ".", "l1", AS_VICTIM, ListingPath::opened, Refusal::none, "old", false},
        ResolverCase {"forty_one_links",
            [](const fs::path& d) {
                write_file(d / "old", "old");
                for (int i = 0; i < 40; ++i)
                    fs::create_symlink("l" + std::to_string(i + 1), d / ("l" + std::to_string(i)));
                fs::create_symlink("old", d / "l40");
            },
            ".", "l0", AS_VICTIM, ListingPath::refused, Refusal::too_many_links, nullptr, false},
        // A name in a link's text past NAME_MAX is never copied.
        ResolverCase {"name_past_name_max_in_a_link",
            [](const fs::path& d) { symlink(long_name_then("/f").c_str(), (d / "zevtext.lst").c_str()); }, ".",
            "zevtext.lst", AS_VICTIM, ListingPath::refused, Refusal::too_long, nullptr, false},
        // A text that fills the room left may have been cut short: the
        // first 4093 bytes of this one lead to d/f.
        ResolverCase {"link_text_that_fills_the_room",
            [](const fs::path& d) {
                write_file(d / "d/f", "old");
                fs::create_symlink(padded(4093, "d") + "X", d / "L");
            },
            ".", "L" + rest_leaving(4093), AS_VICTIM, ListingPath::refused, Refusal::too_long, nullptr, false},
        ResolverCase {"link_text_one_short_of_the_room",
            [](const fs::path& d) {
                write_file(d / "d/f", "old");
                fs::create_symlink(padded(4092, "d"), d / "L");
            },
            ".", "L" + rest_leaving(4093), AS_VICTIM, ListingPath::opened, Refusal::none, "d/f", false},
        // Other owners.
        ResolverCase {"others_link_in_a_group_directory",
            [](const fs::path& d) {
                make_directory(d / "team", 0, 02775);
                write_file(d / "team/old", "old");
                make_link("old", d / "team/zevtext.lst", ATTACKER);
            },
            "team", "zevtext.lst", AS_VICTIM, ListingPath::refused, Refusal::planted_link, nullptr, true},
        ResolverCase {"others_link_behind_own_link",
            [](const fs::path& d) {
                make_directory(d / "share", 0, 01777);
                write_file(d / "old", "old");
                make_link("../old", d / "share/planted", ATTACKER);
                make_link("share/planted", d / "zevtext.lst", VICTIM);
            },
            ".", "zevtext.lst", AS_VICTIM, ListingPath::refused, Refusal::planted_link, nullptr, true},
        ResolverCase {"others_directory_on_the_way",
            [](const fs::path& d) {
                make_directory(d / "team", 0, 02775);
                make_directory(d / "team/M", ATTACKER, 0755);
                write_file(d / "team/M/old", "old");
                make_link("team/M/old", d / "zevtext.lst", VICTIM);
            },
            ".", "zevtext.lst", AS_VICTIM, ListingPath::refused, Refusal::others_directory, nullptr, true},
        // The victim's work directory moved into the attacker's M, in a team
        // directory or in a tree of the attacker's own that no one else may
        // write: ".." leads into M, which the walk did not come down from.
        ResolverCase {"others_directory_entered_by_dot_dot",
            [](const fs::path& d) {
                make_directory(d / "C", 0, 02775);
                make_directory(d / "C/M", ATTACKER, 0755);
                make_directory(d / "C/M/out", ATTACKER, 0755);
                make_directory(d / "C/M/work", VICTIM, 0775);
                write_file(d / "secret", "precious");
                make_link((d / "secret").string(), d / "C/M/out/zevtext.lst", ATTACKER);
                make_link("../out/zevtext.lst", d / "C/M/work/zevtext.lst", VICTIM);
            },
            "C/M/work", "zevtext.lst", AS_VICTIM, ListingPath::refused, Refusal::others_parent, nullptr, true},
        ResolverCase {"others_directory_of_their_own_tree_entered_by_dot_dot",
            [](const fs::path& d) {
                make_directory(d / "A/M/out", ATTACKER, 0755);
                own(d / "A", ATTACKER, 0755);
                own(d / "A/M", ATTACKER, 0755);
                make_directory(d / "A/M/work", VICTIM, 02775);
                write_file(d / "secret", "precious");
                make_link((d / "secret").string(), d / "A/M/out/zevtext.lst", ATTACKER);
                make_link("../out/zevtext.lst", d / "A/M/work/zevtext.lst", VICTIM);
            },
            "A/M/work", "zevtext.lst", AS_VICTIM, ListingPath::refused, Refusal::others_parent, nullptr, true},
        // Back up into the very directory the walk came down from, another
        // user's that no one else may write, as before.
        ResolverCase {"dot_dot_back_to_where_the_walk_came_from",
            [](const fs::path& d) {
                make_directory(d / "theirs/sub", VICTIM, 0755);
                own(d / "theirs", ATTACKER, 0755);
                write_file(d / "theirs/old", "old");
                own(d / "theirs/old", ATTACKER, 0644);
                make_link("sub/../old", d / "theirs/zevtext.lst", VICTIM);
            },
            "theirs", "zevtext.lst", AS_VICTIM, ListingPath::opened, Refusal::none, "theirs/old", true},
        ResolverCase {"own_directory_entered_by_dot_dot",
            [](const fs::path& d) {
                make_directory(d / "C", 0, 02775);
                make_directory(d / "C/V", VICTIM, 0775);
                make_directory(d / "C/V/out", VICTIM, 0775);
                make_directory(d / "C/V/work", VICTIM, 0775);
                write_file(d / "C/V/out/old", "old");
                make_link("../out/old", d / "C/V/work/zevtext.lst", VICTIM);
            },
            "C/V/work", "zevtext.lst", AS_VICTIM, ListingPath::opened, Refusal::none, "C/V/out/old", true},
        // A namespace of a partial map: /tmp's owner and the attacker both
        // show as the overflow user.
        ResolverCase {"overflow_owners_link_in_overflow_shared_directory",
            [](const fs::path& d) {
                make_directory(d / "share", NOBODY, 01777);
                write_file(d / "secret", "precious");
                make_link((d / "secret").string(), d / "share/zevtext.lst", NOBODY);
            },
            "share", "zevtext.lst", TrustContext {VICTIM, UserNamespace::partial, NOBODY}, ListingPath::refused,
            Refusal::unmapped_owner, nullptr, true},
        ResolverCase {"own_listing_in_overflow_shared_directory",
            [](const fs::path& d) {
                make_directory(d / "share", NOBODY, 01777);
                write_file(d / "share/zevtext.lst", "old");
                own(d / "share/zevtext.lst", VICTIM);
            },
            "share", "zevtext.lst", TrustContext {VICTIM, UserNamespace::partial, NOBODY}, ListingPath::opened,
            Refusal::none, "share/zevtext.lst", true},
        ResolverCase {"own_listing_in_shared_directory_map_unknown",
            [](const fs::path& d) {
                make_directory(d / "share", 0, 01777);
                write_file(d / "share/zevtext.lst", "old");
                own(d / "share/zevtext.lst", VICTIM);
            },
            "share", "zevtext.lst", TrustContext {VICTIM, UserNamespace::unknown, 0}, ListingPath::refused,
            Refusal::unknown_namespace, nullptr, true},
        ResolverCase {"own_listing_in_ordinary_directory_map_unknown",
            [](const fs::path& d) {
                make_directory(d / "mine", VICTIM, 0755);
                write_file(d / "mine/zevtext.lst", "old");
            },
            "mine", "zevtext.lst", TrustContext {VICTIM, UserNamespace::unknown, 0}, ListingPath::opened,
            Refusal::none, "mine/zevtext.lst", true},
        // The rule is applied to what was opened too: a second name.
        ResolverCase {"file_of_two_names_in_a_group_directory",
            [](const fs::path& d) {
                make_directory(d / "team", 0, 02775);
                write_file(d / "team/zevtext.lst", "old");
                fs::create_hard_link(d / "team/zevtext.lst", d / "second");
            },
            "team", "zevtext.lst", AS_VICTIM, ListingPath::refused, Refusal::second_name, nullptr, true}),
    CaseName {});

// The context this process runs in: outside any user namespace (as the
// suite runs, unless under one) the map is whole.
TEST(TrustContext, ReadFromThisProcess)
{
    const TrustContext context = read_trust_context("/proc");
    EXPECT_EQ(context.user, geteuid());
    if (read_file("/proc/self/uid_map").find("4294967295") != std::string::npos)
        EXPECT_EQ(context.names, UserNamespace::whole);
    else if (!fs::exists("/proc/self/uid_map"))
        GTEST_SKIP() << "no /proc/self/uid_map here";
    else
        EXPECT_EQ(context.names, UserNamespace::partial);
}

// A /proc that is not the proc file system, as a tmpfs or a directory
// bound over it shows one, tells nothing: its map, whole, partial or
// missing, is unknown.
TEST(TrustContext, ProcThatIsNotProcfsIsUnknown)
{
    struct Row {
        const char* name;
        const char* map; // self/uid_map, or none
    };
    for (const Row& row : {Row {"whole map", "         0          0 4294967295\n"},
             Row {"partial map", "         0       1000          1\n"}, Row {"no map", nullptr}}) {
        SCOPED_TRACE(row.name);
        ScratchDirectory scratch;
        const fs::path& proc = scratch.path;
        fs::create_directories(proc / "self");
        fs::create_directories(proc / "sys/kernel");
        write_file(proc / "sys/kernel/overflowuid", "7\n");
        if (row.map)
            write_file(proc / "self/uid_map", row.map);
        EXPECT_EQ(read_trust_context(proc.c_str()).names, UserNamespace::unknown);
    }
}

} // namespace

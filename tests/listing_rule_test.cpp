// The rule for the way to the listing, as a table: directory mode, entry
// type, owner, names and the user namespace's map, to the verdict.

#include "listing_rule.h"

#include "case_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

constexpr uid_t USER = 1000;
constexpr uid_t OTHER = 1001;
constexpr uid_t OWNER = 1002; // the directory's
constexpr uid_t OVERFLOW_USER = 65534;

constexpr TrustContext WHOLE {USER, UserNamespace::whole, 0};
constexpr TrustContext PARTIAL {USER, UserNamespace::partial, OVERFLOW_USER};
constexpr TrustContext UNKNOWN {USER, UserNamespace::unknown, 0};
// The user is the overflow user: mapped as 65534, as unshare --map-user=65534.
constexpr TrustContext AS_OVERFLOW {OVERFLOW_USER, UserNamespace::partial, OVERFLOW_USER};
// Outside any namespace, 65534 is the real user nobody.
constexpr TrustContext AS_NOBODY {OVERFLOW_USER, UserNamespace::whole, 0};

struct RuleCase {
    const char* name;
    Role role;
    EntryFacts entry;
    DirectoryFacts directory;
    TrustContext context;
    Refusal verdict;
};

EntryFacts file(uid_t owner, unsigned long names = 1)
{
    return {S_IFREG | 0644, owner, names};
}

EntryFacts link(uid_t owner, unsigned long names = 1)
{
    return {S_IFLNK | 0777, owner, names};
}

EntryFacts fifo(uid_t owner)
{
    return {S_IFIFO | 0666, owner, 1};
}

EntryFacts directory(uid_t owner)
{
    return {S_IFDIR | 0755, owner, 2};
}

DirectoryFacts in(mode_t mode, uid_t owner = OWNER)
{
    return {S_IFDIR | mode, owner, false};
}

constexpr DirectoryFacts PROC_ROOT {S_IFDIR | 0555, 0, true};
constexpr DirectoryFacts PROCESS_DIRECTORY {S_IFDIR | 0500, OTHER, false};

class RuleTest : public testing::TestWithParam<RuleCase> { };

TEST_P(RuleTest, Verdict)
{
    const RuleCase& c = GetParam();
    EXPECT_STREQ(refusal_name(judge(c.role, c.entry, c.directory, c.context)), refusal_name(c.verdict));
}

INSTANTIATE_TEST_SUITE_P(Rule, RuleTest,
    testing::Values(
        // A directory that no one else may write: anything goes.
        RuleCase {"others_file_in_0755", Role::listing, file(OTHER), in(0755), WHOLE, Refusal::none},
        RuleCase {"others_link_in_0755", Role::link, link(OTHER), in(0755), WHOLE, Refusal::none},
        RuleCase {"others_link_of_two_names_in_0755", Role::link, link(OTHER, 2), in(0755), WHOLE, Refusal::none},
        RuleCase {"others_directory_in_0755", Role::directory, directory(OTHER), in(0755), WHOLE, Refusal::none},
        RuleCase {"others_fifo_in_0755", Role::listing, fifo(OTHER), in(0755), WHOLE, Refusal::none},
        RuleCase {"file_of_two_names_in_0755", Role::listing, file(USER, 2), in(0755), WHOLE, Refusal::none},
        RuleCase {"unknown_map_in_0755", Role::link, link(OTHER), in(0755), UNKNOWN, Refusal::none},
        // Others may write, not sticky: their file is used, as they could
        // rename ours; their link, directory and FIFO are not.
        RuleCase {"others_file_in_0777", Role::listing, file(OTHER), in(0777), WHOLE, Refusal::none},
        RuleCase {"others_file_in_02775", Role::listing, file(OTHER), in(02775), WHOLE, Refusal::none},
        RuleCase {"others_link_in_0770", Role::link, link(OTHER), in(0770), WHOLE, Refusal::planted_link},
        RuleCase {"others_link_in_0757", Role::link, link(OTHER), in(0757), WHOLE, Refusal::planted_link},
        RuleCase {"owners_link_in_0770", Role::link, link(OWNER), in(0770), WHOLE, Refusal::none},
        RuleCase {"own_link_in_0770", Role::link, link(USER), in(0770), WHOLE, Refusal::none},
        RuleCase {"others_directory_in_02775", Role::directory, directory(OTHER), in(02775), WHOLE,
            Refusal::others_directory},
        RuleCase {"owners_directory_in_02775", Role::directory, directory(OWNER), in(02775), WHOLE, Refusal::none},
        // A directory reached by "..", where the walk did not come down
        // from it: its own parent did not choose it, its owner did.
        RuleCase {"users_parent", Role::parent, directory(USER), in(0755), WHOLE, Refusal::none},
        RuleCase {"roots_parent", Role::parent, directory(0), in(01777), WHOLE, Refusal::none},
        RuleCase {"others_parent_in_0755", Role::parent, directory(OTHER), in(0755), WHOLE, Refusal::others_parent},
        RuleCase {"directory_owners_parent", Role::parent, directory(OWNER), in(02775), WHOLE, Refusal::others_parent},
        RuleCase {"overflow_users_parent", Role::parent, directory(OVERFLOW_USER), in(0755), PARTIAL,
            Refusal::unmapped_owner},
        RuleCase {
            "users_parent_map_unknown", Role::parent, directory(USER), in(0755), UNKNOWN, Refusal::unknown_namespace},
        RuleCase {"others_fifo_in_02775", Role::listing, fifo(OTHER), in(02775), WHOLE, Refusal::others_fifo},
        RuleCase {"own_fifo_in_02775", Role::listing, fifo(USER), in(02775), WHOLE, Refusal::none},
        RuleCase {"owners_fifo_in_0777", Role::listing, fifo(OWNER), in(0777), WHOLE, Refusal::none},
        RuleCase {"own_file_of_two_names_in_0775", Role::listing, file(USER, 2), in(0775), WHOLE, Refusal::second_name},
        RuleCase {"own_link_of_two_names_in_0777", Role::link, link(USER, 2), in(0777), WHOLE, Refusal::second_name},
        // Shared: sticky and writable by others.
        RuleCase {"others_file_in_01777", Role::listing, file(OTHER), in(01777), WHOLE, Refusal::planted_entry},
        RuleCase {"others_file_in_03770", Role::listing, file(OTHER), in(03770), WHOLE, Refusal::planted_entry},
        RuleCase {"owners_file_in_01777", Role::listing, file(OWNER), in(01777), WHOLE, Refusal::none},
        RuleCase {"own_file_in_01777", Role::listing, file(USER), in(01777), WHOLE, Refusal::none},
        RuleCase {"others_file_in_sticky_01755", Role::listing, file(OTHER), in(01755), WHOLE, Refusal::none},
        RuleCase {"others_link_in_01777", Role::link, link(OTHER), in(01777), WHOLE, Refusal::planted_link},
        RuleCase {"others_fifo_in_01777", Role::listing, fifo(OTHER), in(01777), WHOLE, Refusal::others_fifo},
        // A user namespace of a partial map: the overflow user is no one.
        RuleCase {"overflow_link_in_overflow_01777", Role::link, link(OVERFLOW_USER), in(01777, OVERFLOW_USER), PARTIAL,
            Refusal::unmapped_owner},
        RuleCase {
            "overflow_file_in_01777", Role::listing, file(OVERFLOW_USER), in(01777), PARTIAL, Refusal::unmapped_owner},
        RuleCase {
            "own_file_in_overflow_01777", Role::listing, file(USER), in(01777, OVERFLOW_USER), PARTIAL, Refusal::none},
        RuleCase {
            "others_mapped_file_in_01777", Role::listing, file(OTHER), in(01777), PARTIAL, Refusal::planted_entry},
        RuleCase {"user_as_overflow_own_link", Role::link, link(OVERFLOW_USER), in(01777, OVERFLOW_USER), AS_OVERFLOW,
            Refusal::unmapped_owner},
        RuleCase {"overflow_file_in_0755", Role::listing, file(OVERFLOW_USER), in(0755), PARTIAL, Refusal::none},
        // The same owner where the map is whole is the real user nobody.
        RuleCase {"overflow_link_in_overflow_01777_whole", Role::link, link(OVERFLOW_USER), in(01777, OVERFLOW_USER),
            WHOLE, Refusal::none},
        RuleCase {"nobody_own_link_in_01777", Role::link, link(OVERFLOW_USER), in(01777, 0), AS_NOBODY, Refusal::none},
        // A map that cannot be read: no owner is known where one must be.
        RuleCase {
            "own_file_in_01777_unknown", Role::listing, file(USER), in(01777), UNKNOWN, Refusal::unknown_namespace},
        RuleCase {"own_link_in_0777_unknown", Role::link, link(USER), in(0777), UNKNOWN, Refusal::unknown_namespace},
        RuleCase {"others_file_in_0777_unknown", Role::listing, file(OTHER), in(0777), UNKNOWN, Refusal::none},
        // Links of /proc: the user's own process's, root's, the kernel's own.
        RuleCase {"own_proc_link", Role::proc_link, link(USER), PROCESS_DIRECTORY, WHOLE, Refusal::none},
        RuleCase {"roots_proc_link", Role::proc_link, link(0), PROCESS_DIRECTORY, WHOLE, Refusal::none},
        RuleCase {
            "others_proc_link", Role::proc_link, link(OTHER), PROCESS_DIRECTORY, WHOLE, Refusal::others_proc_link},
        RuleCase {"overflow_proc_link", Role::proc_link, link(OVERFLOW_USER), PROCESS_DIRECTORY, PARTIAL,
            Refusal::unmapped_owner},
        RuleCase {"overflow_proc_link_unknown", Role::proc_link, link(USER), PROCESS_DIRECTORY, UNKNOWN,
            Refusal::unknown_namespace},
        RuleCase {"kernels_self_link", Role::proc_link, link(OVERFLOW_USER), PROC_ROOT, PARTIAL, Refusal::none},
        RuleCase {"kernels_self_link_unknown", Role::proc_link, link(0), PROC_ROOT, UNKNOWN, Refusal::none}),
    CaseName {});

struct MapCase {
    const char* name;
    const char* text;
    UserNamespace names;
};

class UidMapTest : public testing::TestWithParam<MapCase> { };

TEST_P(UidMapTest, Namespace)
{
    const MapCase& c = GetParam();
    EXPECT_EQ(read_uid_map(c.text, std::strlen(c.text)), c.names) << c.text;
}

// As the kernel writes them: each number right-aligned in ten columns.
INSTANTIATE_TEST_SUITE_P(UidMap, UidMapTest,
    testing::Values(MapCase {"initial", "         0          0 4294967295\n", UserNamespace::whole},
        MapCase {"whole_in_two_ranges", "         0          0 2147483648\n2147483648 2147483648 2147483647\n",
            UserNamespace::whole},
        MapCase {"one_owner_short", "         0          0 4294967294\n", UserNamespace::partial},
        MapCase {"rootless", "         0       1000          1\n", UserNamespace::partial},
        MapCase {"two_ranges_short_of_whole", "         0       1000          1\n         1     100000      65536\n",
            UserNamespace::partial},
        MapCase {"no_map_yet", "", UserNamespace::partial},
        MapCase {"cut_short", "         0          0", UserNamespace::unknown},
        MapCase {"two_numbers", "0 0\n", UserNamespace::unknown},
        MapCase {"four_numbers", "0 0 1 1\n", UserNamespace::unknown},
        MapCase {"not_a_number", "0 0 x\n", UserNamespace::unknown},
        MapCase {"a_number_past_any_owner", "0 0 99999999999999999999\n", UserNamespace::unknown}),
    CaseName {});

} // namespace

// Black-box cases of faults: every step of a big listing failing, from the
// preloaded fault shim or a limit, and the limits that the program lists
// within.

#include "cli_case.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

namespace {

using namespace cli;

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
        // Memory is never asked for once the input is open: the walk to
        // an old listing, the owners' map and the directory's entries it
        // reads are in the image.
        FaultCase {.name = "no_memory_after_open",
            .invocation = {.args = {"big.zev"}, .faults = "no_memory_after_open"},
            .out = "",
            .status = 0,
            .listing = Listing::whole},
        FaultCase {.name = "nothing_allocated_after_open",
            .invocation = {.args = {"big.zev"}, .faults = "abort_on_allocation_after_open"},
            .out = "",
            .status = 0,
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

} // namespace

#include "listing.h"

#include "case_table.h"
#include "fast_form.h"
#include "listing_internal.h"
#include "memory_io.h"
#include "random_pick.h"
#include "same_text.h"
#include "zev_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

struct ListingCase {
    const char* name = "";
    std::string input = {};
    std::string want = {};
};

class ListingTest : public testing::TestWithParam<ListingCase> { };

TEST_P(ListingTest, ListsExactBytes)
{
    EXPECT_PRED_FORMAT2(same_text, listing_of(GetParam().input), GetParam().want);
}

// Reads in pieces of every size from one byte up must give the same listing.
TEST_P(ListingTest, WholeRecordsFromPieces)
{
    for (std::size_t piece : {1u, 3u, 79u, 81u, 160u})
        EXPECT_PRED_FORMAT2(same_text, listing_of(GetParam().input, piece), GetParam().want) << "piece " << piece;
}

// Fed from outside, a block at a time, in pieces that end anywhere.
TEST_P(ListingTest, FedInPieces)
{
    for (std::size_t piece : {1u, 79u, 81u, 1u << 20})
        EXPECT_PRED_FORMAT2(same_text, listing_fed(GetParam().input, piece), GetParam().want) << "piece " << piece;
}

const std::string HEADER = zev_header();

INSTANTIATE_TEST_SUITE_P(Cases, ListingTest,
    testing::Values(ListingCase {"empty", "", ""}, ListingCase {"header_only", HEADER, ""},
        ListingCase {"short_of_one_record", HEADER + std::string(79, 'x'), ""},
        ListingCase {"header_fragment", HEADER.substr(0, 40), ""},
        ListingCase {"one_record", HEADER + zev_record('T', "HELLO"), "  1 T HELLO\r\n"},
        ListingCase {
            "fragment_ignored", HEADER + zev_record('T', "A") + zev_record('U', "B").substr(0, 79), "  1 T A\r\n"},
        ListingCase {"spaces_inside_kept", HEADER + zev_record('T', " a  b "), "  1 T  a  b\r\n"},
        ListingCase {"empty_text", HEADER + zev_record('A', ""), "  1 A \r\n"},
        ListingCase {"space_code", HEADER + zev_record(' ', "ABC"), "  1   ABC\r\n"},
        ListingCase {"space_code_empty_text", HEADER + zev_record(' ', ""), "  1   \r\n"},
        ListingCase {"space_code_spaces_then_nul", HEADER + zev_record(' ', "   \0XY"s), "  1   \r\n"},
        ListingCase {"nul_ends_text", HEADER + zev_record('T', "AB  \0CD  "s), "  1 T AB\r\n"},
        ListingCase {"nul_first_in_text", HEADER + zev_record('T', "\0CD"s), "  1 T \r\n"},
        ListingCase {
            "nul_code_keeps_spaces", HEADER + zev_record('\0', "HI"), "  1 \0 HI"s + std::string(76, ' ') + "\r\n"},
        ListingCase {"tab_not_trimmed", HEADER + zev_record('T', "A\t"), "  1 T A\t\r\n"},
        ListingCase {"lf_becomes_crlf", HEADER + zev_record('T', "A\nB\n"), "  1 T A\r\nB\r\n\r\n"},
        ListingCase {"lf_code", HEADER + zev_record('\n', "X"), "  1 \r\n X\r\n"},
        ListingCase {
            "cr_eof_high_unchanged", HEADER + zev_record('\x1a', "\r\x1a\xff\x80"), "  1 \x1a \r\x1a\xff\x80\r\n"},
        ListingCase {"end_byte_never_listed", HEADER + zev_record('T', std::string(78, 'x'), 'Z'),
            "  1 T " + std::string(78, 'x') + "\r\n"},
        ListingCase {"several", HEADER + zev_record('A', "one") + zev_record('B', "two") + zev_record('C', "three"),
            "  1 A one\r\n  2 B two\r\n  3 C three\r\n"}),
    CaseName {});

// Each line's number, the field growing past 999 and counting on past 32767.
TEST(Listing, NumbersEveryLine)
{
    const int count = 32770;
    std::string input = HEADER;
    std::string want;
    char line[32];
    for (int number = 1; number <= count; ++number) {
        input += zev_record('N', std::to_string(number % 7));
        std::snprintf(line, sizeof line, "%3d N %d\r\n", number, number % 7);
        want += line;
    }
    const std::string listing = listing_of(input).value_or("(incomplete)");
    EXPECT_PRED_FORMAT2(same_text, listing, want);
}

// Records of LFs alone make the longest lines, each text byte a CR LF:
// wherever one begins just before the end of an output block, it must still
// fit in the room behind the block.
TEST(Listing, LongestLinesAtTheEndsOfBlocks)
{
    std::string input = HEADER;
    std::string want;
    char prefix[32];
    for (int number = 1; number <= 3000; ++number) {
        input += zev_record('L', std::string(78, '\n'));
        std::snprintf(prefix, sizeof prefix, "%3d L ", number);
        want += prefix;
        for (int lf = 0; lf < 78; ++lf)
            want += "\r\n";
        want += "\r\n";
    }
    EXPECT_PRED_FORMAT2(same_text, listing_of(input), want);
}

// The fast reading of a record and its portable twin agree, wherever NULs,
// LFs and spaces stand, byte 79 included, which neither may look at.
TEST(Listing, FastRecordReadingAgreesWithPortableTwin)
{
    if (NO_FAST_RECORD_READING)
        GTEST_SKIP() << NO_FAST_RECORD_READING;
    std::mt19937_64 random(79);
    for (int round = 0; round < 20000; ++round) {
        const std::unique_ptr<char[]> record(new char[RECORD_LENGTH]);
        const std::size_t spaces_from = pick(random, RECORD_LENGTH + 1);
        for (std::size_t i = 0; i < RECORD_LENGTH; ++i)
            record[i] = i >= spaces_from || random() % 3 == 0 ? ' ' : "ab\t\r"[random() % 4];
        for (int mark = static_cast<int>(random() % 4); mark > 0; --mark)
            record[pick(random, RECORD_LENGTH)] = random() % 2 ? '\0' : '\n';
        const RecordText fast = measure_record(record.get());
        const RecordText portable = measure_record_portable(record.get());
        ASSERT_EQ(fast.length, portable.length) << "round " << round;
        ASSERT_EQ(fast.line_feed, portable.line_feed) << "round " << round;
    }
}

// A read or a write that fails: the outcome, the lines listed before it,
// and how far the reading went.
struct FaultCase {
    const char* name = "";
    std::string input = {};
    std::size_t piece = 1 << 20;
    int read_fails_on = 0; // 0: never
    int write_fails_on = 0; // 0: never
    ListingOutcome outcome = ListingOutcome::complete;
    std::string listing = {};
    std::size_t most_read = 0; // bytes of input
};

class ListingFaultTest : public testing::TestWithParam<FaultCase> { };

TEST_P(ListingFaultTest, StopsAtTheFailure)
{
    const FaultCase& c = GetParam();
    MemorySource source {&c.input};
    source.piece = c.piece;
    source.fail_on_call = c.read_fails_on;
    MemorySink sink;
    sink.fail_on_call = c.write_fails_on;
    EXPECT_EQ(list_memory(source, sink), c.outcome);
    EXPECT_PRED_FORMAT2(same_text, sink.data, c.listing);
    EXPECT_LE(source.position, c.most_read);
}

const std::string THREE = HEADER + zev_record('A', "one") + zev_record('B', "two") + zev_record('C', "three");
const std::string ONE = HEADER + zev_record('A', "one");

std::string many_records()
{
    std::string input = HEADER;
    for (int number = 0; number < 100000; ++number)
        input += zev_record('A', "some text");
    return input;
}

const std::string MANY = many_records();

INSTANTIATE_TEST_SUITE_P(Faults, ListingFaultTest,
    testing::Values(
        // The header, two records, then the failure.
        FaultCase {.name = "read_fails_after_two_lines",
            .input = THREE,
            .piece = 80,
            .read_fails_on = 4,
            .write_fails_on = 0,
            .outcome = ListingOutcome::read_failed,
            .listing = "  1 A one\r\n  2 B two\r\n",
            .most_read = THREE.size()},
        FaultCase {.name = "read_fails_on_the_leading_record",
            .input = ONE,
            .piece = 1 << 20,
            .read_fails_on = 1,
            .write_fails_on = 0,
            .outcome = ListingOutcome::read_failed,
            .listing = "",
            .most_read = 0},
        // A failed write stops the reading long before the end.
        FaultCase {.name = "write_fails_early",
            .input = MANY,
            .piece = 1 << 20,
            .read_fails_on = 0,
            .write_fails_on = 1,
            .outcome = ListingOutcome::write_failed,
            .listing = "",
            .most_read = MANY.size() / 4},
        FaultCase {.name = "write_fails_at_the_end",
            .input = ONE,
            .piece = 1 << 20,
            .read_fails_on = 0,
            .write_fails_on = 1,
            .outcome = ListingOutcome::write_failed,
            .listing = "",
            .most_read = ONE.size()}),
    CaseName {});

} // namespace

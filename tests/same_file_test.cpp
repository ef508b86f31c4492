// The same-file rule on in-memory files: two views of one file's bytes stand
// for one file by two names, each view with the size its name tells.

#include "same_file.h"

#include "case_table.h"
#include "listing.h"
#include "platform.h"
#include "zev_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A file as one name shows it: the bytes (perhaps shared with another
// view), the size it tells, and faults. Counts are of this view's calls.
struct View {
    std::shared_ptr<std::string> data;
    std::ptrdiff_t told = -3; // the size told; -3: the bytes' own
    int size_unknown_from = 0; // from this ask on, the size is not told
    int read_fails = 0; // this read fails
    int grow_after_read = 0; // a byte is appended after this read
    bool rewind_fails = false;
    std::size_t position = 0;
    int reads = 0;
    int asks = 0;
};

std::ptrdiff_t read_view(void* context, unsigned char* buffer, std::size_t size)
{
    View& view = *static_cast<View*>(context);
    if (++view.reads == view.read_fails)
        return -1;
    const std::size_t count = std::min(size, view.data->size() - std::min(view.position, view.data->size()));
    std::memcpy(buffer, view.data->data() + view.position, count);
    view.position += count;
    if (view.reads == view.grow_after_read)
        *view.data += 'x';
    return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t size_of_view(void* context)
{
    View& view = *static_cast<View*>(context);
    if (++view.asks >= view.size_unknown_from && view.size_unknown_from != 0)
        return SIZE_UNKNOWN;
    return view.told == -3 ? static_cast<std::ptrdiff_t>(view.data->size()) : view.told;
}

bool rewind_view(void* context)
{
    View& view = *static_cast<View*>(context);
    if (view.rewind_fails)
        return false;
    view.position = 0;
    return true;
}

const FileOperations VIEWS = {read_view, size_of_view, rewind_view};

std::shared_ptr<std::string> bytes(std::string text)
{
    return std::make_shared<std::string>(std::move(text));
}

const char* name_of(ListingVerdict verdict)
{
    switch (verdict) {
    case ListingVerdict::may_empty:
        return "may_empty";
    case ListingVerdict::size_unknown:
        return "size_unknown";
    case ListingVerdict::same_identity:
        return "same_identity";
    case ListingVerdict::unreadable:
        return "unreadable";
    case ListingVerdict::same_bytes:
        return "same_bytes";
    case ListingVerdict::starts_alike:
        return "starts_alike";
    case ListingVerdict::read_failed:
        return "read_failed";
    case ListingVerdict::not_rewound:
        return "not_rewound";
    case ListingVerdict::size_moved:
        return "size_moved";
    }
    return "?";
}

const std::string SAMPLE = zev_header() + zev_record('A', "first") + zev_record('B', "second");
const std::string OTHER = zev_header() + zev_record('O', "other");

// More records than one block holds, so that a comparison takes several.
std::string many_records(char last)
{
    std::string text = zev_header();
    for (int number = 0; number < 2000; ++number)
        text += zev_record('A', "record " + std::to_string(number));
    text.back() = last;
    return text;
}
const std::string MANY = many_records('#');
const std::string MANY_BUT_ITS_LAST_BYTE = many_records('!');
// Exactly one borrowed block of the records, and that and one byte more.
const std::string ONE_BLOCK = MANY.substr(0, borrow_listing_blocks().size);
const std::string ONE_BLOCK_AND_A_BYTE = MANY.substr(0, borrow_listing_blocks().size + 1);
const std::shared_ptr<std::string> SHARED = bytes(SAMPLE);
const std::shared_ptr<std::string> SHARED_MANY = bytes(MANY);

struct SameFileCase {
    const char* name = "";
    View listing = {};
    View input = {};
    ListingTraits traits = {.readable = true, .is_input = false};
    ListingVerdict verdict = ListingVerdict::may_empty;
};

class SameFileTest : public testing::TestWithParam<SameFileCase> { };

TEST_P(SameFileTest, Verdict)
{
    SameFileCase c = GetParam();
    const ListingVerdict verdict = judge_old_listing(VIEWS, &c.listing, &c.input, c.traits);
    EXPECT_STREQ(name_of(verdict), name_of(c.verdict));
    if (verdict == ListingVerdict::may_empty) {
        EXPECT_EQ(c.input.position, 0u) << "the input is listed from where the rule left it";
    }
    // What cannot be read twice is never read before its time.
    if (c.input.told == READ_ONCE) {
        EXPECT_EQ(c.input.reads, 0) << "the input was read";
    }
    if (c.listing.told == READ_ONCE) {
        EXPECT_EQ(c.listing.reads, 0) << "the listing was read";
    }
}

INSTANTIATE_TEST_SUITE_P(Rule, SameFileTest,
    testing::Values(
        // Sizes that are not told keep the listing, at the first ask or the second.
        SameFileCase {.name = "input_size_unknown",
            .listing = {.data = bytes(OTHER)},
            .input = {.data = bytes(SAMPLE), .size_unknown_from = 1},
            .verdict = ListingVerdict::size_unknown},
        SameFileCase {.name = "listing_size_unknown",
            .listing = {.data = bytes(OTHER), .size_unknown_from = 1},
            .input = {.data = bytes(SAMPLE)},
            .verdict = ListingVerdict::size_unknown},
        SameFileCase {.name = "input_size_unknown_when_asked_again",
            .listing = {.data = bytes(OTHER)},
            .input = {.data = bytes(SAMPLE), .size_unknown_from = 2},
            .verdict = ListingVerdict::size_moved},
        SameFileCase {.name = "both_sizes_unknown_the_second_time",
            .listing = {.data = bytes(OTHER), .size_unknown_from = 2},
            .input = {.data = bytes(SAMPLE), .size_unknown_from = 2},
            .verdict = ListingVerdict::size_moved},
        // A pipe or a device is never read early, as input or as listing.
        SameFileCase {.name = "read_once_input_over_its_own_bytes",
            .listing = {.data = bytes(SAMPLE)},
            .input = {.data = bytes(SAMPLE), .told = READ_ONCE}},
        SameFileCase {.name = "read_once_input_and_listing",
            .listing = {.data = bytes(SAMPLE), .told = READ_ONCE},
            .input = {.data = bytes(SAMPLE), .told = READ_ONCE}},
        SameFileCase {.name = "read_once_listing",
            .listing = {.data = bytes(SAMPLE), .told = READ_ONCE},
            .input = {.data = bytes(SAMPLE)}},
        SameFileCase {.name = "read_once_input_and_listing_of_one_identity",
            .listing = {.data = bytes(SAMPLE), .told = READ_ONCE},
            .input = {.data = bytes(SAMPLE), .told = READ_ONCE},
            .traits = {.readable = true, .is_input = true},
            .verdict = ListingVerdict::same_identity},
        // At the input's size.
        SameFileCase {.name = "one_identity",
            .listing = {.data = bytes(OTHER)},
            .input = {.data = bytes(SAMPLE), .told = static_cast<std::ptrdiff_t>(OTHER.size())},
            .traits = {.readable = true, .is_input = true},
            .verdict = ListingVerdict::same_identity},
        // At another size: a block device over the listing's file tells
        // its own, and its bytes may start elsewhere in the file. Where two
        // files may share an identity, the bytes tell.
        SameFileCase {.name = "one_identity_of_another_size",
            .listing = {.data = bytes(OTHER)},
            .input = {.data = bytes(SAMPLE)},
            .traits = {.readable = true, .is_input = true},
            .verdict = IDENTITY_AT_ANY_SIZE ? ListingVerdict::same_identity : ListingVerdict::may_empty},
        SameFileCase {.name = "both_empty", .listing = {.data = bytes("")}, .input = {.data = bytes("")}},
        SameFileCase {.name = "unreadable",
            .listing = {.data = bytes(MANY_BUT_ITS_LAST_BYTE)},
            .input = {.data = bytes(MANY)},
            .traits = {.readable = false, .is_input = false},
            .verdict = ListingVerdict::unreadable},
        SameFileCase {.name = "copy_equal_but_for_its_last_byte",
            .listing = {.data = bytes(MANY_BUT_ITS_LAST_BYTE)},
            .input = {.data = bytes(MANY)}},
        SameFileCase {.name = "byte_identical_copy",
            .listing = {.data = bytes(MANY)},
            .input = {.data = bytes(MANY)},
            .verdict = ListingVerdict::same_bytes},
        SameFileCase {.name = "listing_read_fails",
            .listing = {.data = bytes(MANY_BUT_ITS_LAST_BYTE), .read_fails = 1},
            .input = {.data = bytes(MANY)},
            .verdict = ListingVerdict::read_failed},
        SameFileCase {.name = "listing_read_fails_at_its_end",
            .listing = {.data = bytes(MANY_BUT_ITS_LAST_BYTE), .read_fails = 3},
            .input = {.data = bytes(MANY)},
            .verdict = ListingVerdict::read_failed},
        SameFileCase {.name = "input_read_fails",
            .listing = {.data = bytes(MANY_BUT_ITS_LAST_BYTE)},
            .input = {.data = bytes(MANY), .read_fails = 1},
            .verdict = ListingVerdict::read_failed},
        SameFileCase {.name = "listing_not_rewound",
            .listing = {.data = bytes(MANY_BUT_ITS_LAST_BYTE), .rewind_fails = true},
            .input = {.data = bytes(MANY)},
            .verdict = ListingVerdict::not_rewound},
        SameFileCase {.name = "input_not_rewound",
            .listing = {.data = bytes(MANY_BUT_ITS_LAST_BYTE)},
            .input = {.data = bytes(MANY), .rewind_fails = true},
            .verdict = ListingVerdict::not_rewound},
        // Grown while compared: one file may then compare as two.
        SameFileCase {.name = "listing_grows_while_compared",
            .listing = {.data = bytes(MANY_BUT_ITS_LAST_BYTE), .grow_after_read = 1},
            .input = {.data = bytes(MANY)},
            .verdict = ListingVerdict::size_moved},
        SameFileCase {.name = "input_grows_while_compared",
            .listing = {.data = bytes(MANY_BUT_ITS_LAST_BYTE)},
            .input = {.data = bytes(MANY), .grow_after_read = 2},
            .verdict = ListingVerdict::size_moved},
        // Whatever the sizes say, a listing that starts with the input, or
        // the input with it, may be the input by a name that tells a stale
        // size (a FUSE mount's cache): kept.
        SameFileCase {.name = "input_by_a_name_that_tells_its_old_size",
            .listing = {.data = SHARED},
            .input = {.data = SHARED, .told = static_cast<std::ptrdiff_t>(SAMPLE.size() - 80)},
            .verdict = ListingVerdict::size_moved},
        SameFileCase {.name = "input_of_many_blocks_by_a_name_that_tells_its_old_size",
            .listing = {.data = SHARED_MANY},
            .input = {.data = SHARED_MANY, .told = static_cast<std::ptrdiff_t>(MANY.size() - 80)},
            .verdict = ListingVerdict::starts_alike},
        SameFileCase {.name = "listing_starts_with_the_input",
            .listing = {.data = bytes(SAMPLE + OTHER)},
            .input = {.data = bytes(SAMPLE)},
            .verdict = ListingVerdict::starts_alike},
        SameFileCase {.name = "input_starts_with_the_listing",
            .listing = {.data = bytes(SAMPLE.substr(0, 2))},
            .input = {.data = bytes(SAMPLE)},
            .verdict = ListingVerdict::starts_alike},
        SameFileCase {.name = "first_blocks_equal",
            .listing = {.data = bytes(MANY_BUT_ITS_LAST_BYTE + "x")},
            .input = {.data = bytes(MANY)},
            .verdict = ListingVerdict::starts_alike},
        // Told one size, yet one ends before the other.
        SameFileCase {.name = "listing_longer_than_its_size",
            .listing = {.data = bytes(MANY + "x"), .told = static_cast<std::ptrdiff_t>(MANY.size())},
            .input = {.data = bytes(MANY)},
            .verdict = ListingVerdict::starts_alike},
        SameFileCase {.name = "input_longer_than_its_size",
            .listing = {.data = bytes(MANY)},
            .input = {.data = bytes(MANY + "x"), .told = static_cast<std::ptrdiff_t>(MANY.size())},
            .verdict = ListingVerdict::starts_alike},
        // A first block shorter or longer than its told size promises is
        // a stale name's (none read of a size over 0), whatever the sizes.
        SameFileCase {.name = "listing_reads_none_of_the_inputs_size",
            .listing = {.data = bytes(""), .told = static_cast<std::ptrdiff_t>(SAMPLE.size())},
            .input = {.data = bytes(SAMPLE)},
            .verdict = ListingVerdict::size_moved},
        SameFileCase {.name = "input_reads_none_of_its_size",
            .listing = {.data = bytes(SAMPLE)},
            .input = {.data = bytes(""), .told = static_cast<std::ptrdiff_t>(SAMPLE.size())},
            .verdict = ListingVerdict::size_moved},
        SameFileCase {.name = "both_read_none_of_one_size",
            .listing = {.data = bytes(""), .told = static_cast<std::ptrdiff_t>(SAMPLE.size())},
            .input = {.data = bytes(""), .told = static_cast<std::ptrdiff_t>(SAMPLE.size())},
            .verdict = ListingVerdict::size_moved},
        SameFileCase {.name = "input_told_empty_reads_bytes",
            .listing = {.data = bytes(OTHER)},
            .input = {.data = bytes(SAMPLE), .told = 0},
            .verdict = ListingVerdict::size_moved},
        // One byte past a whole block that was equal is still the start.
        SameFileCase {.name = "input_a_byte_past_an_equal_block",
            .listing = {.data = bytes(ONE_BLOCK), .told = static_cast<std::ptrdiff_t>(ONE_BLOCK_AND_A_BYTE.size())},
            .input = {.data = bytes(ONE_BLOCK_AND_A_BYTE)},
            .verdict = ListingVerdict::starts_alike},
        // Of another size, with another start: emptied.
        SameFileCase {
            .name = "listing_of_another_size", .listing = {.data = bytes(OTHER)}, .input = {.data = bytes(SAMPLE)}},
        SameFileCase {.name = "listing_of_another_size_differs_in_its_last_byte",
            .listing = {.data = bytes(SAMPLE.substr(0, SAMPLE.size() - 1) + "!" + OTHER)},
            .input = {.data = bytes(SAMPLE)}},
        SameFileCase {.name = "one_equal_byte_is_no_start",
            .listing = {.data = bytes(" ")},
            .input = {.data = bytes(" " + SAMPLE)}},
        SameFileCase {.name = "input_of_one_equal_byte_is_no_start",
            .listing = {.data = bytes(" " + SAMPLE)},
            .input = {.data = bytes(" ")}},
        SameFileCase {.name = "empty_listing", .listing = {.data = bytes("")}, .input = {.data = bytes(SAMPLE)}},
        SameFileCase {.name = "empty_input", .listing = {.data = bytes(SAMPLE)}, .input = {.data = bytes("")}},
        SameFileCase {.name = "listing_of_another_size_grows",
            .listing = {.data = bytes(OTHER), .grow_after_read = 1},
            .input = {.data = bytes(SAMPLE)},
            .verdict = ListingVerdict::size_moved},
        SameFileCase {.name = "listing_of_another_size_read_fails",
            .listing = {.data = bytes(OTHER), .read_fails = 1},
            .input = {.data = bytes(SAMPLE)},
            .verdict = ListingVerdict::read_failed},
        SameFileCase {.name = "input_read_fails_over_a_listing_of_another_size",
            .listing = {.data = bytes(OTHER)},
            .input = {.data = bytes(SAMPLE), .read_fails = 1},
            .verdict = ListingVerdict::read_failed},
        // Unreadable, it cannot be told from the input at any size.
        SameFileCase {.name = "unreadable_of_another_size",
            .listing = {.data = bytes(OTHER)},
            .input = {.data = bytes(SAMPLE)},
            .traits = {.readable = false, .is_input = false},
            .verdict = ListingVerdict::unreadable},
        SameFileCase {.name = "unreadable_and_empty_over_an_empty_input",
            .listing = {.data = bytes("")},
            .input = {.data = bytes("")},
            .traits = {.readable = false, .is_input = false},
            .verdict = ListingVerdict::unreadable}),
    CaseName {});

} // namespace

#include "trim.h"

#include "case_table.h"
#include "fast_form.h"
#include "random_pick.h"
#include "trim_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct TrimCase {
    std::string name = {};
    std::string in = {};
    std::string want = {};
};

class TrimTest : public testing::TestWithParam<TrimCase> { };

// Only the byte behind the kept text changes, to a NUL: nothing before the
// string, nothing behind that byte, not even after a NUL, is touched. The
// portable twin is checked on its own too: on a processor with a fast form,
// only strings shorter than 16 bytes reach it through the trimmer.
TEST_P(TrimTest, RemovesOnlyTrailingSpaces)
{
    const TrimCase& c = GetParam();
    std::string buffer = "!" + c.in + '\0';
    trim_trailing_spaces(&buffer[1]);
    EXPECT_EQ(std::string(buffer.c_str() + 1), c.want);
    std::string untouched = "!" + c.in + '\0';
    untouched[1 + c.want.size()] = '\0';
    EXPECT_EQ(buffer, untouched);
    EXPECT_EQ(length_without_trailing_spaces_portable(c.in.c_str(), std::strlen(c.in.c_str())), c.want.size())
        << "portable twin";
}

INSTANTIATE_TEST_SUITE_P(Short, TrimTest,
    testing::Values(TrimCase {"empty", "", ""}, TrimCase {"no_spaces", "abc", "abc"}, TrimCase {"spaces", "a  ", "a"},
        TrimCase {"inner_spaces_kept", " a b  ", " a b"}, TrimCase {"all_spaces", "    ", ""},
        TrimCase {"one_space", " ", ""}, TrimCase {"tab_kept", "a\t", "a\t"},
        TrimCase {"space_after_tab", "a\t ", "a\t"}, TrimCase {"cr_lf_kept", "a\r\n ", "a\r\n"},
        TrimCase {"no_break_space_kept", "a\xa0", "a\xa0"}, TrimCase {"eof_kept", "\x1a  ", "\x1a"},
        TrimCase {"bytes_behind_the_new_end_kept", "ab  \0cd"s, "ab"},
        TrimCase {"stops_at_the_first_nul", "a \0b  "s, "a"}),
    CaseName {});

// Strings of 8 to 80 bytes whose text ends at each place where the fast and
// the portable forms change gear: the 8-byte words, the 16-byte blocks, the
// 64 bytes that a record's string takes at once, and their edges. The text
// has spaces inside, and a different byte in each place, so a word or a
// block read in the wrong order ends it elsewhere.
std::vector<TrimCase> long_cases()
{
    std::vector<TrimCase> cases;
    for (std::size_t length : {8u, 9u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 48u, 63u, 64u, 65u, 72u, 79u, 80u}) {
        std::vector<std::size_t> ends = {0, 1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 31, 32, 33, 47, 48, 49, 63, 64, 65, 79};
        ends.insert(ends.end(), {length - 9, length - 8, length - 7, length - 1, length});
        std::vector<bool> seen(length + 1);
        for (std::size_t end : ends) {
            if (end > length || seen[end])
                continue;
            seen[end] = true;
            std::string text;
            for (std::size_t at = 0; at < end; ++at)
                text += at % 5 == 3 && at + 1 != end ? ' ' : static_cast<char>('a' + at % 26);
            cases.push_back(TrimCase {std::to_string(length) + "_bytes_text_to_" + std::to_string(end),
                text + std::string(length - end, ' '), text});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Long, TrimTest, testing::ValuesIn(long_cases()), CaseName {});

// The fast form and its portable twin, on strings of every length up to 200
// held in buffers of exactly that length, so that a read past the end shows
// under the address sanitizer.
TEST(Trim, FastFormAgreesWithPortableTwin)
{
    if (NO_FAST_TRIMMER)
        GTEST_SKIP() << NO_FAST_TRIMMER;
    std::mt19937_64 random(80);
    for (int round = 0; round < 20000; ++round) {
        const std::size_t length = pick(random, 201);
        const std::unique_ptr<char[]> text(new char[length + 1]);
        const std::size_t spaces_from = length == 0 ? 0 : pick(random, length + 1);
        for (std::size_t i = 0; i < length; ++i)
            text[i] = i >= spaces_from || random() % 3 == 0 ? ' ' : "a\t\xa0\x1f!"[random() % 5];
        ASSERT_EQ(length_without_trailing_spaces(text.get(), length),
            length_without_trailing_spaces_portable(text.get(), length))
            << "length " << length << ", spaces from " << spaces_from;
    }
}

} // namespace

#include "trim.h"

#include "random_pick.h"
#include "simd.h"
#include "trim_internal.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace {

struct TrimCase {
    std::string in;
    std::string want;
};

class TrimTest : public testing::TestWithParam<TrimCase> { };

TEST_P(TrimTest, RemovesOnlyTrailingSpaces)
{
    const TrimCase& c = GetParam();
    // A guard byte before the string shows that nothing before it is touched.
    std::string buffer = "!" + c.in + '\0';
    trim_trailing_spaces(&buffer[1]);
    EXPECT_EQ(buffer[0], '!');
    EXPECT_EQ(std::string(buffer.c_str() + 1), c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimTest,
    testing::Values(TrimCase {"", ""}, TrimCase {"abc", "abc"}, TrimCase {"a  ", "a"}, TrimCase {" a b  ", " a b"},
        TrimCase {"    ", ""}, TrimCase {" ", ""}, TrimCase {"a\t", "a\t"}, TrimCase {"a\t ", "a\t"},
        TrimCase {"a\r\n ", "a\r\n"}, TrimCase {"a\xa0", "a\xa0"}, TrimCase {"\x1a  ", "\x1a"}));

TEST(Trim, LeavesTheBytesBehindTheNewEnd)
{
    char text[] = "ab  \0cd";
    trim_trailing_spaces(text);
    EXPECT_EQ(std::string(text, sizeof text), std::string("ab\0 \0cd\0", 8));
}

TEST(Trim, StopsAtTheFirstNul)
{
    char text[] = "a \0b  ";
    trim_trailing_spaces(text);
    EXPECT_EQ(std::string(text, sizeof text), std::string("a\0\0b  \0", 7));
}

// The fast form and its portable twin, on strings of every length up to 200
// held in buffers of exactly that length, so that a read past the end shows
// under the address sanitizer.
TEST(Trim, FastFormAgreesWithPortableTwin)
{
    if (!ZEVLIST_HAVE_FAST_FORM)
        GTEST_SKIP() << "no fast form is built for this processor";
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

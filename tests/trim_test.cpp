#include "trim.h"

#include <gtest/gtest.h>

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

} // namespace

#ifndef ZEVLIST_TESTS_CASE_TABLE_H
#define ZEVLIST_TESTS_CASE_TABLE_H

// The rows of a parameterised suite's table carry a name: the name of its
// test, and all that a failing case prints of its row (the row's bytes
// would be pages of files).

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// In the unnamed namespace that each suite's rows live in, where GoogleTest
// looks for PrintTo.
namespace {

template <typename Row>
requires requires(const Row& row)
{
    row.name;
}
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P.
struct CaseName {
    template <typename Row> std::string operator()(const testing::TestParamInfo<Row>& info) const
    {
        return std::string(info.param.name);
    }
};

} // namespace

#endif

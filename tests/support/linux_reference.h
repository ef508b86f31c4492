#ifndef ZEVLIST_TESTS_LINUX_REFERENCE_H
#define ZEVLIST_TESTS_LINUX_REFERENCE_H

// What the DOS suites check alike, with the Linux build as the reference:
// its listing of an input, the random inputs of their differential runs,
// the check that a DOS run listed each of them as it does, and the files a
// run on a full disk leaves. The suite's build defines ZEVLIST_BINARY.

#include "harness.h"
#include "random_input.h"
#include "random_pick.h"
#include "same_text.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The listing that the Linux build makes of input.
inline std::string linux_listing(const std::string& input)
{
    ScratchDirectory scratch;
    write_file(scratch.path / "in.zev", input);
    run_program(scratch.path, as_command({ZEVLIST_BINARY, "in.zev"}));
    return read_file(scratch.path / "zevtext.lst");
}

// count random inputs, a quarter of them shorter than one record.
inline std::vector<std::string> random_inputs(std::uint64_t seed, int count)
{
    std::mt19937_64 random(seed);
    std::vector<std::string> inputs;
    for (int number = 0; number < count; ++number)
        inputs.push_back(random_input(random, pick(random, 4) == 0 ? pick(random, 3) : pick(random, 400)));
    return inputs;
}

// The DOS run left LN.LST in drive for each input N, and the names of those
// that ended with an errorlevel in FAILED.TXT, which DOS makes even where
// no "if" wrote to it. Stops after three listings that differ.
inline void expect_listed_as_on_linux(const fs::path& drive, const std::vector<std::string>& inputs)
{
    EXPECT_EQ(read_file(drive / "FAILED.TXT"), "") << "these ended with an errorlevel";
    int differing = 0;
    for (std::size_t number = 0; number < inputs.size() && differing < 3; ++number) {
        const std::string name = "L" + std::to_string(number) + ".LST";
        const testing::AssertionResult same
            = same_text(name.c_str(), "the Linux listing", read_file(drive / name), linux_listing(inputs[number]));
        EXPECT_TRUE(same) << inputs[number].size() << " bytes of input";
        differing += same ? 0 : 1;
    }
}

// The files after a run, with ZEVTEXT.LST the start of part_of where that
// is given (a disk that filled up), else all of them as want says.
inline void expect_files_with_listing_cut(Files after, const std::string& part_of, const Files& want)
{
    if (!part_of.empty()) {
        const std::string listing = after["ZEVTEXT.LST"];
        after.erase("ZEVTEXT.LST");
        EXPECT_GT(listing.size(), 0u);
        EXPECT_LT(listing.size(), part_of.size());
        EXPECT_PRED_FORMAT2(same_text, listing, part_of.substr(0, listing.size()));
    }
    EXPECT_PRED_FORMAT2(same_files, after, want);
}

#endif

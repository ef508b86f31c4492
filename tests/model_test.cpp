// The listing against the model, on seeded random inputs that favour the
// bytes the rules treat specially.

#include "memory_io.h"
#include "model.h"
#include "random_input.h"
#include "random_pick.h"
#include "same_text.h"
#include "zev_records.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(Model, AgreesOnRandomInputs)
{
    std::mt19937_64 random(20261222);
    for (int round = 0; round < 4000; ++round) {
        const std::string input = random_input(random, pick(random, 12));
        const std::size_t piece = 1 + pick(random, 200);
        ASSERT_PRED_FORMAT2(same_text, listing_of(input, piece), model_listing(input))
            << "round " << round << ", piece " << piece;
    }
}

TEST(Model, AgreesAcrossTheNumberSteps)
{
    std::mt19937_64 random(32767);
    for (std::size_t records : {999u, 1001u, 32767u, 32769u}) {
        const std::string input = random_input(random, records + 1);
        ASSERT_PRED_FORMAT2(same_text, listing_of(input, 4096 + records % 97), model_listing(input))
            << records << " records";
    }
}

// The model itself, on the cases that the rules spell out.
TEST(Model, KnowsTheRules)
{
    using namespace std::string_literals;
    const std::string header = zev_header();
    EXPECT_EQ(model_listing(header + zev_record('T', "HELLO")), "  1 T HELLO\r\n");
    EXPECT_EQ(model_listing(header + zev_record(' ', "")), "  1   \r\n");
    EXPECT_EQ(model_listing(header + zev_record('\0', "A")), "  1 \0 A"s + std::string(77, ' ') + "\r\n");
    EXPECT_EQ(model_listing(header + zev_record('\n', "a\nb  ")), "  1 \r\n a\r\nb\r\n");
}

} // namespace

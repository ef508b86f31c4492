#ifndef ZEVLIST_TESTS_RANDOM_INPUT_H
#define ZEVLIST_TESTS_RANDOM_INPUT_H

// Random ZEV text files that favour the bytes the listing rules treat
// specially, for the model's tests and the DOS build's differential run.

#include "random_pick.h"

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>

inline std::string random_input(std::mt19937_64& random, std::size_t records)
{
    static const char SPECIAL[] = {' ', ' ', ' ', '\0', '\n', '\r', '\x1a', '\t', '\xff', '\x80', 'A', 'z'};
    std::string input;
    std::size_t length = records * 80 + pick(random, 80) * pick(random, 2);
    for (std::size_t i = 0; i < length; ++i) {
        switch (random() % 4) {
        case 0:
            input += static_cast<char>(random() % 256);
            break;
        case 1:
            input += ' ';
            break; // runs of spaces, as real texts end
        default:
            input += SPECIAL[random() % sizeof SPECIAL];
            break;
        }
    }
    // Half the records filled with spaces from a random point on, as real
    // texts are; the end byte too, now and then.
    for (std::size_t at = 80; at + 80 <= input.size(); at += 80)
        if (random() % 2) {
            const std::size_t from = at + 1 + pick(random, 79);
            const std::size_t to = at + 79 + pick(random, 2);
            std::fill(input.begin() + static_cast<std::ptrdiff_t>(from),
                input.begin() + static_cast<std::ptrdiff_t>(to), ' ');
        }
    return input;
}

#endif

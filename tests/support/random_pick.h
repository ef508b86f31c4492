#ifndef ZEVLIST_TESTS_RANDOM_PICK_H
#define ZEVLIST_TESTS_RANDOM_PICK_H

#include <cstddef>
#include <random>

// A number below count from the tests' 64-bit generator, as a size on every
// target: the same numbers as random() % count, also where sizes are 32 bits.
inline std::size_t pick(std::mt19937_64& random, std::size_t count)
{
    return static_cast<std::size_t>(random() % count);
}

#endif

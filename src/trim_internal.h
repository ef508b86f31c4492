#ifndef ZEVLIST_TRIM_INTERNAL_H
#define ZEVLIST_TRIM_INTERNAL_H

// For the tests: the portable twin of length_without_trailing_spaces, which
// is the one that runs where no fast form is built (ZEVLIST_HAVE_SSE2 0).

#include <cstddef>

std::size_t length_without_trailing_spaces_portable(const char* text, std::size_t length);

#endif

#ifndef ZEVLIST_TRIM_H
#define ZEVLIST_TRIM_H

#include <cstddef>

// Removes the trailing 0x20 bytes of a NUL-terminated string in place by
// writing a NUL behind its last other byte; never reads before the start and
// leaves the bytes behind the new terminator as they were.
void trim_trailing_spaces(char* text);

// The same for a string whose length the caller already knows (the bytes
// before text[length], which need not be a NUL); returns the new length.
std::size_t trim_trailing_spaces(char* text, std::size_t length);

// The length of text[0, length) without its trailing spaces, reading only
// those bytes: with the widest instructions this processor is known to have,
// and in portable C++; the two always agree.
std::size_t length_without_trailing_spaces(const char* text, std::size_t length);
std::size_t length_without_trailing_spaces_portable(const char* text, std::size_t length);

#endif

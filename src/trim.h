#ifndef ZEVLIST_TRIM_H
#define ZEVLIST_TRIM_H

#include <cstddef>

// Removes the trailing 0x20 bytes of a NUL-terminated string in place by
// writing a NUL behind its last other byte; never reads before the start and
// leaves the bytes behind the new terminator as they were.
void trim_trailing_spaces(char* text);

// The length of text[0, length) without its trailing spaces, reading only
// those bytes and writing nothing: the listing's own form of the trimmer.
std::size_t length_without_trailing_spaces(const char* text, std::size_t length);

#endif

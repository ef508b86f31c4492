#ifndef ZEVLIST_TRIM_H
#define ZEVLIST_TRIM_H

// Removes the trailing 0x20 bytes of a NUL-terminated string in place by
// writing a NUL behind its last other byte; never reads before the start and
// leaves the bytes behind the new terminator as they were.
void trim_trailing_spaces(char* text);

#endif

#ifndef ZEVLIST_SAME_FILE_H
#define ZEVLIST_SAME_FILE_H

// The same-file rule, in its one place for every platform: whether an old
// listing may be emptied, or may be the input by another name that no
// identity of files sees (an overlay's two paths, a second mount, a second
// drive letter). To tell, it reads both files and moves them, in the
// listing's two blocks, which it borrows: so never while a listing is made.

#include <cstddef>

// How the rule reads a file from where it stands, asks its size (as
// file_size tells it: READ_ONCE, SIZE_UNKNOWN or a count) and moves it
// back to its start, each file given by its context.
struct FileOperations {
    std::ptrdiff_t (*read)(void* context, unsigned char* buffer, std::size_t size);
    std::ptrdiff_t (*size)(void* context);
    bool (*rewind)(void* context);
};

// What the platform tells of the listing besides its bytes (ListingFile).
struct ListingTraits {
    bool readable;
    bool is_input;
};

// may_empty, or why the listing is kept.
enum class ListingVerdict {
    may_empty,
    size_unknown, // a size the system will not tell
    same_identity, // the platform's identity takes it for the input (at its
                   // size, where two files may share one)
    unreadable, // it cannot be read, so it cannot be told from the input
    same_bytes, // it holds what the input holds: keeping it loses nothing
    starts_alike, // it starts with the input, or the input with it: perhaps
                  // the input, by a name that tells another size
    read_failed,
    not_rewound,
    size_moved, // a file grew or shrank while it was judged
};

// Judges the old listing against the input, both at their starts, and
// leaves the input at its start again where it may be emptied.
ListingVerdict judge_old_listing(const FileOperations& files, void* listing, void* input, ListingTraits traits);

#endif

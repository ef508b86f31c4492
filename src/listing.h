#ifndef ZEVLIST_LISTING_H
#define ZEVLIST_LISTING_H

#include <cstddef>

// One record of a ZEV text file: byte 0 the code character, bytes 1 to 78 the
// space-filled text, byte 79 an end byte that is never listed.
constexpr std::size_t RECORD_LENGTH = 80;

// Where the listing reads from. read() fills up to size bytes and returns the
// count, 0 at the end of the input, or -1 when the read failed.
struct ByteSource {
    std::ptrdiff_t (*read)(void* context, unsigned char* buffer, std::size_t size);
    void* context;
};

// Where the listing writes to. write() takes every byte or returns false.
struct ByteSink {
    bool (*write)(void* context, const unsigned char* data, std::size_t size);
    void* context;
};

enum class ListingOutcome { complete, read_failed, write_failed };

// Lists every whole record after the first as a "%3d %c %s" line with CR LF
// line ends, a LF in the data also becoming CR LF. Stops at the end of the
// input, at the first failed read, or at the first failed write; the lines
// before a failed read have all been handed to the sink. Not reentrant: the
// two blocks are static, one listing at a time.
ListingOutcome list_records(ByteSource input, ByteSink listing);

// The same listing fed a block at a time, for a caller that must go back
// to its own events between blocks (the page's worker, which waits there
// for the file and for its writer): list_records is these in a loop. One
// run at a time, in the same two blocks.
// The line's number and its space, kept as text and counted up in place.
struct LineNumber {
    char text[32];
    std::size_t length;
};
struct ListingRun {
    LineNumber number;
    ByteSink listing;
    // Lines listed and not yet written, and the bytes of a record that a
    // short read left at the input block's start.
    std::size_t listed;
    std::size_t held;
    bool leading_record;
};
struct InputRoom {
    unsigned char* data;
    std::size_t size;
};
void start_listing(ListingRun& run, ByteSink listing);
// Where the next bytes of the input go, and how many fit there.
InputRoom listing_room(const ListingRun& run);
// Lists the whole records among the count bytes just put in the room; false
// when a write failed.
bool list_input(ListingRun& run, std::size_t count);
// Writes the lines still listed; a piece of a record left over is never
// listed. False when the write failed.
bool end_listing(ListingRun& run);

// The listing's two blocks, lent out between listings: the same-file rule
// compares in them (same_file.cpp), so that nothing else is needed for it.
// Both hold size bytes; a listing made meanwhile would overwrite them.
struct ListingBlocks {
    unsigned char* first;
    unsigned char* second;
    std::size_t size;
};
ListingBlocks borrow_listing_blocks();

#endif

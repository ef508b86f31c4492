#ifndef ZEVLIST_LISTING_INTERNAL_H
#define ZEVLIST_LISTING_INTERNAL_H

// For the tests: how the listing reads one record, in its fast form and in
// the portable twin that runs where no fast form is built (ZEVLIST_HAVE_SSE2
// and ZEVLIST_HAVE_SIMD128 0 in simd.h); the two always agree.

#include <cstddef>

// What of a record is listed: the length of its text (the bytes from 1 on),
// and whether the code character or that text holds a LF.
struct RecordText {
    std::size_t length;
    bool line_feed;
};
RecordText measure_record(const char* record);
RecordText measure_record_portable(const char* record);

#endif

// The WebAssembly module's face to the page: the listing through a source
// and a sink that the page's script provides, and the measure of one record
// for the rows on screen. Nothing here allocates: the core's two blocks and
// the one record below are all the memory there is.

#include "listing.h"
#include "listing_internal.h"

#include <cstddef>

// The page's functions. read_input returns the count, 0 at the end, -1 when
// the file cannot be read; write_listing returns 0 when the listing cannot
// be written.
[[clang::import_module("zevlist"), clang::import_name("read_input")]] extern "C" std::ptrdiff_t read_input(
    unsigned char* buffer, std::size_t size);
[[clang::import_module("zevlist"), clang::import_name("write_listing")]] extern "C" int write_listing(
    const unsigned char* data, std::size_t size);

namespace {

std::ptrdiff_t read_from_page(void*, unsigned char* buffer, std::size_t size)
{
    return read_input(buffer, size);
}

bool write_to_page(void*, const unsigned char* data, std::size_t size)
{
    return write_listing(data, size) != 0;
}

} // namespace

// The whole listing, as a ListingOutcome, whose numbers the page learns
// from the three functions after it.
[[clang::export_name("list")]] extern "C" int list()
{
    return static_cast<int>(list_records({read_from_page, nullptr}, {write_to_page, nullptr}));
}

[[clang::export_name("outcome_complete")]] extern "C" int outcome_complete()
{
    return static_cast<int>(ListingOutcome::complete);
}

[[clang::export_name("outcome_read_failed")]] extern "C" int outcome_read_failed()
{
    return static_cast<int>(ListingOutcome::read_failed);
}

[[clang::export_name("outcome_write_failed")]] extern "C" int outcome_write_failed()
{
    return static_cast<int>(ListingOutcome::write_failed);
}

// Where the page puts a record to measure.
[[clang::export_name("record")]] extern "C" char* record()
{
    alignas(16) static char bytes[RECORD_LENGTH];
    return bytes;
}

// The listed length of that record's text, plus 256 when the code or the
// text holds a LF.
[[clang::export_name("measure")]] extern "C" unsigned measure()
{
    const RecordText text = measure_record(record());
    return static_cast<unsigned>(text.length) + (text.line_feed ? 256u : 0u);
}

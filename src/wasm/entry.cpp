// The WebAssembly module's face to the page: the listing, fed by the page's
// script and written through its sink, and the measure of one record for
// the rows on screen. Nothing here allocates: the core's two blocks, the
// run and the one record below are all the memory there is.

#include "listing.h"
#include "listing_internal.h"

#include <cstddef>

// The page's function: write_listing returns 0 when the listing cannot be
// written.
[[clang::import_module("zevlist"), clang::import_name("write_listing")]] extern "C" int write_listing(
    const unsigned char* data, std::size_t size);

namespace {

bool write_to_page(void*, const unsigned char* data, std::size_t size)
{
    return write_listing(data, size) != 0;
}

// The one listing the module makes at a time.
ListingRun& the_run()
{
    static ListingRun run;
    return run;
}

} // namespace

// The listing, fed by the page a block at a time, so that its worker goes
// back to its events between blocks: start, then, for as long as there is
// input, as many bytes as room_size() says put at room() and listed by
// feed(); at the end of the input or at a failed read, end(). feed() and
// end() return 0 when a write failed.
[[clang::export_name("start")]] extern "C" void start()
{
    start_listing(the_run(), {write_to_page, nullptr});
}

[[clang::export_name("room")]] extern "C" unsigned char* room()
{
    return listing_room(the_run()).data;
}

[[clang::export_name("room_size")]] extern "C" std::size_t room_size()
{
    return listing_room(the_run()).size;
}

[[clang::export_name("feed")]] extern "C" int feed(std::size_t count)
{
    return list_input(the_run(), count) ? 1 : 0;
}

[[clang::export_name("end")]] extern "C" int end()
{
    return end_listing(the_run()) ? 1 : 0;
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

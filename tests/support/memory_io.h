#ifndef ZEVLIST_TESTS_MEMORY_IO_H
#define ZEVLIST_TESTS_MEMORY_IO_H

// An in-memory input and listing for list_records, with faults on demand.

#include "listing.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

struct MemorySource {
    const std::string* data;
    std::size_t position = 0;
    std::size_t piece = 1 << 20; // most bytes one read delivers
    int fail_on_call = 0; // 0: never fail
    int calls = 0;
};

inline std::ptrdiff_t read_memory(void* context, unsigned char* buffer, std::size_t size)
{
    MemorySource& source = *static_cast<MemorySource*>(context);
    if (++source.calls == source.fail_on_call)
        return -1;
    const std::size_t count = std::min({size, source.piece, source.data->size() - source.position});
    std::memcpy(buffer, source.data->data() + source.position, count);
    source.position += count;
    return static_cast<std::ptrdiff_t>(count);
}

struct MemorySink {
    std::string data;
    int fail_on_call = 0; // 0: never fail
    int calls = 0;
};

inline bool write_memory(void* context, const unsigned char* data, std::size_t size)
{
    MemorySink& sink = *static_cast<MemorySink*>(context);
    if (++sink.calls == sink.fail_on_call)
        return false;
    sink.data.append(reinterpret_cast<const char*>(data), size);
    return true;
}

inline ListingOutcome list_memory(MemorySource& source, MemorySink& sink)
{
    return list_records(ByteSource {read_memory, &source}, ByteSink {write_memory, &sink});
}

// The listing of input, read at most piece bytes at a time, or nothing when
// the listing did not complete.
inline std::optional<std::string> listing_of(const std::string& input, std::size_t piece = 1 << 20)
{
    MemorySource source {&input};
    source.piece = piece;
    MemorySink sink;
    if (list_memory(source, sink) != ListingOutcome::complete)
        return std::nullopt;
    return sink.data;
}

// The same, fed a piece at a time to a ListingRun, as the page's worker
// feeds it.
inline std::optional<std::string> listing_fed(const std::string& input, std::size_t piece)
{
    MemorySink sink;
    ListingRun run;
    start_listing(run, ByteSink {write_memory, &sink});
    for (std::size_t position = 0; position < input.size();) {
        const InputRoom room = listing_room(run);
        const std::size_t count = std::min({piece, room.size, input.size() - position});
        std::memcpy(room.data, input.data() + position, count);
        position += count;
        if (!list_input(run, count))
            return std::nullopt;
    }
    if (!end_listing(run))
        return std::nullopt;
    return sink.data;
}

#endif

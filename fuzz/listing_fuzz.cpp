// Feeds arbitrary bytes through list_records and checks the listing against
// the model. The first byte sets how many bytes one read delivers, the second
// may choose a read or a write that fails; the rest is the ZEV text file.

#include "memory_io.h"
#include "model.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
    MemorySource source {&input};
    source.piece = 1 + std::size_t {data[0]} * 3;
    source.fail_on_call = data[1] < 32 ? data[1] : 0;
    MemorySink sink;
    sink.fail_on_call = data[1] >= 32 && data[1] < 40 ? data[1] - 31 : 0;

    const ListingOutcome outcome = list_memory(source, sink);
    const bool read_failed = source.fail_on_call != 0 && source.calls >= source.fail_on_call;
    // Every whole record delivered before a failed read is listed; after a
    // failed write, what was written is the start of the right listing.
    const std::string want = model_listing(input.substr(0, source.position));
    bool right;
    if (outcome == ListingOutcome::write_failed)
        right = sink.fail_on_call != 0 && want.compare(0, sink.data.size(), sink.data) == 0;
    else if (outcome == ListingOutcome::read_failed)
        right = read_failed && sink.data == want;
    else
        right = !read_failed && source.position == input.size() && sink.data == want;
    if (!right)
        std::abort();
    return 0;
}

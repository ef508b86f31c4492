#include "same_file.h"

#include "platform.h"

#include <cstring>

namespace {

// same: both ended together, every byte equal, and empty where both read
// nothing. starts_alike: the shorter is wholly the start of the other, more
// than one byte of it, or a whole block of each was equal where only the
// first was asked for.
enum class Comparison { empty, same, starts_alike, different, failed };

// Fills data from source up to size bytes, or to its end: the count, or -1.
// Not inlined: called twice, it would stand twice in the DOS image.
[[gnu::noinline]] std::ptrdiff_t fill(ByteSource source, unsigned char* data, std::size_t size)
{
    std::size_t count = 0;
    while (count < size) {
        const std::ptrdiff_t got = source.read(source.context, data + count, size - count);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        count += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(count);
}

// Reads both from where they stand, a block of each at a time into the
// borrowed blocks, to their ends, or only the first block of each where
// whole is false: failed at the first failed read. A file and a listing
// both often begin with a space, so a single equal byte is no start.
Comparison compare_bytes(ByteSource first, ByteSource second, bool whole)
{
    const ListingBlocks blocks = borrow_listing_blocks();
    std::size_t equal = 0; // counted no further than 2
    for (;;) {
        const std::ptrdiff_t first_count = fill(first, blocks.first, blocks.size);
        const std::ptrdiff_t second_count = fill(second, blocks.second, blocks.size);
        if (first_count < 0 || second_count < 0)
            return Comparison::failed;
        const auto shorter = static_cast<std::size_t>(first_count < second_count ? first_count : second_count);
        if (std::memcmp(blocks.first, blocks.second, shorter) != 0)
            return Comparison::different;
        if (equal == 0 && first_count == 0 && second_count == 0)
            return Comparison::empty;
        equal = equal + shorter < 2 ? equal + shorter : 2;
        if (first_count != second_count)
            return equal > 1 ? Comparison::starts_alike : Comparison::different;
        if (static_cast<std::size_t>(first_count) < blocks.size)
            return Comparison::same;
        if (!whole)
            return Comparison::starts_alike;
    }
}

} // namespace

// One file may show two sizes by two names: a FUSE mount or a network
// cache may tell one that is old, and a block device tells its file's
// size in whole blocks. So a listing of another size is read too, as far
// as its first block and the input's, and kept when the shorter of the two
// reads is wholly the start of the other: an earlier run's listing never
// starts with a ZEV file's header. One of the input's size is compared
// with it to the end, and may be emptied only where that shows two files
// of one size that differ; the platform's identity keeps it at once. A
// copy that is byte-identical loses nothing by being kept, and a listing
// that cannot be read cannot be told from an input that is not empty.
// Nothing can be lost of two empty files, and what can be read only once
// (a pipe, a character device, a console) is not read before its time, as
// input or as listing. A file that grows or
// shrinks meanwhile may show two sizes, or compare as another file, though
// it is one: sizes that moved while it was judged keep it.
ListingVerdict judge_old_listing(ComparedFile listing, ComparedFile input, ListingTraits traits)
{
    void* const listing_context = listing.bytes.context;
    void* const input_context = input.bytes.context;
    const std::ptrdiff_t input_size = input.size(input_context);
    const std::ptrdiff_t listing_size = listing.size(listing_context);
    if (input_size == SIZE_UNKNOWN || listing_size == SIZE_UNKNOWN)
        return ListingVerdict::size_unknown;
    const auto unmoved = [&] {
        return input.size(input_context) == input_size && listing.size(listing_context) == listing_size
            ? ListingVerdict::may_empty
            : ListingVerdict::size_moved;
    };
    const bool one_size = listing_size == input_size;
    if (one_size && traits.is_input)
        return ListingVerdict::same_identity;
    if (input_size == READ_ONCE || listing_size == READ_ONCE)
        return unmoved();
    if ((traits.readable && !listing.rewind(listing_context)) || !input.rewind(input_context))
        return ListingVerdict::not_rewound;
    // An unreadable listing is told from the input only where the input is
    // empty, and so can lose nothing: as if compared with an empty file.
    const ByteSource nothing = {[](void*, unsigned char*, std::size_t) -> std::ptrdiff_t { return 0; }, nullptr};
    const Comparison comparison = compare_bytes(traits.readable ? listing.bytes : nothing, input.bytes, one_size);
    if (comparison == Comparison::failed)
        return ListingVerdict::read_failed;
    if (comparison != Comparison::empty && !traits.readable)
        return ListingVerdict::unreadable;
    if (comparison == Comparison::starts_alike)
        return ListingVerdict::starts_alike;
    if (comparison == Comparison::same)
        return ListingVerdict::same_bytes;
    if (!input.rewind(input_context))
        return ListingVerdict::not_rewound;
    return unmoved();
}

#include "same_file.h"

#include "platform.h"

#include <cstring>

namespace {

enum class Comparison { same, different, failed };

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

// Reads both from where they stand, a piece of each at a time into the
// borrowed blocks: failed at the first failed read.
Comparison compare_bytes(ByteSource first, ByteSource second)
{
    const ListingBlocks blocks = borrow_listing_blocks();
    for (;;) {
        const std::ptrdiff_t first_count = fill(first, blocks.first, blocks.size);
        const std::ptrdiff_t second_count = fill(second, blocks.second, blocks.size);
        if (first_count < 0 || second_count < 0)
            return Comparison::failed;
        if (first_count != second_count
            || std::memcmp(blocks.first, blocks.second, static_cast<std::size_t>(first_count)) != 0)
            return Comparison::different;
        if (first_count == 0)
            return Comparison::same;
    }
}

} // namespace

// One file has one size, so a listing of another size is never the input,
// and one that the platform's identity takes for it is, where the sizes
// agree. Any other of the input's size is compared with it byte for byte,
// and kept when it holds what the input holds (a copy that is
// byte-identical loses nothing) or when it cannot be read. Nothing can be
// lost of an empty file, and a pipe or device input is not read before its
// time. A file that grows or shrinks meanwhile may show two sizes, or
// compare as another file, though it is one: sizes that moved while it was
// judged keep it.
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
    if (listing_size != input_size)
        return unmoved();
    if (traits.is_input)
        return ListingVerdict::same_identity;
    if (input_size == READ_ONCE || input_size == 0)
        return ListingVerdict::may_empty;
    if (!traits.readable)
        return ListingVerdict::unreadable;
    if (!listing.rewind(listing_context) || !input.rewind(input_context))
        return ListingVerdict::not_rewound;
    const Comparison comparison = compare_bytes(listing.bytes, input.bytes);
    if (comparison != Comparison::different)
        return comparison == Comparison::same ? ListingVerdict::same_bytes : ListingVerdict::read_failed;
    if (!input.rewind(input_context))
        return ListingVerdict::not_rewound;
    return unmoved();
}

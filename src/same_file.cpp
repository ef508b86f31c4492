#include "same_file.h"

#include "listing.h"
#include "platform.h"

#include <cstring>

namespace {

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
// they were told two sizes. size_moved where a first block is not what its
// told size promises (none read of a size over 0: a stale name's);
// may_empty where a byte differs, or where both are empty: else same_bytes
// where both end together, starts_alike where the shorter is wholly the
// start of the other, more than one byte of it (a listing and a ZEV file
// both often begin with a space), or where a whole first block of each was
// equal and no more was asked for; read_failed at the first failed read.
ListingVerdict compare_bytes(ByteSource first, ByteSource second, std::ptrdiff_t first_told, std::ptrdiff_t second_told)
{
    const ListingBlocks blocks = borrow_listing_blocks();
    const std::ptrdiff_t block = static_cast<std::ptrdiff_t>(blocks.size);
    for (bool first_block = true;; first_block = false) {
        const std::ptrdiff_t first_count = fill(first, blocks.first, blocks.size);
        const std::ptrdiff_t second_count = fill(second, blocks.second, blocks.size);
        if (first_count < 0 || second_count < 0)
            return ListingVerdict::read_failed;
        if (first_block
            && (first_count != (first_told < block ? first_told : block)
                || second_count != (second_told < block ? second_told : block)))
            return ListingVerdict::size_moved;
        const std::ptrdiff_t shorter = first_count < second_count ? first_count : second_count;
        if (std::memcmp(blocks.first, blocks.second, static_cast<std::size_t>(shorter)) != 0)
            return ListingVerdict::may_empty;
        if (first_count != second_count)
            return shorter > 1 || !first_block ? ListingVerdict::starts_alike : ListingVerdict::may_empty;
        if (static_cast<std::size_t>(first_count) < blocks.size)
            return first_count == 0 && first_block ? ListingVerdict::may_empty : ListingVerdict::same_bytes;
        if (first_told != second_told)
            return ListingVerdict::starts_alike;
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
// of one size that differ; the platform's identity keeps it at once, at
// any size where two files never share one, since one file's two names
// may tell two sizes. A copy that is byte-identical loses nothing by being
// kept, and a listing that cannot be read cannot be told from the input.
// Nothing can be lost of two empty files, and what can be read only once
// (a pipe, a character device, a console) is not read before its time, as
// input or as listing.
// A file that grows or shrinks meanwhile may show two sizes, or compare as
// another file, though it is one: sizes that moved while it was judged
// keep it.
ListingVerdict judge_old_listing(const FileOperations& files, void* listing, void* input, ListingTraits traits)
{
    const std::ptrdiff_t input_size = files.size(input);
    const std::ptrdiff_t listing_size = files.size(listing);
    if (input_size == SIZE_UNKNOWN || listing_size == SIZE_UNKNOWN)
        return ListingVerdict::size_unknown;
    if (traits.is_input && (IDENTITY_AT_ANY_SIZE || listing_size == input_size))
        return ListingVerdict::same_identity;
    if (input_size != READ_ONCE && listing_size != READ_ONCE) {
        if (!traits.readable)
            return ListingVerdict::unreadable;
        if (!files.rewind(listing) || !files.rewind(input))
            return ListingVerdict::not_rewound;
        const ListingVerdict compared
            = compare_bytes(ByteSource {files.read, listing}, ByteSource {files.read, input}, listing_size, input_size);
        if (compared != ListingVerdict::may_empty)
            return compared;
        if (!files.rewind(input))
            return ListingVerdict::not_rewound;
    }
    return files.size(input) == input_size && files.size(listing) == listing_size ? ListingVerdict::may_empty
                                                                                  : ListingVerdict::size_moved;
}

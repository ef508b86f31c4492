#include "run.h"

#include "listing.h"
#include "same_file.h"
#include "write_all.h"

#include <string_view>

namespace {

// Everything on the console is DOS text: each line ends in CR LF.
constexpr std::string_view USAGE_TEXT = "\r\ntype ZEVLIST <filename>\r\n\r\nCreates a file called ZEVTEXT.LST\r\n";
constexpr std::string_view OPEN_FAILED = "unable to open specified file\r\n";
constexpr std::string_view CREATE_FAILED = "unable to create ZEVTEXT.LST\r\n";
constexpr std::string_view READ_FAILED = "unable to read specified file\r\n";
constexpr std::string_view WRITE_FAILED = "unable to write ZEVTEXT.LST\r\n";

std::ptrdiff_t size_of_descriptor(void* context)
{
    return file_size(*static_cast<const int*>(context));
}

bool rewind_descriptor(void* context)
{
    return rewind_file(*static_cast<const int*>(context));
}

constexpr FileOperations DESCRIPTORS = {read_descriptor, size_of_descriptor, rewind_descriptor};

// The listing, emptied; -1 when it is refused, and then an old one is kept.
int create_listing(int& input, const InputIdentity& identity)
{
    ListingFile listing;
    if (!open_listing(identity, listing))
        return -1;
    if (!listing.existing)
        return listing.descriptor;
    int listing_descriptor = listing.descriptor;
    const ListingVerdict verdict = judge_old_listing(
        DESCRIPTORS, &listing_descriptor, &input, ListingTraits {listing.readable, listing.is_input});
    if (verdict != ListingVerdict::may_empty) {
        close_descriptor(listing.descriptor);
        return -1;
    }
    return empty_listing(listing) ? listing.descriptor : -1;
}

ExitStatus report(std::string_view message)
{
    const int output = standard_output();
    const bool written
        = output >= 0 && write_all(output, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return written ? ExitStatus::message_written : ExitStatus::unreported_failure;
}

} // namespace

ExitStatus run(int argc, const NativeChar* const* argv)
{
    ignore_write_signals();
    if (argc < 2)
        return report(USAGE_TEXT);
    InputIdentity identity;
    int input = open_input(argv[1], identity);
    if (input < 0)
        return report(OPEN_FAILED);
    int listing = create_listing(input, identity);
    if (listing < 0) {
        close_descriptor(input);
        return report(CREATE_FAILED);
    }

    const ListingOutcome outcome
        = list_records(ByteSource {read_descriptor, &input}, ByteSink {write_descriptor, &listing});
    // A full disk often shows only when the listing is closed. Both files are
    // closed before any message, so that with standard output closed a
    // message cannot land in a file that took its number.
    const bool listing_closed = close_descriptor(listing);
    const bool input_closed = close_descriptor(input);

    // The first failure in the order of the run is the one reported.
    if (outcome == ListingOutcome::read_failed)
        return report(READ_FAILED);
    if (outcome == ListingOutcome::write_failed || !listing_closed)
        return report(WRITE_FAILED);
    return input_closed ? ExitStatus::listed : ExitStatus::unreported_failure;
}

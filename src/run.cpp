#include "run.h"

#include "listing.h"
#include "write_all.h"

#include <string_view>

namespace {

// Everything on the console is DOS text: each line ends in CR LF.
constexpr std::string_view USAGE_TEXT = "\r\ntype ZEVLIST <filename>\r\n\r\nCreates a file called ZEVTEXT.LST\r\n";
constexpr std::string_view OPEN_FAILED = "unable to open specified file\r\n";
constexpr std::string_view CREATE_FAILED = "unable to create ZEVTEXT.LST\r\n";
constexpr std::string_view READ_FAILED = "unable to read specified file\r\n";
constexpr std::string_view WRITE_FAILED = "unable to write ZEVTEXT.LST\r\n";

// Whether an old listing may be emptied: not when it may be the input by
// another name. One file has one size, so a listing of another size is
// never the input, and one that the platform's identity takes for it is,
// where the sizes agree. Any other of the input's size is compared with it
// byte for byte, and refused when it holds what the input holds (a copy
// that is byte-identical loses nothing) or when it cannot be read. Nothing
// can be lost of an empty file, and a pipe or device input is not read
// before its time. The input is then read again from its start. A file that
// grows or shrinks meanwhile may show two sizes, or compare as another
// file, though it is one: sizes that moved while it was decided refuse it.
bool may_empty(const ListingFile& listing, int input)
{
    const std::ptrdiff_t input_size = file_size(input);
    const std::ptrdiff_t listing_size = file_size(listing.descriptor);
    if (input_size == SIZE_UNKNOWN || listing_size == SIZE_UNKNOWN)
        return false;
    const auto unmoved
        = [&] { return file_size(input) == input_size && file_size(listing.descriptor) == listing_size; };
    if (listing_size != input_size)
        return unmoved();
    if (listing.is_input)
        return false;
    if (input_size == READ_ONCE || input_size == 0)
        return true;
    if (!listing.readable)
        return false;
    int listing_descriptor = listing.descriptor;
    int input_descriptor = input;
    return rewind_file(listing.descriptor) && rewind_file(input)
        && compare_sources(
               ByteSource {read_descriptor, &listing_descriptor}, ByteSource {read_descriptor, &input_descriptor})
        == Comparison::different
        && rewind_file(input) && unmoved();
}

// The listing, emptied; -1 when it is refused, and then an old one is kept.
int create_listing(int input, const NativeChar* input_path)
{
    ListingFile listing;
    if (!open_listing(LISTING_NAME, input, input_path, listing))
        return -1;
    if (!listing.existing)
        return listing.descriptor;
    if (!may_empty(listing, input)) {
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
    int input = open_input(argv[1]);
    if (input < 0)
        return report(OPEN_FAILED);
    int listing = create_listing(input, argv[1]);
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

#include "listing.h"

#include "trim.h"

#include <cstring>
#include <memory>

namespace {

// Block sizes for the input and the listing: large enough that the system
// calls cost little next to the copying, small enough to stay in cache.
constexpr std::size_t INPUT_BLOCK_SIZE = 128 * 1024;
constexpr std::size_t OUTPUT_BLOCK_SIZE = 128 * 1024;

// The record number is kept as decimal text and counted up in place. Its
// field is three characters wide at least and grows to the left; 24 digits
// outlast any input that could ever be read.
constexpr std::size_t NUMBER_CAPACITY = 24;
constexpr std::size_t NUMBER_FIELD_WIDTH = 3;

// The longest line: every text byte a LF that doubles, and the code too.
constexpr std::size_t LONGEST_LINE = NUMBER_CAPACITY + 1 + 2 + 1 + 2 * (RECORD_LENGTH - 2) + 2;

struct InputBlock {
    ByteSource source;
    unsigned char* data;
    std::size_t start;
    std::size_t end;
};

struct OutputBlock {
    ByteSink sink;
    unsigned char* data;
    std::size_t used;
};

struct RecordNumber {
    char digits[NUMBER_CAPACITY];
    std::size_t first; // index of the leading digit
};

enum class RecordRead { whole, end_of_input, failed };

// Fills record with the next RECORD_LENGTH bytes, over as many reads as the
// source needs; a source that ends before that leaves a fragment, not a record.
RecordRead read_record(InputBlock& input, char* record)
{
    std::size_t filled = 0;
    while (filled < RECORD_LENGTH) {
        if (input.start == input.end) {
            const std::ptrdiff_t count = input.source.read(input.source.context, input.data, INPUT_BLOCK_SIZE);
            if (count < 0)
                return RecordRead::failed;
            if (count == 0)
                return RecordRead::end_of_input;
            input.start = 0;
            input.end = static_cast<std::size_t>(count);
        }
        const std::size_t available = input.end - input.start;
        const std::size_t wanted = RECORD_LENGTH - filled;
        const std::size_t taken = available < wanted ? available : wanted;
        std::memcpy(record + filled, input.data + input.start, taken);
        input.start += taken;
        filled += taken;
    }
    return RecordRead::whole;
}

bool flush(OutputBlock& output)
{
    const bool written = output.used == 0 || output.sink.write(output.sink.context, output.data, output.used);
    output.used = 0;
    return written;
}

void start_numbering(RecordNumber& number)
{
    std::memset(number.digits, ' ', NUMBER_CAPACITY);
    number.first = NUMBER_CAPACITY - 1;
    number.digits[number.first] = '1';
}

void count_up(RecordNumber& number)
{
    std::size_t position = NUMBER_CAPACITY - 1;
    while (number.digits[position] == '9') {
        number.digits[position] = '0';
        --position;
    }
    if (number.digits[position] == ' ') {
        number.digits[position] = '1';
        number.first = position;
    } else {
        ++number.digits[position];
    }
}

// Copies text to out with every LF written as CR LF; returns the new end.
unsigned char* put_dos_text(unsigned char* out, const char* text, std::size_t length)
{
    while (length > 0) {
        const void* line_feed = std::memchr(text, '\n', length);
        const std::size_t plain
            = line_feed ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - text) : length;
        std::memcpy(out, text, plain);
        out += plain;
        if (!line_feed)
            break;
        *out++ = '\r';
        *out++ = '\n';
        text += plain + 1;
        length -= plain + 1;
    }
    return out;
}

void put_line(OutputBlock& output, const RecordNumber& number, char* record)
{
    const char code = record[0];
    record[RECORD_LENGTH - 1] = '\0';
    trim_trailing_spaces(record);
    // A space code before an all-space text trims to nothing at all; list it
    // like any other empty text rather than as a NUL code.
    const std::size_t text_length = code == ' ' && record[0] == '\0' ? 0 : std::strlen(record + 1);

    const std::size_t field_start
        = number.first < NUMBER_CAPACITY - NUMBER_FIELD_WIDTH ? number.first : NUMBER_CAPACITY - NUMBER_FIELD_WIDTH;
    unsigned char* out = output.data + output.used;
    std::memcpy(out, number.digits + field_start, NUMBER_CAPACITY - field_start);
    out += NUMBER_CAPACITY - field_start;
    *out++ = ' ';
    out = put_dos_text(out, &code, 1);
    *out++ = ' ';
    out = put_dos_text(out, record + 1, text_length);
    *out++ = '\r';
    *out++ = '\n';
    output.used = static_cast<std::size_t>(out - output.data);
}

} // namespace

ListingOutcome list_records(ByteSource input, ByteSink listing)
{
    // Fixed blocks, allocated once: memory does not grow with the input.
    const std::unique_ptr<unsigned char[]> input_data(new unsigned char[INPUT_BLOCK_SIZE]);
    const std::unique_ptr<unsigned char[]> output_data(new unsigned char[OUTPUT_BLOCK_SIZE]);
    InputBlock in {input, input_data.get(), 0, 0};
    OutputBlock out {listing, output_data.get(), 0};
    char record[RECORD_LENGTH];

    // The leading record is skipped whatever it holds, even a fragment.
    RecordRead read = read_record(in, record);
    if (read == RecordRead::whole) {
        RecordNumber number;
        start_numbering(number);
        while ((read = read_record(in, record)) == RecordRead::whole) {
            put_line(out, number, record);
            if (out.used > OUTPUT_BLOCK_SIZE - LONGEST_LINE && !flush(out))
                return ListingOutcome::write_failed;
            count_up(number);
        }
    }
    // The lines listed before a failed read still reach the listing.
    if (!flush(out))
        return ListingOutcome::write_failed;
    return read == RecordRead::failed ? ListingOutcome::read_failed : ListingOutcome::complete;
}

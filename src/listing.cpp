#include "listing.h"

#include "trim.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZEVLIST_HAVE_SSE2 1
#endif

namespace {

// The block sizes are a build setting: small where memory is (DOS).
#ifndef ZEVLIST_INPUT_BLOCK_RECORDS
#define ZEVLIST_INPUT_BLOCK_RECORDS 1024
#endif
#ifndef ZEVLIST_OUTPUT_BLOCK_KIB
#define ZEVLIST_OUTPUT_BLOCK_KIB 128
#endif

// Reads ask for whole records, so a file's records never straddle blocks;
// only a source that delivers short counts (a pipe) leaves a piece behind.
constexpr std::size_t INPUT_BLOCK_SIZE = RECORD_LENGTH * ZEVLIST_INPUT_BLOCK_RECORDS;
constexpr std::size_t OUTPUT_BLOCK_SIZE = 1024 * ZEVLIST_OUTPUT_BLOCK_KIB;

// The number and its space, kept as text and counted up in place. The field
// is three digits wide at least and grows as needed; 30 digits outlast any
// input that could ever be read.
constexpr std::size_t PREFIX_CAPACITY = 32;
constexpr std::size_t TEXT_LENGTH = RECORD_LENGTH - 2;

// Lines are copied in fixed-size pieces that may run past their end, so the
// output block keeps room behind it for the longest line (every text byte a
// LF), which is longer than any such overrun.
constexpr std::size_t LONGEST_LINE = PREFIX_CAPACITY + 2 + 1 + 2 * TEXT_LENGTH + 2;
static_assert(PREFIX_CAPACITY + 2 + TEXT_LENGTH <= LONGEST_LINE);

struct LinePrefix {
    char text[PREFIX_CAPACITY];
    std::size_t length;
};

struct OutputBlock {
    ByteSink sink;
    unsigned char* data;
    std::size_t used;
};

void start_numbering(LinePrefix& prefix)
{
    std::memcpy(prefix.text, "  1 ", 4);
    prefix.length = 4;
}

void count_up(LinePrefix& prefix)
{
    std::size_t position = prefix.length - 2;
    while (prefix.text[position] == '9') {
        prefix.text[position] = '0';
        if (position == 0) {
            // 999 and the like: one digit more, the field one character wider.
            std::memmove(prefix.text + 1, prefix.text, prefix.length);
            prefix.text[0] = '1';
            ++prefix.length;
            return;
        }
        --position;
    }
    prefix.text[position] = prefix.text[position] == ' ' ? '1' : static_cast<char>(prefix.text[position] + 1);
}

bool flush(OutputBlock& output)
{
    const bool written = output.used == 0 || output.sink.write(output.sink.context, output.data, output.used);
    output.used = 0;
    return written;
}

// Writes one whole block and keeps the bytes behind it for the next, so that
// every write covers whole pages of the listing.
bool write_block(OutputBlock& output)
{
    if (!output.sink.write(output.sink.context, output.data, OUTPUT_BLOCK_SIZE))
        return false;
    output.used -= OUTPUT_BLOCK_SIZE;
    std::memcpy(output.data, output.data + OUTPUT_BLOCK_SIZE, output.used);
    return true;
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

// Lists one record into the output block. The record buffer is the record's
// own 80 bytes in the input block. Every read of it comes before any write
// to it: a load that overlaps a store just made waits for that store, and
// costs more than all the rest of the line.
void put_line(OutputBlock& output, const LinePrefix& prefix, char* record)
{
    // The string ends at its first NUL, or at byte 79, which is never listed;
    // the trimmer writes the terminator there when nothing is trimmed.
    const RecordMarks marks = find_record_marks(record);
    const char code = record[0];

    // The whole text is copied; only its trimmed length is kept below.
    unsigned char* line = output.data + output.used;
    std::memcpy(line, prefix.text, PREFIX_CAPACITY);
    unsigned char* text = line + prefix.length + 2;
    std::memcpy(text, record + 1, TEXT_LENGTH);

    std::size_t text_length;
    if (code == '\0') {
        // The string at byte 0 is empty, so nothing is trimmed: the text runs
        // from byte 1 to its own NUL, trailing spaces and all.
        const char* text_nul = static_cast<const char*>(std::memchr(record + 1, '\0', TEXT_LENGTH));
        text_length = text_nul ? static_cast<std::size_t>(text_nul - (record + 1)) : TEXT_LENGTH;
    } else {
        // Code and text trim as one string; a space code before an all-space
        // text trims to nothing and is listed like any other empty text.
        const std::size_t trimmed = trim_trailing_spaces(record, marks.nul);
        text_length = trimmed == 0 ? 0 : trimmed - 1;
    }

    unsigned char* out;
    if (marks.line_feed > text_length) {
        text[-2] = static_cast<unsigned char>(code);
        text[-1] = ' ';
        out = text + text_length;
    } else {
        out = put_dos_text(line + prefix.length, &code, 1);
        *out++ = ' ';
        out = put_dos_text(out, record + 1, text_length);
    }
    out[0] = '\r';
    out[1] = '\n';
    output.used = static_cast<std::size_t>(out + 2 - output.data);
}

} // namespace

RecordMarks find_record_marks_portable(const char* record)
{
    const void* nul = std::memchr(record, '\0', RECORD_LENGTH - 1);
    const void* line_feed = std::memchr(record, '\n', RECORD_LENGTH - 1);
    return {nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - record) : RECORD_LENGTH - 1,
        line_feed ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - record) : RECORD_LENGTH - 1};
}

#ifdef ZEVLIST_HAVE_SSE2
RecordMarks find_record_marks(const char* record)
{
    // A byte is a NUL or a LF exactly when it, or it XOR LF, is zero: the
    // smallest of all those bytes tells for the whole record. Four blocks of
    // 16 and one that ends at byte 78, overlapping the fourth: byte 79 is
    // never read.
    const __m128i line_feed = _mm_set1_epi8('\n');
    const auto smallest_in = [record, line_feed](std::size_t at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + at));
        return _mm_min_epu8(bytes, _mm_xor_si128(bytes, line_feed));
    };
    const __m128i smallest = _mm_min_epu8(
        _mm_min_epu8(_mm_min_epu8(smallest_in(0), smallest_in(16)), _mm_min_epu8(smallest_in(32), smallest_in(48))),
        smallest_in(63));
    const __m128i found = _mm_cmpeq_epi8(smallest, _mm_setzero_si128());
    // Most records hold neither; the few that do are looked at again.
    if (_mm_movemask_epi8(found) == 0)
        return {RECORD_LENGTH - 1, RECORD_LENGTH - 1};
    return find_record_marks_portable(record);
}
#else
RecordMarks find_record_marks(const char* record)
{
    return find_record_marks_portable(record);
}
#endif

ListingOutcome list_records(ByteSource input, ByteSink listing)
{
    // In the program's image: a system that cannot give the memory refuses
    // to start the program, before any file is opened, and memory does not
    // grow with the input.
    alignas(16) static unsigned char input_data[INPUT_BLOCK_SIZE];
    alignas(16) static unsigned char output_data[OUTPUT_BLOCK_SIZE + LONGEST_LINE];
    OutputBlock output {listing, output_data, 0};
    LinePrefix prefix;
    start_numbering(prefix);
    bool leading_record = true;
    std::size_t start = 0;
    std::size_t end = 0;

    for (;;) {
        for (; end - start >= RECORD_LENGTH; start += RECORD_LENGTH) {
            if (leading_record) {
                // Skipped whatever it holds.
                leading_record = false;
                continue;
            }
            put_line(output, prefix, reinterpret_cast<char*>(input_data + start));
            count_up(prefix);
            if (output.used >= OUTPUT_BLOCK_SIZE && !write_block(output))
                return ListingOutcome::write_failed;
        }
        // Keep the piece of a record that a short read left, and read on
        // behind it: only a read that returns nothing ends the input.
        std::memmove(input_data, input_data + start, end - start);
        end -= start;
        start = 0;
        const std::ptrdiff_t count = input.read(input.context, input_data + end, INPUT_BLOCK_SIZE - end);
        if (count <= 0) {
            // The lines listed before a failed read still reach the listing.
            if (!flush(output))
                return ListingOutcome::write_failed;
            return count == 0 ? ListingOutcome::complete : ListingOutcome::read_failed;
        }
        end += static_cast<std::size_t>(count);
    }
}

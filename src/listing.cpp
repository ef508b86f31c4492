#include "listing.h"

#include "listing_internal.h"
#include "simd.h"
#include "trim.h"

#include <cstring>

namespace {

// Reads ask for whole records, so a file's records never straddle blocks;
// only a source that delivers short counts (a pipe) leaves a piece behind.
// DOS charges for each call more than for its size, and there the blocks
// share one 64 KiB segment with the code and the stack: the reads, a third
// more of them than of writes, get the larger block.
#ifdef ZEVLIST_DOS
constexpr std::size_t INPUT_BLOCK_SIZE = RECORD_LENGTH * 288;
constexpr std::size_t OUTPUT_BLOCK_SIZE = 1024 * 18;
#else
constexpr std::size_t INPUT_BLOCK_SIZE = RECORD_LENGTH * 1024;
constexpr std::size_t OUTPUT_BLOCK_SIZE = 1024 * 128;
#endif

// The number and its space: three digits wide at least, growing as needed;
// 30 digits outlast any input that could ever be read.
constexpr std::size_t PREFIX_CAPACITY = sizeof LineNumber::text;
constexpr std::size_t TEXT_LENGTH = RECORD_LENGTH - 2;

// Lines are copied in fixed-size pieces that may run past their end, so the
// output block keeps room behind it for the longest line (every text byte a
// LF), which is longer than any such overrun.
constexpr std::size_t LONGEST_LINE = PREFIX_CAPACITY + 2 + 1 + 2 * TEXT_LENGTH + 2;
static_assert(PREFIX_CAPACITY + 1 + RECORD_LENGTH <= LONGEST_LINE);

// In the program's image: a system that cannot give the memory refuses to
// start the program, before any file is opened, and memory does not grow
// with the input.
alignas(16) unsigned char input_data[INPUT_BLOCK_SIZE];
alignas(16) unsigned char output_data[OUTPUT_BLOCK_SIZE + LONGEST_LINE];

struct OutputBlock {
    ByteSink sink;
    unsigned char* data;
    std::size_t used;
};

[[gnu::always_inline]] inline void count_up(LineNumber& prefix)
{
    char* const number = prefix.text;
    std::size_t position = prefix.length - 2;
    while (number[position] == '9') {
        number[position] = '0';
        if (position == 0) {
            // 999 and the like: one digit more, the field one character wider.
            std::memmove(number + 1, number, prefix.length);
            number[0] = '1';
            ++prefix.length;
            return;
        }
        --position;
    }
    number[position] = number[position] == ' ' ? '1' : static_cast<char>(number[position] + 1);
}

[[gnu::always_inline]] inline bool flush(OutputBlock& output)
{
    const bool written = output.used == 0 || output.sink.write(output.sink.context, output.data, output.used);
    output.used = 0;
    return written;
}

// Writes one whole block and keeps the bytes behind it for the next, so that
// every write covers whole pages of the listing.
[[gnu::always_inline]] inline bool write_block(OutputBlock& output)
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

// Where byte value first stands among data[0, size), or size.
std::size_t find_byte(const char* data, char value, std::size_t size)
{
    const void* found = std::memchr(data, value, size);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : size;
}

// Both forms of reading a record are inlined where they are used: on DOS,
// where the listing reads every record so, a call costs as much as a tenth
// of the work.
[[gnu::always_inline]] inline RecordText read_record_portably(const char* record)
{
    if (record[0] == '\0') {
        // The string at byte 0 is empty, so nothing is trimmed: the text runs
        // from byte 1 to its own NUL, trailing spaces and all.
        const std::size_t length = find_byte(record + 1, '\0', TEXT_LENGTH);
        return {length, find_byte(record + 1, '\n', length) < length};
    }
    // Code and text trim as one string, which ends at its first NUL or at
    // byte 79. The spaces at the end of the record hold no NUL, so only the
    // bytes before them are searched for one, and only those kept for a LF:
    // each byte is looked at once or twice, not three times.
    std::size_t kept = length_without_trailing_spaces(record, RECORD_LENGTH - 1);
    if (const void* nul = std::memchr(record, '\0', kept))
        kept = length_without_trailing_spaces(record, static_cast<std::size_t>(static_cast<const char*>(nul) - record));
    // A space code before an all-space text trims to nothing and is listed
    // like any other empty text.
    return {kept == 0 ? 0 : kept - 1, std::memchr(record, '\n', kept) != nullptr};
}

#if ZEVLIST_HAVE_SSE2
[[gnu::always_inline]] inline RecordText read_record(const char* record)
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
    if (_mm_movemask_epi8(found) != 0)
        return read_record_portably(record);
    const std::size_t kept = length_without_trailing_spaces(record, RECORD_LENGTH - 1);
    return {kept == 0 ? 0 : kept - 1, false};
}
#elif ZEVLIST_HAVE_SIMD128
[[gnu::always_inline]] inline RecordText read_record(const char* record)
{
    // SSE2's test, with the same five blocks: here one instruction tells
    // whether every byte of the smallest is nonzero.
    const v128_t line_feed = wasm_i8x16_splat('\n');
    const auto smallest_in = [record, line_feed](std::size_t at) {
        const v128_t bytes = wasm_v128_load(record + at);
        return wasm_u8x16_min(bytes, wasm_v128_xor(bytes, line_feed));
    };
    const v128_t smallest = wasm_u8x16_min(wasm_u8x16_min(wasm_u8x16_min(smallest_in(0), smallest_in(16)),
                                               wasm_u8x16_min(smallest_in(32), smallest_in(48))),
        smallest_in(63));
    if (!wasm_i8x16_all_true(smallest))
        return read_record_portably(record);
    const std::size_t kept = length_without_trailing_spaces(record, RECORD_LENGTH - 1);
    return {kept == 0 ? 0 : kept - 1, false};
}
#else
[[gnu::always_inline]] inline RecordText read_record(const char* record)
{
    return read_record_portably(record);
}
#endif

// Copies the record's 78 bytes of text to out.
void copy_text(unsigned char* out, const char* record)
{
#if ZEVLIST_HAVE_SSE2
    // Five moves of 16, the last overlapping the fourth; written out, since
    // the compiler makes a byte-by-byte string move of the memcpy for blocks
    // whose alignment it knows.
    const auto move_16 = [out, record](std::size_t at) {
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + 1 + at)));
    };
    move_16(0);
    move_16(16);
    move_16(32);
    move_16(48);
    move_16(TEXT_LENGTH - 16);
#elif ZEVLIST_HAVE_SIMD128
    // The same five moves: a memcpy of the record would be one memory.copy,
    // which the engine runs as a call; the listing takes a quarter longer.
    const auto move_16 = [out, record](std::size_t at) { wasm_v128_store(out + at, wasm_v128_load(record + 1 + at)); };
    move_16(0);
    move_16(16);
    move_16(32);
    move_16(48);
    move_16(TEXT_LENGTH - 16);
#else
    // The whole record, one byte in front: a copy of whole words, of which
    // the code and byte 79 land where the line is written again.
    std::memcpy(out - 1, record, RECORD_LENGTH);
#endif
}

// Lists one record into the output block. The record buffer is the record's
// own 80 bytes in the input block.
[[gnu::always_inline]] inline void put_line(OutputBlock& output, const LineNumber& prefix, const char* record)
{
    // Fixed-size copies, a few moves each: the whole text, of which only the
    // kept length counts below.
    unsigned char* line = output.data + output.used;
    std::memcpy(line, prefix.text, PREFIX_CAPACITY);
    unsigned char* text = line + prefix.length + 2;
    copy_text(text, record);

    const RecordText kept = read_record(record);
    const char code = record[0];

    unsigned char* out;
    if (!kept.line_feed) {
        text[-2] = static_cast<unsigned char>(code);
        text[-1] = ' ';
        out = text + kept.length;
    } else {
        out = put_dos_text(line + prefix.length, &code, 1);
        *out++ = ' ';
        out = put_dos_text(out, record + 1, kept.length);
    }
    out[0] = '\r';
    out[1] = '\n';
    output.used = static_cast<std::size_t>(out + 2 - output.data);
}

// The steps of a listing, inlined into list_records and into the functions
// that hand them out; on DOS, where only list_records is linked, they cost
// nothing. The run's parts come one by one, so that list_records keeps
// them where it likes.
[[gnu::always_inline]] inline void start_numbering(LineNumber& number)
{
    std::memcpy(number.text, "  1 ", 4);
    number.length = 4;
}

// Lists the whole records among held bytes of the input block and count
// more, and keeps the piece of a record after them at the block's start.
[[gnu::always_inline]] inline bool list_held(
    OutputBlock& output, LineNumber& number, bool& leading_record, std::size_t& held, std::size_t count)
{
    std::size_t start = 0;
    const std::size_t end = held + count;
    if (leading_record && end >= RECORD_LENGTH) {
        // Skipped whatever it holds.
        leading_record = false;
        start = RECORD_LENGTH;
    }
    for (; end - start >= RECORD_LENGTH; start += RECORD_LENGTH) {
        put_line(output, number, reinterpret_cast<const char*>(input_data + start));
        count_up(number);
        if (output.used >= OUTPUT_BLOCK_SIZE && !write_block(output))
            return false;
    }
    // Read on behind the piece that a short read left: only a read that
    // returns nothing ends the input.
    std::memmove(input_data, input_data + start, end - start);
    held = end - start;
    return true;
}

} // namespace

RecordText measure_record(const char* record)
{
    return read_record(record);
}

RecordText measure_record_portable(const char* record)
{
    return read_record_portably(record);
}

ListingOutcome list_records(ByteSource input, ByteSink listing)
{
    OutputBlock output {listing, output_data, 0};
    LineNumber number;
    start_numbering(number);
    bool leading_record = true;
    std::size_t held = 0;
    for (;;) {
        const std::ptrdiff_t count = input.read(input.context, input_data + held, INPUT_BLOCK_SIZE - held);
        if (count <= 0) {
            // The lines listed before a failed read still reach the listing.
            if (!flush(output))
                return ListingOutcome::write_failed;
            return count == 0 ? ListingOutcome::complete : ListingOutcome::read_failed;
        }
        if (!list_held(output, number, leading_record, held, static_cast<std::size_t>(count)))
            return ListingOutcome::write_failed;
    }
}

void start_listing(ListingRun& run, ByteSink listing)
{
    start_numbering(run.number);
    run.listing = listing;
    run.listed = 0;
    run.held = 0;
    run.leading_record = true;
}

InputRoom listing_room(const ListingRun& run)
{
    return {input_data + run.held, INPUT_BLOCK_SIZE - run.held};
}

bool list_input(ListingRun& run, std::size_t count)
{
    OutputBlock output {run.listing, output_data, run.listed};
    const bool listed = list_held(output, run.number, run.leading_record, run.held, count);
    run.listed = output.used;
    return listed;
}

bool end_listing(ListingRun& run)
{
    OutputBlock output {run.listing, output_data, run.listed};
    run.listed = 0;
    return flush(output);
}

ListingBlocks borrow_listing_blocks()
{
    constexpr std::size_t SIZE = INPUT_BLOCK_SIZE < OUTPUT_BLOCK_SIZE ? INPUT_BLOCK_SIZE : OUTPUT_BLOCK_SIZE;
    return {input_data, output_data, SIZE};
}

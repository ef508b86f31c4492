#include "trim.h"

#include "simd.h"
#include "trim_internal.h"

#include <bit>
#include <cstdint>
#include <cstring>

std::size_t length_without_trailing_spaces_portable(const char* text, std::size_t length)
{
    // A word as wide as the processor's registers at a time (4 bytes on a
    // 386, where a wider one takes several instructions): the XOR leaves zero
    // bytes where there are spaces, so the last nonzero byte in memory is the
    // last other character.
    using Word = std::uintptr_t;
    constexpr Word SPACES = static_cast<Word>(0x2020202020202020u);
    const auto word_before = [text](std::size_t end) {
        Word word;
        std::memcpy(&word, text + end - sizeof(Word), sizeof(Word));
        return word ^ SPACES;
    };
    while (length >= sizeof(Word) && word_before(length) == 0)
        length -= sizeof(Word);
    if (length >= sizeof(Word)) {
        const Word others = word_before(length);
        const int spaces_after
            = std::endian::native == std::endian::little ? std::countl_zero(others) : std::countr_zero(others);
        return length - static_cast<std::size_t>(spaces_after / 8);
    }
    while (length > 0 && text[length - 1] == ' ')
        --length;
    return length;
}

#if ZEVLIST_HAVE_SSE2 || ZEVLIST_HAVE_SIMD128
namespace {

// One bit per byte of text[at, at + 16) that is a space.
std::uint64_t spaces_in_16(const char* text, std::size_t at)
{
#if ZEVLIST_HAVE_SSE2
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
#else
    const v128_t bytes = wasm_v128_load(text + at);
    return wasm_i8x16_bitmask(wasm_i8x16_eq(bytes, wasm_i8x16_splat(' ')));
#endif
}

// One bit per byte of text[at, at + 16) that is not a space.
std::uint64_t others_in_16(const char* text, std::size_t at)
{
    return ~spaces_in_16(text, at) & 0xffffu;
}

// One bit per byte of text[at, at + 64) that is not a space.
std::uint64_t others_in_64(const char* text, std::size_t at)
{
    return ~(spaces_in_16(text, at) | spaces_in_16(text, at + 16) << 16 | spaces_in_16(text, at + 32) << 32
        | spaces_in_16(text, at + 48) << 48);
}

// The length up to the last bit set in others, a mask of the bytes from at on.
std::size_t end_of_others(std::size_t at, std::uint64_t others)
{
    return at + static_cast<std::size_t>(std::bit_width(others));
}

} // namespace

std::size_t length_without_trailing_spaces(const char* text, std::size_t length)
{
    if (length < 16)
        return length_without_trailing_spaces_portable(text, length);
    if (length >= 64 && length <= 80) {
        // A record's string: its last 64 bytes and its first 16 together,
        // with no branch on where in them the text ends.
        const std::size_t at = length - 64;
        const std::uint64_t others = others_in_64(text, at);
        const std::uint64_t first_others = others_in_16(text, 0) & ((std::uint64_t {1} << at) - 1);
        return others != 0 ? end_of_others(at, others) : end_of_others(0, first_others);
    }
    for (; length >= 64; length -= 64) {
        const std::uint64_t others = others_in_64(text, length - 64);
        if (others != 0)
            return end_of_others(length - 64, others);
    }
    for (; length >= 16; length -= 16) {
        const std::uint64_t others = others_in_16(text, length - 16);
        if (others != 0)
            return end_of_others(length - 16, others);
    }
    // Fewer than 16 bytes are left of a string of 16 or more: the first 16,
    // with the bytes already known to be spaces masked off.
    return end_of_others(0, others_in_16(text, 0) & ((std::uint64_t {1} << length) - 1));
}
#elif ZEVLIST_HAVE_STRING_SCAN
std::size_t length_without_trailing_spaces(const char* text, std::size_t length)
{
    // The whole words of spaces at the end, compared from the last by the
    // processor itself: one step a word in DOSBox, two clocks a byte on a
    // 386. The scan stops behind the first word that is not all spaces, and
    // the highest of its bytes that is not a space ends the text; when every
    // word is spaces, the few bytes in front of the first are left.
    std::size_t words = length / 4;
    if (words == 0)
        return length_without_trailing_spaces_portable(text, length);
    const char* last = text + length - 4;
    bool all_spaces;
    asm("std\n\t"
        "repe scasl\n\t"
        "cld"
        : "+D"(last), "+c"(words), "=@ccz"(all_spaces)
        : "a"(0x20202020u), "m"(*reinterpret_cast<const char(*)[]>(text))
        : "cc");
    if (all_spaces)
        return length_without_trailing_spaces_portable(text, length % 4);
    const char* const differing = last + 4;
    std::uint32_t others;
    std::memcpy(&others, differing, 4);
    others ^= 0x20202020u;
    return static_cast<std::size_t>(differing - text) + static_cast<std::size_t>(std::bit_width(others) + 7) / 8;
}
#else
std::size_t length_without_trailing_spaces(const char* text, std::size_t length)
{
    return length_without_trailing_spaces_portable(text, length);
}
#endif

void trim_trailing_spaces(char* text)
{
    text[length_without_trailing_spaces(text, std::strlen(text))] = '\0';
}

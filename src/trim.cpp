#include "trim.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZEVLIST_HAVE_SSE2 1
#endif

std::size_t length_without_trailing_spaces_portable(const char* text, std::size_t length)
{
    // Eight bytes at a time: the XOR leaves zero bytes where there are spaces,
    // so the last nonzero byte in memory is the last other character.
    constexpr std::uint64_t SPACES = 0x2020202020202020u;
    for (; length >= 8; length -= 8) {
        std::uint64_t word;
        std::memcpy(&word, text + length - 8, 8);
        const std::uint64_t others = word ^ SPACES;
        if (others != 0) {
            const int spaces_after
                = std::endian::native == std::endian::little ? std::countl_zero(others) : std::countr_zero(others);
            return length - static_cast<std::size_t>(spaces_after / 8);
        }
    }
    while (length > 0 && text[length - 1] == ' ')
        --length;
    return length;
}

#ifdef ZEVLIST_HAVE_SSE2
namespace {

// One bit per byte of text[at, at + 16) that is a space.
std::uint64_t spaces_in_16(const char* text, std::size_t at)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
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
#else
std::size_t length_without_trailing_spaces(const char* text, std::size_t length)
{
    return length_without_trailing_spaces_portable(text, length);
}
#endif

std::size_t trim_trailing_spaces(char* text, std::size_t length)
{
    length = length_without_trailing_spaces(text, length);
    text[length] = '\0';
    return length;
}

void trim_trailing_spaces(char* text)
{
    trim_trailing_spaces(text, std::strlen(text));
}

// The few C library functions that the core needs, for a WebAssembly module
// that links no library at all. The module is built with bulk memory, so the
// compiler turns the copies and fills into single instructions of the
// engine's own; the searches take eight bytes a step.

#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t size)
{
    return __builtin_memcpy(destination, source, size);
}

void* memmove(void* destination, const void* source, std::size_t size)
{
    return __builtin_memmove(destination, source, size);
}

void* memset(void* destination, int value, std::size_t size)
{
    return __builtin_memset(destination, value, size);
}

void* memchr(const void* source, int value, std::size_t size)
{
    const unsigned char* at = static_cast<const unsigned char*>(source);
    const unsigned char wanted = static_cast<unsigned char>(value);
    // XOR with the wanted byte in every lane leaves a zero byte where it
    // stands, and (word - ONES) & ~word & HIGHS is nonzero exactly when a
    // word holds a zero byte: the bytes of that word are then looked at one
    // by one.
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    constexpr std::uint64_t HIGHS = 0x8080808080808080u;
    const std::uint64_t pattern = ONES * wanted;
    for (; size >= 8; at += 8, size -= 8) {
        std::uint64_t word;
        __builtin_memcpy(&word, at, 8);
        word ^= pattern;
        if (((word - ONES) & ~word & HIGHS) != 0)
            break;
    }
    for (; size > 0; ++at, --size)
        if (*at == wanted)
            return const_cast<unsigned char*>(at);
    return nullptr;
}

int memcmp(const void* first, const void* second, std::size_t size)
{
    const unsigned char* left = static_cast<const unsigned char*>(first);
    const unsigned char* right = static_cast<const unsigned char*>(second);
    // Eight bytes a step while they agree; the word that differs is then
    // looked at byte by byte.
    for (; size >= 8; left += 8, right += 8, size -= 8) {
        std::uint64_t a;
        std::uint64_t b;
        __builtin_memcpy(&a, left, 8);
        __builtin_memcpy(&b, right, 8);
        if (a != b)
            break;
    }
    for (; size > 0; ++left, ++right, --size)
        if (*left != *right)
            return *left - *right;
    return 0;
}

std::size_t strlen(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

} // extern "C"

// The few C library functions that the core needs, for a program that links
// no library at all. The 386's string instructions do the work: DOSBox
// charges one step for each element they move or compare, and a 386 moves
// four bytes in one; a loop of instructions would cost four to six a byte.
// The code is 16-bit (SI, DI, CX): every address and size fits in the one
// 64 KiB segment of a .COM program. The direction flag is clear, as the
// compiler keeps it.

#include <cstddef>

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t size)
{
    void* to = destination;
    std::size_t words = size / 4;
    asm volatile("rep movsl\n\t"
                 "movl %3, %%ecx\n\t"
                 "rep movsb"
                 : "+D"(to), "+S"(source), "+c"(words)
                 : "rm"(size % 4)
                 : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, std::size_t size)
{
    if (destination <= source)
        return memcpy(destination, source, size);
    // Backwards, from the last byte, so that an overlap is read before it
    // is written.
    void* to = static_cast<unsigned char*>(destination) + size - 1;
    source = static_cast<const unsigned char*>(source) + size - 1;
    asm volatile("std\n\t"
                 "rep movsb\n\t"
                 "cld"
                 : "+D"(to), "+S"(source), "+c"(size)
                 :
                 : "memory");
    return destination;
}

void* memset(void* destination, int value, std::size_t size)
{
    void* to = destination;
    asm volatile("rep stosb" : "+D"(to), "+c"(size) : "a"(value) : "memory");
    return destination;
}

void* memchr(const void* source, int value, std::size_t size)
{
    if (size == 0)
        return nullptr;
    // The scan stops one byte behind the match, with ZF set; or at the end,
    // with ZF telling whether the last byte matched.
    const unsigned char* at = static_cast<const unsigned char*>(source);
    bool found;
    asm("repne scasb" : "+D"(at), "+c"(size), "=@ccz"(found) : "a"(value), "m"(*static_cast<const char(*)[]>(source)));
    return found ? const_cast<unsigned char*>(at - 1) : nullptr;
}

int memcmp(const void* first, const void* second, std::size_t size)
{
    if (size == 0)
        return 0;
    // The compare stops one byte behind the first difference, with ZF
    // clear; or at the end, with ZF set where the last bytes agree.
    const unsigned char* left = static_cast<const unsigned char*>(first);
    const unsigned char* right = static_cast<const unsigned char*>(second);
    bool equal;
    asm("repe cmpsb"
        : "+S"(left), "+D"(right), "+c"(size), "=@ccz"(equal)
        : "m"(*static_cast<const char(*)[]>(first)), "m"(*static_cast<const char(*)[]>(second)));
    return equal ? 0 : left[-1] - right[-1];
}

std::size_t strlen(const char* text)
{
    const char* end = static_cast<const char*>(memchr(text, '\0', 0xffff));
    return static_cast<std::size_t>(end - text);
}

} // extern "C"

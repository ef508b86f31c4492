// The few C library functions that the core needs, for a program that links
// no library at all.

#include <cstddef>

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t size)
{
    unsigned char* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    while (size-- > 0)
        *to++ = *from++;
    return destination;
}

void* memmove(void* destination, const void* source, std::size_t size)
{
    unsigned char* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    if (to <= from)
        return memcpy(destination, source, size);
    while (size-- > 0)
        to[size] = from[size];
    return destination;
}

void* memset(void* destination, int value, std::size_t size)
{
    unsigned char* to = static_cast<unsigned char*>(destination);
    while (size-- > 0)
        *to++ = static_cast<unsigned char>(value);
    return destination;
}

void* memchr(const void* source, int value, std::size_t size)
{
    const unsigned char* at = static_cast<const unsigned char*>(source);
    for (; size > 0; --size, ++at)
        if (*at == static_cast<unsigned char>(value))
            return const_cast<unsigned char*>(at);
    return nullptr;
}

std::size_t strlen(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

} // extern "C"

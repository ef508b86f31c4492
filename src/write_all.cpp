#include "write_all.h"

#include "platform.h"

bool write_all(int descriptor, const unsigned char* data, std::size_t size)
{
    // Never a call for 0 bytes: on DOS it would cut the file short.
    while (size > 0) {
        const std::ptrdiff_t count = write_some(descriptor, data, size);
        if (count <= 0)
            return false;
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

bool write_descriptor(void* context, const unsigned char* data, std::size_t size)
{
    return write_all(*static_cast<const int*>(context), data, size);
}

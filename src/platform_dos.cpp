#include "platform.h"

#include <cstdint>

namespace {

// Each INT 21h service the run needs, in one small function; the carry
// flag, set on failure, becomes the result at once.

constexpr std::uint16_t READ_ONLY = 0x01;
constexpr std::uint16_t DIRECTORY = 0x10;

int dos_open_for_reading(const char* path)
{
    std::uint16_t ax = 0x3d00;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(path) : "memory");
    return failed ? -1 : ax;
}

// Creates the file, or empties it where it exists.
int dos_create(const char* path)
{
    std::uint16_t ax = 0x3c00;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "c"(std::uint16_t {0}), "d"(path) : "memory");
    return failed ? -1 : ax;
}

// Reads or writes through a handle: the count moved, or -1.
std::ptrdiff_t dos_transfer(std::uint16_t ax, int handle, const void* buffer, std::uint16_t size)
{
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(failed)
                 : "b"(static_cast<std::uint16_t>(handle)), "c"(size), "d"(buffer)
                 : "memory");
    return failed ? -1 : ax;
}

// The count read: 0 at the end of the file.
std::ptrdiff_t dos_read(int handle, unsigned char* buffer, std::uint16_t size)
{
    return dos_transfer(0x3f00, handle, buffer, size);
}

// The count written: fewer than asked on a full disk, with no error.
std::ptrdiff_t dos_write(int handle, const unsigned char* data, std::uint16_t size)
{
    return dos_transfer(0x4000, handle, data, size);
}

bool dos_close(int handle)
{
    std::uint16_t ax = 0x3e00;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(static_cast<std::uint16_t>(handle)) : "memory");
    return !failed;
}

// The file's attributes, or -1 where there is no such file.
std::int32_t dos_get_attributes(const char* path)
{
    std::uint16_t ax = 0x4300;
    std::uint16_t cx;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=@ccc"(failed) : "d"(path) : "memory");
    return failed ? -1 : cx;
}

// The name DOS itself uses for path: drive, full path, capitals, no "..".
bool dos_canonical_name(const char* path, char (&name)[128])
{
    std::uint16_t ax = 0x6000;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "S"(path), "D"(name) : "memory");
    return !failed;
}

bool same_name(const char* a, const char* b)
{
    for (; *a == *b; ++a, ++b)
        if (*a == '\0')
            return true;
    return false;
}

} // namespace

void prepare_process() { }

int open_input(const char* path)
{
    // No DOS name holds a wildcard, yet DOSBox's FAT driver opens the first
    // match of one, which may be the listing itself.
    for (const char* at = path; *at != '\0'; ++at)
        if (*at == '?' || *at == '*')
            return -1;
    const std::int32_t attributes = dos_get_attributes(path);
    if (attributes >= 0 && (attributes & DIRECTORY) != 0)
        return -1;
    return dos_open_for_reading(path);
}

int create_listing(const char* name, int, const char* input_path)
{
    // DOS names are case-blind by nature, so its create finds an existing
    // ZEVTEXT.LST. Before it empties that file: the input must not be the
    // listing by another path, and the read-only attribute is checked here,
    // since not every DOS refuses to create over it.
    char listing[128];
    char input[128];
    if (!dos_canonical_name(name, listing) || !dos_canonical_name(input_path, input) || same_name(listing, input))
        return -1;
    const std::int32_t attributes = dos_get_attributes(name);
    if (attributes >= 0 && (attributes & (READ_ONLY | DIRECTORY)) != 0)
        return -1;
    return dos_create(name);
}

std::ptrdiff_t read_descriptor(void* context, unsigned char* buffer, std::size_t size)
{
    const int handle = *static_cast<const int*>(context);
    return dos_read(handle, buffer, static_cast<std::uint16_t>(size < 0xfff0 ? size : 0xfff0));
}

bool write_descriptor(void* context, const unsigned char* data, std::size_t size)
{
    const int handle = *static_cast<const int*>(context);
    // A write of 0 bytes would cut the file short: never asked for.
    while (size > 0) {
        const std::uint16_t piece = static_cast<std::uint16_t>(size < 0xfff0 ? size : 0xfff0);
        if (dos_write(handle, data, piece) != piece)
            return false;
        data += piece;
        size -= piece;
    }
    return true;
}

bool close_descriptor(int descriptor)
{
    return dos_close(descriptor);
}

bool write_standard_output(const char* text, std::size_t length)
{
    int handle = 1;
    return write_descriptor(&handle, reinterpret_cast<const unsigned char*>(text), length);
}

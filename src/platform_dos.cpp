#include "platform.h"

#include <cstdint>

namespace {

// Each INT 21h service the run needs, in one small function; the carry
// flag, set on failure, becomes the result at once.

constexpr std::uint16_t READ_ONLY = 0x01;
constexpr std::uint16_t HIDDEN = 0x02;
constexpr std::uint16_t SYSTEM = 0x04;
constexpr std::uint16_t DIRECTORY = 0x10;
// An old listing with any of these is kept: FreeDOS will not create over a
// hidden or system file, DOSBox would, and a file hidden or marked as the
// system's is one the user did not mean to lose.
constexpr std::uint16_t KEPT = READ_ONLY | HIDDEN | SYSTEM | DIRECTORY;
// Error 2, negated as dos_get_attributes gives it.
constexpr std::int32_t FILE_NOT_FOUND = -2;

// What IOCTL 4400h tells of a handle: a character device, not a file, and
// among devices the NUL device and the console's input.
constexpr std::uint16_t DEVICE = 0x80;
constexpr std::uint16_t NUL_DEVICE = 0x04;
constexpr std::uint16_t CONSOLE_INPUT = 0x01;

// The first bytes of the input and of an existing listing that are compared.
constexpr std::uint16_t COMPARED_BYTES = 80;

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

// What the handle is (IOCTL 4400h), or -1 where DOS cannot say.
std::int32_t dos_device_information(int handle)
{
    std::uint16_t ax = 0x4400;
    std::uint16_t dx;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "=d"(dx), "=@ccc"(failed)
                 : "b"(static_cast<std::uint16_t>(handle))
                 : "memory");
    return failed ? -1 : dx;
}

// The date and time of the file's last write, the date in the upper half.
bool dos_get_write_stamp(int handle, std::uint32_t& stamp)
{
    std::uint16_t ax = 0x5700;
    std::uint16_t time;
    std::uint16_t date;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "=c"(time), "=d"(date), "=@ccc"(failed)
                 : "b"(static_cast<std::uint16_t>(handle))
                 : "memory");
    stamp = static_cast<std::uint32_t>(date) << 16 | time;
    return !failed;
}

// Moves the handle to the start of its file (4200h) or to its end (4202h);
// position becomes the new place.
bool dos_seek(std::uint16_t ax, int handle, std::uint32_t& position)
{
    std::uint16_t dx = 0;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "+d"(dx), "=@ccc"(failed)
                 : "b"(static_cast<std::uint16_t>(handle)), "c"(std::uint16_t {0})
                 : "memory");
    position = static_cast<std::uint32_t>(dx) << 16 | ax;
    return !failed;
}

// The file's attributes, or the error code negated: FILE_NOT_FOUND where
// there is no such file.
std::int32_t dos_get_attributes(const char* path)
{
    std::uint16_t ax = 0x4300;
    std::uint16_t cx;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=@ccc"(failed) : "d"(path) : "memory");
    return failed ? -static_cast<std::int32_t>(ax) : cx;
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

bool same_bytes(const void* a, const void* b, std::size_t size)
{
    const unsigned char* left = static_cast<const unsigned char*>(a);
    const unsigned char* right = static_cast<const unsigned char*>(b);
    for (; size > 0; --size)
        if (*left++ != *right++)
            return false;
    return true;
}

// What DOS can tell of an open file apart from its name: the date and time
// of its last write, its size and its first bytes, zeros past its end.
struct FileFacts {
    std::uint32_t stamp;
    std::uint32_t size;
    unsigned char start[COMPARED_BYTES];
};

// The facts of a file just opened, which is left at its start again; false
// when DOS will not answer.
bool read_facts(int handle, FileFacts& facts)
{
    facts = {};
    for (std::uint16_t count = 0; count < COMPARED_BYTES;) {
        const std::ptrdiff_t got = dos_read(handle, facts.start + count, COMPARED_BYTES - count);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        count = static_cast<std::uint16_t>(count + got);
    }
    std::uint32_t start;
    return dos_get_write_stamp(handle, facts.stamp) && dos_seek(0x4202, handle, facts.size)
        && dos_seek(0x4200, handle, start);
}

// Whether the existing listing may be the input by a second path that the
// canonical names cannot see: a directory mounted as two drives, a link on a
// redirected drive. True unless DOS tells the two apart by size, date, time
// or first bytes; true too when it will not answer. A copy of the input that
// none of these tells apart is refused as well, which loses nothing.
bool may_be_input(const char* name, int input)
{
    const std::int32_t information = dos_device_information(input);
    if (information < 0)
        return true;
    // A device, never a file, and one that a read would consume.
    if ((information & DEVICE) != 0)
        return false;
    const int existing = dos_open_for_reading(name);
    if (existing < 0)
        return true;
    FileFacts listing_facts;
    FileFacts input_facts;
    const bool same = !read_facts(existing, listing_facts) || !read_facts(input, input_facts)
        || same_bytes(&listing_facts, &input_facts, sizeof listing_facts);
    return !dos_close(existing) || same;
}

} // namespace

void ignore_write_signals() { }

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
    const int input = dos_open_for_reading(path);
    if (input < 0)
        return input;
    // Of the devices, only NUL and the console have an end that a read can
    // see. A serial port's read waits for ever on a real kernel; a printer
    // has nothing to read, and DOSBox's reads as endless zeros; the clock's
    // driver fails every read but its own, and the kernel asks again. What
    // DOS cannot say is taken for a file, which the listing's questions and
    // the reads then ask again.
    const std::int32_t information = dos_device_information(input);
    if (information < 0 || (information & DEVICE) == 0 || (information & (NUL_DEVICE | CONSOLE_INPUT)) != 0)
        return input;
    dos_close(input);
    return -1;
}

int create_listing(const char* name, int input, const char* input_path)
{
    // DOS names are case-blind by nature, so its create finds an existing
    // ZEVTEXT.LST. Before it empties that file: the input must not be the
    // listing by another name or path, and the read-only attribute is checked
    // here, with the hidden and system ones, since DOSes differ on them.
    char listing_name[128];
    char input_name[128];
    if (!dos_canonical_name(name, listing_name) || !dos_canonical_name(input_path, input_name)
        || same_name(listing_name, input_name))
        return -1;
    const std::int32_t attributes = dos_get_attributes(name);
    if (attributes != FILE_NOT_FOUND && (attributes < 0 || (attributes & KEPT) != 0 || may_be_input(name, input)))
        return -1;
    return dos_create(name);
}

std::ptrdiff_t read_descriptor(void* context, unsigned char* buffer, std::size_t size)
{
    const int handle = *static_cast<const int*>(context);
    // The NUL device reads as the end at once on DOS, as endless zeros in
    // DOSBox.
    const std::int32_t information = dos_device_information(handle);
    if (information < 0)
        return -1;
    if ((information & (DEVICE | NUL_DEVICE)) == (DEVICE | NUL_DEVICE))
        return 0;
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

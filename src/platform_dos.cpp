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
// Errors 2 and 5, negated as dos_get_attributes and dos_open give them.
constexpr std::int32_t FILE_NOT_FOUND = -2;
constexpr std::int32_t ACCESS_DENIED = -5;

// What IOCTL 4400h tells of a handle: a character device, not a file, and
// among devices the NUL device and the console's input.
constexpr std::uint16_t DEVICE = 0x80;
constexpr std::uint16_t NUL_DEVICE = 0x04;
constexpr std::uint16_t CONSOLE_INPUT = 0x01;

// Opens an existing file, for reading (3D00h), writing (3D01h) or both
// (3D02h): the handle, or the error code negated.
int dos_open(std::uint16_t ax, const char* path)
{
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(path) : "memory");
    return failed ? -static_cast<int>(ax) : ax;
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

} // namespace

void ignore_write_signals() { }

int open_input(const char* path, InputIdentity& identity)
{
    // No DOS name holds a wildcard, yet DOSBox's FAT driver opens the first
    // match of one, which may be the listing itself.
    for (const char* at = path; *at != '\0'; ++at)
        if (*at == '?' || *at == '*')
            return -1;
    const std::int32_t attributes = dos_get_attributes(path);
    if (attributes >= 0 && (attributes & DIRECTORY) != 0)
        return -1;
    const int input = dos_open(0x3d00, path);
    if (input < 0)
        return -1;
    // Of the devices, only NUL and the console have an end that a read can
    // see. A serial port's read waits for ever on a real kernel; a printer
    // has nothing to read, and DOSBox's reads as endless zeros; the clock's
    // driver fails every read but its own, and the kernel asks again. What
    // DOS cannot say is taken for a file, which the listing's questions and
    // the reads then ask again.
    const std::int32_t information = dos_device_information(input);
    if (information >= 0 && (information & DEVICE) != 0 && (information & (NUL_DEVICE | CONSOLE_INPUT)) == 0) {
        dos_close(input);
        return -1;
    }
    // A name DOS cannot make canonical identifies nothing: open_listing then
    // refuses any listing.
    identity.known = dos_canonical_name(path, identity.canonical_name);
    return input;
}

// DOS names are case-blind by nature, so its open finds an existing
// ZEVTEXT.LST, and its create makes the name in capitals. The read-only
// attribute is checked here, since not every DOS refuses to write over it.
// A lookup that says "not found" is not believed until the open says so too:
// a network drive that hides its searches answers so for files it holds. The
// listing is the input by identity when DOS gives both the same canonical
// name (drive, full path, capitals, no ".."); a second drive letter onto one
// directory, or a link on a redirected drive, it cannot see. DOS has no
// owners, so no shared-directory rule.
bool open_listing(const InputIdentity& input, ListingFile& listing)
{
    const char* const name = LISTING_NAME;
    char listing_name[128];
    if (!input.known || !dos_canonical_name(name, listing_name))
        return false;
    const std::int32_t attributes = dos_get_attributes(name);
    if (attributes != FILE_NOT_FOUND && (attributes < 0 || (attributes & KEPT) != 0))
        return false;
    listing = {dos_open(0x3d02, name), false, true, same_name(listing_name, input.canonical_name)};
    if (listing.descriptor == ACCESS_DENIED) {
        listing.descriptor = dos_open(0x3d01, name);
        listing.readable = false;
    }
    if (listing.descriptor >= 0) {
        listing.existing = true;
        return true;
    }
    if (attributes != FILE_NOT_FOUND || listing.descriptor != FILE_NOT_FOUND)
        return false;
    listing.descriptor = dos_create(name);
    return listing.descriptor >= 0;
}

std::ptrdiff_t file_size(int descriptor)
{
    const std::int32_t information = dos_device_information(descriptor);
    if (information < 0)
        return SIZE_UNKNOWN;
    // A device, never a file, and one that a read would consume.
    if ((information & DEVICE) != 0)
        return READ_ONCE;
    std::uint32_t size;
    std::uint32_t start;
    if (!dos_seek(0x4202, descriptor, size) || !dos_seek(0x4200, descriptor, start))
        return SIZE_UNKNOWN;
    return size < PTRDIFF_MAX ? static_cast<std::ptrdiff_t>(size) : PTRDIFF_MAX;
}

bool rewind_file(int descriptor)
{
    std::uint32_t start;
    return dos_seek(0x4200, descriptor, start);
}

// Made anew by name: DOSBox's FAT driver does not cut a file short at a
// write of no bytes. The name is a file's, never a device's.
bool empty_listing(ListingFile& listing)
{
    dos_close(listing.descriptor);
    listing.descriptor = dos_create(LISTING_NAME);
    return listing.descriptor >= 0;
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

std::ptrdiff_t write_some(int descriptor, const unsigned char* data, std::size_t size)
{
    return dos_write(descriptor, data, static_cast<std::uint16_t>(size < 0xfff0 ? size : 0xfff0));
}

bool close_descriptor(int descriptor)
{
    return dos_close(descriptor);
}

int standard_output()
{
    return 1;
}

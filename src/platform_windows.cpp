#include "platform.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// Windows itself is case-blind, so the listing's name needs no search; the
// name is ASCII, so widening it byte by byte is exact. A constant, so that
// nothing is allocated once the input is open.
struct WideListingName {
    wchar_t text[sizeof LISTING_NAME];
};

constexpr WideListingName widened(const char (&name)[sizeof LISTING_NAME])
{
    WideListingName result {};
    for (std::size_t i = 0; i < sizeof LISTING_NAME; ++i)
        result.text[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    return result;
}

constexpr WideListingName WIDE_LISTING_NAME = widened(LISTING_NAME);

HANDLE handle_of(int descriptor)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// One file by its identity: the same file index, both halves, on the same
// volume. Wine gives every file of a Z: path the volume serial 0 and its
// inode number as the index, so two files on two mounts may share one; the
// run refuses on it only where the sizes agree too. A pipe or a device such
// as NUL tells nothing, and is no disk file.
InputIdentity identity_of(int descriptor)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle_of(descriptor), &information))
        return {false, 0, 0, 0};
    return {true, information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

// A file name never holds a wildcard, and the program expands none: a file
// system that took one as a pattern would open its first match, which may be
// the listing. The \\?\ that starts a long path is no wildcard.
bool holds_wildcard(const wchar_t* path)
{
    if (std::wcsncmp(path, L"\\\\?\\", 4) == 0)
        path += 4;
    return std::wcspbrk(path, L"?*") != nullptr;
}

} // namespace

void ignore_write_signals() { }

int open_input(const wchar_t* path, InputIdentity& identity)
{
    if (holds_wildcard(path))
        return -1;
    const int descriptor = _wopen(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0)
        return -1;
    struct _stat64 status;
    if (_fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFDIR) != 0) {
        _close(descriptor);
        return -1;
    }
    identity = identity_of(descriptor);
    return descriptor;
}

// The system matches the name without regard to case. Shared directories
// are left to the system's access control.
bool open_listing(const InputIdentity& input, ListingFile& listing)
{
    const wchar_t* const path = WIDE_LISTING_NAME.text;
    // The read-only attribute refuses the listing, even where the system
    // would let the write through (wine run as root does).
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    listing = {-1, false, false, false};
    int descriptor = _wopen(path, _O_RDWR | _O_BINARY | _O_NOINHERIT);
    listing.readable = descriptor >= 0;
    if (descriptor < 0 && errno == EACCES)
        descriptor = _wopen(path, _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) {
        if (errno != ENOENT)
            return false;
        listing.descriptor
            = _wopen(path, _O_WRONLY | _O_BINARY | _O_NOINHERIT | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
        return listing.descriptor >= 0;
    }
    listing.descriptor = descriptor;
    listing.existing = true;
    const InputIdentity found = identity_of(descriptor);
    listing.is_input = input.known && found.known && found.volume == input.volume
        && found.index_high == input.index_high && found.index_low == input.index_low;
    return true;
}

std::ptrdiff_t file_size(int descriptor)
{
    const HANDLE handle = handle_of(descriptor);
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
        return SIZE_UNKNOWN;
    if (type != FILE_TYPE_DISK)
        return READ_ONCE;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size))
        return SIZE_UNKNOWN;
    return size.QuadPart < PTRDIFF_MAX ? static_cast<std::ptrdiff_t>(size.QuadPart) : PTRDIFF_MAX;
}

bool rewind_file(int descriptor)
{
    return _lseeki64(descriptor, 0, SEEK_SET) == 0;
}

bool empty_listing(ListingFile& listing)
{
    if (GetFileType(handle_of(listing.descriptor)) != FILE_TYPE_DISK
        || (_chsize_s(listing.descriptor, 0) == 0 && rewind_file(listing.descriptor)))
        return true;
    _close(listing.descriptor);
    return false;
}

std::ptrdiff_t read_descriptor(void* context, unsigned char* buffer, std::size_t size)
{
    const int descriptor = *static_cast<const int*>(context);
    return _read(descriptor, buffer, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

std::ptrdiff_t write_some(int descriptor, const unsigned char* data, std::size_t size)
{
    return _write(descriptor, data, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

bool close_descriptor(int descriptor)
{
    return _close(descriptor) == 0;
}

int standard_output()
{
    // Binary mode: the messages carry their own CR LF, which text mode would
    // turn into CR CR LF.
    return _setmode(1, _O_BINARY) < 0 ? -1 : 1;
}

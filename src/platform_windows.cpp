#include "platform.h"

#include <climits>
#include <cwchar>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// Windows itself is case-blind, so the listing's name needs no search; the
// name is ASCII, so widening it byte by byte is exact.
std::wstring wide(const char* name)
{
    std::wstring result;
    for (; *name != '\0'; ++name)
        result += static_cast<wchar_t>(static_cast<unsigned char>(*name));
    return result;
}

// One file by everything the system can tell: the same file index on the
// same volume, or on another volume the same size and last-write time as
// well, for a mapping that shows one file under two volume serials (wine
// shows an overlay mount and its upper layer so). There only the low half of
// the index counts: an overlay with xino marks the layer in the highest bits
// of its inode numbers, which wine hands on as the high half. A
// byte-identical copy that matches all of these is refused too; that loses
// nothing.
bool indistinguishable(int a, int b)
{
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    const auto handle = [](int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); };
    // A pipe or a device such as NUL tells nothing, and is no disk file.
    if (!GetFileInformationByHandle(handle(a), &first) || !GetFileInformationByHandle(handle(b), &second))
        return false;
    if (first.nFileIndexLow != second.nFileIndexLow)
        return false;
    if (first.dwVolumeSerialNumber == second.dwVolumeSerialNumber)
        return first.nFileIndexHigh == second.nFileIndexHigh;
    return first.nFileSizeHigh == second.nFileSizeHigh && first.nFileSizeLow == second.nFileSizeLow
        && first.ftLastWriteTime.dwHighDateTime == second.ftLastWriteTime.dwHighDateTime
        && first.ftLastWriteTime.dwLowDateTime == second.ftLastWriteTime.dwLowDateTime;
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

int open_input(const wchar_t* path)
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
    return descriptor;
}

int create_listing(const char* name, int input, const wchar_t*)
{
    const std::wstring path = wide(name);
    // The read-only attribute refuses the listing, even where the system
    // would let the write through (wine run as root does).
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return -1;
    int descriptor = _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) {
        if (errno != ENOENT)
            return -1;
        return _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
    }
    // An existing file is checked before anything is emptied: it must not be
    // the input under another name, or the input would be lost.
    if (indistinguishable(descriptor, input) || _chsize_s(descriptor, 0) != 0) {
        _close(descriptor);
        return -1;
    }
    return descriptor;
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

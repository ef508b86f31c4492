#ifndef ZEVLIST_PLATFORM_H
#define ZEVLIST_PLATFORM_H

// The system's file and console services, as the run needs them, one file
// per platform: platform_posix.cpp, platform_windows.cpp, platform_dos.cpp.
// Files are descriptors (CRT descriptors on Windows, handles on DOS) opened
// for raw bytes; on POSIX every call retries interrupted system calls, which
// Windows and DOS do not have.

#include <cstddef>

#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif

// Makes a failed write a failure that the run reports, not the end of the
// process: POSIX ignores SIGPIPE and SIGXFSZ; Windows and DOS raise no signal
// for a write and do nothing.
void ignore_write_signals();

// The listing's name as it is made on disk; messages call it ZEVTEXT.LST.
constexpr char LISTING_NAME[] = "zevtext.lst";

// Which file the input is, by the platform's own identity of files, as
// open_input finds it and open_listing compares it; its platform's file
// fills it.
struct InputIdentity {
#if defined(_WIN32)
    bool known; // false for a pipe or a device such as NUL
    unsigned long volume;
    unsigned long index_high;
    unsigned long index_low;
#elif defined(ZEVLIST_DOS)
    bool known;
    char canonical_name[128];
#else
    unsigned long long device;
    unsigned long long inode;
    // The file whose bytes it shows: a loop device's backing file, else
    // the file itself.
    unsigned long long backing_device;
    unsigned long long backing_inode;
#endif
};

// Whether two files never share the identity, so that it keeps a listing
// whatever the sizes say. Wine gives two files on two mounts one file
// index on one volume serial, so on Windows it keeps one only where the
// sizes agree too.
#ifdef _WIN32
constexpr bool IDENTITY_AT_ANY_SIZE = false;
#else
constexpr bool IDENTITY_AT_ANY_SIZE = true;
#endif

// Opens an existing file for reading, and tells its identity; -1 when it
// will not open or is a directory. On Windows and DOS a name that holds ? or
// * is no file's name and is refused, whatever the file system would match.
int open_input(const NativeChar* path, InputIdentity& identity);

// The listing as open_listing leaves it: not yet emptied.
struct ListingFile {
    int descriptor;
    // There before: a file of its own, which the run must not empty before
    // it is known not to be the input. A file just made is empty.
    bool existing;
    // Open for reading as well as writing: false where reading is not
    // permitted, and then it cannot be compared with the input.
    bool readable;
    // The platform's identity takes it for the input: it is kept, at any
    // size where IDENTITY_AT_ANY_SIZE holds, else where the sizes agree.
    bool is_input;
};

// Opens the listing, LISTING_NAME, in the current directory for writing, not
// emptied: an existing file whose name matches it in any case of ASCII
// letters, else a new file. False, and the file as it was, when it is
// read-only, when it cannot be told whether it exists, or when it cannot be
// opened or made; each platform's file says what it refuses besides.
bool open_listing(const InputIdentity& input, ListingFile& listing);

// What file_size says of a file that cannot be read twice (a pipe, a
// character device, a console), and of one whose size the system will not
// tell. A block device is read as a file is, and has a size.
constexpr std::ptrdiff_t READ_ONCE = -1;
constexpr std::ptrdiff_t SIZE_UNKNOWN = -2;

// The size in bytes of the open file, READ_ONCE or SIZE_UNKNOWN. A file
// that has a size can be moved to its start and read again; asking reads
// nothing, and leaves a file where it stands. A size past PTRDIFF_MAX (on a
// 32-bit build) is given as PTRDIFF_MAX: sizes only tell how far two files
// are compared, and two files that large are compared to their ends.
std::ptrdiff_t file_size(int descriptor);

// Moves the file to its start; false when it could not.
bool rewind_file(int descriptor);

// Cuts the existing listing to nothing, at its start; false, and the
// listing closed, when it could not. The descriptor may change. A device is
// left as it is, a block device moved back to its start.
bool empty_listing(ListingFile& listing);

// A ByteSource read function over the descriptor that context points to.
std::ptrdiff_t read_descriptor(void* context, unsigned char* buffer, std::size_t size);

// Writes some of size bytes, size > 0: the count written, fewer than size
// or 0 when the disk is full, or -1 when the write failed. The loop that
// writes everything is write_all's.
std::ptrdiff_t write_some(int descriptor, const unsigned char* data, std::size_t size);

// Closes the descriptor; false when the close reports a failure.
bool close_descriptor(int descriptor);

// Standard output, set to take bytes untranslated; -1 when it cannot be.
int standard_output();

#endif

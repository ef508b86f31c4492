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

// Opens an existing file for reading; -1 when it will not open or is a
// directory. On Windows and DOS a name that holds ? or * is no file's name
// and is refused, whatever the file system would match.
int open_input(const NativeChar* path);

// Opens the listing, name, in the current directory for writing, emptied:
// an existing file whose name matches name in any case of ASCII letters, else
// a new file. Returns -1 and leaves the file as it was when it is read-only,
// when it is the input itself, when it cannot be told whether it exists, or
// when it cannot be opened or made. What each platform adds:
// - POSIX: the case-blind match, the walk to an existing listing and the
//   rule for directories that others may write are listing_path.h's. The
//   input itself: the same device and inode, or the same inode (its low 32
//   bits), size and modification time on another device (an overlay).
// - Windows: the system matches the name without regard to case. The input
//   itself: the same file index on the same volume, or its low half with
//   the same size and last-write time on another. Shared directories are
//   left to the system's access control.
// - DOS: the system matches the name without regard to case and makes it in
//   capitals. The input itself: the same canonical name, or the same size,
//   date, time and first bytes, for a second drive letter onto one
//   directory. DOS has no owners, so no shared-directory rule.
// input_path is the name that input was opened by.
int create_listing(const char* name, int input, const NativeChar* input_path);

// A ByteSource read function over the descriptor that context points to.
std::ptrdiff_t read_descriptor(void* context, unsigned char* buffer, std::size_t size);

// A ByteSink write function over the descriptor that context points to.
bool write_descriptor(void* context, const unsigned char* data, std::size_t size);

// Closes the descriptor; false when the close reports a failure.
bool close_descriptor(int descriptor);

// Writes every byte to standard output, untranslated; false when it could not.
bool write_standard_output(const char* text, std::size_t length);

#endif

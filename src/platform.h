#ifndef ZEVLIST_PLATFORM_H
#define ZEVLIST_PLATFORM_H

// The system's file and console services, as the run needs them. Files are
// descriptors opened for raw bytes; every call retries interrupted system calls.

#include <cstddef>

#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif

// Readies the process for the run: a write that fails, for whatever reason,
// is to be reported by the run, not end the process.
void prepare_process();

// Opens an existing file for reading; -1 when it will not open or is a directory.
int open_input(const NativeChar* path);

// Opens name in the current directory for writing, emptied: the file whose
// name matches it ignoring ASCII case if there is one, else a new file.
// Returns -1 and leaves the file as it was when it is read-only, when it is
// the input itself, when someone else planted it in a shared directory, when
// it cannot be told whether it exists, or when it cannot be opened or made.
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

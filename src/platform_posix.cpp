// The POSIX system's file and console services; see platform.h. Which file
// the listing is, and the rule that keeps other users from choosing it, is
// listing_path.cpp's.

#include "platform.h"

#include "listing_path.h"
#include "platform_posix.h"

#include <cerrno>
#include <csignal>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int open_at(int directory, const char* path, int flags, mode_t mode)
{
    int descriptor;
    do
        descriptor = openat(directory, path, flags | O_CLOEXEC | O_NOCTTY, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

namespace {

// One file by everything the system can tell: an overlay mount shows a file
// of its layers on a device of its own with the inode number it has there,
// so on another device an equal inode number, size and modification time to
// the nanosecond count as the same file. With xino, the overlay puts the
// layer in the highest bits of the number, so only its low 32 bits are
// compared there. A byte-identical copy that matches all three is refused
// too; that loses nothing.
bool indistinguishable(const struct stat& a, const struct stat& b)
{
    if (a.st_dev == b.st_dev)
        return a.st_ino == b.st_ino;
    return static_cast<std::uint32_t>(a.st_ino) == static_cast<std::uint32_t>(b.st_ino) && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

void ignore_write_signals()
{
    // A reader that went away or a file-size limit must show as a failed
    // write, which the run reports, rather than end the process unreported.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

int open_input(const char* path)
{
    const int descriptor = open_at(AT_FDCWD, path, O_RDONLY);
    if (descriptor < 0)
        return -1;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

int create_listing(const char* name, int input, const char*)
{
    ListingName spelling;
    int descriptor = -1;
    struct stat listing_status;
    const ListingPath found = open_listing(name, spelling, descriptor, listing_status);
    if (found == ListingPath::absent)
        return create_new_listing(spelling);
    if (found == ListingPath::refused)
        return -1;

    // An existing file is checked before anything is emptied: it must grant
    // write access to someone (root could write it regardless) and must not
    // be the input under another name, or the input would be lost.
    struct stat input_status;
    const bool refused = fstat(input, &input_status) != 0
        || (listing_status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0
        || indistinguishable(listing_status, input_status)
        || (S_ISREG(listing_status.st_mode) && ftruncate(descriptor, 0) != 0);
    if (refused) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

std::ptrdiff_t read_descriptor(void* context, unsigned char* buffer, std::size_t size)
{
    const int descriptor = *static_cast<const int*>(context);
    ssize_t count;
    do
        count = read(descriptor, buffer, size);
    while (count < 0 && errno == EINTR);
    return count;
}

bool write_descriptor(void* context, const unsigned char* data, std::size_t size)
{
    const int descriptor = *static_cast<const int*>(context);
    while (size > 0) {
        const ssize_t count = write(descriptor, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

bool close_descriptor(int descriptor)
{
    return close(descriptor) == 0;
}

bool write_standard_output(const char* text, std::size_t length)
{
    int descriptor = STDOUT_FILENO;
    return write_descriptor(&descriptor, reinterpret_cast<const unsigned char*>(text), length);
}

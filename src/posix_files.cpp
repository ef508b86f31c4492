// See posix_files.h.

#include "posix_files.h"

#include <cerrno>

#include <fcntl.h>

int open_at(int directory, const char* path, int flags, mode_t mode)
{
    int descriptor;
    do
        descriptor = openat(directory, path, flags | O_CLOEXEC | O_NOCTTY, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

bool same_inode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

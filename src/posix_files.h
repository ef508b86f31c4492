#ifndef ZEVLIST_POSIX_FILES_H
#define ZEVLIST_POSIX_FILES_H

// The two file calls that the POSIX platform and the listing's walk both
// make.

#include <sys/stat.h>
#include <sys/types.h>

// openat, retried while a signal interrupts it, with O_CLOEXEC and O_NOCTTY
// added: a descriptor, or -1 with errno set.
int open_at(int directory, const char* path, int flags, mode_t mode = 0);

// One file: the same inode on the same device.
bool same_inode(const struct stat& a, const struct stat& b);

#endif

// The POSIX system's file and console services; see platform.h. Which file
// the listing is, and the rule that keeps other users from choosing it, is
// listing_path.cpp's.

#include "platform.h"

#include "listing_path.h"
#include "posix_files.h"
#include "write_all.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#if __has_include(<linux/loop.h>)
#include <linux/loop.h>
#endif

void ignore_write_signals()
{
    // A reader that went away or a file-size limit must show as a failed
    // write, which the run reports, rather than end the process unreported.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

namespace {

// A loop device shows its backing file's bytes, from an offset and to a
// limit of its own, so that no size or first block tells the two apart:
// it is that file by identity.
void find_backing(int descriptor, const struct stat& status, unsigned long long& device, unsigned long long& inode)
{
    device = status.st_dev;
    inode = status.st_ino;
#ifdef LOOP_GET_STATUS64
    struct loop_info64 loop;
    if (S_ISBLK(status.st_mode) && ioctl(descriptor, LOOP_GET_STATUS64, &loop) == 0) {
        device = loop.lo_device;
        inode = loop.lo_inode;
    }
#else
    static_cast<void>(descriptor);
#endif
}

// A FUSE mount or a network file system may answer fstat from a cache
// that is older than a write by another name; statx can be told to ask
// the file system itself. A system without statx tells fstat's size.
bool fresh_size(int descriptor, off_t& size)
{
#ifdef AT_STATX_FORCE_SYNC
    struct statx fresh;
    if (statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &fresh) == 0) {
        if ((fresh.stx_mask & STATX_SIZE) == 0)
            return false;
        size = fresh.stx_size < PTRDIFF_MAX ? static_cast<off_t>(fresh.stx_size) : PTRDIFF_MAX;
        return true;
    }
    return errno == ENOSYS;
#else
    static_cast<void>(descriptor);
    static_cast<void>(size);
    return true;
#endif
}

} // namespace

int open_input(const char* path, InputIdentity& identity)
{
    const int descriptor = open_at(AT_FDCWD, path, O_RDONLY);
    if (descriptor < 0)
        return -1;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(descriptor);
        return -1;
    }
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    find_backing(descriptor, status, identity.backing_device, identity.backing_inode);
    return descriptor;
}

// Says why the listing was refused, on standard error, where the
// environment asks for it (ZEVLIST_EXPLAIN=1, for the tests and for a user
// who wonders): the message on standard output stays the same.
void explain(Refusal reason)
{
    const char* asked = std::getenv("ZEVLIST_EXPLAIN");
    if (!asked || std::strcmp(asked, "1") != 0)
        return;
    char line[80] = "zevlist: ZEVTEXT.LST refused: ";
    std::strncat(line, refusal_name(reason), sizeof line - std::strlen(line) - 2);
    std::strcat(line, "\n");
    // Nothing more can be said where even this cannot.
    [[maybe_unused]] const bool told
        = write_all(STDERR_FILENO, reinterpret_cast<const unsigned char*>(line), std::strlen(line));
}

// Which file the listing is, and the rule for directories that others may
// write, are listing_path.h's. The listing is the input by identity when it
// is the same inode on the same device, or shows the same file's bytes.
bool open_listing(const InputIdentity& input, ListingFile& listing)
{
    ListingName spelling;
    struct stat listing_status;
    Refusal reason;
    listing = {-1, false, false, false};
    const ListingPath found = open_listing_path(LISTING_NAME, spelling, listing.descriptor, listing_status, reason);
    if (found == ListingPath::absent) {
        listing.descriptor = create_new_listing(spelling);
        return listing.descriptor >= 0;
    }
    if (found == ListingPath::refused) {
        explain(reason);
        return false;
    }

    // It must grant write access to someone: root could write it regardless.
    if ((listing_status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        explain(Refusal::read_only);
        close(listing.descriptor);
        return false;
    }
    const int access = fcntl(listing.descriptor, F_GETFL);
    listing.existing = true;
    listing.readable = access >= 0 && (access & O_ACCMODE) == O_RDWR;
    unsigned long long backing_device;
    unsigned long long backing_inode;
    find_backing(listing.descriptor, listing_status, backing_device, backing_inode);
    listing.is_input = (listing_status.st_dev == input.device && listing_status.st_ino == input.inode)
        || (backing_device == input.backing_device && backing_inode == input.backing_inode);
    return true;
}

std::ptrdiff_t file_size(int descriptor)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0)
        return SIZE_UNKNOWN;
    if (S_ISREG(status.st_mode) && !fresh_size(descriptor, status.st_size))
        return SIZE_UNKNOWN;
    if (S_ISBLK(status.st_mode)) {
        // Its fstat tells no size: its end does, and it is moved back.
        const off_t here = lseek(descriptor, 0, SEEK_CUR);
        status.st_size = here < 0 ? -1 : lseek(descriptor, 0, SEEK_END);
        if (status.st_size < 0 || lseek(descriptor, here, SEEK_SET) != here)
            return SIZE_UNKNOWN;
    } else if (!S_ISREG(status.st_mode)) {
        return READ_ONCE;
    }
    return status.st_size < PTRDIFF_MAX ? static_cast<std::ptrdiff_t>(status.st_size) : PTRDIFF_MAX;
}

bool rewind_file(int descriptor)
{
    return lseek(descriptor, 0, SEEK_SET) == 0;
}

bool empty_listing(ListingFile& listing)
{
    struct stat status;
    if (fstat(listing.descriptor, &status) == 0
        && (S_ISREG(status.st_mode) ? ftruncate(listing.descriptor, 0) == 0 && rewind_file(listing.descriptor)
                                    : !S_ISBLK(status.st_mode) || rewind_file(listing.descriptor)))
        return true;
    close(listing.descriptor);
    return false;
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

std::ptrdiff_t write_some(int descriptor, const unsigned char* data, std::size_t size)
{
    ssize_t count;
    do
        count = write(descriptor, data, size);
    while (count < 0 && errno == EINTR);
    return count;
}

bool close_descriptor(int descriptor)
{
    return close(descriptor) == 0;
}

int standard_output()
{
    return STDOUT_FILENO;
}

#include "platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t NAME_CAPACITY = NAME_MAX + 1;

int open_retrying(const char* path, int flags, mode_t mode = 0)
{
    int descriptor;
    do
        descriptor = open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

bool equal_ignoring_ascii_case(const char* left, const char* right)
{
    for (;; ++left, ++right) {
        const unsigned char a = static_cast<unsigned char>(*left);
        const unsigned char b = static_cast<unsigned char>(*right);
        const unsigned char folded_a = a >= 'A' && a <= 'Z' ? static_cast<unsigned char>(a + ('a' - 'A')) : a;
        const unsigned char folded_b = b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
        if (folded_a != folded_b)
            return false;
        if (a == '\0')
            return true;
    }
}

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

enum class Lookup { found, absent, failed };

// Reads the directory for the spelling of name to use: name itself, else the
// first match in byte order, so the choice does not depend on the order of
// the entries. A directory that cannot be read to its end tells nothing.
Lookup read_spelling(const char* name, char* chosen)
{
    DIR* directory = opendir(".");
    if (!directory)
        return Lookup::failed;
    chosen[0] = '\0';
    int error;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(directory);
        if (!entry) {
            error = errno;
            break;
        }
        if (!equal_ignoring_ascii_case(entry->d_name, name))
            continue;
        if (std::strcmp(entry->d_name, name) == 0) {
            std::strcpy(chosen, name);
            error = 0;
            break;
        }
        if (chosen[0] == '\0' || std::strcmp(entry->d_name, chosen) < 0)
            std::strcpy(chosen, entry->d_name);
    }
    closedir(directory);
    if (error != 0)
        return Lookup::failed;
    if (chosen[0] != '\0')
        return Lookup::found;
    std::strcpy(chosen, name);
    return Lookup::absent;
}

// The same choice without reading the directory, which may grant search but
// not read: each case spelling of name is one lookup away. Counting up with
// the first letter as the highest bit, a 0 bit a capital, goes through them
// in byte order.
Lookup probe_spelling(const char* name, char* chosen)
{
    const std::size_t length = std::strlen(name);
    std::size_t letters = 0;
    for (std::size_t i = 0; i < length; ++i)
        letters += is_ascii_letter(name[i]);
    if (letters > 16)
        return Lookup::failed;
    const auto present = [](const char* spelling) {
        struct stat status;
        if (fstatat(AT_FDCWD, spelling, &status, AT_SYMLINK_NOFOLLOW) == 0)
            return Lookup::found;
        return errno == ENOENT ? Lookup::absent : Lookup::failed;
    };
    std::strcpy(chosen, name);
    if (const Lookup exact = present(chosen); exact != Lookup::absent)
        return exact;
    for (std::uint32_t spelling = 0; spelling < (std::uint32_t {1} << letters); ++spelling) {
        std::size_t bit = letters;
        for (std::size_t i = 0; i < length; ++i) {
            if (!is_ascii_letter(name[i]))
                continue;
            const bool capital = (spelling >> --bit & 1) == 0;
            const char lower = static_cast<char>(name[i] | 0x20);
            chosen[i] = capital ? static_cast<char>(lower - ('a' - 'A')) : lower;
        }
        if (const Lookup result = present(chosen); result != Lookup::absent)
            return result;
    }
    std::strcpy(chosen, name);
    return Lookup::absent;
}

// The listing's name is case-blind, as on DOS: an existing ZEVTEXT.LST is the
// listing, so that a second one never appears beside it.
Lookup find_listing(const char* name, char* chosen)
{
    if (std::strlen(name) >= NAME_CAPACITY)
        return Lookup::failed;
    const Lookup read = read_spelling(name, chosen);
    return read != Lookup::failed ? read : probe_spelling(name, chosen);
}

// The kernel's rule for sticky, world-writable directories such as /tmp
// (fs.protected_symlinks and protected_regular, which some systems leave
// off): there, an entry that neither we nor the directory's owner made may
// be a trap laid for us, a link to our own files or a file its maker reads.
// Entries that pass cannot be renamed or replaced by anyone else there.
bool planted_by_another(const struct stat& entry)
{
    struct stat directory;
    if (stat(".", &directory) != 0)
        return true;
    const bool shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
    return shared && entry.st_uid != geteuid() && entry.st_uid != directory.st_uid;
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// O_EXCL: a name that appeared meanwhile, or a dangling symbolic link, is not
// something we made and is left alone.
int create_new(const char* path)
{
    return open_retrying(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
}

} // namespace

void prepare_process()
{
    // A reader that went away or a file-size limit must show as a failed
    // write, which the run reports, rather than end the process unreported.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

int open_input(const char* path)
{
    const int descriptor = open_retrying(path, O_RDONLY);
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
    char path[NAME_CAPACITY];
    const Lookup lookup = find_listing(name, path);
    if (lookup == Lookup::failed)
        return -1;
    if (lookup == Lookup::absent)
        return create_new(path);

    // Decided on the entry itself, before anything is opened: a FIFO would
    // block, a link would be followed.
    struct stat entry;
    if (fstatat(AT_FDCWD, path, &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? create_new(path) : -1;
    if (planted_by_another(entry))
        return -1;
    const int descriptor = open_retrying(path, O_WRONLY);
    if (descriptor < 0)
        return errno == ENOENT ? create_new(path) : -1;

    // An existing file is checked before anything is emptied: it must be the
    // entry just checked, must grant write access to someone (root could
    // write it regardless) and must not be the input under another name, or
    // the input would be lost.
    struct stat listing_status;
    struct stat input_status;
    const bool refused = fstat(descriptor, &listing_status) != 0 || fstat(input, &input_status) != 0
        || (!S_ISLNK(entry.st_mode) && !same_file(entry, listing_status))
        || (listing_status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || same_file(listing_status, input_status)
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

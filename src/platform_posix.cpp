#include "platform.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// The listing's name is case-blind, as on DOS: an existing ZEVTEXT.LST is the
// listing. Among several that match, name itself wins, then the first in byte
// order, so the choice does not depend on the directory's order.
std::string find_listing_path(const char* name)
{
    std::string chosen;
    DIR* directory = opendir(".");
    if (!directory)
        return name;
    while (const dirent* entry = readdir(directory)) {
        if (!equal_ignoring_ascii_case(entry->d_name, name))
            continue;
        if (std::strcmp(entry->d_name, name) == 0) {
            chosen = name;
            break;
        }
        if (chosen.empty() || std::strcmp(entry->d_name, chosen.c_str()) < 0)
            chosen = entry->d_name;
    }
    closedir(directory);
    return chosen.empty() ? name : chosen;
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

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

int create_listing(const char* name, int input)
{
    const std::string path = find_listing_path(name);
    int descriptor = open_retrying(path.c_str(), O_WRONLY);
    if (descriptor < 0) {
        if (errno != ENOENT)
            return -1;
        // O_EXCL: a name that appeared meanwhile, or a dangling symbolic
        // link, is not something we made and is left alone.
        return open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    }
    // An existing file is checked before anything is emptied: it must grant
    // write access to someone (root could write it regardless) and must not
    // be the input under another name, or the input would be lost.
    struct stat listing_status;
    struct stat input_status;
    const bool refused = fstat(descriptor, &listing_status) != 0 || fstat(input, &input_status) != 0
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

#ifndef ZEVLIST_LISTING_PATH_H
#define ZEVLIST_LISTING_PATH_H

// Which file the listing is on POSIX: the walk to it, which keeps another
// user from choosing it for us by applying listing_rule.h at every step.
// Nothing here is emptied or written. The name is case-blind
// (listing_name.h).
//
// An existing listing is reached as the system's own open would reach it,
// but one name at a time: links are followed by their text, at most 40
// (those of /proc by the system, one step, for they need not name a file
// by their text), and each entry on the way, the listing, a link or a
// directory, is judged in the directory it stands in before it is followed
// or opened (one reached by ".." by its owner alone, unless it is the very
// directory the walk came down from), then opened (or a link's text read)
// as that very entry, so that one put in its place since is refused. A link's text that starts with a slash starts at
// the process's own root, as the system gives it in /proc/self/root (or
// "/" where there is no /proc). The walk holds at most one directory (and
// a link while its text is read), and none while the listing in the
// current directory opens; its buffers are in the program's image, one
// walk at a time. A path of up to two PATH_MAX (a link of the longest
// text with a path still to go after it) is resolved.

#include "listing_name.h"
#include "listing_rule.h"

#include <cstddef>

#include <sys/stat.h>

enum class ListingPath {
    opened, // descriptor: the existing listing, open for writing (a regular
            // file for reading too, where permitted), not yet emptied;
            // status: what fstat says of it
    absent, // no listing: spelling is the name to make it by
    refused, // nothing is open; reason says why
};

// What is left of the path to walk: the kernel reads each link's text by
// itself, up to PATH_MAX - 1 bytes, so a link of that length with a path of
// PATH_MAX still to go after it fits.
constexpr std::size_t WALK_PATH_CAPACITY = 2 * PATH_MAX;

// What the rule needs to know of this process, read once from the proc
// file system at proc (say, "/proc"): the user, the user namespace's map
// (unknown where self/uid_map cannot be read, unless self shows there are
// no user namespaces) and its overflow user.
TrustContext read_trust_context(const char* proc);

// Opens for writing what path, walked from start (a directory, or AT_FDCWD
// for the current one; it is not closed), leads to. absent: path's first
// name is not there.
ListingPath open_walked(
    int start, const char* path, const TrustContext& context, int& descriptor, struct stat& status, Refusal& reason);

// Finds the listing that name matches in the current directory and, where
// one exists, opens it for writing through the walk.
ListingPath open_listing_path(
    const char* name, ListingName& spelling, int& descriptor, struct stat& status, Refusal& reason);

// Makes the listing spelling new, for writing; -1 when it will not be made,
// among others when the name was taken since it was looked up (a link put
// there included: it is not followed).
int create_new_listing(const ListingName& spelling);

#endif

#ifndef ZEVLIST_LISTING_PATH_H
#define ZEVLIST_LISTING_PATH_H

// Which file the listing is on POSIX, and the rule that keeps another user
// from choosing it for us: the one place of that rule. Everything acts in
// the current directory; nothing here is emptied or written.
//
// The name is case-blind (listing_name.h).
//
// An existing listing is reached as the system's own open would reach it,
// but one name at a time: links are followed by their text, at most 40
// (those of /proc by the system, one step, for they need not name a file
// by their text), and each entry on the way, the listing, a link or a
// directory, is checked in the directory it stands in, then opened (or a
// link's text read) as that very entry, so that one put in its place since
// is refused. The rule:
// - In a shared directory (sticky, and writable by its group or by all,
//   as /tmp), an entry that neither the user nor the directory's owner
//   made is refused.
// - In any directory that others may write, sticky or not, a link or a
//   directory on the way that neither made is refused, and so is a link
//   or a regular file with a second name.
// - An owner that the user namespace does not map (shown as the overflow
//   user) is neither the user nor the directory's owner.
// - A link of /proc is followed when it belongs to the user's own process,
//   to root's or to the system; another user's process's is refused.
//   Behind one, a link's text that starts with a slash starts at the
//   process's own root, as the system's does.
// The walk holds at most one directory (and a link while its text is
// read), and none while the listing in the current directory opens; a path
// of up to two PATH_MAX (a link of the longest text with a path still to go
// after it) is resolved.

#include "listing_name.h"

#include <sys/stat.h>

enum class ListingPath {
    opened, // descriptor: the existing listing, open for writing (a regular
            // file for reading too, where permitted), not yet emptied;
            // status: what fstat says of it
    absent, // no listing: spelling is the name to make it by
    refused, // nothing is open: whether a listing exists cannot be told (a
             // lookup failed, the name is too long), or the way to it breaks
             // the rule, loops, ends in a directory or a dangling link, or
             // will not open for writing
};

// Finds the listing that name matches in the current directory and, where
// one exists, opens it for writing through the rule above.
ListingPath open_listing_path(const char* name, ListingName& spelling, int& descriptor, struct stat& status);

// Makes the listing spelling new, for writing; -1 when it will not be made,
// among others when the name was taken since it was looked up (a link put
// there included: it is not followed).
int create_new_listing(const ListingName& spelling);

#endif

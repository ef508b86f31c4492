#ifndef ZEVLIST_LISTING_RULE_H
#define ZEVLIST_LISTING_RULE_H

// Who may choose the file that the listing is, on POSIX: the one rule that
// the walk (listing_path.h) applies to each entry on the way, before it is
// followed or opened. It is a pure function of what the walk saw; what it
// cannot tell, it refuses.
//
// Trusted owners are the user and the owner of the directory the entry
// stands in, as the kernel's protection of shared directories has it. A
// directory "others may write" is writable by its group or by all; a
// "shared" one is that and sticky, as /tmp. In a user namespace that does
// not map the whole range of owners, every owner it does not map shows as
// the overflow user, so an entry shown as that user may be anyone's: it is
// trusted as no one, whatever the map says. Where the map cannot be read,
// no owner is known. A directory reached by ".." (a "parent") was not chosen
// by the directory it stands in, since whoever may move the directory the
// walk stood in may have moved it there: it is trusted only where it is the
// user's or root's (the walk trusts, unjudged, the very directory it came
// down from).
//
// Examples (the user is 1000; "other" is 1001; the directory is 1002's
// unless said; "partial" is a namespace of a partial map, overflow 65534):
//
//   role        entry             directory            namespace  verdict
//   listing     file of other     0755                 whole      allowed
//   listing     file of other     0777                 whole      allowed
//   listing     file of other     01777                whole      planted_entry
//   listing     file of 1002      01777                whole      allowed
//   listing     file of 1000      01777                unknown    unknown_namespace
//   listing     file of 1000      0755                 unknown    allowed
//   listing     file, 2 names     0775                 whole      second_name
//   listing     file, 2 names     0755                 whole      allowed
//   listing     FIFO of other     02775                whole      others_fifo
//   listing     FIFO of 1000      02775                whole      allowed
//   link        of other          0755                 whole      allowed
//   link        of other          0770                 whole      planted_link
//   link        of 1000, 2 names  01777                whole      second_name
//   link        of 65534          01777 of 65534       partial    unmapped_owner
//   link        of 65534          01777 of 65534       whole      allowed
//   directory   of other          02775                whole      others_directory
//   directory   of 1002           02775                whole      allowed
//   parent      of 1000           (not looked at)      whole      allowed
//   parent      of 0              (not looked at)      whole      allowed
//   parent      of other          (not looked at)      whole      others_parent
//   parent      of 65534          (not looked at)      partial    unmapped_owner
//   parent      of 1000           (not looked at)      unknown    unknown_namespace
//   /proc link  of 1000           (a process's)        whole      allowed
//   /proc link  of 0              (a process's)        whole      allowed
//   /proc link  of other          (a process's)        whole      others_proc_link
//   /proc link  of 65534          (a process's)        partial    unmapped_owner
//   /proc link  of 65534          /proc itself         partial    allowed
//
// A /proc link is followed by the system, not by its text (listing_path.h);
// those in /proc itself (self, thread-self) are the kernel's own and lead to
// this process.

#include <sys/types.h>

enum class Role {
    listing, // the last name of the path, not a link
    link, // a symbolic link, anywhere on the way
    directory, // a directory on the way, entered by its name
    parent, // a directory reached by "..", other than the one the walk entered its child from
    proc_link, // a link of the proc file system
};

// What the walk saw of an entry and of the directory it stands in.
struct EntryFacts {
    mode_t mode;
    uid_t owner;
    unsigned long names; // st_nlink
};

struct DirectoryFacts {
    mode_t mode;
    uid_t owner;
    bool proc_root; // the proc file system's own root directory
};

enum class UserNamespace {
    whole, // every owner is itself: no user namespace, or one of the whole range
    partial, // owners it does not map show as the overflow user
    unknown, // the map could not be read
};

// What does not change during a run, read once.
struct TrustContext {
    uid_t user;
    UserNamespace names;
    uid_t overflow; // meaningful where names is partial
};

// Why the way to the listing is refused. The rule gives the first group;
// the walk (listing_path.h) and the platform's open of the listing the
// rest.
enum class Refusal {
    none,
    planted_entry, // in a shared directory, an entry no trusted owner made
    planted_link, // a link that no trusted owner made, where others may write
    others_directory, // a directory on the way that no trusted owner made
    others_parent, // a directory reached by ".." of neither the user nor root
    others_fifo, // a FIFO that no trusted owner made, where others may write
    second_name, // a link or file with a second name, where others may write
    unmapped_owner, // an owner shown as the overflow user in a partial namespace
    unknown_namespace, // an owner to trust, and the namespace's map unreadable
    others_proc_link, // a link of another user's process
    lookup_failed, // whether a listing exists cannot be told
    too_many_links, // more than 40 links
    too_long, // a name or a path longer than the system takes
    not_a_file, // the path ends in a directory, or leads through a non-directory
    dangling, // a link that leads to nothing
    swapped, // the entry opened is not the one checked
    open_failed, // it will not open for writing
    read_only, // it grants no write access
};

// The verdict on entry, in the role it plays, standing in directory:
// Refusal::none where it may be followed, entered or opened (directory is
// not looked at for a parent).
Refusal judge(Role role, const EntryFacts& entry, const DirectoryFacts& directory, const TrustContext& context);

// What a user namespace's uid_map (size bytes of text, lines of three
// numbers: the first owner inside, the first outside, how many) says:
// whole when its ranges add up to every owner; unknown when it is not such
// lines.
UserNamespace read_uid_map(const char* text, unsigned long size);

// The name of a refusal, as the program tells it (listing_path.h).
const char* refusal_name(Refusal refusal);

#endif

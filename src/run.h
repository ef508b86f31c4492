#ifndef ZEVLIST_RUN_H
#define ZEVLIST_RUN_H

#include "platform.h"

enum class ExitStatus : int {
    listed = 0,
    // After a message: what the DOS message writer returns for a whole line,
    // the code of its line feed.
    message_written = 10,
    // Closing the input failed, or a message could not be written.
    unreported_failure = 255,
};

// The whole program: lists the file that argv[1] names into the listing in
// the current directory, or writes the message that tells why not.
ExitStatus run(int argc, const NativeChar* const* argv);

#endif

#ifndef ZEVLIST_DOS_RUNTIME_H
#define ZEVLIST_DOS_RUNTIME_H

// Ends the program with the status that DOS hands on as the errorlevel.
[[noreturn]] void dos_exit(unsigned char status);

#endif

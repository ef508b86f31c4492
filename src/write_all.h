#ifndef ZEVLIST_WRITE_ALL_H
#define ZEVLIST_WRITE_ALL_H

#include <cstddef>

// Writes every byte through the platform's write_some, as many calls as it
// takes; false when a call fails or writes nothing (a full disk).
bool write_all(int descriptor, const unsigned char* data, std::size_t size);

// A ByteSink write function over the descriptor that context points to.
bool write_descriptor(void* context, const unsigned char* data, std::size_t size);

#endif

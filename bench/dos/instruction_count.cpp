// The DOS build's listing loop as a 32-bit Linux program, for callgrind:
// the same sources and flags as zevlist.com, with -m32 in place of -m16, so
// it executes the instructions that DOSBox does. It lists standard input to
// standard output; INT 80h takes the place of INT 21h.

#include "listing.h"
#include "platform.h"
#include "write_all.h"

#include <cstddef>

namespace {

long linux_call(long number, long first, long second, long third)
{
    long result;
    asm volatile("int $0x80" : "=a"(result) : "a"(number), "b"(first), "c"(second), "d"(third) : "memory");
    return result;
}

constexpr long EXIT = 1;
constexpr long READ = 3;
constexpr long WRITE = 4;

std::ptrdiff_t read_input(void*, unsigned char* buffer, std::size_t size)
{
    const long count = linux_call(READ, 0, reinterpret_cast<long>(buffer), static_cast<long>(size));
    return count < 0 ? -1 : count;
}

} // namespace

std::ptrdiff_t write_some(int descriptor, const unsigned char* data, std::size_t size)
{
    const long count = linux_call(WRITE, descriptor, reinterpret_cast<long>(data), static_cast<long>(size));
    return count < 0 ? -1 : count;
}

extern "C" [[noreturn]] void _start()
{
    int output = 1;
    const ListingOutcome outcome = list_records(ByteSource {read_input, nullptr}, ByteSink {write_descriptor, &output});
    linux_call(EXIT, outcome == ListingOutcome::complete ? 0 : 1, 0, 0);
    __builtin_unreachable();
}

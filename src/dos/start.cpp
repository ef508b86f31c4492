// The start and the end of the program on DOS: clears the data, splits the
// command tail, runs main and hands its status to DOS.

#include <cstddef>

extern "C" {
extern const unsigned char dos_command_tail[128];
[[noreturn]] void dos_start();
}

int main(int argc, char** argv);

// DOS enters at 0x100 with CS = DS = ES = SS. The compiled code addresses
// its stack through ESP, whose upper half DOS does not promise to clear.
// The data and the stack take the whole segment, which a crowded DOS may
// not have given: then nothing of the memory above is touched, no file
// either, and the program ends with 255.
asm(".section .text.start, \"ax\", @progbits\n"
    ".globl _start\n"
    "_start:\n"
    "    cld\n"
    "    movw dos_memory_end, %ax\n"
    "    movw %cs, %bx\n"
    "    subw %bx, %ax\n"
    "    cmpw $0x1000, %ax\n"
    "    jae 1f\n"
    "    movw $0x4cff, %ax\n"
    "    int $0x21\n"
    "1:\n"
    "    movzwl %sp, %esp\n"
    "    movw $__bss_start, %di\n"
    "    movw $__bss_end, %cx\n"
    "    subw %di, %cx\n"
    "    xorb %al, %al\n"
    "    rep stosb\n"
    "    calll dos_start\n"
    ".text\n");

namespace {

bool is_blank(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// Ends the program with the status that DOS hands on as the errorlevel.
[[noreturn]] void dos_exit(unsigned char status)
{
    asm volatile("int $0x21" : : "a"(static_cast<unsigned short>(0x4c00 | status)));
    __builtin_unreachable();
}

} // namespace

extern "C" void dos_start()
{
    // The argument is the first run of characters other than space and tab;
    // like DOS itself, nothing treats a slash or a quote specially.
    const std::size_t length = dos_command_tail[0] < 127 ? dos_command_tail[0] : 127;
    const unsigned char* tail = dos_command_tail + 1;
    std::size_t start = 0;
    while (start < length && is_blank(tail[start]))
        ++start;
    std::size_t end = start;
    while (end < length && !is_blank(tail[end]) && tail[end] != '\r')
        ++end;

    char argument[128];
    for (std::size_t i = start; i < end; ++i)
        argument[i - start] = static_cast<char>(tail[i]);
    argument[end - start] = '\0';
    char program[] = "ZEVLIST";
    char* argv[] = {program, argument, nullptr};
    dos_exit(static_cast<unsigned char>(main(end > start ? 2 : 1, argv)));
}

// The start and the end of the program on DOS: clears the data, splits the
// command tail, runs main and hands its status to DOS.

#include <cstddef>

extern "C" {
extern const unsigned char dos_command_tail[128];
[[noreturn]] void dos_start();
void dos_critical_error();
void dos_break();
}

int main(int argc, char** argv);

// DOS enters at 0x100 with CS = DS = ES = SS. The code up to the memory
// check is 8086 code: an 8086 keeps the FLAGS bits 12 to 15 set, a 286 in
// real mode keeps them clear, and only a 386 or later lets them change;
// below a 386 the program says so and ends with 255. So it does below DOS
// 3.0, which brought the canonical name that the same-file rule asks for
// (DOS 1 answers the version as 0 and has no 4Ch: INT 20h ends it there).
// The compiled code addresses its stack through ESP, whose upper half DOS
// does not promise to clear. The data and the stack take the whole
// segment, which a crowded DOS may not have given: then nothing of the
// memory above is touched, no file either, and the program ends with 255.
asm(".section .text.start, \"ax\", @progbits\n"
    ".globl _start\n"
    "_start:\n"
    "    cld\n"
    "    pushfw\n"
    "    popw %cx\n"
    "    movw %cx, %ax\n"
    "    andw $0x0fff, %ax\n"
    "    pushw %ax\n"
    "    popfw\n"
    "    pushfw\n"
    "    popw %ax\n"
    "    andw $0xf000, %ax\n"
    "    cmpw $0xf000, %ax\n"
    "    je 2f\n"
    "    movw %cx, %ax\n"
    "    orw $0xf000, %ax\n"
    "    pushw %ax\n"
    "    popfw\n"
    "    pushfw\n"
    "    popw %ax\n"
    "    pushw %cx\n"
    "    popfw\n"
    "    testw $0xf000, %ax\n"
    "    jnz 3f\n"
    "2:\n"
    "    movw $not_386, %dx\n"
    "4:\n"
    "    movb $0x09, %ah\n"
    "    int $0x21\n"
    "    movw $0x4cff, %ax\n"
    "    int $0x21\n"
    "    int $0x20\n"
    "not_386:\n"
    "    .ascii \"zevlist needs a 386 or later\\r\\n$\"\n"
    "old_dos:\n"
    "    .ascii \"zevlist needs DOS 3.0 or later\\r\\n$\"\n"
    "3:\n"
    "    movw $0x3000, %ax\n"
    "    int $0x21\n"
    "    movw $old_dos, %dx\n"
    "    cmpb $3, %al\n"
    "    jb 4b\n"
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

// A critical error fails the call that met it, which then reports it as
// any failure; the shell's prompt would stop a batch file, and its Abort
// would end the run with errorlevel 0. Ctrl-C, and an Abort that DOS makes
// of a Fail it does not allow, end the run with 255. DOS itself closes the
// files and puts both vectors back from the PSP when the program ends.
asm(".text\n"
    "dos_critical_error:\n"
    "    movb $3, %al\n"
    "    iretw\n"
    "dos_break:\n"
    "    movw $0x4cff, %ax\n"
    "    int $0x21\n");

namespace {

bool is_blank(unsigned char c)
{
    return c == ' ' || c == '\t';
}

void set_vector(unsigned char number, void (*handler)())
{
    asm volatile("int $0x21" : : "a"(static_cast<unsigned short>(0x2500 | number)), "d"(handler) : "memory");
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
    set_vector(0x24, dos_critical_error);
    set_vector(0x23, dos_break);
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

/* A .COM program: one flat image that DOS loads at offset 0x100 of a
   segment shared by code, data and stack. The link writes ELF, so that
   --gc-sections can drop what nothing uses (a flat binary keeps all);
   objcopy then makes the image of it. */
ENTRY(_start)

/* The PSP that DOS puts in front of the program: the command tail is its
   length at 0x80, then the characters, ended by a CR. */
dos_command_tail = 0x80;
/* Its word at 2: the segment just past the memory DOS gave the program. */
dos_memory_end = 0x02;

SECTIONS
{
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* The blocks that DOS reads into and the listing is built in begin a
       whole 4 KiB page past the code, wherever DOS loads the program:
       qemu, which translates code, takes each write to a page that holds
       translated code for code that changed, and on MS-DOS 4.00 that made
       a listing take half as long again. */
    __image_end = .;
    .bss (NOLOAD) : {
        . += 4096;
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.init_array*) *(.ctors*) }
}

ASSERT(__image_end - 0x100 <= 8192, "zevlist.com must fit in 4 KiB")
ASSERT(__bss_end <= 0xD000, "the data leaves too little room for the stack")

; BREAKEND NAME: reads the file NAME over and over, in 23 KiB blocks, until
; Ctrl-C ends it; its INT 23h handler ends the program itself with INT 21h
; 4Ch and 255, as a C library's does. An 8086 program of a few bytes, to
; show what the kernel does after such an end without zevlist.

        cpu     8086
        org     100h

        mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        lea     dx, [si - 1]
.end:   lodsb
        cmp     al, 13
        jne     .end
        mov     byte [si - 1], 0
        mov     [name], dx
        mov     dx, break
        mov     ax, 2523h
        int     21h
.open:  mov     dx, [name]
        mov     ax, 3D00h
        int     21h
        jc      .failed
        mov     bx, ax
.read:  mov     dx, buffer
        mov     cx, 23040
        mov     ah, 3Fh
        int     21h
        jc      .failed
        test    ax, ax
        jnz     .read
        mov     ah, 3Eh
        int     21h
        jmp     .open
.failed:
        mov     ax, 4C01h
        int     21h

break:  mov     ax, 4CFFh
        int     21h

name:   dw      0
buffer:

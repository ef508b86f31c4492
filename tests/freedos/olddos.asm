; OLDDOS: stays resident and answers the next program's INT 21h 30h as DOS
; 2.11 does, AL = 2 and AH = 11; the first program to end (INT 21h 4Ch)
; after it puts DOS's own INT 21h back, so that the shell and every later
; program see the kernel as it is. The rest of INT 21h goes to DOS.

        cpu     8086
        org     100h

        jmp     install

dos:    dd      0
hook:   cmp     ah, 30h
        je      .version
        cmp     ah, 4Ch
        je      .unhook
        jmp     far [cs:dos]
.version:
        mov     ax, 0B02h
        xor     bx, bx
        xor     cx, cx
        iret
.unhook:
        push    ds
        push    ax
        xor     ax, ax
        mov     ds, ax
        cli
        mov     ax, [cs:dos]
        mov     [21h * 4], ax
        mov     ax, [cs:dos + 2]
        mov     [21h * 4 + 2], ax
        sti
        pop     ax
        pop     ds
        jmp     far [cs:dos]
resident_end:

install:
        mov     ax, 3521h
        int     21h
        mov     [dos], bx
        mov     [dos + 2], es
        mov     dx, hook
        mov     ax, 2521h
        int     21h
        mov     dx, (resident_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h

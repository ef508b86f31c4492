; HANDLES N: stays resident holding every entry of the kernel's file table
; (FILES= in CONFIG.SYS) but N, as programs left running do, so that the
; next program can open at most N files at once. N is one digit.

        cpu     8086
        org     100h

        mov     sp, stack_top
        mov     bx, (image_end - $$ + 100h + 15) / 16
        mov     ah, 4Ah
        int     21h             ; only the image is kept: room for the table
        mov     bx, 64
        mov     ah, 67h
        int     21h             ; a handle table larger than the file table
.open:  mov     dx, nul
        mov     ax, 3D00h
        int     21h
        jc      .full
        mov     [last], ax
        jmp     .open
.full:  mov     cl, [82h]
        sub     cl, '0'
        mov     ch, 0
        jcxz    .stay
        mov     bx, [last]
.close: mov     ah, 3Eh
        int     21h
        dec     bx
        loop    .close
.stay:  mov     dx, (image_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h

nul:    db      'NUL', 0
last:   dw      0
        times   128 db 0
stack_top:
image_end:
